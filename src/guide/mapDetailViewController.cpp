/*
 * Shows one map. viewDidLoad collects the outlets, styles them and fills the header labels from
 * theMap. It then builds the hero strip from DBOperator, parses the bosses out of theMap.boss and
 * builds their strip, collapses any empty group and lays out the texts. Strip buttons carry index
 * tags into heroArray or bossArray. A hero tap pushes that hero's detail; a boss tap fills the
 * boss popup and its skill table, which this controller serves. collapseEmptyGroups runs before
 * layoutTexts, so the texts' height check sees bottomView's already grown height.
 */
#include "mapDetailViewController.h"

#include "BussinessUtil.h"
#include "Button.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "Environment.h"
#include "GameText.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "ScrollView.h"
#include "TableViewCell.h"
#include "TextMeasure.h"
#include "TextView.h"
#include "ViewBorder.h"
#include "ViewCorners.h"
#include "heroDetailViewController.h"
#include "mapLeftGoodsController.h"

namespace {

constexpr int kTallScreen = 568;
constexpr int kTextTop = 35;
constexpr int kGuideLabelTop = 40;
constexpr int kTextPadding = 5;
constexpr int kContentExtra = 300;
constexpr int kBackgroundTop = 136;
constexpr int kBackgroundExtra = 107;
constexpr int kSkillRowExtra = 25;
const QColor kSkillNameColor(230, 176, 30);
const QColor kSkillTextColor(66, 68, 65);

QFont arial15()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    return font;
}

// Turns every "|n" marker in database text into a real line break.
QString withLineBreaks(const QString &text)
{
    return QString(text).replace(QStringLiteral("|n"), QStringLiteral("\n"));
}

// The bundle's own picture of a hero ("<id>.png"); downloaded copies are not used here.
QPixmap bundleHeroPicture(const QString &heroId)
{
    // Only a non-empty id with no slash or backslash, and not "." or "..", is looked up in the
    // bundle; any other id gets the default picture.
    const bool plain = !heroId.isEmpty() && !heroId.contains(QLatin1Char('/')) && !heroId.contains(QLatin1Char('\\'))
                       && heroId != QLatin1String(".") && heroId != QLatin1String("..");
    const QString path = plain ? Environment::instance().bundleResourcePath(heroId, QStringLiteral("png")) : QString();
    const QPixmap picture = path.isEmpty() ? QPixmap() : Image::fromFile(path);
    return picture.isNull() ? Image::named(QStringLiteral("0000.png")) : picture;
}

// Shifts a view by dy and adds growBy to its height. moveBy(v, -10, 10) on (0, 100, 320, 50) gives
// (0, 90, 320, 60), so the bottom edge stays at 150. A null view is ignored.
void moveBy(QWidget *view, int dy, int growBy = 0)
{
    if (!view)
        return;
    const QRect r = view->geometry();
    view->setGeometry(r.x(), r.y() + dy, r.width(), r.height() + growBy);
}

} // namespace

mapDetailViewController::mapDetailViewController(QObject *parent)
    : BaseViewController(QStringLiteral("mapDetailViewController"), parent)
{
}

QFont mapDetailViewController::skillFont() { return arial15(); }

// Entries are separated by '/' and shaped "id[skills]intro". "b1[s1,s2]Big|nfoe" yields herouid
// "b1", skillList "s1,s2" and introduction "Big" and "foe" on two lines. An entry with no '[', no
// ']' after it, an empty id, or no boss name in the database is skipped. A '/' inside an
// introduction would split the entry.
QList<heroRule> mapDetailViewController::parseBosses(const QString &bossText)
{
    QList<heroRule> bosses;
    for (const QString &entry : bossText.split(QLatin1Char('/'))) {
        const qsizetype open = entry.indexOf(QLatin1Char('['));
        if (open < 0)
            continue;
        const qsizetype close = entry.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            continue;
        const QString id = entry.left(open);
        if (id.isEmpty())
            continue;
        heroRule boss = DBOperator::bossName(id);
        if (boss.name.isEmpty())
            continue;
        boss.herouid = id;
        boss.skillList = entry.mid(open + 1, close - open - 1);
        boss.introduction = withLineBreaks(entry.mid(close + 1));
        bosses << boss;
    }
    return bosses;
}

QString mapDetailViewController::bossIntroduction(const QString &introduction)
{
    // Hands each item id that GameText finds in the introduction to DBOperator::getGoodName and
    // puts the result in the text.
    return GameText::replaceItemTokens(introduction, [](const QString &id) { return DBOperator::getGoodName(id); });
}

QString mapDetailViewController::cleanSkillDescription(const QString &description)
{
    // "|r" markers are dropped and "|n" becomes a line break before the text goes through
    // GameText::removeTenCharCodes.
    QString text = description;
    text.remove(QStringLiteral("|r"));
    text.replace(QStringLiteral("|n"), QStringLiteral("\n"));
    return GameText::removeTenCharCodes(text, true);
}

void mapDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(theMap.name);

    Layout *l = layout();
    // Looks up outlets that are plain QWidgets, and gives null when the screen has no layout.
    auto plain = [l](const char *name) -> QWidget * { return l ? l->outlet<QWidget>(QString::fromUtf8(name)) : nullptr; };
    mapImageView = outlet<ImageView>(QStringLiteral("mapImageView"));
    nameLabel = outlet<Label>(QStringLiteral("nameLabel"));
    peopleLabel = outlet<Label>(QStringLiteral("peopleLabel"));
    timeLabel = outlet<Label>(QStringLiteral("timeLabel"));
    moneyLabel = outlet<Label>(QStringLiteral("moneyLabel"));
    heroScrollView = outlet<ScrollView>(QStringLiteral("heroScrollView"));
    bossScrollView = outlet<ScrollView>(QStringLiteral("bossScrollView"));
    heroBg = plain("heroBg");
    bossBg = plain("bossBg");
    bottomView = plain("bottomView");
    winLabel = outlet<Label>(QStringLiteral("winLabel"));
    specialLabel = outlet<Label>(QStringLiteral("specialLabel"));
    instrLabel = outlet<Label>(QStringLiteral("instrLabel"));
    mapglLabel = outlet<Label>(QStringLiteral("mapglLabel"));
    theScrollView = outlet<ScrollView>(QStringLiteral("theScrollView"));
    bgImageView = outlet<ImageView>(QStringLiteral("bgImageView"));
    bossView = plain("bossView");
    bossImage = outlet<ImageView>(QStringLiteral("bossImage"));
    bossNameLabel = outlet<Label>(QStringLiteral("bossNameLabel"));
    bossDesLabel = outlet<TextView>(QStringLiteral("bossDesLabel"));
    bossSkillTableView = outlet<TableView>(QStringLiteral("bossSkillTableView"));
    if (auto *close = outlet<Button>(QStringLiteral("bossCloseButton")))
        connect(close, &QAbstractButton::clicked, this, &mapDetailViewController::bossViewHidden);
    if (auto *drops = outlet<Button>(QStringLiteral("dropButton")))
        connect(drops, &QAbstractButton::clicked, this, &mapDetailViewController::leftBtnAction);

    // Rounded corners on the popup and both group backgrounds, and borders on the boss picture and
    // map picture, are applied once here.
    ViewCorners::apply(bossView, 5);
    // Half a point: one pixel at the phone's scale.
    ViewBorder::apply(bossImage, 1, Qt::black);
    ViewBorder::apply(mapImageView, 2, Qt::lightGray);
    ViewCorners::apply(bossBg, 3);
    ViewCorners::apply(heroBg, 3);
    // On screens whose size differs from kTallScreen, under OS version 7 or later, the boss popup
    // is lifted by kShortScreenPopupLift.
    if (bossView && CommonUtil::screensize() != kTallScreen && CommonUtil::versionOS() >= 7.0f)
        moveBy(bossView, -kShortScreenPopupLift);

    if (mapImageView)
        mapImageView->setImage(BussinessUtil::imageByName(theMap.icon, QStringLiteral("0000.png")));
    if (nameLabel)
        nameLabel->setText(theMap.name);
    if (peopleLabel)
        peopleLabel->setText(QStringLiteral("%1-%2人").arg(theMap.minPeople).arg(theMap.maxPeople));
    if (timeLabel)
        timeLabel->setText(QStringLiteral("%1分钟").arg(theMap.time));
    if (moneyLabel)
        moneyLabel->setText(QStringLiteral("%1金钱").arg(theMap.money));

    // Strips are built before collapseEmptyGroups, which decides from heroArray and bossArray
    // whether each group is shown.
    heroArray = DBOperator::heroArray(theMap.mapID);
    buildHeroStrip();
    bossArray = parseBosses(theMap.boss);
    buildBossStrip();
    collapseEmptyGroups();
    layoutTexts();

    if (bossSkillTableView) {
        bossSkillTableView->setAutoFillBackground(false);
        bossSkillTableView->setSeparatorStyle(TableView::SeparatorNone);
        bossSkillTableView->setDataSource(this);
        bossSkillTableView->setDelegate(this);
    }
}

void mapDetailViewController::buildHeroStrip()
{
    if (!heroScrollView)
        return;
    const int count = int(heroArray.size());
    // The content width counts only real entries, but at least kMinSlots slots are drawn. Slot i
    // sits at x = kSlotStep * i.
    heroScrollView->setContentSize(QSize(count * kSlotStep, kSlotSize));
    for (int i = 0; i < qMax(count, kMinSlots); ++i) {
        QWidget *slot = nullptr;
        // Slots below count are tappable buttons tagged with their index; the rest are placeholder
        // images with no action.
        if (i < count) {
            auto *button = new Button;
            button->setObjectName(QStringLiteral("heroSlot%1").arg(i));
            button->setTag(i);
            button->setBackgroundImage(bundleHeroPicture(heroArray.at(i)));
            connect(button, &Button::touchUpInside, this, [this](Button *sender) { heroDetail(sender); });
            slot = button;
        } else {
            auto *empty = new ImageView;
            empty->setObjectName(QStringLiteral("heroSlot%1").arg(i));
            empty->setImageName(QStringLiteral("mapBossBg2.png"));
            slot = empty;
        }
        slot->setGeometry(kSlotStep * i, 0, kSlotSize, kSlotSize);
        heroScrollView->addSubview(slot);
    }
}

void mapDetailViewController::buildBossStrip()
{
    if (!bossScrollView)
        return;
    const int count = int(bossArray.size());
    bossScrollView->setContentSize(QSize(count * kSlotStep, kSlotSize));
    for (int i = 0; i < qMax(count, kMinSlots); ++i) {
        QWidget *slot = nullptr;
        if (i < count) {
            auto *button = new Button;
            button->setObjectName(QStringLiteral("bossSlot%1").arg(i));
            button->setTag(i);
            // Boss icons go through imageByName with the default "0000.png", unlike heroes, which
            // use bundleHeroPicture.
            button->setBackgroundImage(BussinessUtil::imageByName(bossArray.at(i).icon, QStringLiteral("0000.png")));
            connect(button, &Button::touchUpInside, this, [this](Button *sender) { bossBtn(sender); });
            slot = button;
        } else {
            auto *empty = new ImageView;
            empty->setObjectName(QStringLiteral("bossSlot%1").arg(i));
            empty->setImageName(QStringLiteral("mapBossBg2.png"));
            slot = empty;
        }
        slot->setGeometry(kSlotStep * i, 0, kSlotSize, kSlotSize);
        bossScrollView->addSubview(slot);
    }
}

QList<QWidget *> mapDetailViewController::heroSlots() const
{
    return heroScrollView ? heroScrollView->subviews() : QList<QWidget *>();
}

QList<QWidget *> mapDetailViewController::bossSlots() const
{
    return bossScrollView ? bossScrollView->subviews() : QList<QWidget *>();
}

void mapDetailViewController::collapseEmptyGroups()
{
    // Without bosses, the boss group is hidden, the hero group moves up, and bottomView moves up
    // while growing by the same amount, so its bottom edge stays put. With both lists empty,
    // bottomView moves up and grows twice.
    if (bossArray.isEmpty()) {
        if (bossBg)
            bossBg->hide();
        moveBy(heroBg, -kHeroUpWithoutBosses);
        moveBy(bottomView, -kBottomUp, kBottomUp);
    }
    if (heroArray.isEmpty()) {
        if (heroBg)
            heroBg->hide();
        moveBy(bottomView, -kBottomUp, kBottomUp);
    }
}

void mapDetailViewController::layoutTexts()
{
    const QFont font = arial15();
    if (winLabel)
        winLabel->setText(theMap.win);

    // Measured at kTextWrap width with the same font the labels get, so each label fits its text.
    // With h1 = 60 the special text's label is 65 tall.
    const QString special = withLineBreaks(theMap.instruction);
    const int h1 = TextMeasure::height(special, font, kTextWrap);
    if (specialLabel) {
        specialLabel->setFont(font);
        specialLabel->setWordWrap(true);
        specialLabel->setText(special);
        const QRect r = specialLabel->geometry();
        specialLabel->setGeometry(r.x(), r.y(), r.width(), h1 + kTextPadding);
    }

    const QString help = withLineBreaks(theMap.help);
    const int h2 = TextMeasure::height(help, font, kTextWrap);
    if (instrLabel) {
        instrLabel->setFont(font);
        instrLabel->setWordWrap(true);
        instrLabel->setText(help);
        const QRect r = instrLabel->geometry();
        // The instructions start below the special text: h1 = 60 puts them at y 95. The guide
        // label goes at h1 + 40, here 100.
        instrLabel->setGeometry(r.x(), h1 + kTextTop, r.width(), h2 + kTextPadding);
    }
    if (mapglLabel) {
        const QRect r = mapglLabel->geometry();
        mapglLabel->setGeometry(r.x(), h1 + kGuideLabelTop, r.width(), r.height());
    }

    // The texts' view grows with them: a view clips what lies past its edge.
    if (bottomView) {
        // bottom() + 1 is the view's lower edge: a label at y 95 and 45 tall gives 140, plus
        // padding 145.
        int textsBottom = 0;
        for (QWidget *text : {static_cast<QWidget *>(specialLabel), static_cast<QWidget *>(instrLabel)})
            if (text)
                textsBottom = qMax(textsBottom, text->geometry().bottom() + 1 + kTextPadding);
        // bottomView only ever grows here, never shrinks below its layout height.
        if (textsBottom > bottomView->height())
            bottomView->resize(bottomView->width(), textsBottom);
    }

    // With h1 = 60 and h2 = 40 the content is 400 tall, and the background runs from y 136 with a
    // height of 507.
    const int contentHeight = h1 + h2 + kContentExtra;
    if (theScrollView)
        theScrollView->setContentSize(QSize(320, contentHeight));
    if (bgImageView)
        bgImageView->setGeometry(0, kBackgroundTop, 320, contentHeight + kBackgroundExtra);
}

void mapDetailViewController::heroDetail(QObject *sender)
{
    // A null sender gives tag -1, which the range check turns away.
    const int tag = sender ? Layout::tag(sender) : -1;
    if (tag < 0 || tag >= heroArray.size())
        return;
    auto *detail = new heroDetailViewController;
    detail->setHeroId(heroArray.at(tag));
    // Without a navigation controller the new screen is deleted instead of leaking.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(detail, true);
    else
        delete detail;
}

void mapDetailViewController::bossBtn(QObject *sender)
{
    const int tag = sender ? Layout::tag(sender) : -1;
    // A tag outside bossArray, or no popup in the layout, leaves everything unchanged.
    if (tag < 0 || tag >= bossArray.size() || !bossView)
        return;
    const heroRule &boss = bossArray.at(tag);
    if (bossImage)
        bossImage->setImage(BussinessUtil::imageByName(boss.icon, QStringLiteral("0000.png")));
    if (bossNameLabel)
        bossNameLabel->setText(boss.name);

    bossSkillArray.clear();
    // Skill ids are comma-separated; empty ids and ids whose skill has no name are skipped, so
    // "s1,,s2" makes two lookups.
    for (const QString &id : boss.skillList.split(QLatin1Char(','))) {
        if (id.isEmpty())
            continue;
        skillRule skill = DBOperator::queryBossSkill(id);
        if (skill.sName.isEmpty())
            continue;
        skill.sDescription = cleanSkillDescription(skill.sDescription);
        bossSkillArray << skill;
    }
    // The skill table reloads with the new boss's skills before the popup is raised above the
    // strips and shown.
    if (bossSkillTableView)
        bossSkillTableView->reloadData();
    if (bossDesLabel)
        bossDesLabel->setText(bossIntroduction(boss.introduction));
    bossView->raise();
    bossView->show();
}

void mapDetailViewController::bossViewHidden()
{
    if (bossView)
        bossView->hide();
}

void mapDetailViewController::leftBtnAction()
{
    auto *drops = new mapLeftGoodsController;
    drops->setMapID(theMap.mapID);
    if (NavigationController *nav = navigationController())
        nav->pushViewController(drops, true);
    else
        delete drops;
}

int mapDetailViewController::numberOfRows(TableView *, int)
{
    return int(bossSkillArray.size());
}

// Uses the same font and text as cellForRow, measured at kSkillTextWrap width, plus 25 for the
// title. An out-of-range row is 0 tall.
int mapDetailViewController::heightForRow(TableView *, const IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= bossSkillArray.size())
        return 0;
    const skillRule &skill = bossSkillArray.at(indexPath.row);
    return TextMeasure::height(skill.sDescription + skill.learnDes, skillFont(), kSkillTextWrap) + kSkillRowExtra;
}

TableViewCell *mapDetailViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    TableViewCell *cell = tableView->dequeueReusableCell(QStringLiteral("Cell"));
    if (!cell)
        cell = new TableViewCell(TableViewCell::StyleSubtitle, QStringLiteral("Cell"));
    cell->setBackgroundColor(Qt::transparent);
    cell->setSelectionStyle(TableViewCell::SelectionNone);
    // An out-of-range row gets an empty skill, so the cell shows no text.
    const skillRule skill = indexPath.row >= 0 && indexPath.row < bossSkillArray.size() ? bossSkillArray.at(indexPath.row)
                                                                                         : skillRule();
    Label *title = cell->textLabel();
    title->setText(skill.sName);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, kSkillNameColor);
    title->setPalette(titlePalette);
    Label *detail = cell->detailTextLabel();
    // This font must stay the one heightForRow measures with, or the rows will no longer fit their
    // descriptions.
    detail->setFont(skillFont());
    detail->setWordWrap(true);
    detail->setText(skill.sDescription + skill.learnDes);
    QPalette detailPalette = detail->palette();
    detailPalette.setColor(QPalette::WindowText, kSkillTextColor);
    detail->setPalette(detailPalette);
    return cell;
}
