/*
 * Tests the screen lifecycle of ViewController, NavigationController and Window through
 * RecordingController, which appends "name:event" lines to a shared log. The fixture turns
 * animations off so each transition finishes before its call returns. It then installs a home
 * screen as root of a visible window and clears the log, so each test sees only its own events.
 * Assertions compare exact event order. Removed screens are destroyed by deferred-delete events,
 * so tests flush those before checking their QPointer guards.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include "Environment.h"
#include "NavigationController.h"
#include "RecordingController.h"
#include "Window.h"

namespace {

// Delivers only pending DeferredDelete events, so objects released with deleteLater are destroyed
// now and QPointers to them become null.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The exact log checks rely on transitions completing inside the present and dismiss
        // calls.
        Environment::instance().setAnimationsEnabled(false);
        home = new RecordingController(QStringLiteral("home"), &log);
        window.setRootViewController(home);
        window.makeKeyAndVisible();
        // Drops the home screen's own load and appear lines written during setup.
        log.clear();
    }

    // Every RecordingController made with &log writes here; window and home are rebuilt for each
    // test.
    QStringList log;
    Window window;
    RecordingController *home = nullptr;
};

TEST_F(ViewControllerTest, WindowRootAppearsOnceWhenMadeVisible)
{
    Window w;
    QStringList rootLog;
    w.setRootViewController(new RecordingController(QStringLiteral("root"), &rootLog));
    // Setting the root loads its view at once, but appearance waits until the window is shown.
    EXPECT_EQ(rootLog, QStringList({"root:didLoad"})) << "nothing appears before the window is shown";
    w.makeKeyAndVisible();
    // A second call must not repeat willAppear or didAppear.
    w.makeKeyAndVisible();
    EXPECT_EQ(rootLog, QStringList({"root:didLoad", "root:willAppear", "root:didAppear"}));
    // The window is 320 wide and as tall as the environment's screen height.
    EXPECT_EQ(w.size(), QSize(320, Environment::instance().screenHeight()));
    EXPECT_EQ(Window::keyWindow(), &w);
}

TEST_F(ViewControllerTest, ModalCoversAndUncoversThePresenterInOrder)
{
    auto *news = new RecordingController(QStringLiteral("news"), &log);
    QPointer<NavigationController> nav = new NavigationController(news);
    QPointer<ViewController> newsAlive = news;
    int completions = 0;
    // The presenter's disappear events interleave with the presented screen's appear events, and
    // the completion runs once, last.
    home->presentViewController(nav, true, [&] {
        ++completions;
        log.append(QStringLiteral("completion"));
    });
    EXPECT_EQ(log, QStringList({"news:didLoad", "home:willDisappear", "news:willAppear", "home:didDisappear",
                                "news:didAppear", "completion"}));
    EXPECT_EQ(window.topViewController(), news);
    EXPECT_EQ(home->presentedViewController(), nav);
    EXPECT_EQ(news->presentingViewController(), home);
    EXPECT_EQ(news->navigationController(), nav);
    EXPECT_FALSE(home->view()->isVisible());
    EXPECT_TRUE(news->view()->isVisible());

    log.clear();
    // Leaving from the stack's only screen closes the whole presentation.
    news->dismissViewControllerAnimated(false, [&] { log.append(QStringLiteral("completion")); });
    EXPECT_EQ(log, QStringList({"news:willDisappear", "home:willAppear", "news:didDisappear", "home:didAppear",
                                "completion"}));
    EXPECT_EQ(window.topViewController(), home);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_TRUE(home->view()->isVisible());
    EXPECT_EQ(completions, 1);

    // Both the navigation controller and its child are gone once deferred deletes run.
    flushDeletes();
    EXPECT_TRUE(nav.isNull());
    EXPECT_TRUE(newsAlive.isNull());
}

TEST_F(ViewControllerTest, DismissingFromBelowClosesTheChainAndOnlyTheTopIsSeenLeaving)
{
    auto *first = new RecordingController(QStringLiteral("first"), &log);
    auto *second = new RecordingController(QStringLiteral("second"), &log);
    QPointer<ViewController> firstAlive = first, secondAlive = second;
    home->presentViewController(first, false);
    first->presentViewController(second, false);
    EXPECT_EQ(window.topViewController(), second);
    log.clear();

    // Only second, the visible top, logs leaving; first was covered and logs nothing, and both are
    // deleted.
    home->dismissViewControllerAnimated(false);
    EXPECT_EQ(log, QStringList({"second:willDisappear", "home:willAppear", "second:didDisappear", "home:didAppear"}));
    flushDeletes();
    EXPECT_TRUE(firstAlive.isNull());
    EXPECT_TRUE(secondAlive.isNull());

    // A second dismissal finds nothing to do.
    log.clear();
    home->dismissViewControllerAnimated(false);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ViewControllerTest, PresentationsThatCannotHappenAreRefused)
{
    auto *first = new RecordingController(QStringLiteral("first"), &log);
    home->presentViewController(first, false);
    log.clear();

    // The home screen already presents one screen.
    QPointer<ViewController> extra = new RecordingController(QStringLiteral("extra"), &log);
    // Refused: home still presents first, and extra is deleted without loading, so it writes no
    // log lines.
    home->presentViewController(extra, false);
    EXPECT_EQ(home->presentedViewController(), first);

    // A screen outside any window cannot present.
    QStringList offLog;
    RecordingController loose(QStringLiteral("loose"), &offLog);
    QPointer<ViewController> orphan = new RecordingController(QStringLiteral("orphan"), &offLog);
    // loose is in no window, so the presentation is refused and orphan is deleted.
    loose.presentViewController(orphan, false);
    EXPECT_EQ(loose.presentedViewController(), nullptr);

    flushDeletes();
    EXPECT_TRUE(extra.isNull());
    EXPECT_TRUE(orphan.isNull());
    EXPECT_TRUE(log.filter(QStringLiteral("extra")).isEmpty());
    EXPECT_EQ(window.topViewController(), first);
}

TEST_F(ViewControllerTest, ReplacedRootLeavesAndIsDeleted)
{
    QPointer<ViewController> oldRoot = home;
    auto *next = new RecordingController(QStringLiteral("next"), &log);
    // The replaced root goes through willDisappear and didDisappear and is then deleted.
    window.setRootViewController(next);
    EXPECT_EQ(log, QStringList({"next:didLoad", "home:willDisappear", "next:willAppear", "home:didDisappear",
                                "next:didAppear"}));
    EXPECT_EQ(window.rootViewController(), next);
    flushDeletes();
    EXPECT_TRUE(oldRoot.isNull());
}

TEST_F(ViewControllerTest, ScreenWithoutLayoutGetsAPlainViewOfTheScreenSize)
{
    // The view loads lazily on the first view() call; with no layout it is a plain view 320 wide.
    ViewController vc;
    EXPECT_FALSE(vc.isViewLoaded());
    QWidget *v = vc.view();
    EXPECT_TRUE(vc.isViewLoaded());
    EXPECT_EQ(v->width(), 320);
    EXPECT_EQ(vc.layout(), nullptr);
}

} // namespace
