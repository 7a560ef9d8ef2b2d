#include "AlertView.h"

#include <QPainter>
#include <QVBoxLayout>

#include "Button.h"
#include "Environment.h"
#include "Label.h"
#include "Window.h"

namespace {
QList<AlertView *> &shown()
{
    static QList<AlertView *> list;
    return list;
}
constexpr int BoxWidth = 270;
constexpr int ButtonHeight = 44;
} // namespace

AlertView::AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
                     const QString &cancelButtonTitle, const QStringList &otherButtonTitles, QWidget *parent)
    : QWidget(parent), m_title(title), m_message(message)
{
    setDelegate(delegate);
    if (!cancelButtonTitle.isNull()) {
        m_cancelIndex = 0;
        m_buttonTitles.append(cancelButtonTitle);
    }
    m_buttonTitles.append(otherButtonTitles);
    hide();
}

AlertView::~AlertView()
{
    shown().removeAll(this);
}

void AlertView::setDelegate(AlertViewDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

AlertViewDelegate *AlertView::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

int AlertView::addButtonWithTitle(const QString &title)
{
    m_buttonTitles.append(title);
    return m_buttonTitles.size() - 1;
}

int AlertView::firstOtherButtonIndex() const
{
    const int first = m_cancelIndex == 0 ? 1 : 0;
    return first < m_buttonTitles.size() ? first : -1;
}

Button *AlertView::buttonAt(int index) const
{
    return (index >= 0 && index < m_buttons.size()) ? m_buttons.at(index) : nullptr;
}

void AlertView::show()
{
    if (m_closed || shown().contains(this))
        return;
    Window *win = Window::keyWindow();
    if (win && parentWidget() != win)
        setParent(win);
    if (win) {
        setGeometry(win->rect());
    } else {
        const auto &env = Environment::instance();
        resize(env.screenWidth(), env.screenHeight());
    }
    build();
    QWidget::show();
    raise();
    shown().append(this);
}

void AlertView::build()
{
    delete m_box;
    m_buttons.clear();
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("alertBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(QStringLiteral("#alertBox { background: rgba(248,248,248,245); border-radius: 8px; }"));
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(16, 18, 16, 0);
    layout->setSpacing(6);
    QFont titleFont = font();
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    QFont messageFont = font();
    messageFont.setPixelSize(14);
    for (auto [text, f] : {std::pair{m_title, titleFont}, std::pair{m_message, messageFont}}) {
        if (text.isEmpty())
            continue;
        auto *l = new Label(text, m_box);
        l->setFont(f);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setObjectName(f.bold() ? QStringLiteral("alertTitle") : QStringLiteral("alertMessage"));
        layout->addWidget(l);
    }
    layout->addSpacing(12);

    // Buttons: side by side when there are two (cancel on the left), else one per row
    // with cancel last.
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        auto *b = new Button(m_box);
        b->setObjectName(QStringLiteral("alertButton%1").arg(i));
        b->setTitle(m_buttonTitles.at(i));
        b->setTitleColor(QColor(0, 122, 255), Button::Normal);
        QFont bf = font();
        bf.setPixelSize(17);
        bf.setBold(i == m_cancelIndex);
        b->setFont(bf);
        b->setTag(i);
        b->setMinimumHeight(ButtonHeight);
        connect(b, &QAbstractButton::clicked, this, [this, i] { close(i, true); });
        m_buttons.append(b);
    }
    if (m_buttons.size() == 2) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(m_buttons.at(0));
        row->addWidget(m_buttons.at(1));
        layout->addLayout(row);
    } else {
        for (int i = 0; i < m_buttons.size(); ++i)
            if (i != m_cancelIndex)
                layout->addWidget(m_buttons.at(i));
        if (m_cancelIndex >= 0 && m_cancelIndex < m_buttons.size())
            layout->addWidget(m_buttons.at(m_cancelIndex));
    }
    m_box->setFixedWidth(BoxWidth);
    const int h = m_box->heightForWidth(BoxWidth) > 0 ? m_box->heightForWidth(BoxWidth)
                                                      : layout->sizeHint().height();
    m_box->setGeometry((width() - BoxWidth) / 2, (height() - h) / 2, BoxWidth, h);
}

void AlertView::tapButton(int index)
{
    if (Button *b = buttonAt(index))
        b->click();
}

void AlertView::dismissWithClickedButtonIndex(int index, bool)
{
    close(index, false);
}

void AlertView::close(int index, bool answer)
{
    if (m_closed)
        return;
    m_closed = true;
    shown().removeAll(this);
    QWidget::hide();
    deleteLater();
    if (!answer)
        return;
    QPointer<AlertView> self(this);
    if (AlertViewDelegate *d = delegate())
        d->alertView(this, index);
    if (self)
        Q_EMIT clicked(index);
}

QList<AlertView *> AlertView::visibleAlerts() { return shown(); }

AlertView *AlertView::visibleAlert() { return shown().isEmpty() ? nullptr : shown().last(); }

void AlertView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 100));
}
