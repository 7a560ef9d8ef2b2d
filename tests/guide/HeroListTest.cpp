/*
 * Google Test suites that drive the hero guide through real widgets and mouse clicks. The screen
 * is a side-panel container whose centre is the hero grid and whose right panel lists filters. The
 * chosen filter lives in BussinessUtil as "column|value", or as kAll when no filter is set.
 * showGuide places the guide as the root of a navigation stack in a fresh Window and waits for
 * portrait loads. Tests then compare the grid's heroArray with DBOperator::getHero for the same
 * filter and check the click log that clearClicks empties. The second fixture starts from the home
 * screen instead, with a fixed clock and an empty location track.
 */
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "BarButtonItem.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "Environment.h"
#include "FirstViewController.h"
#include "GuideScreens.h"
#include "GuideTestSupport.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "SidePanelController.h"
#include "StandinFixture.h"
#include "UserDefaults.h"
#include "Window.h"
#include "heroListCell.h"
#include "heroListRightCell.h"
#include "heroListViewController.h"
#include "heroRightController.h"

using namespace guidetest;

namespace {

// Serves as the unfiltered value of the hero type and as the text of the panel's first row (see
// the rows table below); SetUp and TearDown both store it so one test's filter never leaks into
// the next.
const QString kAll = QStringLiteral("全部英雄");

// Takes the place of the hero detail: records the hero it was given.
class StandinHeroDetail : public ViewController
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets the hero be handed over by method name through the meta-object system; the
    // test later reads theHero to see which hero the tap passed.
    Q_INVOKABLE void setTheHero(const heroRule &hero) { theHero = hero; }
    heroRule theHero;
};

// Reduces heroes to their uids so lists are compared by identity and order, not by every field.
QStringList uidsOf(const QList<heroRule> &heroes)
{
    QStringList ids;
    for (const heroRule &h : heroes)
        ids << h.herouid;
    return ids;
}

bool samePicture(const QPixmap &shown, const QImage &file)
{
    // Both sides go to ARGB32 first so that pixel format alone never causes a mismatch; a null
    // file image gives false, so a missing portrait file cannot match an empty pixmap.
    return !file.isNull() && shown.toImage().convertToFormat(QImage::Format_ARGB32) == file.convertToFormat(QImage::Format_ARGB32);
}

bool waitPortraits(heroListViewController *grid)
{
    // Polls until the grid reports no running portrait loads, giving up after 10000 ms; a false
    // result means loads were still running at the timeout.
    return QTest::qWaitFor([grid] { return grid->portraitLoadsRunning() == 0; }, 10000);
}

heroListCell *rowCell(heroListViewController *grid, int row)
{
    // Yields null when the row has no cell or its cell is not a heroListCell, so callers assert
    // before using it.
    return qobject_cast<heroListCell *>(grid->theTableView->cellForRow(IndexPath::forRow(row, 0)));
}

QList<bool> slotsShown(heroListCell *cell)
{
    QList<bool> shown;
    // One entry per slot, true where the slot's button is not hidden; the index order matches
    // button(slot).
    for (int slot = 0; slot < heroListViewController::kSlots; ++slot)
        shown << !cell->button(slot)->isHidden();
    return shown;
}

// Taps a row of the open filter panel in the strip where it shows.
void tapPanelRow(heroRightController *panel, const IndexPath &p)
{
    TableView *table = panel->tableView();
    // Scrolling without animation first makes the cell exist and be on screen before it is looked
    // up and clicked.
    table->scrollToRow(p, TableView::ScrollPositionNone, false);
    TableViewCell *cell = table->cellForRow(p);
    ASSERT_NE(cell, nullptr);
    // The click lands at x 270, which lies right of x 220 where the open panel's header title
    // starts; ASSERT_NE only leaves this void helper, so the calling test goes on after a failure
    // here.
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(270, cell->height() / 2));
}

// Every row of the panel in order.
QList<IndexPath> panelRows()
{
    QList<IndexPath> rows;
    // Rows per section, 1 + 4 + 3 + 3 = 11; this order must match the rows table and the count
    // checked in EveryPanelRowWritesItsFilterAndRecordsItsClick.
    const int counts[] = {1, 4, 3, 3};
    for (int s = 0; s < 4; ++s)
        for (int r = 0; r < counts[s]; ++r)
            rows << IndexPath::forRow(r, s);
    return rows;
}

class HeroListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerGuideScreens();
        // Animations are off so that state and positions checked right after a tap are already
        // final.
        Environment::instance().setAnimationsEnabled(false);
        resetGameDatabase();
        clearClicks();
        // Each test starts unfiltered with no picked image name, since both values persist across
        // screens.
        BussinessUtil::setHeroType(kAll);
        BussinessUtil::setImageName(QString());
    }

    void TearDown() override
    {
        // The window goes first, then pending events run, so nothing from this test stays alive
        // into the next one.
        m_window.reset();
        QCoreApplication::processEvents();
        // The stand-in detail goes; the guide's own screens are as they were.
        ScreenRegistry::unregister(QStringLiteral("heroDetailViewController"));
        registerGuideScreens();
        BussinessUtil::setHeroType(kAll);
        Environment::instance().setAnimationsEnabled(true);
        // showGuide may have set another height (the gallery uses 568), so both places that hold
        // it go back to 480.
        Environment::instance().setScreenHeight(480);
        CommonUtil::setScreensize(480);
    }

    // The hero guide as the home screen shows it: the container as the root of a stack.
    heroListViewController *showGuide(int height = 480)
    {
        Environment::instance().setScreenHeight(height);
        CommonUtil::setScreensize(height);
        m_window = std::make_unique<Window>();
        // Built by its registered name; a null result fails the expectation and returns null, and
        // callers ASSERT on it.
        m_guide = qobject_cast<SidePanelController *>(ScreenRegistry::create(QStringLiteral("heroGuide")));
        EXPECT_NE(m_guide, nullptr);
        if (!m_guide)
            return nullptr;
        m_nav = new NavigationController(m_guide);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        // Both panels are read back from the container, so the grid and panel used by tests are
        // the guide's own.
        m_panel = qobject_cast<heroRightController *>(m_guide->rightPanel());
        auto *grid = qobject_cast<heroListViewController *>(m_guide->centerPanel());
        EXPECT_NE(grid, nullptr);
        EXPECT_NE(m_panel, nullptr);
        if (grid)
            EXPECT_TRUE(waitPortraits(grid));
        return grid;
    }

    // Only the window is held by the fixture; the three raw pointers below point into its screens
    // and are used only while m_window lives.
    std::unique_ptr<Window> m_window;
    NavigationController *m_nav = nullptr;
    SidePanelController *m_guide = nullptr;
    heroRightController *m_panel = nullptr;
};

} // namespace

TEST_F(HeroListTest, RowsShowThreeHeroesAndHideTheUnusedSlotsOfTheLastRow)
{
    struct Case
    {
        QString filter;
        int heroes;
        QList<bool> lastRow;
    };
    // With three slots per row, 7, 8 and 9 heroes all give three rows; the last row then shows 1,
    // 2 or 3 slots.
    const Case cases[] = {
        {QStringLiteral("country|蜀"), 7, {true, false, false}},
        {QStringLiteral("difficult|高手"), 8, {true, true, false}},
        {QStringLiteral("country|魏"), 9, {true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        BussinessUtil::setHeroType(c.filter);
        heroListViewController *grid = showGuide();
        ASSERT_NE(grid, nullptr);
        const QStringList column = c.filter.split(QLatin1Char('|'));
        // The filter string splits into column and value, the same pair the grid's list must match
        // when queried directly.
        EXPECT_EQ(uidsOf(grid->heroArray), uidsOf(DBOperator::getHero(column.at(0), column.at(1))));
        ASSERT_EQ(grid->heroArray.size(), c.heroes);
        // Rounds up: (7 + 2) / 3 = 3 rows, and (9 + 2) / 3 = 3 rows.
        const int rows = (c.heroes + 2) / 3;
        ASSERT_EQ(grid->theTableView->numberOfRows(0), rows);
        for (int r = 0; r < rows; ++r) {
            heroListCell *cell = rowCell(grid, r);
            ASSERT_NE(cell, nullptr) << r;
            EXPECT_EQ(cell->height(), 110);
            // Every row but the last shows all three slots; only the last row hides the unused
            // ones.
            EXPECT_EQ(slotsShown(cell), r == rows - 1 ? c.lastRow : (QList<bool>{true, true, true})) << r;
            for (int slot = 0; slot < 3; ++slot) {
                // A slot's tag is its hero index even when hidden: with 7 heroes, row 2 slot 2 has
                // tag 8.
                const int index = 3 * r + slot;
                EXPECT_EQ(cell->button(slot)->tag(), index);
                if (index >= c.heroes)
                    continue;
                const heroRule &hero = grid->heroArray.at(index);
                EXPECT_EQ(cell->label(slot)->text(), hero.name);
                EXPECT_TRUE(samePicture(cell->image(slot)->image(), QImage(Image::pathFor(hero.herouid)))) << index;
            }
        }
        // Each case needs its own guide, since the filter is read when the guide is built.
        m_window.reset();
        QCoreApplication::processEvents();
    }
}

TEST_F(HeroListTest, PanelFilterMovesTheHighlightClosesAndReloadsTheGrid)
{
    heroListViewController *grid = showGuide();
    ASSERT_NE(grid, nullptr);
    // The title sits on the stack's bar through the container, not on the grid.
    EXPECT_EQ(m_nav->navigationBar()->item()->title(), QStringLiteral("三国英雄"));
    EXPECT_EQ(grid->heroArray.size(), 34);
    ASSERT_NE(grid->menuButton(), nullptr);
    EXPECT_EQ(grid->menuButton()->size(), QSize(50, 30));
    // The menu button is the container's right bar item, so it stays reachable while the grid
    // slides aside.
    EXPECT_EQ(m_guide->navigationItem()->rightBarButtonItem()->view(), grid->menuButton());

    QTest::mouseClick(grid->menuButton(), Qt::LeftButton);
    EXPECT_EQ(m_guide->state(), SidePanelController::RightVisible);
    // Opening the panel slides the grid to x = 220 - 320 = -100, leaving a 220-wide strip of it in
    // view.
    EXPECT_EQ(grid->view()->x(), 220 - 320);
    EXPECT_TRUE(m_panel->view()->isVisible());
    // Only "全部英雄" is highlighted at first.
    for (TableViewCell *c : m_panel->tableView()->visibleCells()) {
        auto *cell = qobject_cast<heroListRightCell *>(c);
        const bool all = cell->indexPath().section == 0;
        // A highlighted row's background is larger: y 5, height 30, against y 2, height 26 for the
        // others.
        EXPECT_EQ(cell->bgImageView->imageName(), all ? QStringLiteral("titlebgSelect") : QStringLiteral("titlebg"));
        EXPECT_EQ(cell->bgImageView->geometry().y(), all ? 5 : 2);
        EXPECT_EQ(cell->bgImageView->height(), all ? 30 : 26);
    }
    QWidget *header = m_panel->tableView()->headerViewForSection(2);
    ASSERT_NE(header, nullptr);
    auto *headerTitle = header->findChild<Button *>();
    ASSERT_NE(headerTitle, nullptr);
    // The section 2 header title sits at x 220 and is 100 wide, so it lies inside the panel's
    // visible region.
    EXPECT_EQ(headerTitle->geometry(), QRect(220, 0, 100, 30));
    EXPECT_EQ(headerTitle->title(), QStringLiteral("按难易"));

    // One tap writes the filter, closes the panel and reloads the grid: 8 heroes, hence 3 rows.
    tapPanelRow(m_panel, IndexPath::forRow(2, 2)); // 高手
    EXPECT_EQ(BussinessUtil::getHeroType(), QStringLiteral("difficult|高手"));
    EXPECT_EQ(m_guide->state(), SidePanelController::CenterVisible);
    EXPECT_EQ(grid->view()->x(), 0);
    EXPECT_EQ(uidsOf(grid->heroArray), uidsOf(DBOperator::getHero(QStringLiteral("difficult"), QStringLiteral("高手"))));
    EXPECT_EQ(grid->theTableView->numberOfRows(0), 3);
    // isCurrent is checked for all 11 rows, so exactly one row counts as the current one.
    for (const IndexPath &p : panelRows())
        EXPECT_EQ(heroRightController::isCurrent(p, BussinessUtil::getHeroType()), p == IndexPath::forRow(2, 2));
    for (TableViewCell *c : m_panel->tableView()->visibleCells()) {
        auto *cell = qobject_cast<heroListRightCell *>(c);
        EXPECT_EQ(cell->bgImageView->imageName() == QStringLiteral("titlebgSelect"), cell->titleLabel->text() == QStringLiteral("高手"));
    }
    // Opening the panel records S013 and the row records its own code.
    EXPECT_EQ(clicks(), (QStringList{QStringLiteral("S013"), QStringLiteral("S020")}));

    // Back to every hero: the rows that come back from the pool show all their slots again.
    ASSERT_TRUE(waitPortraits(grid));
    // Under the 高手 filter row 2 shows two slots; the check after the reset proves that reused rows
    // show their hidden slots again.
    EXPECT_EQ(slotsShown(rowCell(grid, 2)), (QList<bool>{true, true, false}));
    QTest::mouseClick(grid->menuButton(), Qt::LeftButton);
    tapPanelRow(m_panel, IndexPath::forRow(0, 0));
    EXPECT_EQ(BussinessUtil::getHeroType(), kAll);
    EXPECT_EQ(clicks(), (QStringList{QStringLiteral("S013"), QStringLiteral("S020"), QStringLiteral("S013")}));
    ASSERT_TRUE(waitPortraits(grid));
    EXPECT_EQ(grid->heroArray.size(), 34);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(slotsShown(rowCell(grid, r)), (QList<bool>{true, true, true})) << r;
    // A slot of a reused row is tappable again: the tap reaches the hero detail.
    ScreenRegistry::registerFactory(QStringLiteral("heroDetailViewController"), [] { return new StandinHeroDetail; });
    // Row 2's right button is hero index 3 * 2 + 2 = 8.
    QTest::mouseClick(rowCell(grid, 2)->rightBtn, Qt::LeftButton);
    auto *detail = qobject_cast<StandinHeroDetail *>(m_nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->theHero.herouid, grid->heroArray.at(8).herouid);
}

TEST_F(HeroListTest, EveryPanelRowWritesItsFilterAndRecordsItsClick)
{
    struct Row
    {
        const char *text;
        const char *filter;
        const char *click;
    };
    // In panelRows order; the first row records no code of its own, so the empty string stands for
    // that.
    const Row rows[] = {
        {"全部英雄", "全部英雄", ""},  {"魏国", "country|魏", "S014"},  {"蜀国", "country|蜀", "S015"},
        {"吴国", "country|吴", "S016"}, {"中立", "country|中立", "S017"}, {"新手", "difficult|新手", "S018"},
        {"正常", "difficult|正常", "S019"}, {"高手", "difficult|高手", "S020"}, {"敏捷", "spec|敏捷", "S021"},
        {"智力", "spec|智力", "S022"},   {"力量", "spec|力量", "S023"},
    };
    heroListViewController *grid = showGuide();
    ASSERT_NE(grid, nullptr);
    const QList<IndexPath> paths = panelRows();
    ASSERT_EQ(paths.size(), 11);
    QStringList expected;
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(heroRightController::rowText(paths[i]), QString::fromUtf8(rows[i].text));
        QTest::mouseClick(grid->menuButton(), Qt::LeftButton);
        ASSERT_EQ(m_guide->state(), SidePanelController::RightVisible);
        tapPanelRow(m_panel, paths[i]);
        EXPECT_EQ(BussinessUtil::getHeroType(), QString::fromUtf8(rows[i].filter));
        EXPECT_EQ(m_guide->state(), SidePanelController::CenterVisible);
        expected << QStringLiteral("S013");
        // Only rows with a code add one; the first row adds only the menu's S013.
        if (*rows[i].click)
            expected << QString::fromLatin1(rows[i].click);
        EXPECT_EQ(clicks(), expected);
        // The grid lists what the query gives for the filter, and the panel marks just that row.
        const QStringList parts = BussinessUtil::getHeroType().split(QLatin1Char('|'));
        // kAll has no '|', so it splits into one part and the unfiltered query gets two empty
        // strings.
        const QList<heroRule> wanted = parts.size() == 2 ? DBOperator::getHero(parts[0], parts[1])
                                                         : DBOperator::getHero(QString(), QString());
        EXPECT_FALSE(wanted.isEmpty());
        EXPECT_EQ(uidsOf(grid->heroArray), uidsOf(wanted));
        for (const IndexPath &p : paths)
            EXPECT_EQ(heroRightController::isCurrent(p, BussinessUtil::getHeroType()), p == paths[i]);
        // Loads must finish before the next filter so that no earlier load is still running during
        // the next row's checks.
        ASSERT_TRUE(waitPortraits(grid));
    }
    // The menu button records its click on closing too.
    QTest::mouseClick(grid->menuButton(), Qt::LeftButton);
    // Two taps open and close the panel; mid skips the codes already counted, leaving one S013 for
    // each tap.
    QTest::mouseClick(grid->menuButton(), Qt::LeftButton);
    EXPECT_EQ(m_guide->state(), SidePanelController::CenterVisible);
    EXPECT_EQ(clicks().mid(expected.size()), (QStringList{QStringLiteral("S013"), QStringLiteral("S013")}));
}

TEST_F(HeroListTest, TapOpensTheHeroDetailOnlyWhenItExists)
{
    heroListViewController *grid = showGuide();
    ASSERT_NE(grid, nullptr);
    // Without a hero detail screen nothing opens.
    ScreenRegistry::unregister(QStringLiteral("heroDetailViewController"));
    QTest::mouseClick(rowCell(grid, 1)->leftBtn, Qt::LeftButton);
    EXPECT_EQ(m_nav->topViewController(), m_guide);

    ScreenRegistry::registerFactory(QStringLiteral("heroDetailViewController"), [] { return new StandinHeroDetail; });
    QTest::mouseClick(rowCell(grid, 1)->leftBtn, Qt::LeftButton);
    auto *detail = qobject_cast<StandinHeroDetail *>(m_nav->topViewController());
    ASSERT_NE(detail, nullptr);
    // Row 1's left button is hero index 3 * 1 + 0 = 3.
    EXPECT_EQ(detail->theHero.herouid, grid->heroArray.at(3).herouid);
    EXPECT_EQ(detail->theHero.name, grid->heroArray.at(3).name);
    // Outside friend mode a tap opens the detail and leaves the picked image name empty.
    EXPECT_TRUE(BussinessUtil::returnImageName().isEmpty());

    // While the panel is open, the heroes in the strip of the grid beside it take taps as
    // ever: only the menu button and the panel's rows close the panel.
    m_nav->popViewControllerAnimated(false);
    QCoreApplication::processEvents();
    clearClicks();
    QTest::mouseClick(grid->menuButton(), Qt::LeftButton);
    ASSERT_EQ(m_guide->state(), SidePanelController::RightVisible);
    Button *centre = rowCell(grid, 0)->centerBtn;
    // The centre button's point in the guide's coordinates; x below 220 puts it in the grid strip
    // left of the panel.
    const QPoint inStrip = centre->mapTo(m_guide->view(), QPoint(2, 2));
    ASSERT_LT(inStrip.x(), 220);
    // childAt shows which widget actually receives the click there, proving the panel does not
    // cover the strip.
    QWidget *hit = m_guide->view()->childAt(inStrip);
    ASSERT_EQ(hit, centre);
    QTest::mouseClick(hit, Qt::LeftButton, {}, QPoint(2, 2));
    auto *second = qobject_cast<StandinHeroDetail *>(m_nav->topViewController());
    ASSERT_NE(second, nullptr);
    // Row 0's centre button is hero index 1, and the panel stays open behind the pushed detail.
    EXPECT_EQ(second->theHero.herouid, grid->heroArray.at(1).herouid);
    EXPECT_EQ(m_guide->state(), SidePanelController::RightVisible);
    // Only the menu's opening is recorded; a hero tap records nothing.
    EXPECT_EQ(clicks(), QStringList{QStringLiteral("S013")});
}

TEST_F(HeroListTest, FriendModeAppliesTheFilterPicksAnAvatarAndGoesBack)
{
    // The stored filter is applied in friend mode too, so this grid lists the 9 heroes of 吴.
    BussinessUtil::setHeroType(QStringLiteral("country|吴"));
    ScreenRegistry::registerFactory(QStringLiteral("heroDetailViewController"), [] { return new StandinHeroDetail; });
    m_window = std::make_unique<Window>();
    auto *hub = new ViewController;
    m_nav = new NavigationController(hub);
    m_window->setRootViewController(m_nav);
    m_window->makeKeyAndVisible();

    // The friends hub opens the grid by its name.
    auto *grid = qobject_cast<heroListViewController *>(ScreenRegistry::create(QStringLiteral("heroListViewController")));
    ASSERT_NE(grid, nullptr);
    // Comefrom is set by name before the push, so the grid is in friend mode when it first shows.
    ASSERT_TRUE(QMetaObject::invokeMethod(grid, "setComefrom", Q_ARG(QString, QStringLiteral("FRIEND"))));
    m_nav->pushViewController(grid, false);
    ASSERT_TRUE(waitPortraits(grid));
    EXPECT_EQ(grid->title(), QStringLiteral("三国英雄"));
    // In friend mode there is no menu button and no right bar item, so the filter cannot be
    // changed.
    EXPECT_EQ(grid->menuButton(), nullptr);
    EXPECT_EQ(grid->navigationItem()->rightBarButtonItem(), nullptr);
    EXPECT_EQ(uidsOf(grid->heroArray), uidsOf(DBOperator::getHero(QStringLiteral("country"), QStringLiteral("吴"))));
    ASSERT_EQ(grid->heroArray.size(), 9);

    // Row 0's centre slot is hero index 1; its uid is what the tap must store.
    const QString picked = grid->heroArray.at(1).herouid;
    QTest::mouseClick(rowCell(grid, 0)->centerBtn, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(BussinessUtil::returnImageName(), picked);
    // Picking a hero goes back to the hub instead of opening a detail, and it leaves the filter
    // and the click log untouched.
    EXPECT_EQ(m_nav->topViewController(), hub);
    EXPECT_EQ(BussinessUtil::getHeroType(), QStringLiteral("country|吴"));
    EXPECT_TRUE(clicks().isEmpty());
}

TEST_F(HeroListTest, PortraitRecordsFitOnlyTheRowTheyWereLoadedFor)
{
    heroListViewController *grid = showGuide();
    ASSERT_NE(grid, nullptr);
    heroListCell *cell = rowCell(grid, 0);
    ASSERT_NE(cell, nullptr);
    const QString firstName = cell->leftLabel->text();
    // Captured so that dropped loads can be shown to change nothing.
    const QImage firstPicture = cell->leftImage->image().toImage();

    // A load begun before the row was configured again (another filter) is dropped.
    heroRule other;
    other.herouid = QStringLiteral("H020");
    other.name = QStringLiteral("他人");
    // One less than the cell's configuration counter marks a load from an earlier configuration,
    // and its result is ignored.
    grid->setCellImage(heroListViewController::loadRowPortraits(IndexPath::forRow(0, 0), cell->configuration() - 1, {other}));
    EXPECT_EQ(cell->leftLabel->text(), firstName);
    EXPECT_EQ(slotsShown(cell), (QList<bool>{true, true, true}));
    // So is one for a row out of view.
    grid->setCellImage(heroListViewController::loadRowPortraits(IndexPath::forRow(11, 0), 1, {other}));
    EXPECT_EQ(cell->leftImage->image().toImage(), firstPicture);

    // A hero without a portrait file shows the bundle's placeholder; absent slots are hidden.
    heroRule unknown;
    unknown.herouid = QStringLiteral("H999");
    unknown.name = QStringLiteral("无名");
    // A load with the current configuration is applied: one hero fills slot 0 and the other two
    // slots hide.
    grid->setCellImage(heroListViewController::loadRowPortraits(IndexPath::forRow(0, 0), cell->configuration(), {unknown}));
    EXPECT_EQ(cell->leftLabel->text(), QStringLiteral("无名"));
    EXPECT_TRUE(samePicture(cell->leftImage->image(), QImage(Image::pathFor(QStringLiteral("0000.png")))));
    EXPECT_EQ(slotsShown(cell), (QList<bool>{true, false, false}));

    // A hero row without uid is no hero: the grid skips it.
    ASSERT_TRUE(execGameSql(QStringLiteral("UPDATE heroinfo SET uid='' WHERE uid='H034'")));
    grid->theTableView->reloadData();
    EXPECT_EQ(grid->heroArray.size(), 33);
    EXPECT_EQ(grid->theTableView->numberOfRows(0), 11);
}

TEST_F(HeroListTest, HeroGuideInTheGallery)
{
    // Both heights are shot, each into files named by that height.
    for (int height : {480, 568}) {
        BussinessUtil::setHeroType(kAll);
        heroListViewController *grid = showGuide(height);
        ASSERT_NE(grid, nullptr);
        QCoreApplication::processEvents();
        // The title, and the first row's portraits at their places.
        const QString gridShot = ScreenGallery::save(m_window.get(), QStringLiteral("heroListViewController_%1").arg(height));
        EXPECT_TRUE(shotHasBarTitle(gridShot, m_window.get()));
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_TRUE(shotShows(gridShot, m_window.get(), rowCell(grid, 0)->image(slot))) << slot;
        // The open panel, and the grid's right portraits in the strip beside it.
        QTest::mouseClick(grid->menuButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        const QString panel = ScreenGallery::save(m_window.get(), QStringLiteral("heroListViewController_panel_%1").arg(height));
        EXPECT_TRUE(shotShows(panel, m_window.get(), rowCell(grid, 0)->centerImage));
        EXPECT_TRUE(shotShows(panel, m_window.get(), rowCell(grid, 0)->rightImage));
        // The heroes of 蜀, with the panel open again to show its choice.
        tapPanelRow(m_panel, IndexPath::forRow(1, 1)); // 蜀国
        ASSERT_TRUE(waitPortraits(grid));
        QTest::mouseClick(grid->menuButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        const QString shu = ScreenGallery::save(m_window.get(), QStringLiteral("heroListViewController_shu_%1").arg(height));
        // The first row's middle hero in the strip beside the open panel.
        EXPECT_TRUE(shotShows(shu, m_window.get(), rowCell(grid, 0)->centerImage));
        // The strip's centre image must be the portrait of hero index 1 under the new filter.
        EXPECT_TRUE(samePicture(rowCell(grid, 0)->centerImage->image(), QImage(Image::pathFor(grid->heroArray.at(1).herouid))));
        m_window.reset();
        QCoreApplication::processEvents();
    }
}

namespace {

// The home screen needs more fixed state: an empty location track in a temporary directory, a set
// clock and stored defaults.
class HeroGuideFromHomeTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        registerGuideScreens();
        Environment::instance().setAnimationsEnabled(false);
        Environment::instance().setScreenHeight(480);
        // An empty file is enough as a track; it is created and closed before its path is handed
        // over.
        QFile track(m_tmp.filePath(QStringLiteral("empty.nmea")));
        ASSERT_TRUE(track.open(QIODevice::WriteOnly));
        track.close();
        Environment::instance().setLocationTrack(track.fileName());
        Clock::set(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        UserDefaults::standard().setString(QStringLiteral("todayActivityShowFlag"), QStringLiteral("2026-12-14"));
        // Stored as the current client version before the home screen is built.
        UserDefaults::standard().setString(QStringLiteral("KEY_CURRENT_BEGINNER_VERSION"), CommonUtil::getClientVersion());
        resetGameDatabase();
        clearClicks();
        BussinessUtil::setHeroType(kAll);
    }

    void TearDown() override
    {
        m_window.reset();
        QCoreApplication::processEvents();
        BussinessUtil::setHeroType(kAll);
        Environment::instance().setLocationTrack(QString());
        Environment::instance().setAnimationsEnabled(true);
        // The clock and the location track are reset before the base fixture's own teardown.
        Clock::reset();
        StandinFixture::TearDown();
    }

    QTemporaryDir m_tmp;
    std::unique_ptr<Window> m_window;
};

} // namespace

TEST_F(HeroGuideFromHomeTest, ReopeningTheGuideShowsTheFilterChosenLast)
{
    m_window = std::make_unique<Window>();
    auto *home = new FirstViewController;
    m_window->setRootViewController(home);
    m_window->makeKeyAndVisible();

    // Round 0 picks 魏; round 1 opens the guide again and must find that filter still applied and
    // highlighted.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTest::mouseClick(home->heroBtn, Qt::LeftButton);
        auto *stack = qobject_cast<NavigationController *>(home->presentedViewController());
        ASSERT_NE(stack, nullptr);
        auto *guide = qobject_cast<SidePanelController *>(stack->topViewController());
        ASSERT_NE(guide, nullptr);
        // The window's top controller is the grid itself, not the container that holds it.
        EXPECT_EQ(m_window->topViewController(), guide->centerPanel());
        auto *grid = qobject_cast<heroListViewController *>(guide->centerPanel());
        auto *panel = qobject_cast<heroRightController *>(guide->rightPanel());
        ASSERT_TRUE(grid && panel);
        ASSERT_TRUE(waitPortraits(grid));
        QTest::mouseClick(grid->menuButton(), Qt::LeftButton);
        if (round == 0) {
            EXPECT_EQ(grid->heroArray.size(), 34);
            tapPanelRow(panel, IndexPath::forRow(0, 1)); // 魏国
            ASSERT_TRUE(waitPortraits(grid));
        } else {
            EXPECT_EQ(uidsOf(grid->heroArray), uidsOf(DBOperator::getHero(QStringLiteral("country"), QStringLiteral("魏"))));
            auto *wei = qobject_cast<heroListRightCell *>(panel->tableView()->cellForRow(IndexPath::forRow(0, 1)));
            ASSERT_NE(wei, nullptr);
            EXPECT_EQ(wei->bgImageView->imageName(), QStringLiteral("titlebgSelect"));
            // In round 1 the panel is closed with the menu button, which records a second S013.
            QTest::mouseClick(grid->menuButton(), Qt::LeftButton);
        }
        // The grid's back button closes the whole guide.
        QTest::mouseClick(grid->backButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(home->presentedViewController(), nullptr);
    }
    // Round 0: home button, menu, 魏 row; round 1: home button, menu open, menu close.
    EXPECT_EQ(clicks(), (QStringList{QStringLiteral("S004"), QStringLiteral("S013"), QStringLiteral("S014"),
                                     QStringLiteral("S004"), QStringLiteral("S013"), QStringLiteral("S013")}));
}

#include "HeroListTest.moc"
