/*
 * Google Test checks for the search screen (ThirdViewController), shown as the home screen shows
 * it: inside a navigation controller that is presented without animation from a root controller in
 * a fresh window. SetUp resets the game database and global settings before each test. Most tests
 * call open(), then drive the screen through search() or table taps and read its arrays, cells,
 * header heights and toasts. TearDown drains background work before destroying the window and puts
 * the screen height back to 480. A gallery test and one result test also save screenshots and
 * check that given views are visible in them.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

#include "CommonUtil.h"
#include "DBOperator.h"
#include "Environment.h"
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
#include "SearchBar.h"
#include "TableView.h"
#include "Toast.h"
#include "ViewCorners.h"
#include "Window.h"
#include "ThirdViewController.h"
#include "generalCell.h"
#include "goodDetailViewController.h"
#include "heroDetailViewController.h"
#include "mapGoodCell.h"
#include "strategyController.h"

using namespace guidetest;

namespace {

// m_home and m_nav are plain pointers into the hierarchy held by m_window; they are only
// meaningful while that window lives, and each open() call replaces all three.
class SearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration must come first, because open() builds the screen by name through
        // ScreenRegistry.
        registerGuideScreens();
        // With animations off, presents and pops finish within one processEvents call, so the
        // tests can read topViewController right after.
        Environment::instance().setAnimationsEnabled(false);
        // With 7.0, cells get the transparent, rounded-corner look.
        // UnderSixCellsKeepTheirBackgrounds lowers this to 6.1 before opening the screen.
        CommonUtil::setversionOS(7.0f);
        // Rows inserted by one test must not show up in another's searches.
        resetGameDatabase();
        // A toast left over from earlier would make the isShowing checks start out true.
        if (Toast::isShowing())
            Toast::fireTimer();
    }

    void TearDown() override
    {
        // A hero detail's builds may still be read off the main thread.
        QThreadPool::globalInstance()->waitForDone();
        // The window goes only after the pool is drained. processEvents then delivers whatever
        // that teardown queued.
        m_window.reset();
        QCoreApplication::processEvents();
        if (Toast::isShowing())
            Toast::fireTimer();
        // Restores the defaults so a 568-high gallery test does not change the layout of the tests
        // after it.
        Environment::instance().setAnimationsEnabled(true);
        Environment::instance().setScreenHeight(480);
        CommonUtil::setScreensize(480);
    }

    // The search screen as the home screen opens it: by name, with the typed text.
    ThirdViewController *open(const QString &keyString, int height = 480)
    {
        // Both height settings are made before anything is built below, so the window and screen
        // are laid out for the chosen height.
        Environment::instance().setScreenHeight(height);
        CommonUtil::setScreensize(height);
        m_window = std::make_unique<Window>();
        m_home = new ViewController;
        m_window->setRootViewController(m_home);
        m_window->makeKeyAndVisible();
        // ASSERT_* cannot be used in a function that returns a value, so the check here is
        // EXPECT_NE.
        auto *screen = qobject_cast<ThirdViewController *>(ScreenRegistry::create(QStringLiteral("ThirdViewController")));
        EXPECT_NE(screen, nullptr);
        // The key is set through the meta-object before the screen is presented. A non-empty key
        // therefore searches as soon as the screen loads.
        QMetaObject::invokeMethod(screen, "setKeyString", Q_ARG(QString, keyString));
        m_nav = new NavigationController(screen);
        m_home->presentViewController(m_nav, false);
        // Lets the presentation and the screen's loading run before the test looks at it.
        QCoreApplication::processEvents();
        return screen;
    }

    // Types text into the bar and presses the keyboard's search key.
    static void search(ThirdViewController *screen, const QString &text)
    {
        screen->thesearchBar->setText(text);
        // Return on the bar's text field stands in for the keyboard's search key.
        QTest::keyClick(screen->thesearchBar->textField(), Qt::Key_Return);
    }

    // Sections are 0 heroes, 1 items, 2 strategies. Per the tests, a header is 30 high when its
    // section has hits and 0 when it has none.
    static QList<int> headerHeights(ThirdViewController *screen)
    {
        QList<int> heights;
        for (int s = 0; s < 3; ++s)
            heights << screen->theTableView->rectForHeader(s).height();
        return heights;
    }

    std::unique_ptr<Window> m_window;
    ViewController *m_home = nullptr;
    NavigationController *m_nav = nullptr;
};

// Traced example: in "|cff00ff00宝物|r一", the ten-character colour code and the "|r" are removed,
// leaving "宝物一". "|n" removes itself plus the next 8 characters, but only when that many follow. A
// "|c" code cut short by the end of the text stays. Tags are stripped, "&nbsp;" becomes a space,
// and an unclosed "<b" stays as it is.
TEST_F(SearchTest, NamesAreCleanedTheListsOwnWay)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"|r诸葛连弩", "诸葛连弩"},
        {"<b>诸葛亮</b>&nbsp;阵法", "诸葛亮 阵法"},
        {"|cff00ff00宝物|r一", "宝物一"},                  // colour code cut, "|r" removed
        {"方天画戟|n(神兵)一二三四五", "方天画戟五"},       // "|n" eats itself and 8 more
        {"名字|n(神兵)", "名字|n(神兵)"},                    // within the last ten: stays
        {"名字|cff00ff0", "名字|cff00ff0"},                  // a code ending at the end stays
        {"a|b", "a|b"},
        {"", ""},
        {"<b", "<b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ThirdViewController::cleanName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// An empty key leaves the table hidden, fills no array and shows no toast. The bar is the title
// view of both the item and the navigation bar.
TEST_F(SearchTest, TheBarIsTheTitleViewAndAnEmptyKeySearchesNothing)
{
    ThirdViewController *screen = open(QString());
    EXPECT_EQ(screen->title(), QStringLiteral("搜索"));
    SearchBar *bar = screen->thesearchBar;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(screen->navigationItem()->titleView(), bar);
    EXPECT_EQ(m_nav->navigationBar()->titleView(), bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), 44);
    EXPECT_EQ(bar->placeholder(), QStringLiteral("搜索英雄、装备、攻略……"));
    EXPECT_FALSE(bar->backgroundImage().isNull());
    EXPECT_TRUE(bar->text().isEmpty());
    EXPECT_FALSE(screen->theTableView->isVisible());
    EXPECT_TRUE(screen->heroArray.isEmpty() && screen->goodsArray.isEmpty() && screen->strategyArray.isEmpty());
    EXPECT_FALSE(Toast::isShowing());
}

// Hero rows are 60 high and strategy rows 40. Under 7.0 the cell is transparent and its background
// image has rounded corners.
TEST_F(SearchTest, AKeyStringSearchesAtOnceAndFillsAllThreeSections)
{
    ThirdViewController *screen = open(QStringLiteral("诸葛"));
    EXPECT_EQ(screen->thesearchBar->text(), QStringLiteral("诸葛"));
    EXPECT_TRUE(screen->theTableView->isVisible());
    EXPECT_FALSE(screen->heroArray.isEmpty());
    EXPECT_FALSE(screen->goodsArray.isEmpty());
    EXPECT_FALSE(screen->strategyArray.isEmpty());
    EXPECT_EQ(headerHeights(screen), (QList<int>{30, 30, 30}));

    auto *header = screen->theTableView->headerViewForSection(1);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->findChild<Label *>(QStringLiteral("headerLabel"))->text(), QStringLiteral("物品"));

    auto *heroCell = qobject_cast<mapGoodCell *>(screen->theTableView->cellForRow(IndexPath{0, 0}));
    ASSERT_NE(heroCell, nullptr);
    EXPECT_EQ(heroCell->nameLabel->text(), QStringLiteral("诸葛亮"));
    EXPECT_EQ(heroCell->desLabel->text(), QStringLiteral("卧龙"));
    EXPECT_FALSE(heroCell->imageView->image().isNull());
    EXPECT_EQ(heroCell->backgroundColor().alpha(), 0);
    EXPECT_NE(ViewCorners::of(heroCell->bgImageView), nullptr);
    EXPECT_EQ(screen->theTableView->rectForRow(IndexPath{0, 0}).height(), 60);

    auto *itemCell = qobject_cast<mapGoodCell *>(screen->theTableView->cellForRow(IndexPath{1, 0}));
    ASSERT_NE(itemCell, nullptr);
    EXPECT_EQ(itemCell->nameLabel->text(), QStringLiteral("诸葛连弩(1#级神器)"));
    EXPECT_EQ(itemCell->desLabel->text(), QStringLiteral("点击查看物品详情"));  // the layout's text
    EXPECT_EQ(screen->theTableView->rectForRow(IndexPath{2, 0}).height(), 40);
    // The shot shows the bar in the title's place and the first hit's portrait.
    const QString shot = ScreenGallery::save(m_window.get(), QStringLiteral("ThirdViewController_results_480"));
    EXPECT_TRUE(shotShows(shot, m_window.get(), screen->thesearchBar));
    EXPECT_TRUE(shotShows(shot, m_window.get(), heroCell->imageView));
}

// The new item's name is unique, so only the item section gets a visible header.
TEST_F(SearchTest, OnlyTheSectionsWithHitsTakeSpaceAndNoHitGivesTheToast)
{
    ASSERT_TRUE(execGameSql("insert into goods values('ZS1','玄铁重锤','item001','300','-','武器','-');"));
    ThirdViewController *screen = open(QStringLiteral("玄铁"));
    EXPECT_EQ(screen->goodsArray.size(), 1);
    EXPECT_EQ(headerHeights(screen), (QList<int>{0, 30, 0}));
    EXPECT_FALSE(Toast::isShowing());

    // A search with no hits collapses all three headers, empties the rows and shows the not-found
    // toast.
    search(screen, QStringLiteral("查无此物"));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("没有找到相关内容"));
    EXPECT_TRUE(Toast::isShowing());
    EXPECT_EQ(headerHeights(screen), (QList<int>{0, 0, 0}));
    EXPECT_EQ(screen->theTableView->numberOfRows(1), 0);
}

TEST_F(SearchTest, AnyTextIsMatchedLiterallyAndAnEmptyBarMatchesEverything)
{
    // The doubled quote stores 甲'乙. '%' and '_' are LIKE wildcards and the backslash is an escape
    // character in many engines. Each case must return only its own row, so every character is
    // compared literally.
    ASSERT_TRUE(execGameSql("insert into goods values('ZQ1','甲''乙','item001','1','-','武器','-');"
                            "insert into goods values('ZQ2','百%比','item001','1','-','武器','-');"
                            "insert into goods values('ZQ3','下_划','item001','1','-','武器','-');"
                            "insert into goods values('ZQ4','反\\斜','item001','1','-','武器','-');"));
    ThirdViewController *screen = open(QString());
    const struct
    {
        QString text;
        QString only;  // the one item expected, none when empty
    } cases[] = {
        {"'", "ZQ1"},
        {"%", "ZQ2"},
        {"_", "ZQ3"},
        {"\\", "ZQ4"},
        {"' OR 1=1 --", ""},
        {QString(10000, QChar(u'诸')), ""},
    };
    for (const auto &c : cases) {
        search(screen, c.text);
        EXPECT_EQ(screen->thesearchBar->text(), c.text) << "the bar keeps the text";
        // left(20) keeps the failure message short for the 10000-character case.
        EXPECT_TRUE(screen->heroArray.isEmpty()) << c.text.left(20).toStdString();
        EXPECT_TRUE(screen->strategyArray.isEmpty()) << c.text.left(20).toStdString();
        QStringList ids;
        for (const goodRule &g : screen->goodsArray)
            ids << g.goodID;
        EXPECT_EQ(ids, c.only.isEmpty() ? QStringList() : QStringList{c.only}) << c.text.left(20).toStdString();
    }

    // An empty bar lists everything: the hero count must equal DBOperator::getHero with empty
    // arguments.
    search(screen, QString());
    EXPECT_EQ(screen->heroArray.size(), DBOperator::getHero(QString(), QString()).size());
    EXPECT_GT(screen->heroArray.size(), 30);
    EXPECT_GT(screen->strategyArray.size(), 7);
}

TEST_F(SearchTest, PicturesFallBackOnlyForItems)
{
    // The hero row gives no picture at all, and the item names a picture that does not exist. Only
    // the item falls back, to 0000.png.
    ASSERT_TRUE(execGameSql("insert into heroinfo(uid,name,title) values('ZH1','无图英雄','无名');"
                            "insert into goods values('ZG1','无图物品','nosuch','1','-','武器','-');"));
    ThirdViewController *screen = open(QStringLiteral("无图"));
    auto *hero = qobject_cast<mapGoodCell *>(screen->theTableView->cellForRow(IndexPath{0, 0}));
    auto *item = qobject_cast<mapGoodCell *>(screen->theTableView->cellForRow(IndexPath{1, 0}));
    ASSERT_TRUE(hero && item);
    EXPECT_TRUE(hero->imageView->image().isNull());
    EXPECT_EQ(item->imageView->image().toImage(), Image::named(QStringLiteral("0000.png")).toImage());
}

TEST_F(SearchTest, UnderSixCellsKeepTheirBackgrounds)
{
    // Set before open() so the cells are built under 6.1, which gives them a white background and
    // no rounded corners.
    CommonUtil::setversionOS(6.1f);
    ThirdViewController *screen = open(QStringLiteral("诸葛"));
    auto *cell = qobject_cast<mapGoodCell *>(screen->theTableView->cellForRow(IndexPath{0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(ViewCorners::of(cell->bgImageView), nullptr);
}

TEST_F(SearchTest, EachKindOfHitOpensItsScreen)
{
    ThirdViewController *screen = open(QStringLiteral("诸葛"));
    TableView *table = screen->theTableView;

    // Row 0 of each section opens a different detail screen. Each one is popped, and events are
    // processed, so the search screen is on top again before the next tap.
    table->cellTapped(table->cellForRow(IndexPath{0, 0}));
    auto *hero = qobject_cast<heroDetailViewController *>(m_nav->topViewController());
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->theHero.herouid, QStringLiteral("H014"));
    m_nav->popViewControllerAnimated(false);
    QCoreApplication::processEvents();

    table->cellTapped(table->cellForRow(IndexPath{1, 0}));
    auto *item = qobject_cast<goodDetailViewController *>(m_nav->topViewController());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->theGood.goodID, QStringLiteral("I011"));
    // goodDetailViewController's type is checked because the search screen passes none.
    EXPECT_EQ(item->type, 2);  // no type given: the item detail reads skill type 2
    m_nav->popViewControllerAnimated(false);
    QCoreApplication::processEvents();

    table->cellTapped(table->cellForRow(IndexPath{2, 0}));
    auto *article = qobject_cast<strategyController *>(m_nav->topViewController());
    ASSERT_NE(article, nullptr);
    EXPECT_EQ(article->heroRaider.title, QStringLiteral("诸葛亮阵法详解"));
    m_nav->popViewControllerAnimated(false);
    QCoreApplication::processEvents();
    // After three pops the same screen is back with its text unchanged, so pushing does not clear
    // the search.
    EXPECT_EQ(m_nav->topViewController(), screen);
    EXPECT_EQ(screen->thesearchBar->text(), QStringLiteral("诸葛"));

    // A link-only article opens; one with neither text nor link stays with its toast.
    search(screen, QStringLiteral("对线技巧"));
    table->cellTapped(table->cellForRow(IndexPath{2, 0}));
    EXPECT_NE(qobject_cast<strategyController *>(m_nav->topViewController()), nullptr);
    m_nav->popViewControllerAnimated(false);
    QCoreApplication::processEvents();
    // This article has neither text nor link. It shows as a plain generalCell, and tapping it
    // keeps the screen and shows a toast.
    search(screen, QStringLiteral("入门指南"));
    ASSERT_EQ(screen->strategyArray.size(), 1);
    auto *plain = qobject_cast<generalCell *>(table->cellForRow(IndexPath{2, 0}));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->textLabel()->text(), QStringLiteral("夏侯惇入门指南"));
    table->cellTapped(plain);
    EXPECT_EQ(m_nav->topViewController(), screen);
    EXPECT_EQ(Toast::lastText(), QStringLiteral("没有找到相关攻略"));

    // So does one whose link is no web page.
    Toast::fireTimer();
    // A file: URL is not a web page, so it must behave like an article with no link.
    ASSERT_TRUE(execGameSql(QStringLiteral("UPDATE heroRaiders SET link='file:///etc/hostname' WHERE id='R003'")));
    search(screen, QStringLiteral("入门指南"));
    table->cellTapped(table->cellForRow(IndexPath{2, 0}));
    EXPECT_EQ(m_nav->topViewController(), screen);
    EXPECT_TRUE(Toast::isShowing());
    EXPECT_EQ(Toast::lastText(), QStringLiteral("没有找到相关攻略"));

    // The back button dismisses the whole navigation controller, so the home screen presents
    // nothing afterwards.
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_home->presentedViewController(), nullptr);
}

// A strategy title takes the row's width: one that fits shows whole; a longer one ends with
// "…" within the row.
TEST_F(SearchTest, StrategyTitlesTakeTheRowsWidth)
{
    ThirdViewController *screen = open(QStringLiteral("曹操"));
    const QString title = QStringLiteral("曹操进阶攻略：挟天子以令诸侯");
    // The row is found by title prefix because the order of the strategy rows is not assumed. The
    // same lambda still finds the row after the title is lengthened.
    const auto titleRow = [&]() -> generalCell * {
        for (int r = 0; r < screen->strategyArray.size(); ++r) {
            auto *cell = qobject_cast<generalCell *>(screen->theTableView->cellForRow(IndexPath{2, r}));
            if (cell && cell->textLabel()->text().startsWith(title))
                return cell;
        }
        return nullptr;
    };
    generalCell *row = titleRow();
    ASSERT_NE(row, nullptr);
    const QRect inside = row->bgImageView()->geometry();
    const QRect label = row->textLabel()->geometry();
    // Equal gaps on both sides mean the label is centred in the row's background.
    EXPECT_EQ(label.left() - inside.left(), inside.right() - label.right()) << "as far from either end of the row";
    EXPECT_GT(label.width(), inside.width() - 40);
    EXPECT_EQ(row->textLabel()->displayedText(), title);

    // arg() puts the current title at the front of a longer one, so the elided text must still
    // start with it.
    ASSERT_TRUE(execGameSql(QStringLiteral("UPDATE heroRaiders SET title='%1，三分天下的霸业从许都开始' WHERE id='R001'").arg(title)));
    search(screen, QStringLiteral("曹操"));
    row = titleRow();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->textLabel()->displayedText().startsWith(title));
    // U+2026 is the single-character ellipsis.
    EXPECT_TRUE(row->textLabel()->displayedText().endsWith(QChar(0x2026)));
}

TEST_F(SearchTest, CancelAndABackgroundTapHideTheKeyboard)
{
    ThirdViewController *screen = open(QString());
    // Only the active window can give the bar keyboard focus. qWaitFor polls for up to 1000 ms
    // until that happens.
    QApplication::setActiveWindow(m_window.get());
    for (int way = 0; way < 2; ++way) {
        screen->thesearchBar->becomeFirstResponder();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->thesearchBar->isFirstResponder(); }, 1000));
        // Pass 0 uses the bar's cancel button; pass 1 uses the full-screen background button,
        // found by its outlet name.
        if (way == 0)
            QTest::mouseClick(screen->thesearchBar->cancelButton(), Qt::LeftButton);
        else
            QTest::mouseClick(screen->outlet<QWidget>(QStringLiteral("backgroundButton")), Qt::LeftButton);
        EXPECT_FALSE(screen->thesearchBar->isFirstResponder()) << way;
    }
    EXPECT_FALSE(Toast::isShowing());
}

TEST_F(SearchTest, GalleryShowsResultsOnTheTallScreen)
{
    ThirdViewController *screen = open(QStringLiteral("诸葛"), 568);
    auto *hit = qobject_cast<mapGoodCell *>(screen->theTableView->cellForRow(IndexPath{0, 0}));
    ASSERT_NE(hit, nullptr);
    const QString results = ScreenGallery::save(m_window.get(), QStringLiteral("ThirdViewController_results_568"));
    EXPECT_TRUE(shotShows(results, m_window.get(), screen->thesearchBar));
    EXPECT_TRUE(shotShows(results, m_window.get(), hit->imageView));
    // A second open() replaces the window, so the empty shot shows only the new screen.
    screen = open(QString(), 568);
    const QString empty = ScreenGallery::save(m_window.get(), QStringLiteral("ThirdViewController_empty_568"));
    EXPECT_TRUE(shotShows(empty, m_window.get(), screen->thesearchBar));
}

} // namespace
