#include "AlertView.h"

#include <QVBoxLayout>

#include "Button.h"
#include "Label.h"

namespace {
constexpr int BoxWidth = 270;
} // namespace

AlertView::AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
                     const QString &cancelButtonTitle, const QStringList &otherButtonTitles, QWidget *parent)
    : ModalOverlay(parent), m_title(title), m_message(message)
{
    setDelegate(delegate);
    if (!cancelButtonTitle.isNull()) {
        m_cancelIndex = 0;
        m_buttonTitles.append(cancelButtonTitle);
    }
    m_buttonTitles.append(otherButtonTitles);
}

void AlertView::setDelegate(AlertViewDelegate *delegate)
{
    m_delegate = delegate;
    trackDelegate(dynamic_cast<QObject *>(delegate));
}

AlertViewDelegate *AlertView::delegate() const
{
    return delegateGone() ? nullptr : m_delegate;
}

int AlertView::firstOtherButtonIndex() const
{
    const int first = m_cancelIndex == 0 ? 1 : 0;
    return first < m_buttonTitles.size() ? first : -1;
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
        Button *b = makeButton(i, m_box, 17);
        b->setObjectName(QStringLiteral("alertButton%1").arg(i));
        b->setMinimumHeight(ButtonHeight);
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

void AlertView::answerDelegate(int buttonIndex)
{
    if (AlertViewDelegate *d = delegate())
        d->alertView(this, buttonIndex);
}

QList<AlertView *> AlertView::visibleAlerts() { return shownOfType<AlertView>(); }

AlertView *AlertView::visibleAlert()
{
    const QList<AlertView *> alerts = visibleAlerts();
    return alerts.isEmpty() ? nullptr : alerts.last();
}
