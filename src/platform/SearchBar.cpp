/*
 * Builds and drives a search bar: a styled text field with its clear button and a cancel button,
 * laid out by place() whenever the size or the cancel button's visibility changes. The field's
 * text changes and focus changes are passed on first to the delegate, then to the observer. The
 * search key and the cancel button are turned into delegate calls, the cancel button also reaching
 * the observer. The bar paints its own background.
 */
#include "SearchBar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

#include "Button.h"
#include "Image.h"

namespace {
constexpr int kMargin = 6;
constexpr int kCancelWidth = 44;
constexpr int kFieldHeight = 30;
}

SearchBar::SearchBar(QWidget *parent) : QWidget(parent)
{
    // Starts at the bar's fixed height; place() recomputes the children from whatever size the bar
    // later gets.
    resize(320, Height);
    m_field = new TextField(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setDelegate(this);
    m_field->setClearButtonEnabled(true);
    // The field's own clear button gets a name, like every control.
    for (QAbstractButton *b : m_field->findChildren<QAbstractButton *>())
        if (b->objectName().isEmpty())
            b->setObjectName(QStringLiteral("searchClearButton"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid rgb(180, 180, 180);"
                                          " border-radius: 5px; padding-left: 6px; font-size: 14px; color: black; }"));
    m_cancel = new Button(this);
    m_cancel->setObjectName(QStringLiteral("searchCancelButton"));
    m_cancel->setTitle(QStringLiteral("取消"));
    m_cancel->setTitleColor(Qt::white, Button::Normal);
    QFont f = m_cancel->font();
    f.setPixelSize(15);
    m_cancel->setFont(f);
    connect(m_cancel, &QAbstractButton::clicked, this, &SearchBar::pressCancel);
    // Text set by the app fires textChanged too, so both listeners hear programmatic changes as
    // well as typing.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The delegate may delete the bar from its handler; the guard keeps the observer call from
        // touching a dead bar.
        QPointer<SearchBar> self(this);
        if (SearchBarDelegate *d = delegate())
            d->searchBarTextDidChange(this, text);
        if (self && m_observer)
            m_observer->searchBarTextDidChange(this, text);
    });
    // Focus events arrive through this filter, which turns them into the begin and end editing
    // calls.
    m_field->installEventFilter(this);
    place();
}

void SearchBar::setDelegate(SearchBarDelegate *delegate)
{
    m_delegate = delegate;
}

void SearchBar::setShowsCancelButton(bool on)
{
    m_showsCancel = on;
    m_cancel->setVisible(on);
    place();
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool begin = event->type() == QEvent::FocusIn;
        if (SearchBarDelegate *d = delegate())
            begin ? d->searchBarTextDidBeginEditing(this) : d->searchBarTextDidEndEditing(this);
        if (m_observer)
            begin ? m_observer->searchBarTextDidBeginEditing(this) : m_observer->searchBarTextDidEndEditing(this);
    }
    // The event is never swallowed: the field still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

QString SearchBar::text() const { return m_field->text(); }
void SearchBar::setText(const QString &text) { m_field->setText(text); }
QString SearchBar::placeholder() const { return m_field->placeholderText(); }
void SearchBar::setPlaceholder(const QString &placeholder) { m_field->setPlaceholderText(placeholder); }

void SearchBar::setBackgroundImage(const QString &name) { setBackgroundImage(Image::named(name)); }

void SearchBar::setBackgroundImage(const QPixmap &pixmap)
{
    m_background = pixmap;
    update();
}

bool SearchBar::becomeFirstResponder() { return m_field->becomeFirstResponder(); }
bool SearchBar::resignFirstResponder() { return m_field->resignFirstResponder(); }
bool SearchBar::isFirstResponder() const { return m_field->isFirstResponder(); }

// The search key reaches only the delegate; the observer is not told.
void SearchBar::pressSearch()
{
    if (SearchBarDelegate *d = delegate())
        d->searchBarSearchButtonClicked(this);
}

void SearchBar::pressCancel()
{
    QPointer<SearchBar> self(this);
    if (SearchBarDelegate *d = delegate())
        d->searchBarCancelButtonClicked(this);
    if (self && m_observer)
        m_observer->searchBarCancelButtonClicked(this);
}

bool SearchBar::textFieldShouldReturn(TextField *)
{
    pressSearch();
    // Reports the return key as handled once the delegate has heard of the search.
    return true;
}

void SearchBar::place()
{
    // With the cancel button the width holds three margins and the button; for example, 320 wide
    // gives 320 - 18 - 44 = 258 for the field, and without the button 320 - 12 = 308. qMax keeps a
    // very narrow bar from giving a negative width.
    const int fieldWidth = m_showsCancel ? qMax(0, width() - 3 * kMargin - kCancelWidth) : qMax(0, width() - 2 * kMargin);
    // Both controls are centred vertically; at the 44-point height that is (44 - 30) / 2 = 7.
    m_field->setGeometry(kMargin, (height() - kFieldHeight) / 2, fieldWidth, kFieldHeight);
    // Placed even while hidden, so showing the button later needs only this call; at 320 wide it
    // starts at 270.
    m_cancel->setGeometry(width() - kMargin - kCancelWidth, (height() - kFieldHeight) / 2, kCancelWidth, kFieldHeight);
}

void SearchBar::resizeEvent(QResizeEvent *) { place(); }

void SearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_background.isNull())
        p.drawPixmap(rect(), m_background);
    else
        p.fillRect(rect(), QColor(201, 201, 206));
}
