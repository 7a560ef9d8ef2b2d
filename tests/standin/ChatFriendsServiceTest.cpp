// The chat stand-in's friends: the demo login, the waiting frames, search, nearby players,
// requests and acceptances, profile echoes, and replies that tests replace or withhold.
#include <QTcpSocket>

#include "BussinessUtil.h"
#include "ChatServerService.h"
#include "ChatService.h"
#include "StandinFixture.h"

namespace {

class ChatFriendsServiceTest : public StandinFixture
{
protected:
    // m_socket stays null in tests that never log in, and deleting null does nothing.
    void TearDown() override
    {
        delete m_socket;
        StandinFixture::TearDown();
    }
    ChatServerService *chat() { return standin().part<ChatServerService>(); }

    // Connects and logs in as the demo account.
    void loginDemo()
    {
        m_socket = new QTcpSocket;
        m_socket->connectToHost(QStringLiteral("127.0.0.1"), standin().chat()->port());
        ASSERT_TRUE(m_socket->waitForConnected(5000));
        const ChatDirectory &d = chat()->directory();
        // The login body is four length-prefixed fields: a fixed code, then the demo uid, username
        // and token from the directory.
        QByteArray content = BussinessUtil::lenANDcontentData(QStringLiteral("58294")) + BussinessUtil::lenANDcontentData(d.demoUid())
            + BussinessUtil::lenANDcontentData(d.demoUsername()) + BussinessUtil::lenANDcontentData(d.demoToken());
        send(8, QStringLiteral("server"), content);
        const QVariantMap reply = next(8);
        // The login reply comes back with command 8 and must carry 1.
        ASSERT_EQ(reply.value(QStringLiteral("content")).toInt(), 1);
    }
    void send(int command, const QString &receiver, const QByteArray &content = {}, const QString &sender = QString())
    {
        // The third argument is 0 for the server and 1 for anyone else, and the sender defaults to
        // the demo uid, so a test passes another id only to act in someone else's name.
        m_socket->write(BussinessUtil::getWriteSOcketData(command, receiver, receiver == QStringLiteral("server") ? 0 : 1,
                                                          sender.isEmpty() ? chat()->directory().demoUid() : sender, 1, 0, 0,
                                                          content));
    }
    // The next frame with this command (others are kept for later), or an empty map.
    QVariantMap next(int command, int timeoutMs = 5000)
    {
        QVariantMap found;
        waitFor(
            [&] {
                // Bytes are added to m_buffer and cut off as whole frames for as long as
                // scanSocketFrame reports one complete, so a frame split across reads waits for
                // the rest and several frames in one read are all parsed.
                m_buffer += m_socket->readAll();
                for (;;) {
                    qsizetype length = 0;
                    if (BussinessUtil::scanSocketFrame(m_buffer, &length) != SocketMessage::Scan::Complete)
                        break;
                    m_frames << BussinessUtil::receiveDataParse(m_buffer.left(length));
                    m_buffer.remove(0, length);
                }
                // The first frame with the wanted command is removed and returned; frames with
                // other commands stay in m_frames for a later call.
                for (int i = 0; i < m_frames.size(); ++i) {
                    if (m_frames.at(i).value(QStringLiteral("command")).toInt() == command) {
                        found = m_frames.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        // found stays empty if the wait runs out.
        return found;
    }
    // Lists the fId of each friendRule in the frame's content; content that is a number instead of
    // a list gives an empty list.
    static QStringList ids(const QVariantMap &frame)
    {
        QStringList out;
        for (const friendRule &f : frame.value(QStringLiteral("content")).value<QList<friendRule>>())
            out << f.fId;
        return out;
    }
    // Builds a record with the position as text and the demo uid 20001, encoded for a nearby
    // query.
    static QByteArray positionQuery(const QString &lat, const QString &lng)
    {
        UserRecord r;
        r.fields << UserField::text(UserField::Latitude, lat) << UserField::text(UserField::Longitude, lng)
                 << UserField::text(UserField::UserId, QStringLiteral("20001")) << UserField::text(UserField::Sex, QStringLiteral("F"))
                 << UserField::number(UserField::Number, 0);
        return BussinessUtil::userRecordData(r);
    }

    QTcpSocket *m_socket = nullptr;
    QByteArray m_buffer;
    QList<QVariantMap> m_frames;
};

} // namespace

TEST_F(ChatFriendsServiceTest, TheDemoAccountFindsItsFriendsRequestsAndMessagesWaiting)
{
    loginDemo();
    // Command 29 fetches the waiting items: two frames with command 12, the first carrying a
    // greeting word, then three with command 3.
    send(29, QStringLiteral("server"));
    const QVariantMap request = next(12);
    ASSERT_FALSE(request.isEmpty());
    EXPECT_EQ(request.value(QStringLiteral("content")).value<friendRule>().word, QStringLiteral("子龙将军，一起开黑吗？"));
    EXPECT_FALSE(next(12).isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(next(3).isEmpty()) << i;

    send(17, QStringLiteral("server"));
    // Command 17 returns the friend list, nine entries with the demo's own record first.
    const QStringList friends = ids(next(18));
    EXPECT_EQ(friends.first(), QStringLiteral("20001")) << "the own record comes first";
    EXPECT_EQ(friends.size(), 9);

    const struct
    {
        QString text;
        QStringList found; // empty: the number 0
    } searches[] = {{QStringLiteral("黄忠"), {"10012"}}, {QStringLiteral("10003"), {"10003"}}, {QStringLiteral("乔"), {"10011", "10015"}},
                    {QStringLiteral("没有这个人"), {}}};
    for (const auto &s : searches) {
        send(20, QStringLiteral("server"), s.text.toUtf8());
        const QVariantMap reply = next(21);
        if (s.found.isEmpty())
            EXPECT_EQ(reply.value(QStringLiteral("content")).toInt(), 0) << s.text.toStdString();
        else
            EXPECT_EQ(ids(reply), s.found) << s.text.toStdString();
    }

    // Around the start of the location track: 37 m, several positions, none, a friend.
    send(22, QStringLiteral("server"), positionQuery(QStringLiteral("30.27415"), QStringLiteral("120.15515")));
    const QStringList around = ids(next(23));
    for (const char *id : {"10009", "10010", "10015", "10002"})
        EXPECT_TRUE(around.contains(QLatin1String(id))) << id;
    // The demo's own id is left out of the nearby results.
    EXPECT_FALSE(around.contains(QStringLiteral("20001")));
    // A latitude that is not a number gives the number 0 instead of a list.
    send(22, QStringLiteral("server"), positionQuery(QStringLiteral("north"), QStringLiteral("120")));
    EXPECT_EQ(next(23).value(QStringLiteral("content")).toInt(), 0);
}

TEST_F(ChatFriendsServiceTest, RequestsAcceptancesAndProfileEchoes)
{
    // The delay is cut to 10 ms so the acceptance arrives within next's wait.
    chat()->setAcceptDelayMs(10);
    loginDemo();
    send(29, QStringLiteral("server"));
    // A fixture player accepts after the delay.
    send(12, QStringLiteral("10012"), QStringLiteral("老将军").toUtf8());
    // A request with command 12 to player 10012 is answered by a command 25 frame from that
    // player, after which the directory links the two.
    const QVariantMap accepted = next(25);
    EXPECT_EQ(accepted.value(QStringLiteral("senderID")).toString(), QStringLiteral("10012"));
    EXPECT_TRUE(chat()->directory().areFriends(QStringLiteral("20001"), QStringLiteral("10012")));
    send(14, QStringLiteral("10012"));
    // Command 14 removes the friendship, and the check polls until the server has applied it.
    EXPECT_TRUE(waitFor([&] { return !chat()->directory().areFriends(QStringLiteral("20001"), QStringLiteral("10012")); }));
    send(25, QStringLiteral("10011"), BussinessUtil::intToNSData(1));
    // Sending 25 with the number 1 to 10011 makes the two friends.
    EXPECT_TRUE(waitFor([&] { return chat()->directory().areFriends(QStringLiteral("20001"), QStringLiteral("10011")); }));

    // A change about the sender himself is applied and echoed; one in another's name is not.
    UserRecord sign;
    sign.fields << UserField::text(UserField::PerSign, QStringLiteral("新签名"));
    // This change comes from the demo's connection but names 10002 as sender, so it is ignored and
    // 10002 keeps its own signature.
    send(26, QStringLiteral("server"), BussinessUtil::userRecordData(sign), QStringLiteral("10002"));
    send(26, QStringLiteral("server"), BussinessUtil::userRecordData(sign));
    // Only the second change, sent in the demo's own name, is applied and echoed back under 20001.
    const QVariantMap echo = next(26);
    EXPECT_EQ(echo.value(QStringLiteral("senderID")).toString(), QStringLiteral("20001"));
    EXPECT_EQ(echo.value(QStringLiteral("content")).value<friendRule>().perSign, QStringLiteral("新签名"));
    EXPECT_EQ(chat()->directory().player(QStringLiteral("10002"))->sign, QStringLiteral("鞠躬尽瘁，死而后已"));

    // Replies that a test replaces or withholds.
    chat()->setNextReply(21, QByteArray::fromHex("00000004"));
    send(20, QStringLiteral("server"), QByteArrayLiteral("10003"));
    EXPECT_EQ(next(21).value(QStringLiteral("content")).toInt(), 4) << "an empty list arrives as the number 4";
    chat()->withholdNextReply(18);
    send(17, QStringLiteral("server"));
    // Withholding drops a single reply: the short 300 ms wait finds nothing, and the repeated
    // request is answered normally.
    EXPECT_TRUE(next(18, 300).isEmpty());
    send(17, QStringLiteral("server"));
    EXPECT_FALSE(next(18).isEmpty());
}
