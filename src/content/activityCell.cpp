/*
 * Builds one activity row from its layout and binds an activity record into it. descriptionHeight
 * measures a description's wrapped height and caches the last few results, and both rowHeight and
 * bind derive the row's height from that measurement and the same fold threshold, so the height
 * the table asks for matches the height bind lays out. The constructor records the layout's
 * background frame, description frame and text colour, and bind returns a collapsed row to them.
 */
#include "activityCell.h"

#include "CommonUtil.h"
#include "Layout.h"
#include "TableView.h"
#include "TextMeasure.h"
#include "ViewCorners.h"

namespace {

// Used only in Place::Centre: grey for descriptions of read activities, darker for unread ones.
const QColor kReadColor(170, 170, 170);
const QColor kUnreadColor(80, 80, 80);
// Replaces the layout's background frame when the row is shown in the pop-up.
const QRect kPopupBackground(3, 0, 314, 108);
constexpr qreal kCentreRadius = 5;
constexpr qreal kPopupRadius = 3;
// How much taller than its description the background of an expanded row is.
constexpr int kCentreBackgroundExtra = 55;
// The pop-up's counterpart of kCentreBackgroundExtra.
constexpr int kPopupBackgroundExtra = 54;
// An expanded row is its description's height plus 60, e.g. a description of 80 gives a row of
// 140.
constexpr int kRowExtra = 60;

} // namespace

activityCell::activityCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(StyleDefault, reuseIdentifier, parent)
{
    // The root and every outlet may be null; each later use checks before touching it, and without
    // a root the cell keeps its own size.
    Layout *layout = Layout::load(QStringLiteral("activityCell"), this, contentView());
    m_root = layout->root();
    if (m_root) {
        resize(m_root->size());
        m_root->show();
    }
    m_backgImageView = layout->outlet<ImageView>(QStringLiteral("backgImageView"));
    m_actImageBtn = layout->outlet<Button>(QStringLiteral("actImageBtn"));
    m_titleLabel = layout->outlet<Label>(QStringLiteral("titleLabel"));
    m_actDesLabel = layout->outlet<Label>(QStringLiteral("actDesLabel"));
    m_voteLabel = layout->outlet<Label>(QStringLiteral("voteLabel"));
    m_supportBtn = layout->outlet<Button>(QStringLiteral("supportBtn"));

    setSelectionStyle(SelectionNone);
    setBackgroundColor(Qt::transparent);
    setSeparatorVisible(false);
    // Captured before any bind changes the geometry, so a collapsed row can be put back to the
    // layout's frames.
    if (m_backgImageView)
        m_backgFrame = m_backgImageView->geometry();
    if (m_actDesLabel) {
        // The label uses the same font that descriptionHeight measures with, so a measured height
        // fits the shown text.
        m_actDesLabel->setFont(descriptionFont());
        m_actDesLabel->setWordWrap(true);
        m_actDesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_descriptionFrame = m_actDesLabel->geometry();
        m_descriptionColor = m_actDesLabel->palette().color(QPalette::WindowText);
    }
}

QString activityCell::description(const activityRule &activity)
{
    return CommonUtil::filterHTML(activity.content);
}

QFont activityCell::descriptionFont()
{
    QFont font;
    font.setPixelSize(kDescriptionFontSize);
    return font;
}

int activityCell::descriptionHeight(const QString &description)
{
    // The heights of the last descriptions measured, each with its text: the rows keep one
    // shared copy of a description, which the table's height question and the binding both
    // hand over, so a text is measured once however often its row is bound or sized. The
    // copy held here keeps the text's storage, so a hit is the very same text.
    struct Measured
    {
        QString text;
        int height;
    };
    // Shared by all cells and kept most recently used first: a hit moves to the front, and a fifth
    // entry drops the oldest.
    static QList<Measured> measured;
    constexpr qsizetype kKept = 4;
    // Literal texts have no storage of their own to keep: measured each time.
    if (description.isEmpty() || !description.data_ptr().isMutable())
        return TextMeasure::height(description, descriptionFont(), kDescriptionWidth);
    for (qsizetype i = 0; i < measured.size(); ++i) {
        // A match needs the same storage and the same length, so only the very text handed over
        // before counts as a hit, never a different text with equal characters.
        if (measured[i].text.data_ptr().isSharedWith(description.data_ptr()) && measured[i].text.size() == description.size()) {
            measured.move(i, 0);
            return measured.first().height;
        }
    }
    const int h = TextMeasure::height(description, descriptionFont(), kDescriptionWidth);
    measured.prepend({description, h});
    if (measured.size() > kKept)
        measured.removeLast();
    return h;
}

int activityCell::rowHeight(const QString &description, bool expanded, int measured)
{
    if (!expanded)
        return kRowHeight;
    // A height measured beforehand skips the lookup.
    const int h = measured >= 0 ? measured : descriptionHeight(description);
    // For example, a measured 51 keeps the row at 110, while 52 gives 112.
    return h > kDescriptionFold ? h + kRowExtra : kRowHeight;
}

void activityCell::bind(const activityRule &activity, const QString &description, int row, bool expanded,
                        Place place, int measured)
{
    const bool centre = place == Place::Centre;
    if (m_titleLabel)
        m_titleLabel->setText(activity.title);
    if (m_actDesLabel) {
        m_actDesLabel->setText(description);
        QPalette pal = m_actDesLabel->palette();
        // The pop-up always keeps the layout's colour; only the centre tells read from unread.
        pal.setColor(QPalette::WindowText,
                     centre ? (activity.readedflag ? kReadColor : kUnreadColor) : m_descriptionColor);
        m_actDesLabel->setPalette(pal);
    }
    showVote(activity);
    showPicture(activity.actImage);
    // The row number travels with both buttons, so their handlers know which record was tapped.
    if (m_supportBtn)
        m_supportBtn->setTag(row);
    if (m_actImageBtn)
        m_actImageBtn->setTag(row);

    // Heights: the layout's, or those of an expanded row whose description needs more.
    QRect background = centre ? m_backgFrame : kPopupBackground;
    QRect text = m_descriptionFrame;
    // A collapsed row takes 0, which never passes the fold test, so it keeps the layout's frames.
    const int h = !expanded ? 0 : measured >= 0 ? measured : descriptionHeight(description);
    if (h > kDescriptionFold) {
        text.setHeight(h);
        background.setHeight(h + (centre ? kCentreBackgroundExtra : kPopupBackgroundExtra));
    }
    if (m_actDesLabel)
        m_actDesLabel->setGeometry(text);
    if (m_backgImageView) {
        m_backgImageView->setGeometry(background);
        ViewCorners::apply(m_backgImageView, centre ? kCentreRadius : kPopupRadius);
    }
    // The same rule as rowHeight, so the root's height agrees with what the table was told.
    const int rowHeight = expanded && h > kDescriptionFold ? h + kRowExtra : kRowHeight;
    if (m_root)
        m_root->resize(m_root->width(), rowHeight);
}

void activityCell::showVote(const activityRule &activity)
{
    if (m_voteLabel)
        m_voteLabel->setText(QString::number(activity.voteNum));
    if (m_supportBtn)
        m_supportBtn->setImage(activity.supported >= 1 ? QStringLiteral("vote") : QStringLiteral("unvote"));
}

void activityCell::showPicture(const QImage &picture)
{
    if (m_actImageBtn)
        m_actImageBtn->setImage(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

QPixmap activityCell::picture() const
{
    return m_actImageBtn ? m_actImageBtn->image() : QPixmap();
}
