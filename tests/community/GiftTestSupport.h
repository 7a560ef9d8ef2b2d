/*
 * Builds the test fixture for the gift screens. Each test starts with no stored login, an empty
 * app image directory, a fresh AppDelegate as application delegate and a window 480 high with a
 * plain home screen; makeWindow can rebuild that window at another screen height. Screens are
 * shown with present, which wraps a registered screen in its own navigation stack, or pushed,
 * which puts one above a plain root. Tests then read the requests the server parts received
 * through sent, opCount and waitForOp, and settled waits for a screen's last request. TearDown
 * restores the screen height, HTTP timeout scale, text sending and the registered screens.
 */
#pragma once

// Shared set-up of the gift screens' tests: the stand-ins, the app delegate with its chat
// connection, a window with a home screen, and a seeded game-account login.
#include <QCoreApplication>
#include <QDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "AccountLogin.h"
#include "AccountService.h"
#include "AppDelegate.h"
#include "BaseViewController.h"
#include "HttpRequest.h"
#include "Application.h"
#include "BussinessUtil.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "CommunityScreens.h"
#include "Environment.h"
#include "GiftPackService.h"
#include "Label.h"
#include "Layout.h"
#include "NavigationController.h"
#include "ProgressOverlay.h"
#include "ScreenRegistry.h"
#include "StandinFixture.h"
#include "Toast.h"
#include "UserDefaults.h"
#include "Window.h"

class GiftScreensFixture : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        Environment::instance().setAnimationsEnabled(false);
        Environment::instance().setCanSendText(true);
        registerCommunityScreens();
        BussinessUtil::setTheSocket({});
        AccountLogin::clearLogin();
        // Removes the app image directory and everything in it, so no picture stored by an earlier
        // test remains.
        QDir(CommonUtil::getAppImageDirectory()).removeRecursively();
        app = std::make_unique<AppDelegate>();
        Application::instance().setDelegate(app.get());
        Toast::fireTimer();
        // The window is made last, after the delegate is installed.
        makeWindow(480);
    }
    void TearDown() override
    {
        if (home && home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        window.reset();
        flushDeletes();
        // The height is reset to 480 right after the window is destroyed, so a test that used
        // makeWindow with another height leaves no trace.
        setScreenHeight(480);
        Application::instance().setDelegate(nullptr);
        app.reset();
        BussinessUtil::setTheSocket({});
        AccountLogin::clearLogin();
        Environment::instance().setHttpTimeoutScale(1.0);
        Environment::instance().setCanSendText(true);
        ScreenRegistry::restoreAppScreens();
        Toast::fireTimer();
        StandinFixture::TearDown();
    }

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Sets the height in both Environment and CommonUtil, so both report the same screen size.
    static void setScreenHeight(int height)
    {
        Environment::instance().setScreenHeight(height);
        CommonUtil::setScreensize(height);
    }
    // The old window is destroyed and its deletes flushed before the height changes, so the new
    // window and home screen are built at the new height; makeWindow(568) gives a home screen in a
    // 568-high setup.
    void makeWindow(int height)
    {
        if (home && home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        window.reset();
        flushDeletes();
        setScreenHeight(height);
        window = std::make_unique<Window>();
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
    }

    GiftPackService *gifts() { return standin().part<GiftPackService>(); }
    AccountService *account() { return standin().part<AccountService>(); }

    // A login of yesterday for uid, whose chat token the stand-ins know.
    void seedLogin(const QString &uid = QStringLiteral("10001"))
    {
        UserDefaults &d = UserDefaults::standard();
        const QString chat = standin().baseUrl(StandinServer::Chat);
        d.setString(QStringLiteral("host_ip"), chat.section(QLatin1Char(':'), 0, 0));
        // section(':', 1) takes everything after the first ':', so the port keeps any later ':'
        // parts.
        d.setString(QStringLiteral("host_port"), chat.section(QLatin1Char(':'), 1));
        d.setString(QStringLiteral("friend_login_uid"), uid);
        d.setString(QStringLiteral("friend_login_username"), QStringLiteral("%E8%B5%B5%E5%AD%90%E9%BE%99"));
        d.setString(QStringLiteral("friend_login_token"), account()->issueChatToken(uid));
        d.setString(QStringLiteral("last_login_time"), AccountLogin::loginTimeText(Clock::now().addDays(-1)));
    }

    // Presents a registered screen in a navigation stack of its own, as the script does.
    template<class T>
    T *present(const QString &name)
    {
        auto *screen = qobject_cast<T *>(ScreenRegistry::create(name));
        EXPECT_TRUE(screen) << name.toStdString();
        if (!screen)
            return nullptr;
        home->presentViewController(new NavigationController(screen), false);
        return screen;
    }
    // Pushes screen onto a stack whose root is a plain screen (so it can be popped).
    template<class T>
    T *pushed(T *screen)
    {
        // A plain root sits under the pushed screen, so popping it leaves the stack with a screen
        // to show.
        auto *root = new ViewController;
        auto *nav = new NavigationController(root);
        home->presentViewController(nav, false);
        nav->pushViewController(screen, false);
        return screen;
    }

    // The values of a query parameter in the stand-in's requests for key (and op).
    QStringList sent(const QString &key, const QString &param, const QString &op = QString())
    {
        // Values come in the order the requests were recorded; an empty op takes every request for
        // key, and a request missing param contributes whatever queryValue returns for it.
        QStringList out;
        for (const StandinRequest &r : standin().requestsFor(key)) {
            if (op.isEmpty() || r.queryValue(QStringLiteral("op")) == op)
                out << r.queryValue(param);
        }
        return out;
    }
    // Counts the requests under the "giftpack_op" key whose op parameter equals op.
    int opCount(const QString &op) { return int(sent(QStringLiteral("giftpack_op"), QStringLiteral("op"), op).size()); }
    bool waitForOp(const QString &op, int count = 1, int timeoutMs = 20000)
    {
        // The wait gives up after 20 seconds by default.
        return waitFor([&] { return opCount(op) >= count; }, timeoutMs);
    }
    // Waits until the screen's last request has its outcome, and has been told of it.
    static bool settled(BaseViewController *screen)
    {
        // The wait needs both a request to exist and that request to have stopped executing; a
        // screen that never made a request keeps it waiting until the timeout.
        const bool done = waitFor([&] { return screen->httpRequest() && !screen->httpRequest()->isExecuting(); });
        // One more round of event processing lets what was queued when the request finished reach
        // the screen before the test reads it; the result is still the wait's.
        QCoreApplication::processEvents();
        return done;
    }
    static QString toast() { return Toast::isShowing() ? Toast::lastText() : QString(); }
    static QString text(QWidget *w)
    {
        auto *label = qobject_cast<QLabel *>(w);
        // Empty for a widget that is not a QLabel.
        return label ? label->text() : QString();
    }

    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<Window> window;
    QPointer<ViewController> home;
};
