// The README's friends demo, as a person would run it against the stand-ins: the app with
// the demo account's login seeded, the hub presented by name.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "ChatServerService.h"
#include "CommonUtil.h"
#include "ChatService.h"
#include "ReadmeScript.h"

namespace {

using FriendsDemoScript = AppProcessFixture;

} // namespace

TEST_F(FriendsDemoScript, TheHubSignsInFindsAPlayerAndTheAcceptanceArrives)
{
    const QString script = readmeScript(QStringLiteral("# friends demo"));
    ASSERT_TRUE(script.contains(QLatin1String("present friendsViewController"))) << "the README shows the demo";
    const QString scriptPath = m_dir.path() + QStringLiteral("/friends.txt");
    QFile file(scriptPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    ChatServerService *chat = standin().part<ChatServerService>();
    chat->setAcceptDelayMs(200);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString &service : StandinServer::serviceNames())
        env.insert(StandinServer::endpointName(service), url(service));
    m_app.setProcessEnvironment(env);
    m_app.setWorkingDirectory(m_dir.path());
    m_app.setProgram(QStringLiteral(SHUANGLAN_APP_BINARY));
    const QString home = m_dir.path() + QStringLiteral("/home");
    const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
    const ChatDirectory &demo = chat->directory();
    QStringList args = {QStringLiteral("--home"), home, QStringLiteral("--script"), scriptPath, QStringLiteral("--quit-after"),
                        QStringLiteral("90")};
    for (const QString &kv : {QStringLiteral("KEY_CURRENT_BEGINNER_VERSION=%1").arg(CommonUtil::getClientVersion()),
                              QStringLiteral("friend_login_uid=%1").arg(demo.demoUid()),
                              QStringLiteral("friend_login_username=%1").arg(demo.demoUsername()),
                              QStringLiteral("friend_login_token=%1").arg(demo.demoToken()),
                              QStringLiteral("host_ip=127.0.0.1"),
                              QStringLiteral("host_port=%1").arg(standin().chat()->port()),
                              QStringLiteral("last_login_time=%1").arg(now),
                              QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE=30.27415"),
                              QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE=120.15515")})
        args << QStringLiteral("--set-default") << kv;
    m_app.setArguments(args);
    m_app.start();
    ASSERT_TRUE(m_app.waitForStarted(10000));
    ASSERT_TRUE(waitFor([this] { return m_app.state() == QProcess::NotRunning; }, 90000));
    const QString output = QString::fromUtf8(m_app.readAllStandardError() + m_app.readAllStandardOutput());
    EXPECT_EQ(m_app.exitCode(), 0) << output.toStdString();

    // The log: the login, the friend list, the PostLogins, the gift report, the search and
    // the nearby query.
    QStringList frames;
    for (const StandinRequest &r : standin().requests(StandinServer::Chat))
        frames << r.key;
    EXPECT_EQ(frames.mid(0, 4), QStringList({"frame:8", "frame:17", "frame:29", "frame:29"})) << frames.join(' ').toStdString();
    for (const char *key : {"frame:20", "frame:12", "frame:22", "frame:26"})
        EXPECT_TRUE(frames.contains(QLatin1String(key))) << key;
    const QList<StandinRequest> gifts = standin().requestsFor(QStringLiteral("giftpack_op"));
    ASSERT_FALSE(gifts.isEmpty());
    EXPECT_EQ(gifts.first().queryValue(QStringLiteral("op")), QStringLiteral("login"));
    for (const char *shot : {"/friends.png", "/found.png", "/nearby.png", "/profile.png"})
        EXPECT_EQ(QImage(m_dir.path() + QLatin1String(shot)).size(), QSize(320, 480)) << shot;

    // The acceptance reached the app: the player is a friend in its address book.
    sqlite3 *db = nullptr;
    const QByteArray path = (home + QStringLiteral("/Library/Caches/Private Documents/chatdata.db")).toUtf8();
    ASSERT_EQ(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db, "SELECT status FROM addressTable WHERE userID = '10012' AND loginID = '20001'", -1, &q, nullptr);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 0);
    sqlite3_finalize(q);
    sqlite3_close(db);
}
