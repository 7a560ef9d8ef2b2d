// The README's sign-in and gifts demos, as a person would run them: a fresh home, fresh
// stand-ins, the app with a seeded login running the script.
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include "AccountService.h"
#include "ChatServerService.h"
#include "CommonUtil.h"
#include "GiftPackService.h"
#include "ReadmeScript.h"
#include "SignInService.h"

namespace {

class DemoScript : public AppProcessFixture
{
protected:
    // Runs the app on a fresh home with the script and a login of uid seeded; the app's
    // exit status and output.
    std::pair<int, QString> runApp(const QString &scriptPath, const QString &uid, const QString &username,
                                   const QString &token)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString &service : StandinServer::serviceNames())
            env.insert(StandinServer::endpointName(service), url(service));
        m_app.setProcessEnvironment(env);
        m_app.setWorkingDirectory(m_dir.path());
        m_app.setProgram(QStringLiteral(SHUANGLAN_APP_BINARY));
        const QString now = QDateTime::currentDateTimeUtc().addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            + QStringLiteral(" +0000");
        QStringList args = {QStringLiteral("--home"), home(), QStringLiteral("--script"), scriptPath,
                            QStringLiteral("--quit-after"), QStringLiteral("90")};
        for (const QString &kv : {QStringLiteral("KEY_CURRENT_BEGINNER_VERSION=%1").arg(CommonUtil::getClientVersion()),
                                  QStringLiteral("friend_login_uid=%1").arg(uid),
                                  QStringLiteral("friend_login_username=%1").arg(username),
                                  QStringLiteral("friend_login_token=%1").arg(token), QStringLiteral("host_ip=127.0.0.1"),
                                  QStringLiteral("host_port=%1").arg(standin().chat()->port()),
                                  QStringLiteral("last_login_time=%1").arg(now)})
            args << QStringLiteral("--set-default") << kv;
        m_app.setArguments(args);
        m_app.start();
        if (!m_app.waitForStarted(10000) || !waitFor([this] { return m_app.state() == QProcess::NotRunning; }, 90000))
            return {-1, QStringLiteral("the app did not run to its end")};
        return {m_app.exitCode(), QString::fromUtf8(m_app.readAllStandardError() + m_app.readAllStandardOutput())};
    }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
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
    ASSERT_TRUE(script.contains(QLatin1String("tap giftBtn")) && script.endsWith(QLatin1String("quit\n")))
        << "the README shows the demo, its block closed";
    const QString scriptPath = m_dir.path() + QStringLiteral("/sign-in.txt");
    QFile file(scriptPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    const ChatDirectory &demo = standin().part<ChatServerService>()->directory();

    const auto [status, output] = runApp(scriptPath, demo.demoUid(), demo.demoUsername(), demo.demoToken());
    EXPECT_EQ(status, 0) << output.toStdString();
    expectShots({"calendar.png", "binding.png"});
    // The calendar asked for the sign info, the region was bound and a code sent to the number.
    const QStringList calls = ops(QStringLiteral("userlogin"));
    EXPECT_TRUE(calls.contains(QStringLiteral("get_qiandao_info"))) << calls.join(' ').toStdString();
    EXPECT_TRUE(standin().requestsFor(QStringLiteral("login.aspx?op=login")).isEmpty()) << "no login page";
    const SignInService::Account account = standin().part<SignInService>()->account(demo.demoUid());
    EXPECT_EQ(account.area, SignInService::areaList().at(1).toObject().value(QStringLiteral("aid")).toString());
    EXPECT_EQ(account.codePhone, QStringLiteral("13900001111"));
}

TEST_F(DemoScript, TheGiftsDemoClaimsBothPacksAndInvites)
{
    ASSERT_TRUE(readmeScript(QStringLiteral("TOKEN=demo-chat-token")).contains(QLatin1String("scripts/demos/gifts.txt")))
        << "the README shows the demo";
    const QString token = QStringLiteral("demo-chat-token");
    standin().part<AccountService>()->acceptChatToken(QStringLiteral("10001"), token);

    const auto [status, output] = runApp(QStringLiteral(SHUANGLAN_SOURCE_DIR "/scripts/demos/gifts.txt"), QStringLiteral("10001"),
                                         QStringLiteral("%E8%B5%B5%E5%AD%90%E9%BE%99"), token);
    EXPECT_EQ(status, 0) << output.toStdString();
    expectShots({"gift-hub.png", "gift-first-claimed.png", "gift-region.png", "gift-continue-claimed.png", "gift-sms.png",
                 "gift-invite.png", "gift-invited.png", "gift-code.png"});
    GiftPackService *gifts = standin().part<GiftPackService>();
    EXPECT_FALSE(gifts->claimedKey(QStringLiteral("10001"), QStringLiteral("first")).isEmpty());
    EXPECT_FALSE(gifts->claimedKey(QStringLiteral("10001"), QStringLiteral("continue")).isEmpty());
    EXPECT_EQ(gifts->reportedCodes(QStringLiteral("10001")).size(), 1);
    const QStringList calls = ops(QStringLiteral("giftpack_op"));
    EXPECT_TRUE(calls.contains(QStringLiteral("msg_activate"))) << calls.join(' ').toStdString();
    QFile outbox(home() + QStringLiteral("/Library/Outbox.jsonl"));
    ASSERT_TRUE(outbox.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(outbox.readAll()).contains(QStringLiteral("YQ10001")));
}

} // namespace
