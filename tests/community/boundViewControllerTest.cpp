// The phone binding screen against the stand-in: the number's length, the code request and
// its countdown, sending the code, failures.
#include <QTest>

#include <gtest/gtest.h>

#include "CalendarTestSupport.h"
#include "ProgressOverlay.h"
#include "Timer.h"
#include "boundViewController.h"

namespace {

// Fixture for the phone binding screen. Each test opens the screen for a stored login, then drives
// its fields and buttons and reads the toasts, the requests the server saw and the values kept in
// UserDefaults.
class BindingTest : public CalendarFixture
{
protected:
    // Stores login 10002 before presenting, so every request the screen sends carries that id; the
    // code-sending test expects id=10002 in the verify_code query. The view() call builds the
    // widgets before a test reaches for fields or buttons. A null screen is passed through, and
    // each caller asserts on it.
    boundViewController *open()
    {
        storeLogin(QStringLiteral("10002"));
        auto *screen = present<boundViewController>(QStringLiteral("boundViewController"));
        if (screen)
            screen->view();
        return screen;
    }
    // Sends the code; true once the binding succeeded.
    static bool bind(boundViewController *screen)
    {
        // Primes the toast with a placeholder, so a success toast left over from an earlier bind
        // cannot satisfy the wait; only a fresh success message does.
        Toast::show(QStringLiteral("·"));
        screen->confirmBtn()->click();
        // Returns the wait's result: false covers both a refused code and a reply that never came
        // within the wait.
        return waitFor([] { return Toast::lastText() == QStringLiteral("手机绑定成功，可以开始签到啦"); });
    }
    // Settled means no overlay and a request that exists and has finished. Call it only after a
    // click that really sent something. Short numbers send nothing, which is why the length loop
    // checks the overlay directly instead.
    static bool settled(boundViewController *screen)
    {
        return waitFor([&] { return !screen->progressOverlay() && screen->httpRequest() && screen->httpRequest()->isFinished(); });
    }
};

} // namespace

TEST_F(BindingTest, OnlyElevenCharactersAskForACode)
{
    boundViewController *screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), QStringLiteral("绑定手机"));
    // The two buttons differ by tag: the code request is pinned to 0 and the confirm button to
    // anything else.
    EXPECT_EQ(screen->submitBtn()->tag(), 0);
    EXPECT_NE(screen->confirmBtn()->tag(), 0);
    // Ten characters, twelve characters and an empty field each get the same local toast with no
    // overlay. The check after the loop proves none of them reached the server.
    for (const char *number : {"1390000111", "139000011112", ""}) {
        screen->mobileField()->setText(QString::fromLatin1(number));
        screen->submitBtn()->click();
        EXPECT_EQ(Toast::lastText(), QStringLiteral("请输入正确的手机号码")) << number;
        EXPECT_FALSE(screen->progressOverlay()) << number;
    }
    EXPECT_TRUE(opCalls(QStringLiteral("send_verify_msg")).isEmpty());

    // Eleven letters pass the length test; the server refuses them with its message.
    Toast::show(QString());
    // Only the length is tested locally: eleven letters go out as the phone query value unchanged.
    screen->mobileField()->setText(QStringLiteral("abcdefghijk"));
    screen->submitBtn()->click();
    ASSERT_TRUE(settled(screen));
    ASSERT_EQ(opCalls(QStringLiteral("send_verify_msg")).size(), 1);
    EXPECT_EQ(opCalls(QStringLiteral("send_verify_msg")).first().queryValue(QStringLiteral("phone")), QStringLiteral("abcdefghijk"));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("手机号码格式不正确"));
    // After a refusal no countdown starts, so the request button stays usable.
    EXPECT_TRUE(screen->submitBtn()->isEnabled());
}

TEST_F(BindingTest, AnAcceptedRequestCountsSixtySecondsDown)
{
    boundViewController *screen = open();
    ASSERT_TRUE(screen);
    screen->mobileField()->setText(QStringLiteral("13900001111"));
    screen->submitBtn()->click();
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("验证码已发送到手机，请稍候"));
    EXPECT_FALSE(screen->submitBtn()->isEnabled());
    ASSERT_TRUE(screen->countDownTimer());
    EXPECT_EQ(screen->countDownTimer()->interval(), 1000);
    EXPECT_TRUE(screen->countDownTimer()->repeats());
    // One fire shows 59. Fifty-eight more make 59 fires in all and show 1, with the button still
    // disabled. The sixtieth fire, below, restores the request title and enables the button.
    screen->countDownTimer()->fire();
    EXPECT_EQ(screen->submitBtn()->title(), QStringLiteral("59 s"));
    for (int i = 0; i < 58; ++i)
        screen->countDownTimer()->fire();
    EXPECT_EQ(screen->submitBtn()->title(), QStringLiteral("1 s"));
    EXPECT_FALSE(screen->submitBtn()->isEnabled());
    // Held by QPointer because the timer may be deleted when the countdown ends; the last check
    // accepts either a deleted or an invalidated timer.
    QPointer<Timer> timer = screen->countDownTimer();
    timer->fire();
    EXPECT_EQ(screen->submitBtn()->title(), QStringLiteral("重新请求验证码"));
    EXPECT_TRUE(screen->submitBtn()->isEnabled());
    EXPECT_TRUE(!timer || !timer->isValid());
}

TEST_F(BindingTest, TheCodeIsSentAsTypedAndFailuresKeepTheScreen)
{
    boundViewController *screen = open();
    ASSERT_TRUE(screen);
    // An empty code goes out as "key=" with nothing after it; the server says it is wrong.
    screen->confirmBtn()->click();
    ASSERT_TRUE(settled(screen));
    const QList<StandinRequest> sent = opCalls(QStringLiteral("verify_code"));
    ASSERT_EQ(sent.size(), 1);
    // hasQueryItem tells "key=" with an empty value apart from no key at all; the next check pins
    // the value to empty.
    EXPECT_TRUE(sent.first().query.hasQueryItem(QStringLiteral("key")));
    EXPECT_EQ(sent.first().queryValue(QStringLiteral("key")), QString());
    EXPECT_EQ(Toast::lastText(), QStringLiteral("验证码错误"));

    // A code holding URL delimiters arrives as one value.
    screen->SCField()->setText(QStringLiteral("1&id=999999"));
    screen->confirmBtn()->click();
    // Waits for the second verify_code first, so the settled check and the query read below
    // concern this request and not the finished empty-code one.
    ASSERT_TRUE(waitForOp(QStringLiteral("verify_code"), 2));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(opCalls(QStringLiteral("verify_code")).last().queryValue(QStringLiteral("key")), QStringLiteral("1&id=999999"));
    EXPECT_EQ(opCalls(QStringLiteral("verify_code")).last().queryValue(QStringLiteral("id")), QStringLiteral("10002"));

    // Each fault is tried on both buttons. The code request shows the same toast for both faults,
    // while the verify toast differs between a network failure and a body that is not JSON.
    const struct
    {
        const char *name;
        StandinFault::Kind fault;
        QString codeToast, verifyToast;
    } cases[] = {
        {"network", StandinFault::Fail, QStringLiteral("请求验证码失败，请稍后重试"), QStringLiteral("验证码发送失败")},
        {"not JSON", StandinFault::NonJson, QStringLiteral("请求验证码失败，请稍后重试"), QStringLiteral("验证码发送失败，请稍后重试")},
    };
    for (const auto &c : cases) {
        // One fault on the userlogin method makes both send_verify_msg and verify_code fail, so
        // both operations go through that method.
        standin().setMethodFault(QStringLiteral("userlogin"), c.fault);
        screen->mobileField()->setText(QStringLiteral("13900001111"));
        screen->submitBtn()->click();
        ASSERT_TRUE(settled(screen)) << c.name;
        EXPECT_EQ(Toast::lastText(), c.codeToast) << c.name;
        EXPECT_TRUE(screen->submitBtn()->isEnabled()) << c.name;
        EXPECT_FALSE(screen->countDownTimer()) << c.name;
        screen->confirmBtn()->click();
        ASSERT_TRUE(settled(screen)) << c.name;
        EXPECT_EQ(Toast::lastText(), c.verifyToast) << c.name;
        EXPECT_EQ(screen->navigationController()->topViewController(), screen) << c.name;
    }
    // After all these failures no phone number has been stored.
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("friend_phoneNum")), QString());
}

TEST_F(BindingTest, ACodeAskedOnAnEarlierScreenBindsItsNumber)
{
    const struct
    {
        const char *name;
        bool restart;
    } cases[] = {{"back and in again", false}, {"after a restart", true}};
    for (const auto &c : cases) {
        // Resets the server's accounts and the stored bound phone, so each case starts with no
        // pending number left by the previous one.
        signIn()->resetAccounts();
        boundViewController::storeBoundPhone(QString(), QString());
        boundViewController *screen = open();
        ASSERT_TRUE(screen) << c.name;
        screen->mobileField()->setText(QStringLiteral("13900001111"));
        screen->submitBtn()->click();
        ASSERT_TRUE(settled(screen)) << c.name;
        // The code the server issued for this number; the player types it later, on a new screen.
        const QString code = signIn()->lastCode(QStringLiteral("13900001111"));
        ASSERT_FALSE(code.isEmpty()) << c.name;
        // The player leaves while waiting for the text message.
        home->dismissViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The old delegate is detached from the application before make_unique replaces it. The
        // application therefore never holds a pointer to the destroyed delegate, and only
        // persisted state survives the simulated restart.
        if (c.restart) {
            Application::instance().setDelegate(nullptr);
            app = std::make_unique<AppDelegate>();
            Application::instance().setDelegate(app.get());
        }
        // A new screen, its number field empty, takes the code.
        screen = open();
        ASSERT_TRUE(screen) << c.name;
        // The new screen's field starts empty, so the number that gets bound must come from what
        // was kept when the code was asked for.
        EXPECT_EQ(screen->mobileField()->text(), QString()) << c.name;
        screen->SCField()->setText(code);
        ASSERT_TRUE(bind(screen)) << c.name;
        // The binding is checked in three places: the server's account, the friend_phoneNum
        // default and the per-uid bound phone.
        EXPECT_EQ(signIn()->account(QStringLiteral("10002")).phone, QStringLiteral("13900001111")) << c.name;
        EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("friend_phoneNum")), QStringLiteral("13900001111")) << c.name;
        EXPECT_EQ(boundViewController::boundPhone(QStringLiteral("10002")), QStringLiteral("13900001111")) << c.name;
        home->dismissViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Clears recorded requests so the next case's checks see only its own traffic.
        standin().clearRequests();
    }

    // Without a number kept for the account, the typed one is stored; an empty one never.
    const struct
    {
        const char *typed, *stored;
    } typed[] = {{"13900003333", "13900003333"}, {"", "13900003333"}};
    for (const auto &t : typed) {
        boundViewController *screen = open();
        ASSERT_TRUE(screen);
        // Forcing a code of 1 makes verify_code succeed whatever the code field holds. The second
        // case types nothing and still expects the first case's number, so an empty typed number
        // never overwrites the stored one.
        signIn()->setOpReply(QStringLiteral("verify_code"), "{\"code\":1}");
        screen->mobileField()->setText(QString::fromLatin1(t.typed));
        ASSERT_TRUE(bind(screen)) << t.typed;
        EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("friend_phoneNum")), QString::fromLatin1(t.stored)) << t.typed;
        home->dismissViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(BindingTest, RepliesForALoginReplacedMeanwhileChangeNothing)
{
    boundViewController *screen = open();
    ASSERT_TRUE(screen);
    screen->mobileField()->setText(QStringLiteral("13900001111"));
    screen->SCField()->setText(QStringLiteral("123456"));
    const struct
    {
        const char *name, *op;
        Button *button;
    } cases[] = {
        {"a code asked", "send_verify_msg", screen->submitBtn()},
        {"the code sent", "verify_code", screen->confirmBtn()},
    };
    for (const auto &c : cases) {
        const QString op = QString::fromLatin1(c.op);
        // Both operations are forced to succeed, so any change would have to come from applying a
        // reply that belongs to the replaced login.
        signIn()->setOpReply(op, "{\"code\":1,\"msg\":\"\"}");
        // The placeholder toast must still show at the end, which proves the late reply raised no
        // toast of its own.
        Toast::show(QStringLiteral("·"));
        c.button->click();
        // Stores another uid after the request leaves and before its reply arrives. The reply
        // belongs to 10002's request, so it must start no countdown, pop nothing and bind neither
        // account.
        storeLogin(QStringLiteral("10003")); // another login is stored before the reply is back
        ASSERT_TRUE(waitForOp(op)) << c.name;
        ASSERT_TRUE(settled(screen)) << c.name;
        EXPECT_EQ(Toast::lastText(), QStringLiteral("·")) << c.name;
        EXPECT_TRUE(screen->submitBtn()->isEnabled()) << c.name;
        EXPECT_FALSE(screen->countDownTimer()) << c.name;
        EXPECT_EQ(screen->navigationController()->topViewController(), screen) << c.name;
        // Both uids are checked, so the reply is applied neither to the account that asked nor to
        // the one stored since.
        for (const char *uid : {"10002", "10003"})
            EXPECT_EQ(boundViewController::boundPhone(QString::fromLatin1(uid)), QString()) << c.name << " " << uid;
    }
}
