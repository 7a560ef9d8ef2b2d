/*
 * Drives the share bottom sheet through each of its four buttons and checks what each one sends
 * and whether the sheet stays up. SetUp marks WeChat and Sina Weibo as installed, registers both
 * kits, clears Tencent Weibo tokens and the Outbox, then presents a new shareViewController over a
 * home controller as a 160-point bottom sheet. WeChat and Sina shares are read back from Outbox
 * records, while Tencent posts go to the standin's api/t/add endpoint, whose replies and token
 * checks decide whether a login page comes up. TearDown closes any alert and the sheet, flushes
 * deletions and resets the global state that SetUp changed.
 */
#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include "AlertView.h"
#include "BottomSheet.h"
#include "Button.h"
#include "Environment.h"
#include "Outbox.h"
#include "StandinFixture.h"
#include "TencentWeiboApi.h"
#include "TencentWeiboLoginController.h"
#include "TencentWeiboService.h"
#include "Toast.h"
#include "WeChatKit.h"
#include "WeiboKit.h"
#include "WebView.h"
#include "Window.h"
#include "shareViewController.h"

namespace {

// Runs the deleteLater requests already posted, so a closed sheet is destroyed and the sheet
// QPointer reads as null.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The message holds angle brackets, a link and full-width punctuation, so any escaping or cutting
// along a share path makes the equality checks fail.
const QString Text = QStringLiteral("<周末双倍经验>想参加快点击http://s/a1！更多活动请关注口袋霜岚传！");

class ShareSheetTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        auto &env = Environment::instance();
        env.setAnimationsEnabled(false);
        // Only these two schemes count as installed; single tests narrow the list to act as if an
        // app were missing.
        env.setInstalledSchemes({QStringLiteral("weixin"), QStringLiteral("sinaweibo")});
        WeChatKit::registerApp(QStringLiteral("wx0123456789abcdef"));
        WeiboKit::registerApp(QStringLiteral("2045436852"));
        // Tokens are cleared so every test starts unauthorised and its first Tencent post is
        // refused.
        TencentWeiboApi::clearTokens();
        Outbox::clear();
        home = new ViewController;
        window.setRootViewController(home);
        window.makeKeyAndVisible();
        sheet = new shareViewController;
        sheet->setTitle(QStringLiteral("周末双倍经验"));
        sheet->setSendMessage(Text);
        // The 160 is the sheet height the layout test checks; sheet is a QPointer, so it becomes
        // null once the sheet is deleted.
        BottomSheet::present(home, sheet, 160, 0.2);
    }
    void TearDown() override
    {
        // Any alert a test left open is dismissed with its first button, without animation.
        for (AlertView *a : AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        // closeModal is called only while the sheet still exists, because a login-driven close may
        // already have deleted it.
        if (sheet)
            sheet->closeModal();
        flushDeletes();
        WeChatKit::reset();
        WeiboKit::reset();
        TencentWeiboApi::clearTokens();
        Environment::instance().setInstalledSchemes({});
        Outbox::clear();
        StandinFixture::TearDown();
    }

    // Open means the sheet object still exists and BottomSheet still holds it; a sheet that has
    // been closed but not yet deleted counts as closed.
    bool sheetOpen() const { return sheet && BottomSheet::containing(sheet); }
    // Buttons are found by their layout outlet names, the same four names the layout test checks.
    void tap(const char *button) { sheet->outlet<Button>(QLatin1String(button))->click(); }

    // Taps the Tencent Weibo button and answers the alert with "发送".
    void postToTencent()
    {
        // An ASSERT in this helper only leaves the helper, so a caller that must stop on it wraps
        // the call in ASSERT_NO_FATAL_FAILURE.
        tap("tcWeiboBtn");
        AlertView *alert = AlertView::visibleAlert();
        ASSERT_TRUE(alert);
        // Index 1 is the send button, as the cancel test's title checks show.
        alert->tapButton(1);
    }

    // The const_cast is there because standin() is not const; the result holds every request
    // recorded for the post endpoint.
    QList<StandinRequest> tencentPosts() const { return const_cast<ShareSheetTest *>(this)->standin().requestsFor(QStringLiteral("api/t/add")); }

    // Signs in on the login page the way a user would.
    void signInOnLoginPage()
    {
        TencentWeiboLoginController *login = nullptr;
        // The login controller appears over the sheet only after the refused post comes back, so
        // it is polled for; sheet is checked because it may already be gone.
        ASSERT_TRUE(waitFor([&] {
            login = sheet ? qobject_cast<TencentWeiboLoginController *>(sheet->presentedViewController()) : nullptr;
            return login != nullptr;
        }));
        WebView *web = login->webView();
        // The 15-second limit gives the login page time to load and reach its authorize path
        // before the form is filled.
        ASSERT_TRUE(waitFor([&] { return !web->isLoading() && web->url().path().endsWith(QLatin1String("authorize")); }, 15000));
        bool submitted = false;
        // The script fills the account and password fields and submits the first form, and it ends
        // with true so the evaluation returns a value to the callback.
        web->evaluateJavaScript(QStringLiteral("document.getElementsByName('account')[0].value='player1';"
                                               "document.getElementsByName('password')[0].value='secret';"
                                               "document.forms[0].submit(); true"),
                                [&](const QVariant &) { submitted = true; });
        ASSERT_TRUE(waitFor([&] { return submitted; }));
    }

    Window window;
    ViewController *home = nullptr;
    QPointer<shareViewController> sheet;
};

TEST_F(ShareSheetTest, LayoutHasTheFourButtonsInA160PointSheet)
{
    for (const char *name : {"sessionBtn", "friendsBtn", "sinaWeiboBtn", "tcWeiboBtn"})
        EXPECT_TRUE(sheet->outlet<Button>(QLatin1String(name))) << name;
    EXPECT_EQ(sheet->view()->size(), QSize(320, 160));
    // The view's bottom edge maps to the window's height, so the sheet sits flush against the
    // bottom of the window.
    EXPECT_EQ(sheet->view()->mapTo(&window, QPoint(0, 160)).y(), window.height());
    ASSERT_TRUE(sheet->wbapi());
    EXPECT_EQ(sheet->wbapi()->appKey().size(), 9);
}

TEST_F(ShareSheetTest, WeChatChatAndTimelineSendTheTextAndLeaveTheSheetOpen)
{
    tap("sessionBtn");
    // scene() holds the last WeChat target: 0 after the chat button and 1 after the timeline
    // button.
    EXPECT_EQ(sheet->scene(), 0);
    tap("friendsBtn");
    EXPECT_EQ(sheet->scene(), 1);
    const auto sent = Outbox::records(QStringLiteral("wechat"));
    // Both sends are recorded in tap order, chat first and timeline second, each with the full
    // text and bText set.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].value("scene").toString(), "session");
    EXPECT_EQ(sent[1].value("scene").toString(), "timeline");
    for (const auto &m : sent) {
        EXPECT_EQ(m.value("text").toString(), Text);
        EXPECT_TRUE(m.value("bText").toBool());
    }
    EXPECT_TRUE(sheetOpen());
    // No failure toast means the WeChat kit accepted both sends.
    EXPECT_NE(Toast::lastText(), QStringLiteral("发送失败"));
    QCoreApplication::processEvents(); // WeChat's answer comes back through the app and is ignored
    EXPECT_TRUE(sheetOpen());
}

TEST_F(ShareSheetTest, WeChatRefusalShowsAToast)
{
    // With weixin removed from the schemes, the WeChat send fails before anything reaches the
    // Outbox.
    Environment::instance().setInstalledSchemes({QStringLiteral("sinaweibo")}); // no WeChat
    tap("sessionBtn");
    EXPECT_EQ(Toast::lastText(), QStringLiteral("发送失败"));
    EXPECT_TRUE(Toast::isShowing());
    EXPECT_TRUE(Outbox::records(QStringLiteral("wechat")).isEmpty());
    EXPECT_TRUE(sheetOpen());
    // Firing the toast's timer here lets this test's toast finish before teardown.
    Toast::fireTimer();
}

TEST_F(ShareSheetTest, SinaWeiboSendsTheText)
{
    tap("sinaWeiboBtn");
    const auto sent = Outbox::records(QStringLiteral("weibo"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("text").toString(), Text);
    EXPECT_TRUE(sheetOpen());
}

TEST_F(ShareSheetTest, TencentWeiboAsksFirstAndCancelSendsNothing)
{
    tap("tcWeiboBtn");
    AlertView *alert = AlertView::visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QStringLiteral("口袋霜岚传"));
    EXPECT_EQ(alert->message(), Text);
    // Tag 1 marks the confirmation alert; index 0 is cancel and index 1 is send.
    EXPECT_EQ(alert->tag(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("取消"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("发送"));
    alert->tapButton(0);
    // Events run before the check, so a post queued by the cancel tap would still be seen.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tencentPosts().isEmpty());
    EXPECT_TRUE(sheetOpen());
}

TEST_F(ShareSheetTest, TencentWeiboRejectedPostLeadsToLoginThenTheNextShareGoesThrough)
{
    postToTencent();
    // Without a token the post is refused, and the login page comes up over the sheet.
    ASSERT_NO_FATAL_FAILURE(signInOnLoginPage());
    // The 15-second limit covers the submitted login and the sheet closing afterwards.
    ASSERT_TRUE(waitFor([&] { return !sheetOpen(); }, 15000)) << "the sheet closes once the login has finished";
    EXPECT_EQ(window.topViewController(), home);
    ASSERT_EQ(tencentPosts().size(), 1) << "the post is not repeated after the login";
    auto *service = standin().part<TencentWeiboService>();
    ASSERT_TRUE(service);
    // posts() lists only the posts the service accepted, so it stays empty after the refusal.
    EXPECT_TRUE(service->posts().isEmpty());

    // The user shares again; now the post goes through.
    flushDeletes();
    sheet = new shareViewController;
    sheet->setSendMessage(Text);
    BottomSheet::present(home, sheet, 160, 0.2);
    postToTencent();
    ASSERT_TRUE(waitFor([&] { return !sheetOpen(); }));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("腾讯微博分享成功!"));
    EXPECT_EQ(service->posts(), QStringList{Text});
    const StandinRequest post = tencentPosts().last();
    // The format and content travel in a POST form body, and the query string must stay empty.
    EXPECT_EQ(post.verb, "POST");
    EXPECT_EQ(post.formValue(QStringLiteral("format")), QStringLiteral("json"));
    EXPECT_EQ(post.formValue(QStringLiteral("content")), Text);
    EXPECT_TRUE(post.query.isEmpty()) << "nothing travels in the address";
    // The token stays out of the outbox and the request log.
    const QString token = post.formValue(QStringLiteral("access_token"));
    ASSERT_FALSE(token.isEmpty());
    // logLine is the request as it was recorded, and the token must not appear in it.
    EXPECT_FALSE(post.logLine().contains(token));
    QFile outbox(Outbox::path());
    // The outbox file is read only if it opens; when it cannot be opened, there is nothing to
    // check.
    if (outbox.open(QIODevice::ReadOnly))
        EXPECT_FALSE(outbox.readAll().contains(token.toUtf8()));
}

TEST_F(ShareSheetTest, TencentWeiboReplyThatIsNotASuccessKeepsTheSheetOpen)
{
    // Three replies that are not a success, a JSON error body, an HTML page and an empty body,
    // must each give the failure toast and no login page.
    const struct
    {
        const char *body;
    } cases[] = {
        {R"({"ret":4,"errcode":13,"msg":"repeated content","data":null})"},
        {"<html>busy</html>"},
        {""},
    };
    for (const auto &c : cases) {
        // The endpoint's reply is set before each round, so each round's post gets that round's
        // body.
        standin().setReply(QStringLiteral("api/t/add"), QByteArray(c.body));
        // before holds the earlier post count, so the wait needs this round's request and a
        // showing toast.
        const int before = tencentPosts().size();
        postToTencent();
        ASSERT_TRUE(waitFor([&] { return tencentPosts().size() == before + 1 && Toast::isShowing(); })) << c.body;
        EXPECT_EQ(Toast::lastText(), QStringLiteral("发送失败")) << c.body;
        QCoreApplication::processEvents();
        EXPECT_TRUE(sheetOpen()) << c.body;
        // No login controller is presented, so a reply that is not a success is not taken as a
        // token problem.
        EXPECT_FALSE(sheet->presentedViewController()) << c.body;
        // The toast is ended so the next round's isShowing check has to wait for a new toast.
        Toast::fireTimer();
    }
}

TEST_F(ShareSheetTest, TencentWeiboLoginCancelledClosesTheSheet)
{
    postToTencent();
    TencentWeiboLoginController *login = nullptr;
    ASSERT_TRUE(waitFor([&] {
        login = sheet ? qobject_cast<TencentWeiboLoginController *>(sheet->presentedViewController()) : nullptr;
        return login != nullptr;
    }));
    login->cancel();
    // Cancelling the login closes the sheet as well, returns to home and leaves the API
    // unauthorised.
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(window.topViewController(), home);
    EXPECT_FALSE(sheet->wbapi()->isAuthorized());
}

TEST_F(ShareSheetTest, ThePhoneHasWeChatAndWeiboUnlessToldOtherwise)
{
    const struct
    {
        const char *apps; // $SHUANGLAN_INSTALLED_APPS, nullptr for unset
        int wechat;
        int weibo;
    } cases[] = {{nullptr, 2, 1}, {"", 0, 0}, {"weixin", 2, 0}, {"sinaweibo, googlechrome", 0, 1}};
    for (const auto &c : cases) {
        if (c.apps)
            qputenv("SHUANGLAN_INSTALLED_APPS", c.apps);
        else
            qunsetenv("SHUANGLAN_INSTALLED_APPS");
        // reset reads the installed apps again from the variable, replacing the list that SetUp
        // set; animations are then switched off again.
        Environment::instance().reset();
        Environment::instance().setAnimationsEnabled(false);
        Outbox::clear();
        // Any toast from the previous case is ended before this case's check.
        Toast::fireTimer();
        tap("sessionBtn");
        // The failure toast must show exactly when WeChat is absent.
        EXPECT_EQ(Toast::isShowing() && Toast::lastText() == QStringLiteral("发送失败"), c.wechat == 0) << c.apps;
        Toast::fireTimer();
        tap("friendsBtn");
        tap("sinaWeiboBtn");
        EXPECT_EQ(Outbox::records(QStringLiteral("wechat")).size(), c.wechat) << c.apps;
        EXPECT_EQ(Outbox::records(QStringLiteral("weibo")).size(), c.weibo) << c.apps;
        EXPECT_TRUE(sheetOpen());
        QCoreApplication::processEvents();
    }
    // The variable and Environment are restored, so later tests start from the schemes they set
    // themselves.
    qunsetenv("SHUANGLAN_INSTALLED_APPS");
    Environment::instance().reset();
    Environment::instance().setAnimationsEnabled(false);
}

TEST_F(ShareSheetTest, TencentWeiboTokenTheServerNoLongerAcceptsLeadsToLogin)
{
    // The server answers 200 with its authorisation error, as the real API does.
    for (const bool expired : {true, false}) {
        SCOPED_TRACE(expired ? "expired" : "revoked");
        // A new sheet is presented only when the previous round's sheet has been deleted.
        if (!sheet) {
            flushDeletes();
            sheet = new shareViewController;
            sheet->setSendMessage(Text);
            BottomSheet::present(home, sheet, 160, 0.2);
        }
        const QString token = expired ? QStringLiteral("token-that-expired") : QStringLiteral("token-never-issued");
        // A token is handed straight to the API with an OPENID and a 3600 lifetime, so it counts
        // as authorised without a login.
        sheet->wbapi()->authorizationTokenReceived(token, QStringLiteral("OPENID"), 3600);
        ASSERT_TRUE(sheet->wbapi()->isAuthorized());
        // In the expired case the service first accepts the token and then expires it; in the
        // revoked case the service never learns of it.
        if (expired) {
            standin().part<TencentWeiboService>()->addValidToken(token);
            standin().part<TencentWeiboService>()->expireTokens();
        }
        Toast::fireTimer();
        postToTencent();
        TencentWeiboLoginController *login = nullptr;
        ASSERT_TRUE(waitFor([&] {
            login = sheet ? qobject_cast<TencentWeiboLoginController *>(sheet->presentedViewController()) : nullptr;
            return login != nullptr;
        }));
        // The refused post carried the injected token.
        EXPECT_EQ(tencentPosts().last().formValue(QStringLiteral("access_token")), token);
        EXPECT_FALSE(sheet->wbapi()->isAuthorized()) << "the refused token is forgotten";
        // The login page takes the place of a failure toast.
        EXPECT_FALSE(Toast::isShowing()) << Toast::lastText().toStdString();
        login->cancel();
        EXPECT_FALSE(sheetOpen());
    }
}

} // namespace
