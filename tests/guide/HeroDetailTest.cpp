/*
 * Drives the game guide's hero detail screen through GoogleTest and QTest, checking its header,
 * its paged tabs, its skill, story, equipment and article pages, and the shots it saves to the
 * gallery. Each test builds a fresh top-level Window with a NavigationController, makes the screen
 * by class name through ScreenRegistry, hands it a hero either as a full record or as an id alone,
 * and pushes it. The skill and equipment pages are filled off the main thread, so tests that
 * inspect them first poll waitBuilt. SetUp restores the game database and clears toasts. TearDown
 * drains the global thread pool before the window goes, then restores animations and the 480-pixel
 * screen height.
 */
#include <QCoreApplication>
#include <QFontMetrics>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

#include "Button.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "Environment.h"
#include "EquipmentButton.h"
#include "GuideScreens.h"
#include "GuideTestSupport.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "ProgressOverlay.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "ScrollView.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "TextView.h"
#include "Toast.h"
#include "ViewBorder.h"
#include "Window.h"
#include "goodDetailViewController.h"
#include "heroDetailViewController.h"
#include "strategyController.h"

using namespace guidetest;

namespace {

// Presses at the centre, moves half way, then the full dx, and releases there, so the scroll view
// sees a drag rather than a click. The tests expect a negative dx to advance one page and a
// positive one to go back.
void swipe(QWidget *on, int dx)
{
    const QPoint from = on->rect().center();
    QTest::mousePress(on, Qt::LeftButton, {}, from);
    QTest::mouseMove(on, from + QPoint(dx / 2, 0));
    QTest::mouseMove(on, from + QPoint(dx, 0));
    QTest::mouseRelease(on, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

// Collects the page's subviews that cast to T and, when name is non-empty, carry that object name;
// an empty name keeps every T. The list keeps subviews() order, which the header checks compare in
// order against the expected section titles.
template<class T>
QList<T *> childrenOf(ScrollView *page, const QString &name = QString())
{
    QList<T *> list;
    for (QWidget *w : page->subviews())
        if (auto *t = qobject_cast<T *>(w); t && (name.isEmpty() || t->objectName() == name))
            list << t;
    return list;
}

// Fixture for one test's window. showHero may be called more than once in a test, and each call
// replaces the window and the earlier screen.
class HeroDetailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration lets ScreenRegistry::create build the screen from its class name in
        // showHeroRecord.
        registerGuideScreens();
        // With animations off, swipes and pushes are checked straight after they are made.
        Environment::instance().setAnimationsEnabled(false);
        // Removing the working copy makes the next DBOperator::setup start from the bundle's
        // database, so SQL that one test runs through execGameSql does not leak into the next.
        resetGameDatabase();
        // A leftover toast would let the Toast::isShowing checks pass before the screen had acted.
        if (Toast::isShowing())
            Toast::fireTimer();
    }

    void TearDown() override
    {
        // A build list still being read would hold the database the next test rewrites.
        QThreadPool::globalInstance()->waitForDone();
        // The window goes only after the pool is idle, and processEvents then runs the deletions
        // and other events that this posted.
        m_window.reset();
        QCoreApplication::processEvents();
        if (Toast::isShowing())
            Toast::fireTimer();
        // showHeroRecord changes both height settings, so both go back to 480 for the next test,
        // and animations are turned on again.
        Environment::instance().setAnimationsEnabled(true);
        Environment::instance().setScreenHeight(480);
        CommonUtil::setScreensize(480);
    }

    // The detail as the hero list opens it (setTheHero) or, with byId, as the game-map detail
    // does (setHeroId only), pushed onto a stack on screen.
    heroDetailViewController *showHero(const QString &uid, int height = 480, bool byId = false)
    {
        // The record is read even when byId is set, but then an empty heroRule and the uid are
        // passed instead, so the screen must load the hero itself; the id-based tests check this
        // through theHero.
        heroRule hero = DBOperator::queryHero(uid);
        return showHeroRecord(byId ? heroRule() : hero, byId ? uid : QString(), height);
    }

    // An empty uid sends the record through setTheHero; any other uid sends only the id through
    // setHeroId and ignores the record. Heights are set before the window exists so its layout is
    // made for them; these tests use 480 and 568.
    heroDetailViewController *showHeroRecord(const heroRule &hero, const QString &uid = QString(), int height = 480)
    {
        Environment::instance().setScreenHeight(height);
        CommonUtil::setScreensize(height);
        m_window = std::make_unique<Window>();
        auto *root = new ViewController;
        m_nav = new NavigationController(root);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        // The screen is made by class name, as the guide opens screens; qobject_cast gives null if
        // the registry returns another type.
        auto *screen = qobject_cast<heroDetailViewController *>(ScreenRegistry::create(QStringLiteral("heroDetailViewController")));
        EXPECT_NE(screen, nullptr);
        // The setters are called by name through the meta-object system, which needs them
        // invokable and needs heroRule known to Qt's meta-type system for Q_ARG.
        if (uid.isEmpty())
            QMetaObject::invokeMethod(screen, "setTheHero", Q_ARG(heroRule, hero));
        else
            QMetaObject::invokeMethod(screen, "setHeroId", Q_ARG(QString, uid));
        // Pushing without animation puts the screen on top at once for the checks that follow.
        m_nav->pushViewController(screen, false);
        return screen;
    }

    // Polls for up to ten seconds while events are processed. It returns true as soon as both
    // background-built pages report done, and false if time runs out.
    static bool waitBuilt(heroDetailViewController *screen)
    {
        return QTest::qWaitFor([&] { return screen->isSkillsPageBuilt() && screen->isEquipmentPageBuilt(); }, 10000);
    }

    // Owns the top-level window; showHeroRecord replaces it and TearDown resets it.
    std::unique_ptr<Window> m_window;
    // The stack set as the window's root view controller, kept for pushes, pops and
    // topViewController checks.
    NavigationController *m_nav = nullptr;
};

} // namespace

TEST_F(HeroDetailTest, HeaderShowsTheHerosStatsAndFactionBadge)
{
    heroDetailViewController *screen = showHero(QStringLiteral("H001"));
    EXPECT_EQ(screen->title(), QStringLiteral("英雄资料"));
    const QList<std::pair<Label *, QString>> expected = {
        {screen->nameLabel, QStringLiteral("曹操")},
        {screen->powerLabel, QStringLiteral("力量:15")},
        {screen->addPowerLabel, QStringLiteral("+1.2")},
        {screen->alacrityLabel, QStringLiteral("敏捷:13")},
        {screen->addAlacrityLabel, QStringLiteral("+1.0")},
        {screen->intelligenceLabel, QStringLiteral("智力:25")},
        {screen->addIntelligenceLabel, QStringLiteral("+3.5")},
        {screen->lifeValueLabel, QStringLiteral("生命:785")},
        {screen->attackLabel, QStringLiteral("攻击:43-51")},
        {screen->armorLabel, QStringLiteral("护甲:3.5")},
        {screen->attackRangeLabel, QStringLiteral("射程:600")},
        {screen->attackSpeedLabel, QStringLiteral("速度:170")},
    };
    for (const auto &[label, text] : expected) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), text);
    }
    // The "+" growth labels are green: a green channel above 100 and no red.
    EXPECT_EQ(screen->addPowerLabel->palette().color(QPalette::WindowText).green() > 100, true);
    EXPECT_EQ(screen->addPowerLabel->palette().color(QPalette::WindowText).red(), 0);
    EXPECT_EQ(screen->heroImageView->image().toImage(), Image::named(QStringLiteral("H001")).toImage());
    ASSERT_NE(ViewBorder::of(screen->heroImageView), nullptr);
    // The portrait carries a two-pixel border through ViewBorder.
    EXPECT_EQ(ViewBorder::of(screen->heroImageView)->borderWidth(), 2);
    EXPECT_EQ(screen->countryImageView->imageName(), QStringLiteral("wei"));

    struct Case
    {
        const char *country;
        const char *badge;
    };
    // "魏蜀" names two factions and yields "shu". A faction without a badge, and an empty string,
    // both yield an empty name.
    const Case cases[] = {{"蜀汉", "shu"}, {"魏", "wei"}, {"东吴", "wu"}, {"中立", "zhongli"},
                          {"魏蜀", "shu"}, {"群雄", ""},    {"", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(heroDetailViewController::badgeFor(QString::fromUtf8(c.country)), QString::fromUtf8(c.badge)) << c.country;
}

TEST_F(HeroDetailTest, AHeroWithArticlesHasFourTabsAndSwipesStopAtTheLastPage)
{
    // Opened by id alone, so the name and the two articles come from the screen's own lookup of
    // H001.
    heroDetailViewController *screen = showHero(QStringLiteral("H001"), 480, true);
    EXPECT_EQ(screen->theHero.name, QStringLiteral("曹操"));
    ASSERT_EQ(screen->heroRaiderArray.size(), 2);
    // Two articles add a fourth page: four pages of 320 give a content width of 1280. The content
    // is 88 pixels shorter than the scroll view.
    EXPECT_EQ(screen->bottomScrollView->contentSize(), QSize(1280, screen->bottomScrollView->height() - 88));
    EXPECT_TRUE(screen->helpBtn->isVisible());
    EXPECT_EQ(screen->buttonBgImageV->imageName(), QStringLiteral("heroBtn"));
    ASSERT_NE(screen->raiderTable(), nullptr);
    // The article table is the fourth page, at x = 3 × 320 = 960.
    EXPECT_EQ(screen->raiderTable()->geometry(), QRect(960, 0, 320, screen->bottomScrollView->height() - 88));

    // Tabs are spaced one pixel wider than the highlight, so on tab n the highlight sits at (width
    // + 1) × n. For example, with a width of 79, tab 2 would be at 160.
    const int highlightWidth = screen->HightlightImage->width();
    // Three left swipes reach pages 1, 2 and 3, and a fourth leaves the pager on page 3, the last
    // one; the content offset is always 320 × page.
    for (int expected : {1, 2, 3, 3}) {
        swipe(screen->bottomScrollView, -120);
        EXPECT_EQ(screen->currentbtntag, expected);
        EXPECT_EQ(screen->bottomScrollView->contentOffset(), QPoint(320 * expected, 0));
        EXPECT_EQ(screen->HightlightImage->x(), (highlightWidth + 1) * expected);
    }
    // A right swipe from page 3 goes back one page.
    swipe(screen->bottomScrollView, 120);
    EXPECT_EQ(screen->currentbtntag, 2);

    // A tab goes straight to its page.
    QTest::mouseClick(screen->skillBtn, Qt::LeftButton);
    // Tapping the skill tab jumps from page 2 straight to page 0 and moves the highlight back to x
    // = 0.
    EXPECT_EQ(screen->currentbtntag, 0);
    EXPECT_EQ(screen->bottomScrollView->contentOffset(), QPoint(0, 0));
    EXPECT_EQ(screen->HightlightImage->x(), 0);
}

TEST_F(HeroDetailTest, AHeroWithoutArticlesHasThreeWiderTabs)
{
    // Without articles only three tabs exist; at a 568 height the pager content is 960 by 342.
    heroDetailViewController *screen = showHero(QStringLiteral("H003"), 568);
    ASSERT_TRUE(screen->heroRaiderArray.isEmpty());
    EXPECT_EQ(screen->bottomScrollView->contentSize(), QSize(960, 342));
    const int y = screen->skillBtn->y();
    const int h = screen->skillBtn->height();
    // Three tabs, each 106 wide, sit side by side at x 0, 106 and 212, and the highlight starts on
    // the first.
    EXPECT_EQ(screen->skillBtn->geometry(), QRect(0, y, 106, h));
    EXPECT_EQ(screen->storyBtn->geometry(), QRect(106, y, 106, h));
    EXPECT_EQ(screen->equipBtn->geometry(), QRect(212, y, 106, h));
    EXPECT_EQ(screen->HightlightImage->geometry(), screen->skillBtn->geometry());
    // With no article page the help tab is hidden, the tab strip uses the "heroBtn2" image, and no
    // table is made.
    EXPECT_FALSE(screen->helpBtn->isVisible());
    EXPECT_EQ(screen->buttonBgImageV->imageName(), QStringLiteral("heroBtn2"));
    EXPECT_EQ(screen->raiderTable(), nullptr);

    // A right swipe on the first page stays there. Two left swipes reach the last page, and a
    // third stays on it.
    swipe(screen->bottomScrollView, 120);
    EXPECT_EQ(screen->currentbtntag, 0);
    for (int expected : {1, 2, 2}) {
        swipe(screen->bottomScrollView, -120);
        EXPECT_EQ(screen->currentbtntag, expected);
    }
    EXPECT_EQ(screen->bottomScrollView->contentOffset(), QPoint(640, 0));
    // The highlight moves by 107 per tab, so on tab 2 it sits at 214, while the pager offset is 2
    // × 320 = 640.
    EXPECT_EQ(screen->HightlightImage->x(), 107 * 2);
}

TEST_F(HeroDetailTest, SkillsAreListedOncePerSectionAndIgnorePlaceholders)
{
    heroRule hero = DBOperator::queryHero(QStringLiteral("H001"));
    // Of "S000,,A001", only A001 is expected to be listed; S000 and the empty entry between the
    // commas are treated as placeholders.
    hero.skillList = QStringLiteral("S000,,A001");
    heroDetailViewController *screen = showHeroRecord(hero);
    // Until the background build ends, a progress overlay is shown and the skill page is not yet
    // built.
    EXPECT_NE(screen->progressOverlay(), nullptr);
    EXPECT_FALSE(screen->isSkillsPageBuilt());
    ASSERT_TRUE(waitBuilt(screen));
    EXPECT_EQ(screen->progressOverlay(), nullptr);

    ScrollView *page = screen->skillsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->geometry(), QRect(0, 0, 320, screen->bottomScrollView->height() - 88));
    QStringList headers;
    for (Button *b : childrenOf<Button>(page, QStringLiteral("sectionHeader")))
        headers << b->title();
    // The one skill appears under each of three sections, in this order.
    EXPECT_EQ(headers, (QStringList{QStringLiteral("普通"), QStringLiteral("娱乐"), QStringLiteral("关卡")}));

    QList<Label *> names = childrenOf<Label>(page, QStringLiteral("skillName"));
    QList<Label *> descriptions = childrenOf<Label>(page, QStringLiteral("skillDescription"));
    QList<ImageView *> icons = childrenOf<ImageView>(page, QStringLiteral("skillIcon"));
    ASSERT_EQ(names.size(), 3);
    ASSERT_EQ(descriptions.size(), 3);
    ASSERT_EQ(icons.size(), 3);

    // Frames follow one another from the top, each skill as high as its wrapped text.
    int y = 0;
    // The test pairs skill types 2, 1 and 3 with the headers 普通, 娱乐 and 关卡, in turn.
    const int types[] = {2, 1, 3};
    for (int s = 0; s < 3; ++s) {
        // Each section starts with a 30-pixel header, and its skill follows: the icon 5 below the
        // header, the name 20 below, the description 55 below. The next section starts after the
        // description. If the first description wraps to 40 pixels, the first icon is at y 35, its
        // description at 85, and the second header begins at 125.
        y += 30;
        const skillRule skill = *DBOperator::querySkillByTypeAndSid(types[s], QStringLiteral("A001"));
        EXPECT_EQ(icons[s]->geometry(), QRect(5, y + 5, 46, 46));
        EXPECT_EQ(names[s]->geometry(), QRect(55, y + 20, 260, 20));
        EXPECT_EQ(names[s]->text(), skill.sName);
        // The label holds the raw description followed by the learning text. Its height, however,
        // is measured on the HTML-filtered text wrapped at 290 pixels, while the label itself is
        // 310 wide.
        const QString text = skill.sDescription + skill.learnDes;
        EXPECT_EQ(descriptions[s]->text(), text);
        const int h = QFontMetrics(descriptions[s]->font())
                          .boundingRect(QRect(0, 0, 290, 1000000), Qt::TextWordWrap, CommonUtil::filterHTML(text))
                          .height();
        EXPECT_EQ(descriptions[s]->geometry(), QRect(5, y + 55, 310, h));
        y += 55 + h;
    }
    // The content height ends exactly at the bottom of the last description.
    EXPECT_EQ(page->contentSize().height(), y);
}

TEST_F(HeroDetailTest, AnUnknownHeroGivesEmptyPagesAndZeroes)
{
    // H999 is not in the database. Opened by id, the screen still builds both pages, which stay
    // empty, and its labels show zeroes.
    heroDetailViewController *screen = showHero(QStringLiteral("H999"), 480, true);
    ASSERT_TRUE(waitBuilt(screen));
    EXPECT_EQ(screen->progressOverlay(), nullptr);
    EXPECT_EQ(screen->powerLabel->text(), QStringLiteral("力量:0"));
    // Armour keeps one decimal, so zero shows as 0.0 while strength shows a bare 0.
    EXPECT_EQ(screen->armorLabel->text(), QStringLiteral("护甲:0.0"));
    EXPECT_TRUE(screen->heroImageView->image().isNull());
    EXPECT_TRUE(screen->countryImageView->image().isNull());
    EXPECT_TRUE(screen->skillsPage()->subviews().isEmpty());
    EXPECT_TRUE(screen->equipmentPage()->subviews().isEmpty());
    EXPECT_EQ(screen->equipmentPage()->contentSize().height(), 0);
}

TEST_F(HeroDetailTest, StoryPageTellsWhoTheHeroIs)
{
    heroDetailViewController *screen = showHero(QStringLiteral("H011"));
    TextView *story = screen->storyPage();
    ASSERT_NE(story, nullptr);
    // The story is the second page, at x = 320, and it cannot be edited.
    EXPECT_EQ(story->geometry(), QRect(320, 0, 320, screen->bottomScrollView->height() - 88));
    EXPECT_FALSE(story->isEditable());
    // The story text is the name with a trailing space, then lines for country, race and title, a
    // blank line, and the story itself.
    EXPECT_EQ(story->text(), QStringLiteral("关羽 \n国籍：蜀\n种族：人类\n称号：武圣\n\n温酒斩华雄，过五关斩六将，义薄云天。"));

    // A line code in the story is a line break.
    screen = showHero(QStringLiteral("H001"));
    EXPECT_TRUE(screen->storyPage()->text().endsWith(
        QStringLiteral("乱世之奸雄，治世之能臣。\n挟天子以令诸侯，统一北方，奠定魏国基业。")));
}

TEST_F(HeroDetailTest, AdviceTextsGetItemNames)
{
    // I010's name is wrapped in "1#". I011's name is I012's token, and I012's name holds I011's
    // token again; the last case checks that this chain of substitutions ends.
    ASSERT_TRUE(execGameSql(QStringLiteral("UPDATE goods SET name='1#霸王枪1#' WHERE gid='I010';"
                                           "UPDATE goods SET name='<I012>' WHERE gid='I011';"
                                           "UPDATE goods SET name='x<I011>' WHERE gid='I012';")));
    // The expected text uses whatever name the database holds for I001, so the check does not
    // depend on that name.
    const QString sword = DBOperator::getGoodName(QStringLiteral("I001"));
    ASSERT_FALSE(sword.isEmpty());
    struct Case
    {
        const char *name;
        QString advice;
        QString expected;
    };
    // Without any <I...> token, the colour codes stay. Once a token is replaced, |c…|r pairs
    // around text are dropped, while a lone |r or a trailing |c code is kept, as these cases show.
    const Case cases[] = {
        {"no token keeps its codes", QStringLiteral("|cff99ccff三国之战|r讲究配合"), QStringLiteral("|cff99ccff三国之战|r讲究配合")},
        {"token and codes", QStringLiteral("先出<I001>，|cffffcc00中期|r再出<I001>。"),
         QStringLiteral("先出%1，中期再出%1。").arg(sword)},
        {"1# leaves the name", QStringLiteral("核心<I010>"), QStringLiteral("核心霸王枪")},
        {"unknown item is removed", QStringLiteral("a<I999>b|r"), QStringLiteral("ab|r")},
        {"a code at the very end stays", QStringLiteral("<I010>|cff000000"), QStringLiteral("霸王枪|cff000000")},
        {"open bracket without close", QStringLiteral("<I010>再<看"), QStringLiteral("霸王枪再<看")},
        {"names that bring tokens back end", QStringLiteral("<I011>"), QStringLiteral("x<I011>")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(heroDetailViewController::cleanAdvice(c.advice), c.expected) << c.name;

    // A name with a line code does not cut the text after it.
    EXPECT_EQ(heroDetailViewController::cleanAdvice(QStringLiteral("三国之战中<I006>是核心装备。|r")),
              QStringLiteral("三国之战中方天画戟(神兵)是核心装备。"));

    // The ids are split on "|" and their spaces removed, so " I001 | I0 02||" gives I001, I002,
    // and two empty ids from the trailing bars.
    EXPECT_EQ(heroDetailViewController::buildItemIds(QStringLiteral(" I001 | I0 02||")),
              (QStringList{QStringLiteral("I001"), QStringLiteral("I002"), QString(), QString()}));
}

TEST_F(HeroDetailTest, BuildsAreLaidOutPerGameModeAndOpenTheirItems)
{
    // H001's 三国无双 advanced build gets seven items, and its 官渡之战 primary build gets I022 plus an id
    // that the goods table lacks.
    ASSERT_TRUE(execGameSql(QStringLiteral(
        "UPDATE racehelp SET ylAdvanced='I001|I002|I003|I004|I005|I006|I007', gdPrimary='I022|I999' WHERE uid='H001'")));
    heroDetailViewController *screen = showHero(QStringLiteral("H001"));
    ASSERT_TRUE(waitBuilt(screen));
    ScrollView *page = screen->equipmentPage();
    // The equipment page is the third page, at x = 640.
    EXPECT_EQ(page->geometry(), QRect(640, 0, 320, screen->bottomScrollView->height() - 88));

    QStringList headers;
    for (Button *b : childrenOf<Button>(page, QStringLiteral("sectionHeader")))
        headers << b->title();
    // Each of three game modes gets an advice block followed by a primary row and an advanced row,
    // in this order. Block b's buttons are named primaryb_i and advancedb_i.
    EXPECT_EQ(headers, (QStringList{QStringLiteral("三国无双"), QStringLiteral("初级出装"), QStringLiteral("高级出装"),
                                    QStringLiteral("官渡之战"), QStringLiteral("初级出装"), QStringLiteral("高级出装"),
                                    QStringLiteral("三国之战"), QStringLiteral("初级出装"), QStringLiteral("高级出装")}));

    // Block frames: the advice below its header, the rows below the advice.
    QFont arial(QStringLiteral("Arial"));
    // The test measures the advice text in 16-pixel Arial wrapped at 285 pixels and expects the
    // label to be 10 pixels taller than that.
    arial.setPixelSize(16);
    int y = 0;
    for (int b = 0; b < 3; ++b) {
        auto *advice = page->contentView()->findChild<Label *>(QStringLiteral("adviceLabel%1").arg(b));
        ASSERT_NE(advice, nullptr);
        EXPECT_FALSE(advice->text().contains(QLatin1Char('<'))) << advice->text().toStdString();
        const int h = QFontMetrics(arial).boundingRect(QRect(0, 0, 285, 1000000), Qt::TextWordWrap, advice->text()).height();
        // Block layout: a 30-pixel header, then the advice label of height h + 10. The primary row
        // sits 28 below the advice, the advanced row 75 below that, and the next block starts 150
        // below the advice. With h = 20 and y = 0, the label spans 30 to 60, the first item is at
        // 88, the advanced one at 163, and the next block starts at 210.
        EXPECT_EQ(advice->geometry(), QRect(10, y + 30, 300, h + 10));
        const int v = y + 40 + h;
        auto *first = page->contentView()->findChild<EquipmentButton *>(QStringLiteral("primary%1_0").arg(b));
        auto *advanced = page->contentView()->findChild<EquipmentButton *>(QStringLiteral("advanced%1_0").arg(b));
        ASSERT_TRUE(first && advanced);
        EXPECT_EQ(first->geometry(), QRect(10, v + 28, 46, 46));
        EXPECT_EQ(advanced->geometry(), QRect(10, v + 103, 46, 46));
        // A button's tag is the index of its block.
        EXPECT_EQ(first->tag(), b);
        y = v + 150;
    }
    EXPECT_EQ(page->contentSize().height(), y);

    // Seven items make one row that runs past the page's edge.
    auto *seventh = page->contentView()->findChild<EquipmentButton *>(QStringLiteral("advanced0_6"));
    ASSERT_NE(seventh, nullptr);
    // Items step 47 pixels from x = 10, so the seventh is at 10 + 6 × 47 = 292. It stays on the
    // first item's row, with its right edge at 338, beyond the 320-pixel page.
    EXPECT_EQ(seventh->x(), 292);
    EXPECT_EQ(seventh->info, QStringLiteral("I007"));
    EXPECT_EQ(seventh->y(), page->contentView()->findChild<EquipmentButton *>(QStringLiteral("advanced0_0"))->y());

    // An item the database does not hold shows the placeholder and answers with a toast.
    auto *unknown = page->contentView()->findChild<EquipmentButton *>(QStringLiteral("primary1_1"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->info, QStringLiteral("I999"));
    // The missing item shows the 0000.png placeholder, while a known item shows another picture.
    EXPECT_EQ(unknown->backgroundImage().toImage(), Image::named(QStringLiteral("0000.png")).toImage());
    EXPECT_NE(seventh->backgroundImage().toImage(), Image::named(QStringLiteral("0000.png")).toImage());
    // Asking for the missing item's detail shows a toast and pushes nothing.
    screen->equipmentDetail(unknown);
    EXPECT_TRUE(Toast::isShowing());
    EXPECT_EQ(Toast::lastText(), QStringLiteral("找不到该装备"));
    EXPECT_EQ(m_nav->topViewController(), screen);

    // 三国无双 items fill their details from the fun-mode skills, the others from the normal ones.
    struct Tap
    {
        const char *button;
        const char *item;
        int type;
    };
    // Block 0's items open with skill type 1; the other modes' items open with type 2.
    const Tap taps[] = {{"advanced0_6", "I007", 1}, {"advanced1_0", "I022", 2}, {"primary2_0", "I001", 2}};
    for (const Tap &t : taps) {
        // The pager is set back to the equipment page before each tap. Each detail is popped
        // afterwards, so the next one is pushed from the hero screen.
        screen->bottomScrollView->setContentOffset(QPoint(640, 0));
        auto *button = page->contentView()->findChild<EquipmentButton *>(QString::fromLatin1(t.button));
        ASSERT_NE(button, nullptr) << t.button;
        screen->equipmentDetail(button);
        auto *detail = qobject_cast<goodDetailViewController *>(m_nav->topViewController());
        ASSERT_NE(detail, nullptr) << t.button;
        EXPECT_EQ(detail->theGood.goodID, QString::fromLatin1(t.item));
        EXPECT_EQ(detail->type, t.type) << t.button;
        m_nav->popViewControllerAnimated(false);
    }
}

TEST_F(HeroDetailTest, EmptyIdsOfABuildShowThePlaceholderAndSayThereIsNoSuchItem)
{
    // A trailing "|" and an empty field each hold one empty id.
    ASSERT_TRUE(execGameSql(QStringLiteral("UPDATE racehelp SET sgPrimary='I001|', sgAdvanced='' WHERE uid='H001'")));
    heroDetailViewController *screen = showHero(QStringLiteral("H001"));
    ASSERT_TRUE(waitBuilt(screen));
    QWidget *page = screen->equipmentPage()->contentView();
    // "I001|" yields I001 plus one empty id, so there is no third primary button; the empty
    // advanced field yields exactly one empty id.
    EXPECT_EQ(page->findChild<EquipmentButton *>(QStringLiteral("primary2_0"))->info, QStringLiteral("I001"));
    EXPECT_EQ(page->findChild<EquipmentButton *>(QStringLiteral("primary2_2")), nullptr);
    EXPECT_EQ(page->findChild<EquipmentButton *>(QStringLiteral("advanced2_1")), nullptr);
    for (const char *name : {"primary2_1", "advanced2_0"}) {
        SCOPED_TRACE(name);
        auto *button = page->findChild<EquipmentButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->info, QString());
        EXPECT_EQ(button->backgroundImage().toImage(), Image::named(QStringLiteral("0000.png")).toImage());
        // Here the button is clicked instead of equipmentDetail being called, and the click still
        // ends in the toast.
        button->click();
        EXPECT_TRUE(Toast::isShowing());
        EXPECT_EQ(Toast::lastText(), QStringLiteral("找不到该装备"));
        EXPECT_EQ(m_nav->topViewController(), screen);
        // The toast is dismissed so that the next name's check starts without one.
        Toast::fireTimer();
    }
}

TEST_F(HeroDetailTest, LeavingWhileThePagesAreBuiltIsQuiet)
{
    // In one pass the screen is popped and deleted before its pages are built; in the other it
    // stays on the stack. In both passes the window is then destroyed.
    for (bool pop : {true, false}) {
        SCOPED_TRACE(pop);
        heroDetailViewController *screen = showHero(QStringLiteral("H001"));
        // The pages must still be building, or the test would not cover leaving mid-build.
        ASSERT_FALSE(screen->isEquipmentPageBuilt());
        if (pop) {
            QTest::mouseClick(screen->backButton(), Qt::LeftButton);
            // Flushing deferred deletes destroys the popped screen now, leaving the root on top.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(m_nav->topViewController(), m_nav->viewControllers().first());
        }
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The builds are read after their screen has gone: nothing comes back to it.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // No progress overlay may remain once the late results have been delivered.
        EXPECT_EQ(ProgressOverlay::visibleOverlay(), nullptr);
    }
}

TEST_F(HeroDetailTest, ArticlesOpenTheirPageOrSayThereIsNone)
{
    // Moving article R003 to H001 gives the hero a third article.
    ASSERT_TRUE(execGameSql(QStringLiteral("UPDATE heroRaiders SET hid='H001' WHERE id='R003'")));
    heroDetailViewController *screen = showHero(QStringLiteral("H001"));
    ASSERT_EQ(screen->heroRaiderArray.size(), 3);
    TableView *table = screen->raiderTable();
    ASSERT_NE(table, nullptr);
    // Article rows are 35 pixels high.
    EXPECT_EQ(table->rectForRow(IndexPath::forRow(1, 0)).height(), 35);

    // The help tab opens the article page, and events are processed before the cells are fetched.
    QTest::mouseClick(screen->helpBtn, Qt::LeftButton);
    QCoreApplication::processEvents();
    int empty = -1;
    for (int row = 0; row < 3; ++row) {
        TableViewCell *cell = table->cellForRow(IndexPath::forRow(row, 0));
        ASSERT_NE(cell, nullptr);
        const heroRaiderRule &raider = screen->heroRaiderArray.at(row);
        // Titles are shown with their HTML filtered out, &nbsp; entities included.
        EXPECT_EQ(cell->textLabel()->text(), CommonUtil::filterHTML(raider.title));
        EXPECT_FALSE(cell->textLabel()->text().contains(QStringLiteral("&nbsp;")));
        // The test needs one article with neither text nor link to check the toast.
        if (raider.description.isEmpty() && raider.link.isEmpty())
            empty = row;
    }
    ASSERT_GE(empty, 0);

    table->cellTapped(table->cellForRow(IndexPath::forRow(empty, 0)));
    EXPECT_TRUE(Toast::isShowing());
    EXPECT_EQ(Toast::lastText(), QStringLiteral("没有找到相关攻略"));
    EXPECT_EQ(m_nav->topViewController(), screen);

    // The first row other than the empty one is expected to push an article screen for that row's
    // rid.
    const int other = empty == 0 ? 1 : 0;
    table->cellTapped(table->cellForRow(IndexPath::forRow(other, 0)));
    auto *article = qobject_cast<strategyController *>(m_nav->topViewController());
    ASSERT_NE(article, nullptr);
    EXPECT_EQ(article->heroRaider.rid, screen->heroRaiderArray.at(other).rid);
}

TEST_F(HeroDetailTest, AnArticleWithoutTextOrWebLinkStaysWithTheToast)
{
    // A page of none of these would be blank, and its share button would share the link.
    for (const char *link : {"javascript:alert(1)", "file:///etc/hostname", "ftp://127.0.0.1/R003.html",
                             "http:///no-host", "not a link"}) {
        SCOPED_TRACE(link);
        // Each link gets an empty description, so the link alone decides whether the article
        // opens.
        ASSERT_TRUE(execGameSql(QStringLiteral("UPDATE heroRaiders SET hid='H001', des='', link='%1' WHERE id='R003'")
                                    .arg(QString::fromLatin1(link))));
        heroDetailViewController *screen = showHero(QStringLiteral("H001"));
        // The row is found by rid, so the test does not rely on the order in which the articles
        // are listed.
        int row = 0;
        while (row < screen->heroRaiderArray.size() && screen->heroRaiderArray.at(row).rid != QLatin1String("R003"))
            ++row;
        ASSERT_LT(row, screen->heroRaiderArray.size());
        QTest::mouseClick(screen->helpBtn, Qt::LeftButton);
        QCoreApplication::processEvents();
        TableView *table = screen->raiderTable();
        table->cellTapped(table->cellForRow(IndexPath::forRow(row, 0)));
        EXPECT_TRUE(Toast::isShowing());
        EXPECT_EQ(Toast::lastText(), QStringLiteral("没有找到相关攻略"));
        EXPECT_EQ(m_nav->topViewController(), screen);
        // Dismissing the toast keeps it from passing the next link's check early.
        if (Toast::isShowing())
            Toast::fireTimer();
    }
}

TEST_F(HeroDetailTest, HeroDetailInTheGallery)
{
    // Both screen heights are shot, for a hero with articles and for one without.
    for (int height : {480, 568}) {
        heroDetailViewController *screen = showHero(QStringLiteral("H001"), height);
        ASSERT_TRUE(waitBuilt(screen));
        // The title, the portrait and the first skill's icon.
        const QString skills = ScreenGallery::save(m_window.get(), QStringLiteral("heroDetailViewController_%1").arg(height));
        EXPECT_TRUE(shotHasBarTitle(skills, m_window.get()));
        EXPECT_TRUE(shotShows(skills, m_window.get(), screen->heroImageView));
        EXPECT_TRUE(shotShows(skills, m_window.get(), screen->skillsPage()->contentView()->findChild<ImageView *>(QStringLiteral("skillIcon"))));
        // Each page shows in the pager once its tab is chosen.
        for (int tab = 1; tab < 4; ++tab) {
            // Tabs 1 to 3 are the story, equipment and article pages. Each shot is checked for one
            // widget of that page and for the portrait above the pager.
            QTest::mouseClick(screen->tabButton(tab), Qt::LeftButton);
            QCoreApplication::processEvents();
            const QString shot = ScreenGallery::save(m_window.get(), QStringLiteral("heroDetailViewController_page%1_%2").arg(tab).arg(height));
            QWidget *shown = tab == 1   ? static_cast<QWidget *>(screen->storyPage())
                             : tab == 2 ? static_cast<QWidget *>(screen->equipmentPage()->contentView()->findChild<EquipmentButton *>(QStringLiteral("primary0_0")))
                                        : static_cast<QWidget *>(screen->raiderTable()->cellForRow(IndexPath::forRow(0, 0)));
            EXPECT_TRUE(shotShows(shot, m_window.get(), shown)) << tab;
            EXPECT_TRUE(shotShows(shot, m_window.get(), screen->heroImageView)) << tab;
        }
        // H003 has no articles, so its shot shows the three-tab layout.
        screen = showHero(QStringLiteral("H003"), height);
        ASSERT_TRUE(waitBuilt(screen));
        const QString three = ScreenGallery::save(m_window.get(), QStringLiteral("heroDetailViewController_noArticles_%1").arg(height));
        EXPECT_TRUE(shotShows(three, m_window.get(), screen->heroImageView));
    }
}
