// The account login: reuse, the login page, its callback, the check, the socket login.
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "AccountLogin.h"
#include "AccountService.h"
#include "ActivityIndicator.h"
#include "AppDelegate.h"
#include "Application.h"
#include "BussinessUtil.h"
#include "ChatConnection.h"
#include "ChatServerService.h"
#include "ChatService.h"
#include "Clock.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "LoginCheckReply.h"
#include "StandinFixture.h"
#include "Toast.h"
#include "UserDefaults.h"
#include "WebView.h"
#include "socketDelegate.h"

namespace {

const QString kEscapedName = QStringLiteral("%E8%B5%B5%E5%AD%90%E9%BE%99"); // 赵子龙

// Every assertion on stored login state goes through this; the keys are plain ASCII, so a Latin-1
// conversion is enough.
QString defaultsText(const char *key)
{
    return UserDefaults::standard().stringValue(QString::fromLatin1(key));
}

// A screen hosting the login, as the sign-in calendar does: a web view, an indicator and a
// request slot; it is the socket receiver and asks for the friends on an accepted login.
class LoginScreen : public QWidget, public AccountLoginHost, public socketDelegate
{
public:
    // The web view is optional: only the full-page test passes true, so loginWebView() returns
    // null in the other tests. The spinner is created in every case, so any test can check whether
    // the login hid it.
    explicit LoginScreen(bool withWebView)
    {
        resize(320, 480);
        if (withWebView) {
            web = new WebView(this);
            web->setGeometry(0, 0, 320, 480);
        }
        spinner = new ActivityIndicator(ActivityIndicator::Gray, this);
        spinner->setGeometry(140, 220, 40, 40);
    }
    // The screen is the parent of any request it was handed, so a request that is still alive is
    // detached and cancelled here rather than left to reply to a screen that is being destroyed.
    ~LoginScreen() override
    {
        if (request)
            request->clearDelegatesAndCancel();
    }

    WebView *loginWebView() const override { return web; }
    ActivityIndicator *activityView() const override { return spinner; }
    // Each request the login makes passes through here; reparenting ties its lifetime to the
    // screen, and requestsMade lets a test assert that the reused-login path made none.
    void setLoginRequest(HttpRequest *r) override
    {
        request = r;
        r->setParent(this);
        ++requestsMade;
    }
    socketDelegate *loginReceiver() override { return this; }
    void loginShowUser() override { ++userShown; }
    // Stays -1 until the login leaves, then becomes 0 or 1, so a test can tell "never left" apart
    // from "left without animation".
    void loginLeave(bool animated) override { leftAnimated = int(animated); }

    // Every command is recorded. On command 8 the login judges the reply, and only an accepted
    // reply leads to commands 17 and 29 being written with the stored uid. Together with what the
    // login itself sends, this is why the chat wire is expected to read 8, 17, 29, 29.
    void socketReadSuccess(int command, const QVariantMap &message) override
    {
        commands << command;
        if (command == 8 && login && login->socketLoginReply(message)) {
            accepted = true;
            const QString uid = defaultsText("friend_login_uid");
            AppDelegate::shared()->writeData(BussinessUtil::getWriteSOcketData(17, QStringLiteral("server"), 0, uid, 1, 0, 0));
            AppDelegate::shared()->writeData(BussinessUtil::getWriteSOcketData(29, QStringLiteral("server"), 0, uid, 1, 0, 0));
        }
    }
    void socketDisConnect() override {}

    // Null when the screen was built without a web view.
    QPointer<WebView> web;
    ActivityIndicator *spinner = nullptr;
    QPointer<HttpRequest> request;
    // Set by makeLogin right after construction; the command-8 branch checks it, so replies
    // arriving before then are only recorded.
    AccountLogin *login = nullptr;
    int requestsMade = 0;
    int userShown = 0;
    int leftAnimated = -1;
    QList<int> commands;
    bool accepted = false;
};

// Every log line written while alive.
class LogCapture
{
public:
    // Only one capture can be live at a time: s_current points at the newest one. The destructor
    // restores the handler that was installed before, so nested captures must end in reverse
    // order.
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QString text() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.join(QLatin1Char('\n'));
    }

private:
    // Messages can arrive from other threads, hence the lock; once s_current is cleared, messages
    // are dropped rather than stored.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (s_current) {
            QMutexLocker lock(&s_current->m_mutex);
            s_current->m_lines << msg;
        }
    }
    inline static LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Each test starts with no socket, no stored login and a fresh AppDelegate installed as the
// application's delegate.
class AccountLoginTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        BussinessUtil::setTheSocket({});
        AccountLogin::clearLogin();
        app = std::make_unique<AppDelegate>();
        Application::instance().setDelegate(app.get());
    }
    void TearDown() override
    {
        // The screen, and with it its login and request, goes first, while the delegate it may
        // still reach is installed; the delegate is cleared and destroyed only afterwards.
        screen.reset();
        Application::instance().setDelegate(nullptr);
        app.reset();
        BussinessUtil::setTheSocket({});
        AccountLogin::clearLogin();
        // Individual tests move the clock and shrink HTTP time-outs, so both are restored here;
        // otherwise later tests would run on a fixed time or with very short time-outs.
        Clock::reset();
        Environment::instance().setHttpTimeoutScale(1.0);
        StandinFixture::TearDown();
    }

    // Replaces any earlier screen, which also replaces the login it hosted, so AccountLogin
    // pointers from earlier calls must not be used afterwards. The login is stored on the screen
    // so command-8 replies can reach socketLoginReply. The sign-in calendar's policy is the
    // default.
    AccountLogin *makeLogin(bool withWebView = false, const AccountLoginPolicy &policy = AccountLoginPolicy::signCalendar())
    {
        screen = std::make_unique<LoginScreen>(withWebView);
        screen->login = new AccountLogin(screen.get(), policy, screen.get());
        return screen->login;
    }
    AccountService *account() { return standin().part<AccountService>(); }
    // The address of a callback the account server would send.
    QString callbackAt(const QString &base, const QString &query) const
    {
        return base + QStringLiteral("/callback.aspx?mod=callbackLogin") + query;
    }
    // Drops a six-character prefix from each chat-server request key, and tests compare what
    // remains with command numbers.
    QStringList wire()
    {
        QStringList out;
        for (const StandinRequest &r : standin().requests(StandinServer::Chat))
            out << r.key.mid(6);
        return out;
    }

    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<LoginScreen> screen;
};

} // namespace

TEST_F(AccountLoginTest, AStoredLoginIsReusedForThirtyDays)
{
    // A fixed clock makes the day offsets below exact, on either side of the thirty-day window.
    Clock::set(QDateTime(QDate(2026, 3, 31), QTime(12, 0), Qt::UTC));
    const struct
    {
        const char *name;
        QString stored;
        bool reused;
    } cases[] = {
        {"29 days ago", AccountLogin::loginTimeText(Clock::now().addDays(-29)), true},
        {"31 days ago", AccountLogin::loginTimeText(Clock::now().addDays(-31)), false},
        {"empty", QStringLiteral(""), false},
        {"not a date", QStringLiteral("garbage"), true}, // texts compare: "g" orders after digits
    };
    // This pins the stored format: date, time and a +0000 offset, so that later times sort after
    // earlier ones as text.
    EXPECT_EQ(AccountLogin::loginTimeText(Clock::now()), QStringLiteral("2026-03-31 12:00:00 +0000"));
    for (const auto &c : cases) {
        // Each case overwrites the same key, so no clearing is needed between cases.
        UserDefaults::standard().setString(QStringLiteral("last_login_time"), c.stored);
        EXPECT_EQ(AccountLogin::isLoginReusable(), c.reused) << c.name;
    }
}

TEST_F(AccountLoginTest, AReusedLoginConnectsWithoutTheLoginPage)
{
    // One day old is inside the window, so start() should take the reuse path.
    UserDefaults::standard().setString(QStringLiteral("last_login_time"), AccountLogin::loginTimeText(Clock::now().addDays(-1)));
    const QString chat = standin().baseUrl(StandinServer::Chat);
    UserDefaults::standard().setString(QStringLiteral("host_ip"), chat.section(QLatin1Char(':'), 0, 0));
    UserDefaults::standard().setString(QStringLiteral("host_port"), chat.section(QLatin1Char(':'), 1));
    UserDefaults::standard().setString(QStringLiteral("friend_login_uid"), QStringLiteral("10002"));
    // The token is issued by the account part so that the chat server accepts the socket login for
    // uid 10002.
    UserDefaults::standard().setString(QStringLiteral("friend_login_token"), account()->issueChatToken(QStringLiteral("10002")));
    AccountLogin *login = makeLogin();
    // On reuse, start() returns true, shows no spinner and makes no HTTP request; compare the
    // false result when the page is needed.
    EXPECT_TRUE(login->start());
    EXPECT_TRUE(screen->spinner->isHidden());
    EXPECT_EQ(screen->requestsMade, 0);
    ASSERT_TRUE(waitFor([&] { return screen->accepted; }));
    // The follow-up frames arrive after acceptance, so the test waits for all four before
    // comparing them.
    ASSERT_TRUE(waitFor([&] { return wire().size() == 4; }));
    EXPECT_EQ(wire(), QStringList({QStringLiteral("8"), QStringLiteral("17"), QStringLiteral("29"), QStringLiteral("29")}));

    // A refused socket login gives the stored login up and starts a new one.
    screen->accepted = false;
    // A reply whose content is 0 is a refusal.
    screen->login->socketLoginReply({{QStringLiteral("content"), 0}});
    // Each key is kept but emptied, which is why contains() must hold while the value reads as
    // empty.
    for (const char *key : {"last_login_time", "friend_login_token", "friend_login_uid", "host_ip", "host_port", "friend_login_username"}) {
        EXPECT_TRUE(UserDefaults::standard().contains(QString::fromLatin1(key))) << key;
        EXPECT_EQ(defaultsText(key), QString()) << key;
    }
    // Giving up the stored login leads straight to a fresh login request.
    EXPECT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=login")));
}

TEST_F(AccountLoginTest, TheLoginPageAddressKeepsTheRegistrationQuery)
{
    const QString account = url(StandinServer::Account);
    // Host and port come from the given page address and the path becomes login_m.aspx, while
    // regurl always points at the account server's own base.
    EXPECT_EQ(AccountLogin::loginPageAddress(QStringLiteral("http://a.example:8080/login.aspx"), QStringLiteral("T1")),
              QStringLiteral("http://a.example:8080/login_m.aspx?token=T1&regurl=") + account
                  + QStringLiteral("/register.aspx?tgm=SL0040&denycallbackurl=null"));
    EXPECT_EQ(AccountLogin::loginRequestAddress(), account + QStringLiteral("/login.aspx?op=login&appid=58294"));
}

TEST_F(AccountLoginTest, CallbacksAreReadFromTheAddressAsTheyStand)
{
    const QString account = url(StandinServer::Account);
    const struct
    {
        const char *name;
        QString address;
        bool checks;
        QString uid, username, token, toast;
    } cases[] = {
        {"escaped Chinese name", callbackAt(account, QStringLiteral("&uid=10001&username=") + kEscapedName + QStringLiteral("&token=PT1&time=1")),
         true, QStringLiteral("10001"), kEscapedName, QStringLiteral("PT1"), QString()},
        {"token last", callbackAt(account, QStringLiteral("&uid=10002&username=kongming&token=PT2")), true,
         QStringLiteral("10002"), QStringLiteral("kongming"), QStringLiteral("PT2"), QString()},
        {"no &uid=", callbackAt(account, QStringLiteral("&username=x&token=PT3")), false, QString(), QString(), QString(),
         QStringLiteral("连接登录页面出错")},
        {"foreign host", callbackAt(url(StandinServer::GameWeb), QStringLiteral("&uid=666&username=x&token=PT4")), false,
         QString(), QString(), QString(), QString()},
        {"other port", callbackAt(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("&uid=667&username=x&token=PT5")),
         false, QString(), QString(), QString(), QString()},
        {"not a callback", account + QStringLiteral("/login_m.aspx?uid=1&token=2"), false, QString(), QString(), QString(),
         QString()},
    };
    // Each case clears the stored login, builds a new screen and fires the toast timer first, so
    // isShowing and the stored values reflect only this case.
    for (const auto &c : cases) {
        AccountLogin::clearLogin();
        AccountLogin *login = makeLogin();
        Toast::fireTimer();
        // Every case expects the load to be allowed; whether the address counted as a callback
        // shows only in what it caused.
        EXPECT_TRUE(login->webViewShouldStartLoad(nullptr, QUrl::fromEncoded(c.address.toUtf8()))) << c.name;
        // A check request is made only for a callback on the account server's host and port that
        // carries &uid=. A foreign host or another port is ignored without a toast, while a
        // missing uid shows one.
        EXPECT_EQ(screen->request != nullptr, c.checks) << c.name;
        EXPECT_EQ(defaultsText("friend_login_uid"), c.uid) << c.name;
        EXPECT_EQ(defaultsText("friend_login_username"), c.username) << c.name;
        EXPECT_EQ(Toast::isShowing() ? Toast::lastText() : QString(), c.toast) << c.name;
        if (!c.checks)
            continue;
        EXPECT_EQ(screen->userShown, 1) << c.name;
        // Tag 3 marks the check request.
        EXPECT_EQ(screen->request->tag(), 3);
        // The check carries the name exactly as the callback had it.
        const QString sent = QString::fromUtf8(screen->request->url().toEncoded());
        EXPECT_TRUE(sent.startsWith(account + QStringLiteral("/login.aspx?op=check&appid=58294&uid=") + c.uid
                                    + QStringLiteral("&username=") + c.username + QStringLiteral("&token=") + c.token
                                    + QStringLiteral("&imei=")))
            << c.name << " " << sent.toStdString();
    }

    // The friends hub leaves on a callback without a user id.
    makeLogin(false, AccountLoginPolicy::friendsHub());
    // Under the friends-hub policy, a callback without a uid makes the screen leave, without
    // animation.
    screen->login->webViewShouldStartLoad(nullptr, QUrl(callbackAt(account, QStringLiteral("&token=x"))));
    EXPECT_EQ(screen->leftAnimated, 0);
}

TEST_F(AccountLoginTest, CheckRepliesAreSearchedInsideTheirText)
{
    using R = LoginCheckReply::Result;
    // Results as the cases show: 1 with ip, port and a closed token is Accepted; 0, an empty
    // result, text without a result or no text at all is Refused; any other case, including a
    // cut-off reply or result 10, is NoAddress. Fields stay empty unless the reply is Accepted,
    // and the token keeps an escaped quote as the backslash and quote it reads.
    const struct
    {
        const char *body;
        R result;
        const char *ip, *port, *token;
    } cases[] = {
        {"{result:1,ip:\"127.0.0.1\",port:18084,token:\"AB\\\"C\"}", R::Accepted, "127.0.0.1", "18084", "AB\\\"C"},
        {"{result:0}", R::Refused, "", "", ""},
        {"{result:1,port:18084,token:\"X\"}", R::NoAddress, "", "", ""},
        {"{result:1,ip:\"127.0.0.1\",port:18084,token:\"cut off", R::NoAddress, "", "", ""},
        {"{result:1,ip:\"127.0.0.1\",port:18084}", R::NoAddress, "", "", ""},
        {"{result:1,ip:\"127.0.0.1\",port:18084", R::NoAddress, "", "", ""},
        {"{result:1,ip:\"127.0.0.1", R::NoAddress, "", "", ""},
        {"result:", R::Refused, "", "", ""},
        {"", R::Refused, "", "", ""},
        {"<html>busy</html>", R::Refused, "", "", ""},
        {"{result:10}", R::NoAddress, "", "", ""},
    };
    for (const auto &c : cases) {
        const LoginCheckReply reply = LoginCheckReply::parse(QString::fromUtf8(c.body));
        EXPECT_EQ(reply.result, c.result) << c.body;
        EXPECT_EQ(reply.ip, QString::fromUtf8(c.ip)) << c.body;
        EXPECT_EQ(reply.port, QString::fromUtf8(c.port)) << c.body;
        EXPECT_EQ(reply.token, QString::fromUtf8(c.token)) << c.body;
    }
}

TEST_F(AccountLoginTest, FailuresShowTheirToastAndKeepWhatIsStored)
{
    // Resets faults, account switches, recorded requests and any toast, then arranges the fault,
    // builds a fresh login and acts on it. It waits up to five seconds for a toast and returns its
    // text, or empty if none showed.
    const auto run = [&](const std::function<void()> &arrange, const std::function<void(AccountLogin *)> &act) {
        standin().clearFaults();
        account()->resetSwitches();
        standin().clearRequests();
        Toast::fireTimer();
        arrange();
        AccountLogin *login = makeLogin();
        act(login);
        waitFor([&] { return Toast::isShowing(); }, 5000);
        return Toast::isShowing() ? Toast::lastText() : QString();
    };
    const auto startLogin = [](AccountLogin *login) { login->login(); };

    EXPECT_EQ(run([&] { account()->setLoginReply(AccountService::LoginReply::NonJson); }, startLogin),
              QStringLiteral("请求登录失败，请稍后重试"));
    EXPECT_TRUE(screen->spinner->isHidden());
    EXPECT_EQ(run([&] { account()->setLoginReply(AccountService::LoginReply::ResultZero); }, startLogin),
              QStringLiteral("请求登录失败，请稍后重试"));
    // Shrinking time-outs to 2% lets the stalled requests fail within the wait; the scale is
    // restored before the refusal case.
    Environment::instance().setHttpTimeoutScale(0.02);
    EXPECT_EQ(run([&] { standin().setMethodFault(QStringLiteral("login.aspx?op=login"), StandinFault::Stall); }, startLogin),
              QStringLiteral("请求登录失败，请稍后重试"));
    EXPECT_TRUE(screen->spinner->isHidden());

    // The check: a time-out, then a refusal that starts a new login.
    UserDefaults::standard().setString(QStringLiteral("host_ip"), QStringLiteral("127.0.0.9"));
    const QString callback = callbackAt(url(StandinServer::Account), QStringLiteral("&uid=10001&username=a&token=nope"));
    const auto takeCallback = [&](AccountLogin *login) { login->webViewShouldStartLoad(nullptr, QUrl(callback)); };
    EXPECT_EQ(run([&] { standin().setMethodFault(QStringLiteral("login.aspx?op=check"), StandinFault::Stall); }, takeCallback),
              QStringLiteral("登录失败，请稍后重试"));
    Environment::instance().setHttpTimeoutScale(1.0);
    // With no fault, the account server refuses the token "nope", which shows a toast and starts a
    // new login.
    EXPECT_EQ(run([] {}, takeCallback), QStringLiteral("账号验证失败,请重新登录"));
    EXPECT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=login")));
    // Nothing of the older login was lost.
    EXPECT_EQ(defaultsText("host_ip"), QStringLiteral("127.0.0.9"));

    // The gift hub answers a bad login reply with its own text.
    makeLogin(false, AccountLoginPolicy::giftHub());
    account()->setLoginReply(AccountService::LoginReply::ResultZero);
    Toast::fireTimer();
    screen->login->login();
    ASSERT_TRUE(waitFor([&] { return Toast::isShowing(); }));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("返回错误"));
}

TEST_F(AccountLoginTest, ACheckWithoutAnAddressConnectsNothing)
{
    account()->setCheckReply(AccountService::CheckReply::NoIp);
    AccountLogin *login = makeLogin();
    login->webViewShouldStartLoad(nullptr, QUrl(callbackAt(url(StandinServer::Account), QStringLiteral("&uid=10001&username=a&token=t"))));
    ASSERT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=check")));
    // A predicate that never holds turns this into a 200 ms wait with events running, long enough
    // for a wrongly made connection to show up.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(defaultsText("host_ip"), QString());
    EXPECT_TRUE(BussinessUtil::returnTheSocket().isNull());
}

// The whole road in a real web view: the login page, its form submitted by script, the
// callback, the check and the socket login, accepted.
TEST_F(AccountLoginTest, TheLoginPageSignsInAndTheChatServerAccepts)
{
    // Captures every message for the whole run so the end of the test can prove that no token was
    // ever logged.
    LogCapture log;
    AccountLogin *login = makeLogin(true);
    screen->show();
    // With nothing stored, start() returns false and loads the login page instead.
    EXPECT_FALSE(login->start());
    // Page loads can be slow, so the wait allows up to 60 seconds for login_m.aspx to finish
    // loading.
    ASSERT_TRUE(waitFor([&] { return screen->web->url().path().endsWith(QStringLiteral("login_m.aspx")) && !screen->web->isLoading(); }, 60000));
    EXPECT_TRUE(screen->spinner->isHidden());
    EXPECT_TRUE(screen->web->url().toString().contains(QStringLiteral("regurl=") + url(StandinServer::Account)
                                                       + QStringLiteral("/register.aspx?tgm=SL0040&denycallbackurl=null")));

    // Fills in and submits the page's form by script; the result is ignored, and the submission is
    // followed through the callback the page then loads.
    screen->web->evaluateJavaScript(QStringLiteral("document.getElementById('username').value = '赵子龙';"
                                                   "document.getElementById('password').value = 'changban';"
                                                   "document.getElementById('loginForm').submit(); true;"),
                                    [](const QVariant &) {});
    // Builds a failure message listing every recorded request and the current page address, to
    // show how far the login got.
    const auto seen = [&] {
        QStringList lines;
        for (const StandinRequest &r : standin().requests())
            lines << r.logLine();
        return (lines.join(QLatin1Char('\n')) + QStringLiteral("\npage: ") + screen->web->url().toString()).toStdString();
    };
    ASSERT_TRUE(waitFor([&] { return screen->accepted; }, 60000)) << seen();
    ASSERT_TRUE(waitFor([&] { return wire().size() == 4; }));
    EXPECT_EQ(wire(), QStringList({QStringLiteral("8"), QStringLiteral("17"), QStringLiteral("29"), QStringLiteral("29")}));
    // After acceptance the web view is hidden, and the stored name stays percent-escaped, exactly
    // as the callback carried it.
    EXPECT_TRUE(screen->web->isHidden());
    EXPECT_EQ(defaultsText("friend_login_uid"), QStringLiteral("10001"));
    EXPECT_EQ(defaultsText("friend_login_username"), kEscapedName);
    EXPECT_EQ(defaultsText("host_port"), QString::number(standin().chat()->port()));
    EXPECT_FALSE(defaultsText("last_login_time").isEmpty());

    // The stand-in saw the whole road; neither token reached a log line.
    QStringList lines;
    for (const StandinRequest &r : standin().requests())
        lines << r.logLine();
    const QString standinLog = lines.join(QLatin1Char('\n'));
    for (const char *step : {"op=login", "login_m.aspx", "op=check", "/8 SocketLogin", "/17 FriendListQuery", "/29 PostLogin"})
        EXPECT_TRUE(standinLog.contains(QString::fromLatin1(step))) << step << "\n" << standinLog.toStdString();
    // Exactly one page token and one chat token are expected; neither may appear in any request
    // log line or in any captured message.
    const QStringList tokens = account()->issuedPageTokens() + account()->issuedChatTokens();
    ASSERT_EQ(tokens.size(), 2);
    for (const QString &token : tokens) {
        EXPECT_FALSE(standinLog.contains(token));
        EXPECT_FALSE(log.text().contains(token)) << log.text().toStdString();
    }
}
