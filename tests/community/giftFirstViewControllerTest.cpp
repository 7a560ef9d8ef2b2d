// The gift hub: login report, chat connection events, login variants, and what it opens.
#include <QJsonArray>
#include <QTest>

#include "BaseViewController.h"
#include "Button.h"
#include "CalendarTestSupport.h"
#include "ChatConnection.h"
#include "ChatServerService.h"
#include "ChatService.h"
#include "GiftTestSupport.h"
#include "NotificationCenter.h"
#include "ScreenGallery.h"
#include "SignInService.h"
#include "TextField.h"
#include "WebView.h"
#include "calendarViewController.h"
#include "giftDetailViewController.h"
#include "giftFirstViewController.h"
#include "receiveInviteGiftController.h"

namespace {

// Fixture for the gift hub. It holds the presented hub in a QPointer, so later checks see null
// instead of a dangling pointer once the hub is destroyed.
class giftFirstViewControllerTest : public GiftScreensFixture
{
protected:
    // Presents the hub by its registered name and keeps it in hub. Returning the pointer lets
    // ASSERT_TRUE stop a test when presentation yields null.
    giftFirstViewController *openHub()
    {
        hub = present<giftFirstViewController>(QStringLiteral("giftFirstViewController"));
        return hub;
    }
    // Lists the keys of requests sent to the chat server, in the order they were sent, with the
    // first six characters of each key dropped. The rest is the message code, so a sequence such
    // as 8, 17, 29 can be compared directly.
    QStringList wire()
    {
        QStringList out;
        for (const StandinRequest &r : standin().requests(StandinServer::Chat))
            out << r.key.mid(6);
        return out;
    }
    // Set only by openHub. Tests that never open the hub must not read it.
    QPointer<giftFirstViewController> hub;
};

// A calendar stand-in until the sign-in calendar is registered: leaves as the base screen does.
class CalendarStandIn : public BaseViewController
{
public:
    // Only the title is set; leaving goes through BaseViewController's own goBack, which the
    // calendar test relies on to return to the hub.
    CalendarStandIn() { setTitle(QStringLiteral("签到日历")); }
};

} // namespace

// With a seeded login the hub skips the login page. It reports the login once at once and again
// after the socket login is accepted, then sends 17 and 29.
TEST_F(giftFirstViewControllerTest, AReusedLoginReportsTwiceAndConnects)
{
    seedLogin();
    ASSERT_TRUE(openHub());
    EXPECT_EQ(hub->title(), QStringLiteral("特权礼包"));
    EXPECT_FALSE(hub->loginWebView()); // no login page for a reused login
    ASSERT_TRUE(hub->calendarButton());
    EXPECT_EQ(hub->calendarButton()->text(), QStringLiteral("日历"));
    EXPECT_EQ(hub->calendarButton()->size(), QSize(50, 30));

    // The report at once, and again once the socket login is accepted; then 17 and 29.
    ASSERT_TRUE(waitFor([&] { return hub->title() == QStringLiteral("连接成功"); }));
    // A count of 2 waits for both reports: the one at open and the one after the socket login.
    ASSERT_TRUE(waitForOp(QStringLiteral("login"), 2));
    ASSERT_TRUE(waitFor([&] { return wire().size() >= 3; }));
    // mid(0, 3) compares only the first three codes, so later chat traffic does not break the
    // check.
    EXPECT_EQ(wire().mid(0, 3), QStringList({QStringLiteral("8"), QStringLiteral("17"), QStringLiteral("29")}));
    // The labels fill only when a report returns, and the overlay hides then, so both are awaited
    // before reading them.
    ASSERT_TRUE(waitFor([&] { return !text(hub->daysLabel()).isEmpty() && !hub->progressOverlay(); }));
    // The seeded report gives 8 continuous days, 1 of 5 invitations and five towns.
    EXPECT_EQ(text(hub->daysLabel()), QStringLiteral("连续登录第8天，连续登录7天有惊喜!"));
    EXPECT_EQ(text(hub->inviteNumLabel()), QStringLiteral("已成功邀请 1 名好友 1/5"));
    EXPECT_EQ(hub->townArray().size(), 5);
    // Every report carried the login; the log masks the token.
    EXPECT_EQ(sent(QStringLiteral("giftpack_op"), QStringLiteral("uid"), QStringLiteral("login")),
              QStringList({QStringLiteral("10001"), QStringLiteral("10001")}));
    // Each giftpack_op request's log line must show the token masked.
    for (const StandinRequest &r : standin().requestsFor(QStringLiteral("giftpack_op")))
        EXPECT_TRUE(r.logLine().contains(QStringLiteral("token=***"))) << r.logLine().toStdString();
    // The friend list (18) was stored and the player looked up again.
    ASSERT_TRUE(waitFor([&] { return hub->myself().fId == QStringLiteral("10001"); }));

    // Connection events: the notice goes to the container, a disconnect to the title.
    hub->socketReadSuccess(1000, {{QStringLiteral("content"), QStringLiteral("连接中...")}});
    // Code 1000 is a notice: its content goes to the navigation container's title, and the hub's
    // own title is left alone.
    EXPECT_EQ(hub->navigationController()->title(), QStringLiteral("连接中..."));
    hub->socketDisConnect();
    EXPECT_EQ(hub->title(), QStringLiteral("未连接..."));
    // After a disconnect, a message with another code leaves the disconnect title in place.
    hub->socketReadSuccess(42, {{QStringLiteral("content"), 1}});
    EXPECT_EQ(hub->title(), QStringLiteral("未连接..."));

    // Coming back to the foreground makes the hub the receiver again.
    app->setSocketDelegate(nullptr);
    // The delegate is cleared first, so a hub found as delegate afterwards can only come from the
    // foreground notification.
    NotificationCenter::defaultCenter().post(QStringLiteral("GO_FORGROUND"));
    EXPECT_EQ(app->chatConnection()->thesocketdelegate(), static_cast<socketDelegate *>(hub.data()));

    // Back: unhooked and dismissed, the connection stays.
    hub->goBack();
    // goBack dismisses the whole navigation container from home.
    EXPECT_FALSE(home->presentedViewController());
    // The hub unhooks itself as socket delegate while leaving, so the connection outlives the
    // screen.
    EXPECT_EQ(app->chatConnection()->thesocketdelegate(), nullptr);
}

// Only a well-formed successful report changes the labels. Every failure keeps the last good
// values and still hides the overlay, with no toast.
TEST_F(giftFirstViewControllerTest, TheLoginReportFillsTheLabelsOnlyOnSuccess)
{
    seedLogin();
    // Stalling the automatic report keeps its reply from landing in the middle of the later calls.
    gifts()->setOpFault(QStringLiteral("login"), StandinFault::Stall);
    ASSERT_TRUE(openHub());
    ASSERT_TRUE(waitForOp(QStringLiteral("login")));
    gifts()->clearOpReplies();
    // Sets either a reply body or a fault for the next report, calls getUserGiftMessage, and
    // expects the overlay while the request runs and none after it. Returns the days text and the
    // invitations text joined by "|".
    const auto report = [&](const QByteArray &body, StandinFault::Kind fault = StandinFault::None) {
        if (fault != StandinFault::None)
            gifts()->setOpFault(QStringLiteral("login"), fault);
        else
            gifts()->setOpReply(QStringLiteral("login"), body);
        // Waiting for before + 1 ties the wait to this call's request, not to any earlier one.
        const int before = opCount(QStringLiteral("login"));
        hub->getUserGiftMessage();
        EXPECT_TRUE(hub->progressOverlay());
        EXPECT_TRUE(waitForOp(QStringLiteral("login"), before + 1));
        EXPECT_TRUE(waitFor([&] { return !hub->progressOverlay(); })) << body.toStdString();
        return text(hub->daysLabel()) + QLatin1Char('|') + text(hub->inviteNumLabel());
    };
    const QByteArray town = "\"town\":[{\"cname\":\"电信一区·赤壁\"}]";
    // A login count of 0 is shown as day 1. The town list is optional to the labels.
    EXPECT_EQ(report("{\"code\":1,\"ret_login\":{\"invite\":2,\"maxinvite\":5,\"min\":7,\"lg\":0," + town + "}}"),
              QStringLiteral("连续登录第1天，连续登录7天有惊喜!|已成功邀请 2 名好友 2/5"));
    // A negative count also shows day 1, and 5 of 5 invitations is shown as is.
    EXPECT_EQ(report("{\"code\":1,\"ret_login\":{\"invite\":5,\"maxinvite\":5,\"min\":7,\"lg\":-3}}"),
              QStringLiteral("连续登录第1天，连续登录7天有惊喜!|已成功邀请 5 名好友 5/5"));
    // A count of 9 shows day 9. This result becomes the reference that each failure below must
    // leave unchanged.
    const QString shown = report("{\"code\":1,\"ret_login\":{\"invite\":1,\"maxinvite\":5,\"min\":7,\"lg\":9," + town + "}}");
    EXPECT_EQ(shown, QStringLiteral("连续登录第9天，连续登录7天有惊喜!|已成功邀请 1 名好友 1/5"));
    // Each of these is refused: code 0, an empty object, an empty body, text that is not JSON, a
    // non-numeric code, no ret_login, and a ret_login that is an array.
    for (const QByteArray &bad : {QByteArray("{\"code\":0,\"ret_login\":{\"lg\":3}}"), QByteArray("{}"), QByteArray(""),
                                  QByteArray("not json"), QByteArray("{\"code\":[1],\"ret_login\":{\"lg\":3}}"),
                                  QByteArray("{\"code\":1}"), QByteArray("{\"code\":1,\"ret_login\":[1]}")})
        EXPECT_EQ(report(bad), shown) << bad.toStdString();
    // A failed or dropped request leaves the labels as the last success set them.
    EXPECT_EQ(report({}, StandinFault::Fail), shown);
    EXPECT_EQ(report({}, StandinFault::Drop), shown);
    // The stored count comes from the last successful reply (lg 9), not from any failure.
    EXPECT_EQ(hub->continueloginDays(), 9);
    EXPECT_EQ(toast(), QString());
}

// A refused socket login shows a toast, marks the hub disconnected, empties the six stored login
// keys and sends a fresh account login that brings up the login page.
TEST_F(giftFirstViewControllerTest, ARefusedSocketLoginEmptiesTheKeysAndLogsInAgain)
{
    seedLogin();
    // Only the next socket login is refused.
    standin().part<ChatServerService>()->refuseNextLogin();
    ASSERT_TRUE(openHub());
    ASSERT_TRUE(waitFor([&] { return toast() == QStringLiteral("验证失败"); }));
    EXPECT_EQ(hub->title(), QStringLiteral("未连接..."));
    // Each of these six keys must read as an empty string afterwards.
    for (const char *key : {"last_login_time", "friend_login_token", "friend_login_uid", "host_ip", "host_port", "friend_login_username"})
        EXPECT_EQ(UserDefaults::standard().stringValue(QString::fromLatin1(key)), QString()) << key;
    // The new login request is what shows the login page again.
    EXPECT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=login")));
    ASSERT_TRUE(hub->loginWebView());
    EXPECT_FALSE(hub->loginWebView()->isHidden());
}

// Each case arranges a failure on the account side, acts on the hub, then expects one toast text.
// loginAgain says whether one more login request follows the toast. Every case listed expects
// none.
TEST_F(giftFirstViewControllerTest, LoginVariantsOfTheHub)
{
    const QString accountBase = url(StandinServer::Account);
    // takeCallback appends a query to this callback address and hands it to webViewShouldStartLoad
    // with no web view, as if the login page had navigated there.
    const QString callback = accountBase + QStringLiteral("/callback.aspx?mod=callbackLogin");
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        std::function<void(giftFirstViewController *)> act;
        QString toast;
        bool loginAgain;
    };
    // Used by cases whose failure comes from the act alone.
    const auto none = [] {};
    const auto takeCallback = [callback](const QString &query) {
        return [callback, query](giftFirstViewController *h) {
            h->accountLogin()->webViewShouldStartLoad(nullptr, QUrl(callback + query));
        };
    };
    // In the first three, the initial login request itself fails. In the rest, the callback or the
    // following check fails.
    const Case cases[] = {
        {"login reply result 0", [&] { account()->setLoginReply(AccountService::LoginReply::ResultZero); },
         [](giftFirstViewController *) {}, QStringLiteral("返回错误"), false},
        {"login reply not JSON", [&] { account()->setLoginReply(AccountService::LoginReply::NonJson); },
         [](giftFirstViewController *) {}, QStringLiteral("返回错误"), false},
        {"login request fails", [&] { standin().setMethodFault(QStringLiteral("login.aspx?op=login"), StandinFault::Fail); },
         [](giftFirstViewController *) {}, QStringLiteral("请求登录失败，请稍后重试"), false},
        {"callback without uid", none, takeCallback(QStringLiteral("&username=a&token=t")),
         QStringLiteral("连接登录页面出错"), false},
        {"check without address", [&] { account()->setCheckReply(AccountService::CheckReply::NoIp); },
         takeCallback(QStringLiteral("&uid=10001&username=a&token=t")), QStringLiteral("ip和端口分配错误，请稍后重试"), false},
        {"check refused", [&] { account()->setCheckReply(AccountService::CheckReply::ResultZero); },
         takeCallback(QStringLiteral("&uid=10001&username=a&token=t")), QStringLiteral("登录失败"), false},
    };
    for (const Case &c : cases) {
        // A fresh window and a cleared login for each case make the hub open on the login page.
        makeWindow(480);
        AccountLogin::clearLogin();
        // Faults and account switches from the previous case are reset, so they cannot leak into
        // this one.
        standin().clearFaults();
        account()->resetSwitches();
        // Firing the timer dismisses the previous case's toast, so toast() reads only this case's
        // text.
        Toast::fireTimer();
        c.arrange();
        ASSERT_TRUE(openHub()) << c.name;
        ASSERT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=login"))) << c.name;
        standin().clearRequests();
        c.act(hub);
        // Waits up to 5000 ms for the toast.
        EXPECT_TRUE(waitFor([&] { return !toast().isEmpty(); }, 5000)) << c.name;
        EXPECT_EQ(toast(), c.toast) << c.name;
        // A condition that is never true simply waits 100 ms, giving a late login request time to
        // arrive before the count.
        waitFor([] { return false; }, 100);
        EXPECT_EQ(standin().requestsFor(QStringLiteral("login.aspx?op=login")).size(), c.loginAgain ? 1 : 0) << c.name;
    }
}

// No login is seeded, so the hub opens its login page. A failed load triggers a check only when it
// is the account server's callback, seen for the first time.
TEST_F(giftFirstViewControllerTest, AFailedPageLoadCountsOnlyAtTheAccountServersCallback)
{
    ASSERT_TRUE(openHub());
    ASSERT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=login")));
    const QString query = QStringLiteral("/callback.aspx?mod=callbackLogin&uid=10002&username=kongming&token=PT9");
    struct Case
    {
        const char *name;
        QString address;
        // True when a check request carrying the callback's uid must follow the failure.
        bool checks;
    };
    // Only the first case checks. The repeat of the same callback is ignored silently, while the
    // other host, a non-callback page and an empty address each show the error toast.
    const Case cases[] = {
        {"the account server's callback", url(StandinServer::Account) + query, true},
        {"the same callback again", url(StandinServer::Account) + query, false},
        {"a callback elsewhere", url(StandinServer::GameWeb) + query, false},
        {"a page that is no callback", url(StandinServer::Account) + QStringLiteral("/login_m.aspx?uid=1&token=2"), false},
        {"no address", QString(), false},
    };
    for (const Case &c : cases) {
        Toast::fireTimer();
        if (Toast::current())
            Toast::current()->hide();
        standin().clearRequests();
        // Clearing the stored uid means a uid found later can only have been read from this
        // callback.
        UserDefaults::standard().setString(QStringLiteral("friend_login_uid"), QString());
        // fromEncoded keeps the query exactly as written, so uid=10002 reaches the code unchanged.
        hub->accountLogin()->failedLoadAt(QUrl::fromEncoded(c.address.toUtf8()));
        if (c.checks) {
            ASSERT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=check"))) << c.name;
            EXPECT_EQ(standin().requestsFor(QStringLiteral("login.aspx?op=check")).first().queryValue(QStringLiteral("uid")),
                      QStringLiteral("10002"));
            EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("friend_login_uid")), QStringLiteral("10002"));
            continue;
        }
        // Only the repeated account callback stays silent. The others expect the page error toast.
        EXPECT_EQ(toast(), c.address == url(StandinServer::Account) + query ? QString() : QStringLiteral("连接登录页面出错"))
            << c.name;
        // Waits 100 ms so a late check request would be seen by the next line.
        waitFor([] { return false; }, 100);
        EXPECT_TRUE(standin().requestsFor(QStringLiteral("login.aspx?op=check")).isEmpty()) << c.name;
        EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("friend_login_uid")), QString()) << c.name;
    }
    // The web view's own report: a stopped load is no failure; any other reads the address.
    ASSERT_TRUE(hub->loginWebView());
    Toast::fireTimer();
    if (Toast::current())
        Toast::current()->hide();
    // A load that ends as "cancelled" is not treated as a failure, so no toast appears.
    hub->accountLogin()->webViewDidFailLoad(hub->loginWebView(), QStringLiteral("cancelled"));
    EXPECT_EQ(toast(), QString());
}

// From the hub, a gift button pushes the pack screen, Return in the code field pushes the code
// screen, and 日历 pushes the calendar.
TEST_F(giftFirstViewControllerTest, TheHubOpensPacksTheCodeScreenAndTheCalendar)
{
    seedLogin();
    ASSERT_TRUE(openHub());
    ASSERT_TRUE(waitFor([&] { return !text(hub->daysLabel()).isEmpty(); }));
    NavigationController *nav = hub->navigationController();

    // A gift button hands the pack its type and the report's values.
    auto *inviteBtn = hub->layout()->outlet<Button>(QStringLiteral("inviteBtn"));
    ASSERT_TRUE(inviteBtn);
    inviteBtn->click();
    auto *detail = qobject_cast<giftDetailViewController *>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->giftType(), 3);
    EXPECT_EQ(detail->title(), QStringLiteral("邀请好友礼包"));
    // Popping without animation puts the hub back on top at once, before the next push.
    nav->popViewControllerAnimated(false);

    // Return in an empty code field still opens the code screen.
    hub->theField()->setText(QString());
    EXPECT_TRUE(hub->theField()->pressReturn());
    auto *code = qobject_cast<receiveInviteGiftController *>(nav->topViewController());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->codeStr(), QString());
    nav->popViewControllerAnimated(false);

    // "日历" pushes the calendar by name; its back button comes back to the hub.
    if (!ScreenRegistry::contains(QStringLiteral("calendarViewController")))
        ScreenRegistry::registerFactory(QStringLiteral("calendarViewController"), [] { return new CalendarStandIn; });
    hub->calendarButton()->click();
    auto *calendar = qobject_cast<BaseViewController *>(nav->topViewController());
    ASSERT_TRUE(calendar);
    // The calendar is a new screen pushed above the hub, not the hub itself.
    EXPECT_NE(calendar, static_cast<ViewController *>(hub));
    calendar->goBack();
    // Waits up to 2000 ms for the pop. The result is checked on the next line, not here.
    waitFor([&] { return nav->topViewController() == hub; }, 2000);
    EXPECT_EQ(nav->topViewController(), hub);
    // Going back from the calendar pops it from the stack, while the container stays presented
    // from home.
    EXPECT_EQ(home->presentedViewController(), nav);
}

// When a different account signs in on the calendar, the hub must drop every figure of the first
// account and report again for the new one.
TEST_F(giftFirstViewControllerTest, AnotherAccountSigningInOnTheCalendarLeavesNothingOfTheFirst)
{
    // 10001's figures on the hub.
    seedLogin(QStringLiteral("10001"));
    ASSERT_TRUE(openHub());
    ASSERT_TRUE(waitForOp(QStringLiteral("login"), 2));
    ASSERT_TRUE(waitFor([&] { return hub->myself().fId == QStringLiteral("10001") && !hub->progressOverlay(); }));
    ASSERT_EQ(text(hub->daysLabel()), QStringLiteral("连续登录第8天，连续登录7天有惊喜!"));
    // Fills the user label so the first account's name can be compared later.
    hub->setUserInfo();
    const QString firstName = text(hub->userLabel());
    ASSERT_FALSE(firstName.isEmpty());
    NavigationController *nav = hub->navigationController();

    // On the calendar 10001's login lapses and 貂蝉 (10004) signs in on the login page.
    SignInService *signIn = standin().part<SignInService>();
    // A code of -1 from the sign-in service makes the calendar treat the login as lapsed and open
    // its login page.
    signIn->setOpReply(QStringLiteral("get_qiandao_info"), "{\"code\":-1,\"msg\":\"登录已失效，请重新登录\"}");
    hub->calendarButton()->click();
    auto *calendar = qobject_cast<calendarViewController *>(nav->topViewController());
    ASSERT_TRUE(calendar);
    ASSERT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=login")));
    // Clearing the reply lets the calendar's next sign-in request succeed once the new account is
    // in.
    signIn->clearOpReplies();
    WebView *web = calendar->loginWebView();
    ASSERT_TRUE(signInOnLoginPage(web, QStringLiteral("貂蝉"), QStringLiteral("biyue")));
    // Waits up to 60000 ms for the page to hide and the month's sign-ins to load.
    ASSERT_TRUE(waitFor([&] { return web->isHidden() && !calendar->signmonthArray().isEmpty(); }, 60000));
    const int reports = opCount(QStringLiteral("login"));

    // Back on the hub: nothing of 10001, and the report is asked for 10004.
    calendar->goBack();
    ASSERT_TRUE(waitFor([&] { return nav->topViewController() == hub; }));
    // These values are read right after the return, before the new report arrives: labels empty
    // and counts zero.
    const struct
    {
        const char *what;
        QString shown, expected;
    } cleared[] = {
        {"days", text(hub->daysLabel()), QString()},
        {"invitations", text(hub->inviteNumLabel()), QString()},
        {"figures", QStringLiteral("%1 %2 %3").arg(hub->continueloginDays()).arg(hub->invitedNum()).arg(hub->townArray().size()),
         QStringLiteral("0 0 0")},
    };
    for (const auto &c : cleared)
        EXPECT_EQ(c.shown, c.expected) << c.what;
    EXPECT_NE(hub->myself().fId, QStringLiteral("10001"));
    EXPECT_NE(text(hub->userLabel()), firstName);
    ASSERT_TRUE(waitForOp(QStringLiteral("login"), reports + 1));
    // The last login report carries the new uid.
    EXPECT_EQ(sent(QStringLiteral("giftpack_op"), QStringLiteral("uid"), QStringLiteral("login")).last(), QStringLiteral("10004"));
    ASSERT_TRUE(waitFor([&] { return !text(hub->daysLabel()).isEmpty() && !hub->progressOverlay(); }));
    // The new account starts at day 1 with 0 of 5 invitations.
    EXPECT_EQ(text(hub->daysLabel()), QStringLiteral("连续登录第1天，连续登录7天有惊喜!"));
    EXPECT_EQ(text(hub->inviteNumLabel()), QStringLiteral("已成功邀请 0 名好友 0/5"));

    // The continuous-login pack is 10004's.
    hub->giftDetail(2);
    auto *pack = qobject_cast<giftDetailViewController *>(nav->topViewController());
    ASSERT_TRUE(pack);
    EXPECT_EQ(text(pack->tipsLabel()), QStringLiteral("您已连续第 1 天登录【口袋霜岚传】"));
    ASSERT_TRUE(waitForOp(QStringLiteral("login_continue")));
    EXPECT_EQ(sent(QStringLiteral("giftpack_op"), QStringLiteral("uid"), QStringLiteral("login_continue")).last(),
              QStringLiteral("10004"));
}

// Saves a screenshot of the filled hub at heights 480 and 568, then checks that no outlet with
// "giftFirst" in its name was missing from the layout.
TEST_F(giftFirstViewControllerTest, Gallery)
{
    for (int height : {480, 568}) {
        makeWindow(height);
        BussinessUtil::setTheSocket({}); // a connection of its own, with its own socket login
        seedLogin();
        ASSERT_TRUE(openHub());
        ASSERT_TRUE(waitFor([&] { return !text(hub->daysLabel()).isEmpty() && !hub->progressOverlay(); }));
        ASSERT_TRUE(waitFor([&] { return hub->title() == QStringLiteral("连接成功"); }));
        // After connecting, the title reads 连接成功; it is set back so the screenshot shows the hub's
        // title.
        hub->setTitle(QStringLiteral("特权礼包"));
        ASSERT_TRUE(waitFor([&] { return hub->myself().fId == QStringLiteral("10001"); }));
        hub->setUserInfo();
        // setUserInfo shows the player's name as it was looked up.
        EXPECT_EQ(text(hub->userLabel()), hub->myself().fName);
        EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("gift_hub_%1").arg(height)).isEmpty());
    }
    // The message lists every missing outlet name, to help find the one that failed.
    EXPECT_TRUE(Layout::missingOutlets().filter(QStringLiteral("giftFirst")).isEmpty())
        << Layout::missingOutlets().join(QLatin1Char(' ')).toStdString();
}
