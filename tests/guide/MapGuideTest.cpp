/*
 * Covers the map guide. It tests the map-type menu, the list of maps of one type, and a map's
 * detail with its hero and boss strips and boss pop-up. It also tests the drop list with its three
 * difficulty tabs. The fixture presents each screen as the root of a navigation controller,
 * modally over a plain home screen. Static parsers are tested directly against string cases.
 * Layout is checked with TextMeasure overridden to fixed heights per line, so results do not
 * depend on installed fonts. SetUp fixes the OS version at 7.0; TearDown waits for background
 * reads, destroys the window and undoes each global it changed.
 */
#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

#include "Button.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "Environment.h"
#include "GuideScreens.h"
#include "GuideTestSupport.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "ScrollView.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "TextMeasure.h"
#include "TextView.h"
#include "Toast.h"
#include "Window.h"
#include "heroDetailViewController.h"
#include "mapCell.h"
#include "mapDetailViewController.h"
#include "mapGoodCell.h"
#include "mapLeftGoodsController.h"
#include "mapViewController.h"
#include "typeMapListController.h"

using namespace guidetest;

namespace {

// Looks for the map in the lists of all five types in turn. An id found in none of them gives a
// default-constructed mapRule.
mapRule mapOf(const QString &mapId)
{
    for (const char *type : {"章节关卡", "特殊关卡", "挑战BOSS", "竞技场", "战场"}) {
        for (const mapRule &m : DBOperator::queryMapByType(QString::fromUtf8(type)))
            if (m.mapID == mapId)
                return m;
    }
    return {};
}

// Searches every descendant button of the type panel and returns null for a tag that no button
// has.
Button *typeButton(mapViewController *types, int tag)
{
    for (Button *b : types->theButtonView->findChildren<Button *>())
        if (b->tag() == tag)
            return b;
    return nullptr;
}

QStringList dropIds(const QList<mapDropRule> &list)
{
    QStringList ids;
    for (const mapDropRule &d : list)
        ids << d.did;
    return ids;
}

class MapGuideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerGuideScreens();
        Environment::instance().setAnimationsEnabled(false);
        // The boss pop-up's position depends on this version; 7.0 is the baseline, and the boss
        // pop-up test changes it.
        CommonUtil::setversionOS(7.0f);
        resetGameDatabase();
        clearClicks();
    }

    void TearDown() override
    {
        // A hero detail's builds may still be read off the main thread.
        QThreadPool::globalInstance()->waitForDone();
        m_window.reset();
        QCoreApplication::processEvents();
        // A toast left by a test is expired through its timer, so the next test starts without
        // one.
        if (Toast::isShowing())
            Toast::fireTimer();
        // Clears any per-test text measurement override.
        TextMeasure::setOverride({});
        Environment::instance().setAnimationsEnabled(true);
        Environment::instance().setScreenHeight(480);
        CommonUtil::setScreensize(480);
    }

    void setHeight(int height)
    {
        // Both height settings are kept in step.
        Environment::instance().setScreenHeight(height);
        CommonUtil::setScreensize(height);
    }

    // screen as the root of a stack presented over a plain home screen, as the home menu does.
    NavigationController *present(ViewController *screen, int height = 480)
    {
        setHeight(height);
        m_window = std::make_unique<Window>();
        // The home screen is a plain ViewController, and the guide's navigation controller is
        // presented over it without animation. Events are processed so the guide has appeared
        // before the test goes on.
        m_home = new ViewController;
        m_window->setRootViewController(m_home);
        m_window->makeKeyAndVisible();
        auto *nav = new NavigationController(screen);
        m_home->presentViewController(nav, false);
        QCoreApplication::processEvents();
        return nav;
    }

    mapDetailViewController *showMap(const QString &mapId, int height = 480)
    {
        auto *detail = new mapDetailViewController;
        // The map is set before presenting, so the detail lays out for it.
        detail->setTheMap(mapOf(mapId));
        present(detail, height);
        return detail;
    }

    std::unique_ptr<Window> m_window;
    ViewController *m_home = nullptr;
};

// ---- boss text and item tokens -----------------------------------------------------------------

TEST_F(MapGuideTest, BossTextsAndIntroductionTokensGiveThePartsOwnResults)
{
    // ZT1's name holds a token and ZT2 has a NULL name, both for the token cases below.
    ASSERT_TRUE(execGameSql("insert into goods values('ZT1','神<I001>','item001','1','-','武器','-');"
                            "insert into goods values('ZT2',NULL,'item001','1','-','武器','-');"));
    struct Case
    {
        const char *boss;
        QStringList ids;
        QString firstIntroduction;
        QString firstSkills;
    };
    // Entries are split at "/". Each needs an id before "[" and a "]" closing its skill list.
    // Entries that lack these or name an unknown boss are dropped, and |n becomes a line break.
    // Only the first parsed boss's introduction and skills are compared.
    const Case cases[] = {
        {"B01[BS01,BS02]渠帅/B02张梁", {"B01"}, "渠帅", "BS01,BS02"},       // second entry without "["
        {"BX9[BS01]无名/B02[BS03]张梁", {"B02"}, "张梁", "BS03"},           // unknown boss id
        {"B01[BS01渠帅/B02[BS03]张梁", {"B02"}, "张梁", "BS03"},            // "[" without "]"
        {"B01[BS01]一行|n二行", {"B01"}, "一行\n二行", "BS01"},             // line code
        {"//B01[]x/", {"B01"}, "x", ""},                                      // empty entries, leading "/"
        {"[BS01]无id", {}, {}, {}},
        {"", {}, {}, {}},
    };
    for (const Case &c : cases) {
        const QList<heroRule> bosses = mapDetailViewController::parseBosses(QString::fromUtf8(c.boss));
        QStringList ids;
        for (const heroRule &b : bosses)
            ids << b.herouid;
        EXPECT_EQ(ids, c.ids) << c.boss;
        if (!bosses.isEmpty()) {
            EXPECT_EQ(bosses.first().introduction, c.firstIntroduction) << c.boss;
            EXPECT_EQ(bosses.first().skillList, c.firstSkills) << c.boss;
            EXPECT_FALSE(bosses.first().name.isEmpty());
        }
    }

    // Each <id> becomes that item's name, while an unknown id or a NULL name becomes nothing. A
    // name that itself holds a token is inserted unchanged. The first "<" without ">" leaves the
    // rest of the text as it is.
    const struct
    {
        const char *text;
        const char *shown;
    } tokens[] = {
        {"掉落<I001>", "掉落青铜剑"},                  // a known item
        {"掉落<I999>。", "掉落。"},                     // an unknown item
        {"<ZT2>空名", "空名"},                          // a NULL name
        {"a<I001>b<c", "a青铜剑b<c"},                   // "<" without ">" ends the work
        {"得到<ZT1>", "得到神<I001>"},                  // a name holding a token stays as it is
        {"<I001>和<I001>", "青铜剑和青铜剑"},           // a token twice
        {"<>", ""},
    };
    for (const auto &t : tokens)
        EXPECT_EQ(mapDetailViewController::bossIntroduction(QString::fromUtf8(t.text)), QString::fromUtf8(t.shown)) << t.text;
}

TEST_F(MapGuideTest, BossPopupShowsTheIntroductionWithItemsAndTheNamedSkills)
{
    // M01's first boss: "黄巾渠帅" with BS01 and BS02, "|n掉落<I001>".
    ASSERT_TRUE(execGameSql("update gameMap set boss='B01[BS01,,BS99,BS02]黄巾渠帅。|n掉落<I001>' where mid='M01'"));
    mapDetailViewController *detail = showMap(QStringLiteral("M01"));
    ASSERT_EQ(detail->bossArray.size(), 1);
    // bossSlots() holds the strip's widgets, and slot 0 must be a button.
    auto *slot = qobject_cast<Button *>(detail->bossSlots().value(0));
    ASSERT_NE(slot, nullptr);
    QTest::mouseClick(slot, Qt::LeftButton);
    EXPECT_TRUE(detail->bossView->isVisible());
    EXPECT_EQ(detail->bossNameLabel->text(), QStringLiteral("黄巾渠帅"));
    EXPECT_EQ(detail->bossDesLabel->text(), QStringLiteral("黄巾渠帅。\n掉落青铜剑"));
    ASSERT_EQ(detail->bossSkillArray.size(), 2);  // the empty and the unknown id are left out
    EXPECT_EQ(detail->bossSkillArray.at(0).skillid, QStringLiteral("BS01"));
    for (const skillRule &skill : detail->bossSkillArray)
        EXPECT_FALSE(skill.sDescription.contains(QLatin1String("|n")));
    // One table row for each skill that was kept.
    EXPECT_EQ(detail->bossSkillTableView->numberOfRows(0), 2);

    detail->bossViewHidden();
    EXPECT_FALSE(detail->bossView->isVisible());
}

TEST_F(MapGuideTest, BossSkillDescriptionsLoseTheirCodesAndRowsFitTheirText)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"|cffff0000红色|r伤害|n第二行", "红色伤害\n第二行"},
        {"无代码", "无代码"},
        {"末尾|cff00ff", "末尾|cff00ff"},  // too close to the end: stays
    };
    for (const auto &c : cases)
        EXPECT_EQ(mapDetailViewController::cleanSkillDescription(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // Every line measures 20 points, so a row's height follows from its count of newlines.
    TextMeasure::setOverride([](const QString &text, const QFont &, int) { return 20 * int(text.count(QLatin1Char(0x0a)) + 1); });
    mapDetailViewController *detail = showMap(QStringLiteral("M01"));
    detail->bossBtn(detail->bossSlots().value(0));
    ASSERT_FALSE(detail->bossSkillArray.isEmpty());
    const skillRule &skill = detail->bossSkillArray.first();
    // Row height is the measured description plus learning text, plus 25; for example, two lines
    // give 20·2 + 25 = 65.
    const int lines = int((skill.sDescription + skill.learnDes).count('\n')) + 1;
    EXPECT_EQ(detail->bossSkillTableView->rectForRow(IndexPath{0, 0}).height(), 20 * lines + 25);
    TableViewCell *cell = detail->bossSkillTableView->cellForRow(IndexPath{0, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel()->text(), skill.sName);
    EXPECT_EQ(cell->detailTextLabel()->text(), skill.sDescription + skill.learnDes);
    EXPECT_TRUE(cell->detailTextLabel()->wordWrap());
    EXPECT_EQ(cell->textLabel()->palette().color(QPalette::WindowText), QColor(230, 176, 30));
}

// ---- drops --------------------------------------------------------------------------------------

TEST_F(MapGuideTest, DropTabsListTheirOwnDropsThenTheEasierOnesEachOnce)
{
    // Normal lists its own drops; hard lists its own and then normal's; legendary lists its own,
    // then hard's, then normal's. A drop already listed is not repeated, so D08 appears once,
    // although it belongs to both normal and hard.
    const mapLeftGoodsController::Tabs tabs = mapLeftGoodsController::readTabs(QStringLiteral("M01"));
    EXPECT_EQ(dropIds(tabs.normal), (QStringList{"D01", "D02", "D07", "D08"}));  // "无" included
    EXPECT_EQ(dropIds(tabs.hard), (QStringList{"D03", "D04", "D08", "D01", "D02", "D07"}));
    EXPECT_EQ(dropIds(tabs.legendary), (QStringList{"D05", "D06", "D03", "D04", "D08", "D01", "D02", "D07"}));

    auto *drops = new mapLeftGoodsController;
    drops->setMapID(QStringLiteral("M01"));
    present(drops);
    EXPECT_EQ(drops->title(), QStringLiteral("掉落宝物"));
    EXPECT_EQ(drops->theTableView->numberOfRows(0), 4);
    // Choosing a tab swaps the rows and gives its button heroItemBtnC, and the other two get
    // heroItemBtn.
    QTest::mouseClick(drops->difBtn, Qt::LeftButton);
    EXPECT_EQ(drops->type, 1);
    EXPECT_EQ(drops->theTableView->numberOfRows(0), 6);
    EXPECT_EQ(drops->difBtn->backgroundImageName(), QStringLiteral("heroItemBtnC"));
    EXPECT_EQ(drops->normalBtn->backgroundImageName(), QStringLiteral("heroItemBtn"));
    EXPECT_EQ(drops->advBtn->backgroundImageName(), QStringLiteral("heroItemBtn"));
    QTest::mouseClick(drops->advBtn, Qt::LeftButton);
    EXPECT_EQ(drops->theTableView->numberOfRows(0), 8);
    EXPECT_EQ(drops->advBtn->backgroundImageName(), QStringLiteral("heroItemBtnC"));

    // The first legendary row has its separator shown and is 60 high.
    auto *cell = qobject_cast<mapGoodCell *>(drops->theTableView->cellForRow(IndexPath{0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->nameLabel->text(), QStringLiteral("传国玉玺"));
    EXPECT_EQ(cell->desLabel->text(), QStringLiteral("传奇难度击败黄巾渠帅"));
    EXPECT_FALSE(cell->seporateImage->isHidden());
    EXPECT_EQ(drops->theTableView->rectForRow(IndexPath{0, 0}).height(), 60);

    // Tapping a cell opens the in-screen detail with the item's instructions, and hiddenView
    // closes it.
    drops->theTableView->cellTapped(cell);
    EXPECT_TRUE(drops->detailView->isVisible());
    EXPECT_EQ(drops->namelLabel->text(), QStringLiteral("传国玉玺"));
    EXPECT_EQ(drops->instrTextVIew->text(), QStringLiteral("装备后提升全属性。\n全属性+9"));
    drops->hiddenView();
    EXPECT_FALSE(drops->detailView->isVisible());
}

TEST_F(MapGuideTest, DropsWithMissingPicturesShowThePlaceholder)
{
    // An icon naming a relative path and a NULL icon must both fall back to 0000.png.
    ASSERT_TRUE(execGameSql("update dropItem set icon='../../etc/passwd' where id='D01';"
                            "update dropItem set icon=NULL where id='D02';"));
    auto *drops = new mapLeftGoodsController;
    drops->setMapID(QStringLiteral("M01"));
    present(drops);
    const QImage placeholder = Image::named(QStringLiteral("0000.png")).toImage();
    for (int row : {0, 1}) {
        auto *cell = qobject_cast<mapGoodCell *>(drops->theTableView->cellForRow(IndexPath{0, row}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->imageView->image().toImage(), placeholder) << row;
    }
}

// ---- geometry ------------------------------------------------------------------------------------

TEST_F(MapGuideTest, MapListHasTwoMapsARowAndATableAsHighAsItsRows)
{
    for (int height : {480, 568}) {
        auto *list = new typeMapListController;
        list->setType(QStringLiteral("章节关卡"));
        present(list, height);
        EXPECT_EQ(list->title(), QStringLiteral("章节关卡"));
        // Five maps at two per row give three rows. The last row's right half is hidden, and its
        // left button carries tag 4, the map's index.
        ASSERT_EQ(list->mapArray.size(), 5);
        EXPECT_EQ(list->theTableView->numberOfRows(0), 3);
        EXPECT_EQ(list->theTableView->height(), height == 568 ? 495 : 583) << height;
        // The table does not scroll itself. The surrounding scroll view's content ends 495 below
        // the table's top at both heights.
        EXPECT_EQ(list->theScrollView->contentSize(), QSize(320, list->theTableView->y() + 495));
        EXPECT_FALSE(list->theTableView->isScrollEnabled());

        auto *last = qobject_cast<mapCell *>(list->theTableView->cellForRow(IndexPath{0, 2}));
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(last->rightBtn->isHidden());
        EXPECT_EQ(last->leftBtn->tag(), 4);
        EXPECT_EQ(last->leftLabel->text(), QStringLiteral("夷陵"));
        auto *first = qobject_cast<mapCell *>(list->theTableView->cellForRow(IndexPath{0, 0}));
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(first->rightBtn->isHidden());
        EXPECT_EQ(first->rightBtn->tag(), 1);

        // The first row's right button has tag 1 and opens the second map, M02.
        QTest::mouseClick(first->rightBtn, Qt::LeftButton);
        auto *detail = qobject_cast<mapDetailViewController *>(list->navigationController()->topViewController());
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->theMap.mapID, QStringLiteral("M02"));
        EXPECT_EQ(detail->title(), QStringLiteral("虎牢关"));
    }
}

TEST_F(MapGuideTest, HeroStripHasAButtonPerHeroAndEmptySlotsUpToFive)
{
    struct Case
    {
        const char *map;
        int heroes;
    };
    for (const Case c : {Case{"M01", 3}, Case{"M02", 7}}) {
        mapDetailViewController *detail = showMap(QString::fromUtf8(c.map));
        const QList<QWidget *> strip = detail->heroSlots();
        // A map with fewer than five heroes is padded with empty image views up to five, and more
        // heroes lengthen the strip. Slot i is 48 wide at x 49·i.
        ASSERT_EQ(strip.size(), qMax(c.heroes, 5)) << c.map;
        int buttons = 0, empty = 0;
        for (int i = 0; i < strip.size(); ++i) {
            EXPECT_EQ(strip.at(i)->geometry(), QRect(49 * i, 0, 48, 48));
            if (auto *b = qobject_cast<Button *>(strip.at(i))) {
                ++buttons;
                EXPECT_EQ(b->tag(), i);
            } else if (auto *v = qobject_cast<ImageView *>(strip.at(i))) {
                ++empty;
                EXPECT_EQ(v->imageName(), QStringLiteral("mapBossBg2.png"));
            }
        }
        EXPECT_EQ(buttons, c.heroes);
        EXPECT_EQ(empty, qMax(0, 5 - c.heroes));
        // The scroll content covers only the heroes: M01's 3 give 147, M02's 7 give 343.
        EXPECT_EQ(detail->heroScrollView->contentSize(), QSize(c.heroes * 49, 48));
    }
}

TEST_F(MapGuideTest, EmptyGroupsCollapse)
{
    // M01 has both groups and gives the reference positions and label texts.
    mapDetailViewController *full = showMap(QStringLiteral("M01"));
    const QRect hero = full->heroBg->geometry();
    const QRect bottom = full->bottomView->geometry();
    EXPECT_EQ(full->peopleLabel->text(), QStringLiteral("1-4人"));
    EXPECT_EQ(full->timeLabel->text(), QStringLiteral("25分钟"));
    EXPECT_EQ(full->moneyLabel->text(), QStringLiteral("300金钱"));

    struct Case
    {
        const char *map;
        bool bossShown, heroShown;
        int heroUp, bottomUp;
    };
    // A missing boss group lifts the hero group by 53 and the bottom view by 57. A missing hero
    // group lifts the bottom view by 57, and with both missing it is lifted by 114 = 57 + 57. The
    // bottom view grows by the same amount, so its lower edge stays where it was.
    const Case cases[] = {
        {"M04", false, true, 53, 57},   // without bosses
        {"M10", true, false, 0, 57},    // without heroes
        {"M09", false, false, 53, 114}, // without both
    };
    for (const Case &c : cases) {
        mapDetailViewController *d = showMap(QString::fromUtf8(c.map));
        EXPECT_EQ(!d->bossBg->isHidden(), c.bossShown) << c.map;
        EXPECT_EQ(!d->heroBg->isHidden(), c.heroShown) << c.map;
        EXPECT_EQ(d->heroBg->y(), hero.y() - c.heroUp) << c.map;
        EXPECT_EQ(d->bottomView->y(), bottom.y() - c.bottomUp) << c.map;
        EXPECT_EQ(d->bottomView->height(), bottom.height() + c.bottomUp) << c.map;
    }
}

TEST_F(MapGuideTest, BossPopupSitsHigherOnTheShortScreenUnderSeven)
{
    struct Case
    {
        int height;
        float os;
        int lift;
    };
    int laidOut = -1;
    // The first case's y is the reference. Only the 480 screen on OS 7.0 lifts the pop-up, by 20;
    // OS 6.1 on the same screen does not.
    for (const Case c : {Case{568, 7.0f, 0}, Case{480, 7.0f, 20}, Case{480, 6.1f, 0}}) {
        CommonUtil::setversionOS(c.os);
        mapDetailViewController *d = showMap(QStringLiteral("M01"), c.height);
        if (laidOut < 0)
            laidOut = d->bossView->y();
        EXPECT_EQ(d->bossView->y(), laidOut - c.lift) << c.height << " " << c.os;
    }
}

TEST_F(MapGuideTest, TextFramesFollowTheMeasuredTexts)
{
    // 18 points per line, whatever the fonts of the machine.
    TextMeasure::setOverride([](const QString &text, const QFont &, int) { return text.isEmpty() ? 0 : 18 * int(text.count('\n') + 1); });
    for (int height : {480, 568}) {
        mapDetailViewController *d = showMap(QStringLiteral("M01"), height);  // two-line description and help
        // M01's description and help are two lines each: 2·18 = 36.
        const int h1 = 36, h2 = 36;
        EXPECT_EQ(d->winLabel->text(), QStringLiteral("击败张角"));
        EXPECT_EQ(d->specialLabel->text(), QStringLiteral("讨伐黄巾，平定天下大乱。\n第一章。"));
        // The description is h1 + 5 high, the help starts at h1 + 35 and is h2 + 5 high. With 36
        // each, the content is 36 + 36 + 300 = 372 high and the background image 372 + 107 = 479,
        // starting at y 136.
        EXPECT_EQ(d->specialLabel->height(), h1 + 5);
        EXPECT_EQ(d->instrLabel->geometry().top(), h1 + 35);
        EXPECT_EQ(d->instrLabel->height(), h2 + 5);
        EXPECT_EQ(d->mapglLabel->y(), h1 + 40);
        // The help text starts where the description ends.
        EXPECT_EQ(d->specialLabel->geometry().bottom() + 1, d->instrLabel->y());
        EXPECT_EQ(d->theScrollView->contentSize(), QSize(320, h1 + h2 + 300));
        EXPECT_EQ(d->bgImageView->geometry(), QRect(0, 136, 320, h1 + h2 + 300 + 107));
        EXPECT_EQ(d->specialLabel->font().pixelSize(), 15);
    }
}

TEST_F(MapGuideTest, ALongHelpTextIsDrawnToItsLastLine)
{
    QStringList lines;
    // A hundred help lines joined with the game's |n line code.
    for (int i = 1; i <= 100; ++i)
        lines << QStringLiteral("第%1行攻略").arg(i);
    mapRule map = mapOf(QStringLiteral("M01"));
    map.help = lines.join(QStringLiteral("|n"));
    for (int height : {480, 568}) {
        SCOPED_TRACE(height);
        auto *detail = new mapDetailViewController;
        detail->setTheMap(map);
        present(detail, height);
        // The help label must lie wholly inside the bottom view, otherwise its last lines would be
        // clipped.
        ASSERT_TRUE(detail->bottomView->rect().contains(detail->instrLabel->geometry()));

        // Scrolled to the end, the last line shows in the help text's colour.
        ScrollView *scroll = detail->theScrollView;
        scroll->setContentOffset(QPoint(0, scroll->contentSize().height() - scroll->height()));
        QCoreApplication::processEvents();
        // Samples a 100x14 area at the top of the last line, 16 above the text's measured bottom,
        // in window coordinates. More than 20 pixels with red above 180 show that the line was
        // drawn.
        const QImage shot = m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int textBottom = TextMeasure::height(detail->instrLabel->text(), detail->instrLabel->font(), 200);
        const QPoint lastLine = detail->instrLabel->mapTo(m_window.get(), QPoint(0, textBottom - 16));
        // The sampled area has to lie inside the grab.
        ASSERT_TRUE(shot.rect().contains(lastLine + QPoint(0, 14)));
        int lit = 0;
        for (int y = lastLine.y(); y < lastLine.y() + 14; ++y)
            for (int x = lastLine.x(); x < lastLine.x() + 100; ++x)
                lit += qRed(shot.pixel(x, y)) > 180 ? 1 : 0;
        EXPECT_GT(lit, 20);
    }
}

TEST_F(MapGuideTest, TypeButtonsSitAsTheScreenHeightWants)
{
    for (int height : {480, 568}) {
        auto *types = new mapViewController;
        present(types, height);
        const QRect r = types->theButtonView->geometry();
        // On 568 the panel is centred at (160, 252) and is 250 high. On 480 it starts at (40, 30)
        // and is 65 taller.
        if (height == 568) {
            EXPECT_EQ(r.x() + r.width() / 2, 160);
            EXPECT_EQ(r.y() + r.height() / 2, 252);
            EXPECT_EQ(r.height(), 250);
        } else {
            EXPECT_EQ(r.topLeft(), QPoint(40, 30));
            EXPECT_EQ(r.height(), 250 + 65);
        }
    }
}

// ---- navigation and clicks ---------------------------------------------------------------------

TEST_F(MapGuideTest, TypeButtonsRecordTheirClickAndOpenTheirMaps)
{
    auto *types = new mapViewController;
    NavigationController *nav = present(types);
    EXPECT_EQ(types->title(), QStringLiteral("地图攻略"));
    const QStringList titles = {"章节关卡", "特殊关卡", "挑战BOSS", "竞技场", "战场"};
    const QStringList ids = {"S024", "S025", "S026", "S027", "S028"};
    // Each of the five tags pushes a list titled with its type and records its own click id, and
    // back returns to the menu.
    for (int tag = 0; tag < 5; ++tag) {
        clearClicks();
        auto *button = typeButton(types, tag);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        auto *list = qobject_cast<typeMapListController *>(nav->topViewController());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->title(), titles.at(tag));
        EXPECT_EQ(clicks(), QStringList{ids.at(tag)});
        QTest::mouseClick(list->backButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(nav->topViewController(), types);
    }

    clearClicks();
    // A sender tagged outside 0–4 still pushes a list, but with an empty type and no recorded
    // click.
    QObject other;
    Layout::setTag(&other, 7);
    types->buttonAction(&other);
    auto *list = qobject_cast<typeMapListController *>(nav->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->type.isEmpty());
    EXPECT_TRUE(clicks().isEmpty());
}

TEST_F(MapGuideTest, AHeroSlotOpensTheHeroAndBackAtTheRootClosesTheGuide)
{
    auto *types = new mapViewController;
    NavigationController *nav = present(types);
    auto *detail = new mapDetailViewController;
    detail->setTheMap(mapOf(QStringLiteral("M01")));
    nav->pushViewController(detail, false);
    QCoreApplication::processEvents();

    // Slot 1 of M01's hero strip opens hero H010.
    auto *slot = qobject_cast<Button *>(detail->heroSlots().value(1));
    ASSERT_NE(slot, nullptr);
    QTest::mouseClick(slot, Qt::LeftButton);
    auto *hero = qobject_cast<heroDetailViewController *>(nav->topViewController());
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->heroId, QStringLiteral("H010"));
    EXPECT_EQ(hero->theHero.herouid, QStringLiteral("H010"));

    QTest::mouseClick(hero->backButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(nav->topViewController(), detail);
    // The detail's dropButton outlet opens the drops of the same map.
    QTest::mouseClick(detail->outlet<Button>(QStringLiteral("dropButton")), Qt::LeftButton);
    auto *drops = qobject_cast<mapLeftGoodsController *>(nav->topViewController());
    ASSERT_NE(drops, nullptr);
    EXPECT_EQ(drops->mapID, QStringLiteral("M01"));

    // Back on the root of the presented stack dismisses the whole guide from the home screen.
    nav->popToRootViewControllerAnimated(false);
    QCoreApplication::processEvents();
    QTest::mouseClick(types->backButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_home->presentedViewController(), nullptr);
}

// ---- gallery --------------------------------------------------------------------------------------

TEST_F(MapGuideTest, GalleryShowsTheFourScreensAndBothPopups)
{
    // At each height it walks the menu, the first type's list, the first map's detail and boss
    // pop-up, and the legendary drops with the first drop's pop-up. It saves a screenshot of each
    // and checks that the title and the key picture appear.
    for (int height : {480, 568}) {
        // The title and the first map type.
        auto *types = new mapViewController;
        NavigationController *nav = present(types, height);
        const QString typeShot = ScreenGallery::save(m_window.get(), QStringLiteral("mapViewController_%1").arg(height));
        EXPECT_TRUE(shotHasBarTitle(typeShot, m_window.get())) << height;
        EXPECT_TRUE(shotShows(typeShot, m_window.get(), typeButton(types, 0))) << height;

        // The title and the first row's map picture.
        QTest::mouseClick(typeButton(types, 0), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto *list = qobject_cast<typeMapListController *>(nav->topViewController());
        ASSERT_NE(list, nullptr);
        auto *firstRow = qobject_cast<mapCell *>(list->theTableView->cellForRow(IndexPath{0, 0}));
        ASSERT_NE(firstRow, nullptr);
        const QString listShot = ScreenGallery::save(m_window.get(), QStringLiteral("typeMapListController_%1").arg(height));
        EXPECT_TRUE(shotHasBarTitle(listShot, m_window.get())) << height;
        EXPECT_TRUE(shotShows(listShot, m_window.get(), firstRow->leftImageView)) << height;

        // The title, the map's picture and its first hero; then the boss pop-up's picture.
        list->mapDetail(firstRow->leftBtn);
        QCoreApplication::processEvents();
        auto *detail = qobject_cast<mapDetailViewController *>(nav->topViewController());
        ASSERT_NE(detail, nullptr);
        const QString detailShot = ScreenGallery::save(m_window.get(), QStringLiteral("mapDetailViewController_%1").arg(height));
        EXPECT_TRUE(shotHasBarTitle(detailShot, m_window.get())) << height;
        EXPECT_TRUE(shotShows(detailShot, m_window.get(), detail->mapImageView)) << height;
        EXPECT_TRUE(shotShows(detailShot, m_window.get(), detail->heroSlots().value(0))) << height;
        detail->bossBtn(detail->bossSlots().value(0));
        QCoreApplication::processEvents();
        const QString bossShot = ScreenGallery::save(m_window.get(), QStringLiteral("mapDetailViewController_boss_%1").arg(height));
        EXPECT_TRUE(shotShows(bossShot, m_window.get(), detail->bossImage)) << height;
        detail->bossViewHidden();

        // The title and the first drop's picture; then the drop pop-up's picture.
        detail->leftBtnAction();
        QCoreApplication::processEvents();
        auto *drops = qobject_cast<mapLeftGoodsController *>(nav->topViewController());
        ASSERT_NE(drops, nullptr);
        // advBtn is the legendary tab, the one with the longest list.
        drops->typeBtnACtion(drops->advBtn);
        QCoreApplication::processEvents();
        auto *firstDrop = qobject_cast<mapGoodCell *>(drops->theTableView->cellForRow(IndexPath{0, 0}));
        ASSERT_NE(firstDrop, nullptr);
        const QString dropsShot = ScreenGallery::save(m_window.get(), QStringLiteral("mapLeftGoodsController_%1").arg(height));
        EXPECT_TRUE(shotHasBarTitle(dropsShot, m_window.get())) << height;
        EXPECT_TRUE(shotShows(dropsShot, m_window.get(), firstDrop->imageView)) << height;
        drops->didSelectRow(drops->theTableView, IndexPath{0, 0});
        QCoreApplication::processEvents();
        const QString dropShot = ScreenGallery::save(m_window.get(), QStringLiteral("mapLeftGoodsController_drop_%1").arg(height));
        EXPECT_TRUE(shotShows(dropShot, m_window.get(), drops->imageView)) << height;
    }
}

} // namespace
