#pragma once

// A fixture for the sign-in screens: the stand-ins, the app's delegate, a window with a
// home screen, the clock and the stand-in's date both on 14 December 2026, and a stored
// login of a demo account that the chat stand-in accepts.
#include <QCoreApplication>
#include <QDir>

#include "AccountLogin.h"
#include "AccountService.h"
#include "AppDelegate.h"
#include "Application.h"
#include "BussinessUtil.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "CommunityScreens.h"
#include "Environment.h"
#include "NavigationController.h"
#include "ScreenRegistry.h"
#include "SignInService.h"
#include "StandinFixture.h"
#include "Toast.h"
#include "UserDefaults.h"
#include "ViewController.h"
#include "WebView.h"
#include "Window.h"

// Signs in as name on the account server's login page once the web view has it loaded:
// false when it does not load.
inline bool signInOnLoginPage(WebView *web, const QString &name, const QString &password)
{
    if (!StandinFixture::waitFor(
            [&] { return web->url().path().endsWith(QStringLiteral("login_m.aspx")) && !web->isLoading(); }, 60000))
        return false;
    web->evaluateJavaScript(QStringLiteral("document.getElementById('username').value = '%1';"
                                           "document.getElementById('password').value = '%2';"
                                           "document.getElementById('loginForm').submit(); true;")
                                .arg(name, password),
                            [](const QVariant &) {});
    return true;
}

class CalendarFixture : public StandinFixture
{
protected:
    static QDate today() { return QDate(2026, 12, 14); }

    void SetUp() override
    {
        StandinFixture::SetUp();
        Environment::instance().setAnimationsEnabled(false);
        Clock::set(QDateTime(today(), QTime(10, 30)));
        signIn()->setToday(today());
        BussinessUtil::setTheSocket({});
        AccountLogin::clearLogin();
        for (const char *key : {"friend_phoneNum", "friend_phoneNum_uid", "friend_phoneNum_asked", "friend_phoneNum_asked_uid"})
            UserDefaults::standard().setString(QString::fromLatin1(key), QString());
        QDir(CommonUtil::getAppImageDirectory()).removeRecursively();
        app = std::make_unique<AppDelegate>();
        Application::instance().setDelegate(app.get());
        registerCommunityScreens();
        window = std::make_unique<Window>();
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        if (home && home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Application::instance().setDelegate(nullptr);
        app.reset();
        BussinessUtil::setTheSocket({});
        AccountLogin::clearLogin();
        Clock::reset();
        Environment::instance().setHttpTimeoutScale(1.0);
        ScreenRegistry::restoreAppScreens();
        StandinFixture::TearDown();
    }

    SignInService *signIn() { return standin().part<SignInService>(); }
    AccountService *accounts() { return standin().part<AccountService>(); }

    // A login of one day ago for uid, with a chat token the stand-ins accept.
    void storeLogin(const QString &uid)
    {
        UserDefaults &d = UserDefaults::standard();
        d.setString(QStringLiteral("last_login_time"), AccountLogin::loginTimeText(Clock::now().addDays(-1)));
        const QString chat = standin().baseUrl(StandinServer::Chat);
        d.setString(QStringLiteral("host_ip"), chat.section(QLatin1Char(':'), 0, 0));
        d.setString(QStringLiteral("host_port"), chat.section(QLatin1Char(':'), 1));
        d.setString(QStringLiteral("friend_login_uid"), uid);
        d.setString(QStringLiteral("friend_login_username"), uid);
        d.setString(QStringLiteral("friend_login_token"), accounts()->issueChatToken(uid));
    }

    // Presents a screen by name in a navigation stack, as the home screen's gift button does.
    template<class T> T *present(const QString &name)
    {
        auto *screen = qobject_cast<T *>(ScreenRegistry::create(name));
        EXPECT_TRUE(screen);
        if (screen)
            home->presentViewController(new NavigationController(screen), false);
        return screen;
    }

    // The "userlogin" calls of one op, in order.
    QList<StandinRequest> opCalls(const QString &op)
    {
        QList<StandinRequest> out;
        for (const StandinRequest &r : standin().requestsFor(QStringLiteral("userlogin")))
            if (r.queryValue(QStringLiteral("op")) == op)
                out << r;
        return out;
    }
    bool waitForOp(const QString &op, int count = 1)
    {
        return waitFor([&] { return opCalls(op).size() >= count; });
    }

    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<Window> window;
    QPointer<ViewController> home;
};
