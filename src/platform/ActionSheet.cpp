#include "ActionSheet.h"

#include <QPainter>
#include <QVBoxLayout>

#include "Button.h"
#include "Environment.h"
#include "Label.h"
#include "Window.h"

namespace {
QList<ActionSheet *> &shown()
{
    static QList<ActionSheet *> list;
    return list;
}
constexpr int Margin = 8;
constexpr int ButtonHeight = 44;
} // namespace

ActionSheet::ActionSheet(const QString &title, ActionSheetDelegate *delegate, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    setDelegate(delegate);
    hide();
}

ActionSheet::~ActionSheet()
{
    shown().removeAll(this);
}

void ActionSheet::setDelegate(ActionSheetDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

ActionSheetDelegate *ActionSheet::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

int ActionSheet::addButtonWithTitle(const QString &title)
{
    m_buttonTitles.append(title);
    return m_buttonTitles.size() - 1;
}

Button *ActionSheet::buttonAt(int index) const
{
    return (index >= 0 && index < m_buttons.size()) ? m_buttons.at(index) : nullptr;
}

bool ActionSheet::isShowing() const
{
    return shown().contains(const_cast<ActionSheet *>(this));
}

void ActionSheet::show()
{
    if (m_closed || isShowing())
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

void ActionSheet::build()
{
    delete m_box;
    m_buttons.clear();
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("actionSheetBox"));
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->setSpacing(1);

    auto *group = new QWidget(m_box);
    group->setObjectName(QStringLiteral("actionSheetGroup"));
    group->setAttribute(Qt::WA_StyledBackground);
    group->setStyleSheet(QStringLiteral("#actionSheetGroup { background: rgba(248,248,248,240); border-radius: 6px; }"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(0);
    if (!m_title.isEmpty()) {
        auto *l = new Label(m_title, group);
        QFont f = font();
        f.setPixelSize(13);
        l->setFont(f);
        l->setObjectName(QStringLiteral("actionSheetTitle"));
        l->setStyleSheet(QStringLiteral("color: rgb(120,120,120);"));
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setContentsMargins(10, 10, 10, 10);
        groupLayout->addWidget(l);
    }

    Button *cancel = nullptr;
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        auto *b = new Button(group);
        b->setTitle(m_buttonTitles.at(i));
        b->setTitleColor(QColor(0, 122, 255), Button::Normal);
        QFont bf = font();
        bf.setPixelSize(19);
        bf.setBold(i == m_cancelIndex);
        b->setFont(bf);
        b->setTag(i);
        b->setFixedHeight(ButtonHeight);
        connect(b, &QAbstractButton::clicked, this, [this, i] { close(i, true); });
        m_buttons.append(b);
        if (i == m_cancelIndex)
            cancel = b;
        else
            groupLayout->addWidget(b);
    }
    layout->addWidget(group);
    if (cancel) {
        auto *cancelGroup = new QWidget(m_box);
        cancelGroup->setObjectName(QStringLiteral("actionSheetCancel"));
        cancelGroup->setAttribute(Qt::WA_StyledBackground);
        cancelGroup->setStyleSheet(QStringLiteral("#actionSheetCancel { background: white; border-radius: 6px; }"));
        auto *cl = new QVBoxLayout(cancelGroup);
        cl->setContentsMargins(0, 0, 0, 0);
        cancel->setParent(cancelGroup);
        cl->addWidget(cancel);
        layout->addSpacing(Margin - 1);
        layout->addWidget(cancelGroup);
    }
    m_box->setFixedWidth(width());
    const int h = layout->sizeHint().height();
    m_box->setGeometry(0, height() - h, width(), h);
}

void ActionSheet::tapButton(int index)
{
    if (Button *b = buttonAt(index))
        b->click();
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool)
{
    close(index, false);
}

void ActionSheet::close(int index, bool answer)
{
    if (m_closed)
        return;
    m_closed = true;
    shown().removeAll(this);
    QWidget::hide();
    deleteLater();
    if (!answer)
        return;
    QPointer<ActionSheet> self(this);
    if (ActionSheetDelegate *d = delegate())
        d->actionSheet(this, index);
    if (self)
        Q_EMIT clicked(index);
}

QList<ActionSheet *> ActionSheet::visibleSheets() { return shown(); }

ActionSheet *ActionSheet::visibleSheet() { return shown().isEmpty() ? nullptr : shown().last(); }

void ActionSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 100));
}
