/*
 * Builds the alert's box for ModalOverlay: a scrolling area holding the bold title and the
 * message, and the buttons below it. The box is 270 wide and centred on the overlay. The
 * constructor puts the cancel title first, as index 0, when one is given; the other titles follow.
 * build() measures the texts and lays out the buttons first. It then gives the texts whatever
 * height the screen margin leaves, so the buttons stay visible. The delegate is held and checked
 * the same way as in ActionSheet.
 */
#include "AlertView.h"

#include "Button.h"
#include "Label.h"
#include "ScrollView.h"

namespace {
constexpr int BoxWidth = 270;
// Room between the box and the screen's edges, above and below.
constexpr int ScreenMargin = 20;
constexpr int SideInset = 16;
constexpr int TopInset = 18;
constexpr int TextSpacing = 6;
constexpr int TextGap = 12;
} // namespace

AlertView::AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
                     const QString &cancelButtonTitle, const QStringList &otherButtonTitles, QWidget *parent)
    : ModalOverlay(parent), m_title(title), m_message(message)
{
    setDelegate(delegate);
    // Tested with isNull, not isEmpty: an empty but non-null title still makes a cancel button at
    // index 0.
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
    // With a cancel button and titles ["Cancel","OK"], this gives 1; with only "Cancel" it gives
    // -1.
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

    // The title and the message scroll together inside a bounded height, so that a text of
    // any length leaves the buttons on screen.
    const int textWidth = BoxWidth - 2 * SideInset;
    auto *texts = new ScrollView(m_box);
    texts->setObjectName(QStringLiteral("alertTexts"));
    QFont titleFont = font();
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    QFont messageFont = font();
    messageFont.setPixelSize(14);
    int textHeight = 0;
    // Empty texts are skipped, so an alert with only a message puts the message at the top with no
    // gap above it.
    for (auto [text, f] : {std::pair{m_title, titleFont}, std::pair{m_message, messageFont}}) {
        if (text.isEmpty())
            continue;
        auto *l = new Label(text);
        l->setFont(f);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // The title is the only bold font here, so boldness tells the two labels apart.
        l->setObjectName(f.bold() ? QStringLiteral("alertTitle") : QStringLiteral("alertMessage"));
        if (textHeight > 0)
            textHeight += TextSpacing;
        // Takes the larger of the wrapped height and the size hint, so that neither can cut a
        // label short.
        const int h = qMax(l->heightForWidth(textWidth), l->sizeHint().height());
        l->setGeometry(0, textHeight, textWidth, h);
        texts->addSubview(l);
        textHeight += h;
    }

    // Buttons: side by side when there are two (cancel on the left), else one per row
    // with cancel last.
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        Button *b = makeButton(i, m_box, 17);
        b->setObjectName(QStringLiteral("alertButton%1").arg(i));
    }
    QList<Button *> rows;
    // Exactly two buttons go side by side from m_buttons directly, so rows stays empty in that
    // case.
    if (m_buttons.size() != 2) {
        for (int i = 0; i < m_buttons.size(); ++i)
            if (i != m_cancelIndex)
                rows.append(m_buttons.at(i));
        // The range check keeps m_cancelIndex -1, or an index past the buttons, from adding a
        // cancel row.
        if (m_cancelIndex >= 0 && m_cancelIndex < m_buttons.size())
            rows.append(m_buttons.at(m_cancelIndex));
    }
    const int buttonsHeight = m_buttons.size() == 2 ? ButtonHeight : ButtonHeight * int(rows.size());

    // The box keeps a margin to every edge of the screen; the texts get what the buttons leave.
    const int maxBoxHeight = height() - 2 * ScreenMargin;
    const int chrome = TopInset + TextGap + buttonsHeight;
    // On a 600-high overlay, maxBoxHeight is 560 and the texts get at most 530 minus
    // buttonsHeight. The value never goes below 0, and a short text keeps its own height.
    const int textsHeight = qMax(0, qMin(textHeight, maxBoxHeight - chrome));
    texts->setGeometry(SideInset, TopInset, textWidth, textsHeight);
    // The content keeps the texts' full height, so anything past the visible height can be
    // scrolled to.
    texts->setContentSize(QSize(textWidth, textHeight));
    // Each build starts the texts scrolled to the top.
    texts->setContentOffset(QPoint(0, 0));

    const int buttonsTop = TopInset + textsHeight + TextGap;
    if (m_buttons.size() == 2) {
        m_buttons.at(0)->setGeometry(0, buttonsTop, BoxWidth / 2, ButtonHeight);
        // The right button takes the remainder, so the two widths always add up to BoxWidth.
        m_buttons.at(1)->setGeometry(BoxWidth / 2, buttonsTop, BoxWidth - BoxWidth / 2, ButtonHeight);
    } else {
        for (int i = 0; i < rows.size(); ++i)
            rows.at(i)->setGeometry(0, buttonsTop + i * ButtonHeight, BoxWidth, ButtonHeight);
    }
    const int h = buttonsTop + buttonsHeight;
    // Centred on both axes, so the box keeps at least ScreenMargin above and below when the texts
    // fill the space.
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
