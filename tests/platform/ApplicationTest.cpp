/*
 * Drives the application singleton through launch, background, foreground and termination. A
 * recording delegate must see each lifecycle callback once and in the phone's order, while
 * repeated or out-of-place calls add nothing. Minimising a watched window counts as going to the
 * background, but deactivation and focus loss do not. QApplication's aboutToQuit leads to a single
 * termination. URL and push results reach the delegate with its answers passed back, a destroyed
 * delegate is forgotten, and the badge is clamped at zero. SetUp and TearDown reset the singleton
 * so tests share no state.
 */
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include "Application.h"
#include "ApplicationDelegate.h"

namespace {

// Each callback is logged as a string. answer is what every bool callback returns, so tests can
// see the application hand the delegate's answer back.
class RecordingAppDelegate : public QObject, public ApplicationDelegate
{
public:
    QStringList calls;
    bool answer = true;
    bool didFinishLaunching(const QVariantMap &) override { calls << "didFinishLaunching"; return answer; }
    void willResignActive() override { calls << "willResignActive"; }
    void didEnterBackground() override { calls << "didEnterBackground"; }
    void willEnterForeground() override { calls << "willEnterForeground"; }
    void didBecomeActive() override { calls << "didBecomeActive"; }
    void willTerminate() override { calls << "willTerminate"; }
    bool openURL(const QUrl &url, const QString &source) override
    {
        calls << "openURL " + url.toString() + " " + source;
        return answer;
    }
    bool handleOpenURL(const QUrl &url) override { calls << "handleOpenURL " + url.toString(); return answer; }
    // The token is logged in hex, so the bytes 00 ff read "00ff".
    void didRegisterForRemoteNotifications(const QByteArray &token) override { calls << "token " + token.toHex(); }
    void didFailToRegisterForRemoteNotifications(const QString &error) override { calls << "push error " + error; }
};

class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resetting before installing the delegate clears any state an earlier test left behind.
        Application::instance().reset();
        Application::instance().setDelegate(&delegate);
    }
    void TearDown() override { Application::instance().reset(); }
    RecordingAppDelegate delegate;
};

} // namespace

TEST_F(ApplicationTest, LifecycleCallsComeInThePhonesOrder)
{
    auto &app = Application::instance();
    app.enterBackground(); // not launched yet: nothing
    EXPECT_TRUE(app.launch());
    EXPECT_FALSE(app.launch()); // once per process
    app.enterForeground();      // already active: nothing
    app.enterBackground();
    app.enterBackground();
    EXPECT_EQ(app.state(), Application::State::Background);
    app.enterForeground();
    app.terminate();
    app.terminate();
    app.enterForeground();
    // Of the eleven calls, only these reach the delegate. The first launch gives
    // didFinishLaunching and didBecomeActive, and the first enterBackground gives willResignActive
    // and didEnterBackground. The later enterForeground gives willEnterForeground and
    // didBecomeActive, and the first terminate gives willTerminate. Everything else is ignored,
    // including foregrounding after termination.
    EXPECT_EQ(delegate.calls,
              (QStringList{"didFinishLaunching", "didBecomeActive", "willResignActive", "didEnterBackground",
                           "willEnterForeground", "didBecomeActive", "willTerminate"}));
}

TEST_F(ApplicationTest, MinimisingTheWindowIsBackgroundAndFocusIsNot)
{
    auto &app = Application::instance();
    QWidget window;
    app.watchWindow(&window);
    window.show();
    app.launch();
    // The launch callbacks are dropped so only the window-driven ones are compared.
    delegate.calls.clear();

    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&window, &deactivate);
    QEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(&window, &focusOut);
    // Losing activation or focus alone must not resign the application.
    EXPECT_TRUE(delegate.calls.isEmpty());

    window.setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(app.state(), Application::State::Background);
    window.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(app.state(), Application::State::Active);
    // Going from normal to maximised is not a foreground transition, so it adds no callbacks.
    window.setWindowState(Qt::WindowMaximized); // not a return from the background
    EXPECT_EQ(delegate.calls, (QStringList{"willResignActive", "didEnterBackground", "willEnterForeground",
                                           "didBecomeActive"}));
}

TEST_F(ApplicationTest, QuittingTerminatesOnce)
{
    auto &app = Application::instance();
    app.launch();
    delegate.calls.clear();
    // What QApplication emits on its way out of exec().
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    app.terminate();
    EXPECT_EQ(delegate.calls, QStringList{"willTerminate"});
    EXPECT_EQ(app.state(), Application::State::Terminated);
}

TEST_F(ApplicationTest, UrlsAndPushResultsReachTheDelegate)
{
    auto &app = Application::instance();
    delegate.answer = false;
    // The delegate answers false, so openURL must return false too, while still being called with
    // the URL and source.
    EXPECT_FALSE(app.openURL(QUrl("wx0123456789abcdef://oauth?code=1"), "com.example.chat"));
    delegate.answer = true;
    EXPECT_TRUE(app.handleOpenURL(QUrl("wb1234567890://response")));
    app.deliverRemoteNotificationToken(QByteArray::fromHex("00ff"));
    app.deliverRemoteNotificationError("no service");
    EXPECT_EQ(delegate.calls, (QStringList{"openURL wx0123456789abcdef://oauth?code=1 com.example.chat",
                                           "handleOpenURL wb1234567890://response", "token 00ff",
                                           "push error no service"}));
}

TEST_F(ApplicationTest, DestroyedDelegateIsForgotten)
{
    auto &app = Application::instance();
    auto *gone = new RecordingAppDelegate;
    app.setDelegate(gone);
    delete gone;
    EXPECT_EQ(app.delegate(), nullptr);
    // Launching with no delegate still succeeds, but opening a URL does not, since nobody handles
    // it.
    EXPECT_TRUE(app.launch()); // no delegate: launches without calling anyone
    EXPECT_FALSE(app.openURL(QUrl("x://y")));
}

TEST_F(ApplicationTest, BadgeNumberIsNeverNegative)
{
    auto &app = Application::instance();
    app.setApplicationIconBadgeNumber(3);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 3);
    // A negative badge number is stored as 0.
    app.setApplicationIconBadgeNumber(-1);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
}
