/*
 * Drives the equipment catalogue screen with gtest fixtures. Each fixture puts the screen at the
 * root of a navigation stack in a fresh window, waits for a tab's background load to finish, and
 * then checks page layout, recorded clicks, the progress overlay and the push to the item detail.
 * Every test starts from a reset game database and an empty click record with animations off.
 * TearDown destroys the window and puts the 480-point height back in both Environment and
 * CommonUtil. Helpers pick tiles and category headers out of a page by type and synthesise swipes,
 * so the tests depend on the order in which subviews() returns a page's children.
 */
#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

#include "ActivityIndicator.h"
#include "Button.h"
#include "CommonUtil.h"
#include "Environment.h"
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
#include "Window.h"
#include "equipmentViewController.h"
#include "goodDetailViewController.h"
#include "imageLabelView.h"

using namespace guidetest;

namespace {

// Builds a catalogue entry whose name is the prefix plus the id. An empty icon falls back to
// "item001", so a tile always has some icon name to load.
goodRule good(const QString &id, const QString &type, const QString &icon = QString())
{
    goodRule g;
    g.goodID = id;
    g.name = QStringLiteral("物品") + id;
    g.type = type;
    g.icon = icon.isEmpty() ? QStringLiteral("item001") : icon;
    return g;
}

// Keeps the order subviews() gives, and the tests compare tile i with list entry i, so that order
// has to follow the layout.
QList<imageLabelView *> tilesOf(ScrollView *page)
{
    QList<imageLabelView *> tiles;
    for (QWidget *w : page->subviews())
        if (auto *t = qobject_cast<imageLabelView *>(w))
            tiles << t;
    return tiles;
}

// Category headers are the page's Button children, in subviews() order; the first is compared with
// the first item's type.
QList<Button *> headersOf(ScrollView *page)
{
    QList<Button *> headers;
    for (QWidget *w : page->subviews())
        if (auto *b = qobject_cast<Button *>(w))
            headers << b;
    return headers;
}

// The centre in the widget's own coordinates, which is what QTest mouse events take.
QPoint centreOf(QWidget *w) { return w->rect().center(); }

// Presses at the centre, moves halfway, then moves to the full offset and releases there, so the
// widget sees two move events before the release. dy defaults to 0 for a purely horizontal swipe.
void swipe(QWidget *on, int dx, int dy = 0)
{
    const QPoint from = centreOf(on);
    QTest::mousePress(on, Qt::LeftButton, {}, from);
    QTest::mouseMove(on, from + QPoint(dx / 2, dy / 2));
    QTest::mouseMove(on, from + QPoint(dx, dy));
    QTest::mouseRelease(on, Qt::LeftButton, {}, from + QPoint(dx, dy));
}

class ItemCatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerGuideScreens();
        // With animations off, pushes, pops and pager scrolls are not left half done when the
        // assertions read positions right after a click.
        Environment::instance().setAnimationsEnabled(false);
        resetGameDatabase();
        // Click expectations list every recorded id from the first, so the record has to start
        // empty.
        clearClicks();
    }

    void TearDown() override
    {
        // The window goes first, and posted events run before the global settings are restored.
        m_window.reset();
        QCoreApplication::processEvents();
        Environment::instance().setAnimationsEnabled(true);
        // Both height settings go back to 480 because showCatalogue changes both of them.
        Environment::instance().setScreenHeight(480);
        CommonUtil::setScreensize(480);
    }

    // The catalogue as the home screen shows it: the root of a navigation stack on screen.
    equipmentViewController *showCatalogue(int height = 480)
    {
        // Set before the window and screen exist, so both are built against this height.
        Environment::instance().setScreenHeight(height);
        CommonUtil::setScreensize(height);
        m_window = std::make_unique<Window>();
        // Created by its registered name; a failed cast gives null, which EXPECT_NE reports.
        auto *screen = qobject_cast<equipmentViewController *>(ScreenRegistry::create(QStringLiteral("equipmentViewController")));
        EXPECT_NE(screen, nullptr);
        m_nav = new NavigationController(screen);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        return screen;
    }

    // Spins the event loop for up to ten seconds until the tab has stopped loading and owns a
    // page. It returns false on timeout so that callers can ASSERT on it.
    static bool waitLoaded(equipmentViewController *screen, int tab)
    {
        return QTest::qWaitFor([&] { return !screen->isLoading(tab) && screen->pageOf(tab); }, 10000);
    }

    std::unique_ptr<Window> m_window;
    // Kept to read and pop the navigation stack; nothing here deletes it.
    NavigationController *m_nav = nullptr;
};

} // namespace

TEST_F(ItemCatalogueTest, PagesPlaceHeadersAndFourTilesToARow)
{
    // One case gives, for one list, the expected header y positions, tile top-left corners and
    // page content height.
    struct Case
    {
        const char *name;
        QList<goodRule> list;
        QList<int> headerYs;
        QList<QPoint> tiles;
        int contentHeight;
    };
    QList<goodRule> nine;
    for (int i = 0; i < 9; ++i)
        nine << good(QStringLiteral("I%1").arg(i), QStringLiteral("武器"));
    // Tiles are 60x80 at x 15, 90, 165 and 240, 75 apart, with rows 80 apart starting 25 below
    // their header. Nine items give rows at 35, 115 and 195 and a content height of 195 + 80 =
    // 275. With two categories the second header sits 5 below the first row (35 + 80 + 5 = 120),
    // its tile at 145, height 225. An empty list still gives an 85-point page.
    const Case cases[] = {
        {"nine of one category", nine, {10},
         {{15, 35}, {90, 35}, {165, 35}, {240, 35}, {15, 115}, {90, 115}, {165, 115}, {240, 115}, {15, 195}}, 275},
        {"two categories of one item", {good("A", "武器"), good("B", "防具")}, {10, 120}, {{15, 35}, {15, 145}}, 225},
        {"no items", {}, {}, {}, 85},
    };
    equipmentViewController *screen = showCatalogue();
    ASSERT_TRUE(waitLoaded(screen, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Page 2 is rebuilt from each case's list on the same screen, so the loop also checks that
        // a new page replaces the old one.
        screen->initSubScrollView(c.list, 2);
        ScrollView *page = screen->pageOf(2);
        ASSERT_NE(page, nullptr);
        // Page n starts at x 320·n in the pager, so page 2 is at 640, and it is as tall as the
        // pager's content.
        EXPECT_EQ(page->geometry(), QRect(640, 0, 320, screen->theScrollView->contentSize().height()));
        EXPECT_EQ(page->contentSize().height(), c.contentHeight);
        QList<int> headerYs;
        for (Button *h : headersOf(page)) {
            headerYs << h->y();
            // Headers are 114 wide and centred: (320 − 114) / 2 = 103.
            EXPECT_EQ(h->geometry().size(), QSize(114, 20));
            EXPECT_EQ(h->x(), 103);
        }
        EXPECT_EQ(headerYs, c.headerYs);
        const QList<imageLabelView *> tiles = tilesOf(page);
        ASSERT_EQ(tiles.size(), c.tiles.size());
        for (int i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i]->geometry(), QRect(c.tiles[i], QSize(60, 80))) << i;
            // A tile's tag is its index in the list, and the tile carries that entry's id and
            // name.
            EXPECT_EQ(tiles[i]->tag(), i);
            EXPECT_EQ(tiles[i]->theID, c.list[i].goodID);
            EXPECT_EQ(tiles[i]->nameLabel()->text(), c.list[i].name);
        }
        if (!c.list.isEmpty())
            EXPECT_EQ(headersOf(page).first()->title(), c.list.first().type);
        // A rebuilt page replaces the one before it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(screen->theScrollView->findChildren<ScrollView *>(QStringLiteral("page2")).size(), 1);
    }
}

TEST_F(ItemCatalogueTest, FirstAppearanceLoadsTheFirstModeFromTheGameDatabase)
{
    equipmentViewController *screen = showCatalogue();
    EXPECT_EQ(screen->title(), QStringLiteral("装备道具"));
    ASSERT_TRUE(waitLoaded(screen, 0));
    // Showing the catalogue records exactly one click, the first tab's id.
    EXPECT_EQ(clicks(), QStringList{QStringLiteral("S029")});
    EXPECT_EQ(ProgressOverlay::visibleOverlay(), nullptr);
    EXPECT_FALSE(screen->indicatorView->isAnimating());

    // What "三国无双" sells, categories in descending order, without the recipe scrolls.
    QStringList ids;
    QStringList types;
    // Types are collapsed into runs, so the comparison also checks that each category forms one
    // contiguous block.
    for (const goodRule &g : screen->sGWSArray) {
        ids << g.goodID;
        if (types.isEmpty() || types.last() != g.type)
            types << g.type;
    }
    // The sample sells twelve items, and I082, a recipe scroll, is not among them.
    EXPECT_EQ(ids.size(), 12);
    EXPECT_FALSE(ids.contains(QStringLiteral("I082")));
    EXPECT_EQ(types, (QStringList{QStringLiteral("防具"), QStringLiteral("武器")}));
    // Only the first tab's array is filled; the other tabs fill theirs when they load.
    EXPECT_TRUE(screen->gDZZArray.isEmpty() && screen->sGZArray.isEmpty() && screen->xBArray.isEmpty());

    const QList<imageLabelView *> tiles = tilesOf(screen->pageOf(0));
    ASSERT_EQ(tiles.size(), 12);
    // The sample's own pictures, and "0000.png" for an icon that has none.
    const QImage placeholder = Image::named(QStringLiteral("0000.png")).toImage();
    EXPECT_NE(tiles[0]->imageView()->image().toImage(), placeholder);
    screen->initSubScrollView({good("X", "武器", QStringLiteral("no_such_icon"))}, 3);
    EXPECT_EQ(tilesOf(screen->pageOf(3)).first()->imageView()->image().toImage(), placeholder);

    // The pager: four pages, as high as the screen leaves on the short screen.
    EXPECT_EQ(screen->theScrollView->contentSize(), QSize(1280, 468 - 88));
    EXPECT_EQ(screen->theScrollView->geometry().bottom() + 1, screen->view()->height());
}

TEST_F(ItemCatalogueTest, TabsRecordTheirClicksAndTilesOpenTheItemWithTheTabsType)
{
    equipmentViewController *screen = showCatalogue(568);
    ASSERT_TRUE(waitLoaded(screen, 0));
    // On the 568 screen the pager is 468 high.
    EXPECT_EQ(screen->theScrollView->contentSize(), QSize(1280, 468));

    // Tab 3 scrolls the pager to 3·320 = 960, moves the selection marker to x 240 (80 per tab),
    // and records S032 after S029.
    QTest::mouseClick(screen->tabButton(3), Qt::LeftButton);
    ASSERT_TRUE(waitLoaded(screen, 3));
    EXPECT_EQ(screen->currentbtntag, 3);
    EXPECT_EQ(screen->theScrollView->contentOffset(), QPoint(960, 0));
    EXPECT_EQ(screen->selectedImageView->x(), 240);
    EXPECT_EQ(clicks(), (QStringList{QStringLiteral("S029"), QStringLiteral("S032")}));
    ASSERT_FALSE(screen->xBArray.isEmpty());

    // The third tile of tab 3 pushes a detail with type 3 for the item at index 2 of xBArray.
    imageLabelView *tile = tilesOf(screen->pageOf(3)).at(2);
    QTest::mouseClick(tile, Qt::LeftButton, {}, centreOf(tile));
    auto *detail = qobject_cast<goodDetailViewController *>(m_nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->type, 3);
    EXPECT_EQ(detail->theGood.goodID, screen->xBArray.at(2).goodID);
    EXPECT_EQ(detail->title(), screen->xBArray.at(2).name);

    // Back on a loaded tab: nothing is read again and no click is recorded.
    m_nav->popViewControllerAnimated(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_nav->topViewController(), screen);
    EXPECT_FALSE(screen->isLoading(3));
    EXPECT_EQ(clicks().size(), 2);

    // A tile dragged rather than tapped opens nothing.
    tile = tilesOf(screen->pageOf(3)).at(0);
    QTest::mousePress(tile, Qt::LeftButton, {}, centreOf(tile));
    QTest::mouseMove(tile, centreOf(tile) + QPoint(0, 20));
    QTest::mouseRelease(tile, Qt::LeftButton, {}, centreOf(tile) + QPoint(0, 20));
    EXPECT_EQ(m_nav->topViewController(), screen);
}

TEST_F(ItemCatalogueTest, ATileTappedWhileThePagerScrollsOpensTheItemItShows)
{
    equipmentViewController *screen = showCatalogue();
    ASSERT_TRUE(waitLoaded(screen, 0));
    QTest::mouseClick(screen->tabButton(1), Qt::LeftButton);
    ASSERT_TRUE(waitLoaded(screen, 1));
    ASSERT_GE(screen->sGWSArray.size(), 4);
    ASSERT_GE(screen->gDZZArray.size(), 4);
    // Offset 170 still leaves 150 points of page 0 in view, and offset 150 already shows 150
    // points of page 1. In each case the tapped tile is on the page the pager is further from. The
    // detail's type must follow the tile's page (tab 0 gives 1, tab 1 gives 2), not the page
    // nearest the offset.
    const struct {
        int offset; // the pager between the first two pages, nearer the other one
        int tab;    // the page of the tile that still or already shows
        int type;
    } cases[] = {{170, 0, 1}, {150, 1, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        screen->theScrollView->setContentOffset(QPoint(c.offset, 0), false);
        QCoreApplication::processEvents();
        imageLabelView *tile = nullptr;
        // Takes the first tile of that page whose centre, mapped into the pager, falls inside the
        // pager's visible rectangle.
        for (imageLabelView *t : tilesOf(screen->pageOf(c.tab)))
            if (!tile && screen->theScrollView->rect().contains(t->mapTo(screen->theScrollView, centreOf(t))))
                tile = t;
        ASSERT_NE(tile, nullptr);
        QTest::mouseClick(tile, Qt::LeftButton, {}, centreOf(tile));
        auto *detail = qobject_cast<goodDetailViewController *>(m_nav->topViewController());
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->theGood.goodID, tile->theID);
        EXPECT_EQ(detail->type, c.type);
        // Popped again so that the next case taps from the catalogue.
        m_nav->popViewControllerAnimated(false);
        QCoreApplication::processEvents();
    }
}

TEST_F(ItemCatalogueTest, TheProgressOverlayLiesOnTheScreenUntilEachLoadEnds)
{
    equipmentViewController *screen = showCatalogue();
    // Over the screen's own view: the navigation bar and its back button stay free.
    ASSERT_NE(screen->progressOverlay(), nullptr);
    // The overlay is a child of the screen's own view, not of the window.
    EXPECT_EQ(screen->progressOverlay()->parentWidget(), screen->view());
    ASSERT_TRUE(waitLoaded(screen, 0));
    EXPECT_EQ(screen->progressOverlay(), nullptr);

    // Going back to a loaded tab while another loads: that selection ends at once.
    QTest::mouseClick(screen->tabButton(1), Qt::LeftButton);
    // Tab 1 is still loading after tab 0 is chosen again. The overlay goes at once, none appears
    // anywhere, and none comes back when tab 1's load completes.
    ASSERT_TRUE(screen->isLoading(1));
    EXPECT_NE(screen->progressOverlay(), nullptr);
    QTest::mouseClick(screen->tabButton(0), Qt::LeftButton);
    EXPECT_TRUE(screen->isLoading(1));
    EXPECT_EQ(screen->progressOverlay(), nullptr);
    EXPECT_EQ(ProgressOverlay::visibleOverlay(), nullptr);
    ASSERT_TRUE(waitLoaded(screen, 1));
    EXPECT_EQ(ProgressOverlay::visibleOverlay(), nullptr);
}

TEST_F(ItemCatalogueTest, LeavingWhileATabLoadsIsQuiet)
{
    equipmentViewController *screen = showCatalogue();
    ASSERT_TRUE(screen->isLoading(0));
    // The window is destroyed while tab 0 is still loading. Flushing deferred deletes finishes the
    // screen's destruction, waiting on the global pool lets the background load end, and
    // processing events delivers whatever the load posts back.
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The load ends after its screen has gone; nothing is left behind.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(ProgressOverlay::visibleOverlay(), nullptr);
}

TEST_F(ItemCatalogueTest, SwipesMoveOneTabAndRecordTheTabAlsoAtTheEnds)
{
    struct Step
    {
        int dx;
        int tab;
        const char *click;
    };
    // Each step swipes by dx and expects the tab, a pager offset of 320·tab, and one more recorded
    // click. A swipe at either end records the current tab's click again.
    const Step steps[] = {
        {120, 0, "S029"},   // right swipe on the first tab stays there
        {-120, 1, "S030"},  // left swipe moves on
        {-120, 2, "S031"},
        {-120, 3, "S032"},
        {-120, 3, "S032"},  // nothing beyond the last tab
        {120, 2, "S031"},
    };
    equipmentViewController *screen = showCatalogue();
    ASSERT_TRUE(waitLoaded(screen, 0));
    QStringList expected{QStringLiteral("S029")};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.click);
        swipe(screen->theScrollView, s.dx);
        ASSERT_TRUE(waitLoaded(screen, s.tab));
        EXPECT_EQ(screen->currentbtntag, s.tab);
        EXPECT_EQ(screen->theScrollView->contentOffset().x(), 320 * s.tab);
        expected << QString::fromLatin1(s.click);
        EXPECT_EQ(clicks(), expected);
    }
    // A short or mostly vertical movement is no swipe.
    swipe(screen->theScrollView, -10);
    swipe(screen->theScrollView, -60, -120);
    EXPECT_EQ(screen->currentbtntag, 2);
    EXPECT_EQ(clicks(), expected);
}

TEST_F(ItemCatalogueTest, AModeWithoutItemsGivesAnEmptyPageAndIsReadAgain)
{
    // With 三国志's sale row gone, the mode behind tab 2 sells nothing.
    ASSERT_TRUE(execGameSql(QStringLiteral("DELETE FROM itemSell WHERE name='三国志'")));
    equipmentViewController *screen = showCatalogue();
    ASSERT_TRUE(waitLoaded(screen, 0));
    // An empty result is not kept as loaded: each selection reads again and records S031 again,
    // and each time the page is the 85-point empty page.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(screen->tabButton(2), Qt::LeftButton);
        ASSERT_TRUE(waitLoaded(screen, 2));
        EXPECT_TRUE(screen->sGZArray.isEmpty());
        EXPECT_EQ(screen->pageOf(2)->contentSize().height(), 85);
        EXPECT_TRUE(tilesOf(screen->pageOf(2)).isEmpty());
    }
    EXPECT_EQ(clicks(), (QStringList{QStringLiteral("S029"), QStringLiteral("S031"), QStringLiteral("S031")}));

    // Once the mode sells something again, the next selection shows it and keeps it.
    ASSERT_TRUE(execGameSql(QStringLiteral("INSERT INTO itemSell VALUES(3,'三国志','I046|I047')")));
    QTest::mouseClick(screen->tabButton(2), Qt::LeftButton);
    ASSERT_TRUE(waitLoaded(screen, 2));
    EXPECT_EQ(screen->sGZArray.size(), 2);
    EXPECT_EQ(tilesOf(screen->pageOf(2)).size(), 2);
}

TEST_F(ItemCatalogueTest, CatalogueInTheGallery)
{
    // At both heights it saves screenshots, and the bar title and the first four tiles of tab 0
    // must appear in them, then the first tile of tab 3.
    for (int height : {480, 568}) {
        equipmentViewController *screen = showCatalogue(height);
        ASSERT_TRUE(waitLoaded(screen, 0));
        QCoreApplication::processEvents();
        // The title, and the first row's tiles of the shown tab at their places.
        const QString first = ScreenGallery::save(m_window.get(), QStringLiteral("equipmentViewController_%1").arg(height));
        EXPECT_TRUE(shotHasBarTitle(first, m_window.get()));
        EXPECT_EQ(ProgressOverlay::visibleOverlay(), nullptr);
        for (imageLabelView *tile : tilesOf(screen->pageOf(0)).mid(0, 4))
            EXPECT_TRUE(shotShows(first, m_window.get(), tile->imageView())) << tile->theID.toStdString();
        QTest::mouseClick(screen->tabButton(3), Qt::LeftButton);
        ASSERT_TRUE(waitLoaded(screen, 3));
        QCoreApplication::processEvents();
        const QString boss = ScreenGallery::save(m_window.get(), QStringLiteral("equipmentViewController_boss_%1").arg(height));
        EXPECT_TRUE(shotShows(boss, m_window.get(), tilesOf(screen->pageOf(3)).first()->imageView()));
        // Reset before the next height so that showCatalogue builds a new window.
        m_window.reset();
    }
}
