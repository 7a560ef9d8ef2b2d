// The README's friends demo, as a person would run it against the stand-ins: the app with
// the demo account's login seeded, the hub presented by name.
#include <QImage>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "ChatServerService.h"
#include "ReadmeScript.h"

namespace {

using FriendsDemoScript = AppProcessFixture;

} // namespace

TEST_F(FriendsDemoScript, TheHubSignsInFindsAPlayerAndTheAcceptanceArrives)
{
    const QString script = readmeScript(QStringLiteral("# friends demo"));
    ASSERT_TRUE(script.contains(QLatin1String("present friendsViewController"))) << "the README shows the demo";
    ChatServerService *chat = standin().part<ChatServerService>();
    chat->setAcceptDelayMs(200);
    QString output;
    ASSERT_TRUE(runWithDemoLogin(script, QStringLiteral("friends.txt"), &output));
    EXPECT_EQ(m_app.exitCode(), 0) << output.toStdString();
    const QString home = homePath();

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
