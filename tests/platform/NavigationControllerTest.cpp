/*
 * Checks NavigationController's stack inside a Window, using RecordingController screens that all
 * write their appearance calls into one shared log. The fixture makes a root screen "a" and a
 * controller around it but shows nothing until show() makes it the window's root, makes the window
 * visible and clears the log. Each test's expected log therefore starts after the root's own load
 * and appearance. The tests cover the order of calls on push and pop, deletion of popped screens,
 * lazy loading off screen, the bar's contents, hiding the bar and the layout that follows, and
 * shared bar appearance checked in a saved screenshot. TearDown resets the bar appearance, which
 * is set through static calls and would otherwise carry into later tests.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "BarButtonItem.h"
#include "Button.h"
#include "Environment.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "RecordingController.h"
#include "ScreenGallery.h"
#include "Window.h"

namespace {

// Deletes deferred objects at once, so QPointers to popped screens can be checked straight away.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class NavigationControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Environment::instance().setAnimationsEnabled(false);
        root = new RecordingController(QStringLiteral("a"), &log);
        nav = new NavigationController(root);
    }
    void show()
    {
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        // Drops the root's own load and appearance entries, so each test's expected log starts
        // after them.
        log.clear();
    }
    // The appearance set through NavigationBar's static setters applies to every bar, so it is
    // cleared after each test.
    void TearDown() override { NavigationBar::resetAppearance(); }

    // Declared before window, so the log outlives any screen the window still holds.
    QStringList log;
    Window window;
    RecordingController *root = nullptr;
    NavigationController *nav = nullptr;
};

TEST_F(NavigationControllerTest, PushAndPopSendAppearanceCallsInOrder)
{
    show();
    auto *b = new RecordingController(QStringLiteral("b"), &log);
    QPointer<ViewController> bAlive = b;
    nav->pushViewController(b, true);
    // The new screen loads first. Then the will-calls of both screens come before both did-calls,
    // with the outgoing screen first in each pair.
    EXPECT_EQ(log, QStringList({"b:didLoad", "a:willDisappear", "b:willAppear", "a:didDisappear", "b:didAppear"}));
    EXPECT_EQ(nav->viewControllers(), QList<ViewController *>({root, b}));
    EXPECT_EQ(window.topViewController(), b);
    EXPECT_EQ(b->navigationController(), nav);

    log.clear();
    // Pop returns the removed screen and mirrors the push order, with b's calls first.
    EXPECT_EQ(nav->popViewControllerAnimated(true), b);
    EXPECT_EQ(log, QStringList({"b:willDisappear", "a:willAppear", "b:didDisappear", "a:didAppear"}));
    EXPECT_EQ(nav->viewControllers(), QList<ViewController *>({root}));
    // With only the root left, pop refuses and returns nullptr.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the root stays";
    flushDeletes();
    // The popped screen is released through deleteLater, and it is gone once deferred deletes run.
    EXPECT_TRUE(bAlive.isNull());
}

TEST_F(NavigationControllerTest, OffScreenStackLoadsNothingAndPopToRootSkipsTheMiddle)
{
    auto *b = new RecordingController(QStringLiteral("b"), &log);
    auto *c = new RecordingController(QStringLiteral("c"), &log);
    // Pushes made before the stack is shown call nothing and load no view.
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(b->isViewLoaded());

    show();
    // Only the top screen was loaded and shown.
    log.clear();
    QPointer<ViewController> bAlive = b, cAlive = c;
    // The popped screens come back in stack order. Only c, the screen on top, gets disappear
    // calls; b gets none. The root is loaded only now, because the window showed c, not a.
    const QList<ViewController *> popped = nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(popped, QList<ViewController *>({b, c}));
    EXPECT_EQ(log, QStringList({"a:didLoad", "c:willDisappear", "a:willAppear", "c:didDisappear", "a:didAppear"}));
    flushDeletes();
    EXPECT_TRUE(bAlive.isNull());
    EXPECT_TRUE(cAlive.isNull());
}

TEST_F(NavigationControllerTest, BarShowsTopScreensTitleAndItems)
{
    show();
    NavigationBar *bar = nav->navigationBar();
    EXPECT_EQ(bar->title(), QStringLiteral("a"));
    // The root has nothing beneath it, so the bar hides the back button.
    EXPECT_FALSE(bar->backButton()->isVisible()) << "nothing to go back to";

    auto *b = new RecordingController(QStringLiteral("b"), &log);
    nav->pushViewController(b, false);
    EXPECT_EQ(bar->title(), QStringLiteral("b"));
    EXPECT_TRUE(bar->backButton()->isVisible());
    // The back title is "‹ " followed by the title of the screen it returns to.
    EXPECT_EQ(bar->backButton()->title(), QStringLiteral("‹ a")) << "named after the screen it goes back to";

    // A custom left item replaces the back button; a title item on the right runs its action.
    auto *back = new Button;
    back->resize(60, 33);
    b->navigationItem()->setLeftBarButtonItem(new BarButtonItem(back));
    int shared = 0;
    b->navigationItem()->setRightBarButtonItem(new BarButtonItem(QStringLiteral("分享"), [&] { ++shared; }));
    EXPECT_FALSE(bar->backButton()->isVisible());
    EXPECT_EQ(bar->leftView(), back);
    // The custom left view sits 5 points from the bar's top-left corner at its own size.
    EXPECT_EQ(back->geometry(), QRect(5, 5, 60, 33));
    ASSERT_NE(bar->rightView(), nullptr);
    // QRect::right() is inclusive, so a right edge 5 points in from a 320 width reads 320 - 5 - 1
    // = 314.
    EXPECT_EQ(bar->rightView()->geometry().right(), 320 - 5 - 1);
    QTest::mouseClick(bar->rightView(), Qt::LeftButton);
    EXPECT_EQ(shared, 1);

    b->setTitle(QStringLiteral("新闻"));
    // Changing the top screen's title updates the bar at once.
    EXPECT_EQ(bar->title(), QStringLiteral("新闻"));

    // Back on the root, the items of b are gone from the bar.
    nav->popViewControllerAnimated(false);
    // After the pop, the bar shows the root's items again, and the root has none set.
    EXPECT_EQ(bar->leftView(), nullptr);
    EXPECT_EQ(bar->rightView(), nullptr);
    EXPECT_EQ(bar->title(), QStringLiteral("a"));
}

TEST_F(NavigationControllerTest, DefaultBackButtonPops)
{
    show();
    nav->pushViewController(new RecordingController(QStringLiteral("b"), &log), false);
    QTest::mouseClick(nav->navigationBar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(nav->viewControllers().size(), 1);
}

TEST_F(NavigationControllerTest, ScreensFillTheAreaBelowTheBarOrAllOfItWhenHidden)
{
    show();
    // The screen's height without the status bar. The bar takes NavigationBar::Height of it,
    // unless the bar is hidden.
    const int height = Environment::instance().screenHeight() - Window::StatusBarHeight;
    // The bar is hidden and then shown again, to check that the layout comes back and not only
    // that hiding works.
    for (bool hidden : {false, true, false}) {
        nav->setNavigationBarHidden(hidden);
        const int barHeight = hidden ? 0 : NavigationBar::Height;
        EXPECT_EQ(root->view()->size(), QSize(320, height - barHeight)) << hidden;
        EXPECT_EQ(root->view()->mapTo(&window, QPoint(0, 0)).y(), Window::StatusBarHeight + barHeight) << hidden;
        EXPECT_EQ(nav->navigationBar()->isVisible(), !hidden);
    }
}

TEST_F(NavigationControllerTest, AppearanceReachesEveryBarAndGalleryShowsTheStack)
{
    show();
    QTemporaryDir tmp;
    // An 8x44 image in one colour, saved to a temporary file and used as the shared bar
    // background.
    QImage picture(8, 44, QImage::Format_RGB32);
    picture.fill(QColor(120, 20, 30));
    const QString file = tmp.filePath(QStringLiteral("bar.png"));
    ASSERT_TRUE(picture.save(file));

    NavigationBar::setAppearanceBackgroundImage(file);
    NavigationBar::setAppearanceTitleColor(Qt::white);
    // The title colour reaches a bar that already exists, not only bars made afterwards.
    EXPECT_EQ(nav->navigationBar()->titleColor(), QColor(Qt::white));

    auto *b = new RecordingController(QStringLiteral("英雄详情"), &log);
    nav->pushViewController(b, false);
    auto *share = new Button;
    share->setTitle(QStringLiteral("分享"));
    share->resize(50, 30);
    b->navigationItem()->setRightBarButtonItem(new BarButtonItem(share));

    // save returns the path of the written PNG, and an empty string if nothing was written.
    const QString png = ScreenGallery::save(&window, QStringLiteral("platform_navigation_stack"));
    ASSERT_FALSE(png.isEmpty());
    const QImage shot(png);
    EXPECT_EQ(shot.size(), window.size());
    // The bar's picture fills it (a point away from title and items).
    EXPECT_EQ(shot.pixelColor(120, Window::StatusBarHeight + 2), QColor(120, 20, 30));
}

} // namespace
