// The README's sign-in and gifts demos, as a person would run them: a fresh home, fresh
// stand-ins, the app with a seeded login running the script.
#include <QDateTime>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "AccountService.h"
#include "GiftPackService.h"
#include "ReadmeScript.h"
#include "SignInService.h"

namespace {

class DemoScript : public AppProcessFixture
{
protected:
    // Each named shot must exist in m_dir at 320 by 480; a missing file gives a null image of size
    // 0 by 0 and fails.
    void expectShots(std::initializer_list<const char *> shots)
    {
        for (const char *shot : shots)
            EXPECT_EQ(QImage(m_dir.path() + QLatin1Char('/') + QLatin1String(shot)).size(), QSize(320, 480)) << shot;
    }
    QStringList ops(const QString &key)
    {
        QStringList out;
        for (const StandinRequest &r : standin().requestsFor(key))
            out << r.queryValue(QStringLiteral("op"));
        return out;
    }
};

TEST_F(DemoScript, TheSignInDemoPicksARegionAndAsksForACode)
{
    const QString script = readmeScript(QStringLiteral("# sign-in demo"));
    // The block must end with a quit line, so that the script ends the program itself.
    ASSERT_TRUE(script.contains(QLatin1String("tap giftBtn")) && script.endsWith(QLatin1String("quit\n")))
        << "the README shows the demo, its block closed";
    QString output;
    ASSERT_TRUE(runWithDemoLogin(script, QStringLiteral("sign-in.txt"), &output));
    EXPECT_EQ(m_app.exitCode(), 0) << output.toStdString();
    expectShots({"calendar.png", "binding.png"});
    // The calendar asked for the sign info, the region was bound and a code sent to the number.
    const QStringList calls = ops(QStringLiteral("userlogin"));
    EXPECT_TRUE(calls.contains(QStringLiteral("get_qiandao_info"))) << calls.join(' ').toStdString();
    // The seeded login means no request is made for the login page.
    EXPECT_TRUE(standin().requestsFor(QStringLiteral("login.aspx?op=login")).isEmpty()) << "no login page";
    const QString uid = standin().part<ChatServerService>()->directory().demoUid();
    const SignInService::Account account = standin().part<SignInService>()->account(uid);
    EXPECT_EQ(account.area, SignInService::areaList().at(1).toObject().value(QStringLiteral("aid")).toString());
    // A code was asked for at 13900001111.
    EXPECT_EQ(account.codePhone, QStringLiteral("13900001111"));
}

TEST_F(DemoScript, TheGiftsDemoClaimsBothPacksAndInvites)
{
    // The README block that starts with this line must name the script file; the test then runs
    // that file directly.
    ASSERT_TRUE(readmeScript(QStringLiteral("TOKEN=demo-chat-token")).contains(QLatin1String("scripts/demos/gifts.txt")))
        << "the README shows the demo";
    const QString token = QStringLiteral("demo-chat-token");
    standin().part<AccountService>()->acceptChatToken(QStringLiteral("10001"), token);
    // The last login time is set a day before now, in UTC, with +0000 added below.
    const QString yesterday = QDateTime::currentDateTimeUtc().addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QStringList args = {QStringLiteral("--home"), homePath(), QStringLiteral("--script"),
                        QStringLiteral(SHUANGLAN_SOURCE_DIR "/scripts/demos/gifts.txt"), QStringLiteral("--quit-after"),
                        QStringLiteral("90")};
    // Each KEY=VALUE is passed as its own --set-default pair.
    for (const QString &kv : {QStringLiteral("KEY_CURRENT_BEGINNER_VERSION=%1").arg(CommonUtil::getClientVersion()),
                              QStringLiteral("friend_login_uid=10001"),
                              QStringLiteral("friend_login_username=%E8%B5%B5%E5%AD%90%E9%BE%99"),
                              QStringLiteral("friend_login_token=%1").arg(token), QStringLiteral("host_ip=127.0.0.1"),
                              QStringLiteral("host_port=%1").arg(standin().chat()->port()),
                              QStringLiteral("last_login_time=%1 +0000").arg(yesterday)})
        args << QStringLiteral("--set-default") << kv;
    QString output;
    ASSERT_TRUE(runApp(args, &output));
    EXPECT_EQ(m_app.exitCode(), 0) << output.toStdString();
    expectShots({"gift-hub.png", "gift-first-claimed.png", "gift-region.png", "gift-continue-claimed.png", "gift-sms.png",
                 "gift-invite.png", "gift-invited.png", "gift-code.png"});
    GiftPackService *gifts = standin().part<GiftPackService>();
    // Both the first and the continue pack hold a claimed key for 10001.
    EXPECT_FALSE(gifts->claimedKey(QStringLiteral("10001"), QStringLiteral("first")).isEmpty());
    EXPECT_FALSE(gifts->claimedKey(QStringLiteral("10001"), QStringLiteral("continue")).isEmpty());
    // Exactly one code was reported for 10001.
    EXPECT_EQ(gifts->reportedCodes(QStringLiteral("10001")).size(), 1);
    const QStringList calls = ops(QStringLiteral("giftpack_op"));
    EXPECT_TRUE(calls.contains(QStringLiteral("msg_activate"))) << calls.join(' ').toStdString();
    QFile outbox(homePath() + QStringLiteral("/Library/Outbox.jsonl"));
    ASSERT_TRUE(outbox.open(QIODevice::ReadOnly));
    // The outbox file written in the app's home must hold YQ10001.
    EXPECT_TRUE(QString::fromUtf8(outbox.readAll()).contains(QStringLiteral("YQ10001")));
}

} // namespace
