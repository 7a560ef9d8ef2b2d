// The chat connection: the frame reader, the dispatch of what arrives, and the connection
// against the chat stand-in.
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPromise>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include "../common/CommunityFixture.h"
#include "AccountLogin.h"
#include "AccountService.h"
#include "AlertView.h"
#include "Application.h"
#include "BussinessUtil.h"
#include "ChatConnection.h"
#include "ChatFrameReader.h"
#include "ChatServerService.h"
#include "Clock.h"
#include "Environment.h"
#include "LocalNotification.h"
#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "NotificationCenter.h"
#include "PersistentStoreCoordinator.h"
#include "SilentListener.h"
#include "StandinFixture.h"
#include "UserDefaults.h"

namespace {

using BU = BussinessUtil;

QByteArray be(qint32 v)
{
    return BU::intToNSData(v);
}

// Builds a frame through getWriteSOcketData, always addressed to "1001" with the given sender,
// messageType and content. The text test reads such a frame back with fromUserId "2002" and
// toUserId "1001". So a ChatMessage made here looks, to the signed-in 1001, like a message from
// the address-book row 2002.
QByteArray frame(SocketCommand command, int messageType = 0, const QByteArray &content = {},
                 const QString &sender = QStringLiteral("2002"))
{
    return BU::getWriteSOcketData(int(command), QStringLiteral("1001"), 1, sender, 1, messageType, 0, content);
}

// A screen that listens: writes down every event, and may act inside a callback.
class Receiver : public QObject, public socketDelegate
{
public:
    QList<int> commands;
    QList<QVariantMap> messages;
    int disconnects = 0;
    // Stays -1 until a command 3 arrives. It then holds the count of delivered local notifications
    // at that moment. The text test uses it to show that the screen hears of a chat before it is
    // announced.
    int notificationsWhenToldOfChat = -1;
    // Set by a test to act inside the callback, for example to snapshot the store or to send the
    // friend requests after a login.
    std::function<void(int, const QVariantMap &)> onRead;

    void socketReadSuccess(int command, const QVariantMap &message) override
    {
        commands << command;
        messages << message;
        // Command 3 is what a SocketCommand::ChatMessage frame is reported as; the text test
        // expects the list {3}.
        if (command == 3)
            notificationsWhenToldOfChat = int(LocalNotificationCenter::instance().delivered().size());
        if (onRead)
            onRead(command, message);
    }
    // Counts first, so a hook that reconnects can tell the first end from later ones by reading
    // disconnects.
    void socketDisConnect() override
    {
        ++disconnects;
        if (onDisconnect)
            onDisconnect();
    }
    // Used by the burst tests to call setClient again on the first disconnect.
    std::function<void()> onDisconnect;
};

void setDefault(const char *key, const QString &value)
{
    // The key is taken as Latin-1. Every setting the connection reads in these tests is written as
    // a string, ports included.
    UserDefaults::standard().setString(QString::fromLatin1(key), value);
}

// Stores the chat stand-in's address and uid's login, with a token the stand-ins issued (as an
// accepted check leaves it).
void storeChatLogin(StandinServer &standin, const QString &uid, const QString &username)
{
    const QString chat = standin.baseUrl(StandinServer::Chat);
    setDefault("host_ip", chat.section(QLatin1Char(':'), 0, 0));
    setDefault("host_port", chat.section(QLatin1Char(':'), 1));
    setDefault("friend_login_uid", uid);
    setDefault("friend_login_username", username);
    // The token comes from StandinServer's AccountService for this uid. The chat part then sees a
    // login whose token it issued, as after an accepted check.
    setDefault("friend_login_token", standin.part<AccountService>()->issueChatToken(uid));
}

// As the sign-in calendar acts on what the connection tells: on an accepted login it asks for
// the friends.
void askForFriendsOnLogin(ChatConnection &connection, int command, const QVariantMap &m)
{
    // Only an accepted login goes on: command 8 with content 1. The refused test gets content 0
    // and returns here. Because of that, its wire shows only 8 and 29, never 17.
    if (command != 8 || m.value(QStringLiteral("content")).toInt() != 1)
        return;
    // The uid comes from the stored login rather than from the frame, so the requests always name
    // the account that was stored.
    const QString uid = UserDefaults::standard().stringValue(QStringLiteral("friend_login_uid"));
    // Together with the 29 the connection sends by itself after a login reply, an accepted login
    // reaches the wire as 8, 17, 29, 29, which is what the live tests expect.
    connection.writeData(BU::getWriteSOcketData(17, QStringLiteral("server"), 0, uid, 1, 0, 0));
    connection.writeData(BU::getWriteSOcketData(29, QStringLiteral("server"), 0, uid, 1, 0, 0));
}

} // namespace

// ---- The reader ---------------------------------------------------------------------------------

TEST(ChatFrameReader, CutsTheSameFramesHoweverTheStreamIsSplit)
{
    // Two complete frames whose content is be(4). The cases expect them to come out as commands 18
    // and 21.
    const QByteArray a = frame(SocketCommand::FriendList, 0, be(4));
    const QByteArray b = frame(SocketCommand::UserSearchResult, 0, be(4));
    // The 4 bytes of be(39) plus these 35 bytes make exactly 39. So the total counts its own four
    // bytes, and the skipped frame ends right where the next frame begins.
    const QByteArray filler35(35, '\x07');
    // Splits a buffer into one-byte reads, to show that a frame cut at every byte comes out the
    // same.
    const auto bytes = [](const QByteArray &all) {
        QList<QByteArray> out;
        for (char c : all)
            out << QByteArray(1, c);
        return out;
    };
    // Each case gives its reads in order, the commands expected out of them, and whether the
    // stream breaks. When it does not break, it also gives how many bytes must still wait in the
    // reader.
    const struct
    {
        const char *name;
        QList<QByteArray> reads;
        QList<int> commands;
        qsizetype waiting;
        bool broken;
    } cases[] = {
        {"two frames in one read", {a + b}, {18, 21}, 0, false},
        {"one frame byte by byte", bytes(a), {18}, 0, false},
        {"three bytes of the next wait", {a + b.left(3)}, {18}, 3, false},
        {"total 0 breaks the stream", {be(0) + a}, {}, 0, true},
        {"total -1 breaks the stream", {a + be(-1) + a}, {18}, 0, true},
        {"total 39 is skipped", {be(39) + filler35 + a}, {18}, 0, false},
        {"total 4 is skipped", {be(4) + a}, {18}, 0, false},
        {"a skipped frame split over reads", {be(39) + filler35.left(10), filler35.mid(10) + a}, {18}, 0, false},
    };
    for (const auto &c : cases) {
        // A fresh reader per case, so nothing buffered or skipped carries over.
        ChatFrameReader reader;
        QList<int> seen;
        bool broken = false;
        for (const QByteArray &read : c.reads) {
            reader.append(read);
            QByteArray f;
            ChatFrameReader::Next next;
            // Drains every complete frame, then stops on NeedMore or Broken. Each frame is parsed
            // only to read its command.
            while ((next = reader.next(&f)) == ChatFrameReader::Next::Frame)
                seen << BU::receiveDataParse(f).value(QStringLiteral("command")).toInt();
            // Once Broken, no later read is fed to the reader, and its buffer is no longer
            // checked.
            if (next == ChatFrameReader::Next::Broken) {
                broken = true;
                break;
            }
        }
        EXPECT_EQ(seen, c.commands) << c.name;
        EXPECT_EQ(broken, c.broken) << c.name;
        if (!c.broken)
            EXPECT_EQ(reader.bufferedBytes(), c.waiting) << c.name;
    }
}

TEST(ChatFrameReader, AnOversizedFrameIsDroppedAsItArrivesNeverHeld)
{
    // One byte over the largest frame the reader accepts.
    const qint32 total = SocketMessage::kMaximumLength + 1;
    const QByteArray a = frame(SocketCommand::FriendList, 0, be(4));
    ChatFrameReader reader;
    QByteArray f;
    // A first read of 1460 bytes: the 4-byte total and 1456 bytes of body. The reader must ask for
    // more rather than wait to hold the whole frame.
    reader.append(be(total) + QByteArray(1460 - 4, 'x'));
    EXPECT_EQ(reader.next(&f), ChatFrameReader::Next::NeedMore);
    // What remains of the oversized frame after the first read, fed in chunks of at most 64 KiB.
    qint64 left = total - 1460;
    qsizetype most = 0;
    while (left > 0) {
        const qsizetype n = qsizetype(qMin<qint64>(left, 64 * 1024));
        reader.append(QByteArray(n, 'x'));
        left -= n;
        // The largest buffer seen while the body streams in. The later check that it is 0 shows
        // the oversized bytes are dropped as they arrive, never held.
        most = qMax(most, reader.bufferedBytes());
        EXPECT_EQ(reader.next(&f), ChatFrameReader::Next::NeedMore);
    }
    EXPECT_EQ(most, 0);
    // Once exactly total bytes have passed, the next frame starts cleanly. It comes out byte for
    // byte unchanged, and the reader counts one skipped frame.
    reader.append(a);
    ASSERT_EQ(reader.next(&f), ChatFrameReader::Next::Frame);
    EXPECT_EQ(f, a);
    EXPECT_EQ(reader.skippedFrames(), 1);
}

// ---- Dispatch -------------------------------------------------------------------------------------

namespace {

// Signs in 1001, clears notifications and the badge, and opens the chatRecords model on an SQLite
// file in the documents directory. It builds the connection, adds address-book row 2002, and
// counts "friendMessage" posts.
class ChatDispatch : public CommunityFixture
{
protected:
    void SetUp() override
    {
        CommunityFixture::SetUp();
        signIn(QStringLiteral("1001"));
        LocalNotificationCenter::instance().reset();
        Application::instance().setApplicationIconBadgeNumber(0);
        ManagedObjectModel model;
        // The model is loaded from a Qt resource path. Setup stops if it is missing, since every
        // test here stores through it.
        ASSERT_TRUE(model.load(QStringLiteral(":/data/chatRecords.momd")));
        coordinator = std::make_unique<PersistentStoreCoordinator>(model);
        ASSERT_TRUE(coordinator->addSQLiteStore(Environment::instance().documentsDir() + QStringLiteral("/chatRecords.sqlite")));
        context = std::make_unique<ManagedObjectContext>(coordinator.get());
        // The connection gets the context through a callback that reads the member at call time.
        // TearDown resets the connection before the context, so the callback is never reached
        // after the context is gone.
        connection = std::make_unique<ChatConnection>([this] { return context.get(); });
        // A's row in the address book of the signed-in user 1001.
        exec(QStringLiteral("INSERT INTO addressTable (userID, nickName, loginID, status, unReadNum) "
                            "VALUES ('2002', '关云长', '1001', 0, 0)"));
        // Counts each friendMessage post. The burst test shows one post per stored batch, not one
        // per message.
        NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("friendMessage"),
                                                        [this](const Notification &) { ++friendMessages; });
    }
    void TearDown() override
    {
        // Removed first, since the observer's lambda captures this.
        NotificationCenter::defaultCenter().removeObserver(&observer);
        connection.reset();
        context.reset();
        CommunityFixture::TearDown();
    }

    // Every stored message's content (of one account, when given), in the order stored.
    QStringList stored(const QString &account = QString()) const
    {
        FetchRequest request;
        request.entityName = QStringLiteral("ChatTable");
        QList<ManagedObjectPtr> found;
        context->executeFetchRequest(request, &found);
        QStringList out;
        for (const ManagedObjectPtr &o : found)
            if (account.isEmpty() || o->value(QStringLiteral("loginID")) == account)
                out << o->value(QStringLiteral("content"));
        return out;
    }
    // Concatenated chat frames whose contents are decimal numbers. For example, texts(1000, 3)
    // carries "1000", "1001" and "1002".
    static QByteArray texts(int from, int count)
    {
        QByteArray bytes;
        for (int i = from; i < from + count; ++i)
            bytes += frame(SocketCommand::ChatMessage, 0, QByteArray::number(i));
        return bytes;
    }
    // The contents that texts(from, count) should store, in the same order.
    static QStringList numbers(int from, int count)
    {
        QStringList out;
        for (int i = from; i < from + count; ++i)
            out << QString::number(i);
        return out;
    }

    std::unique_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
    std::unique_ptr<ChatConnection> connection;
    QObject observer;
    int friendMessages = 0;
};

// An 8 by 6 blue PNG, encoded in memory. Sent with messageType 1, it is a picture message.
QByteArray pngBytes()
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    picture.save(&out, "PNG");
    return png;
}

} // namespace

TEST_F(ChatDispatch, APictureWithNoReceiverIsStoredAndAnnounced)
{
    // No delegate is set, so storing, the address book and the notification must happen without a
    // screen.
    connection->readBytes(frame(SocketCommand::ChatMessage, 1, pngBytes()));
    // Pictures are decoded off the main thread.
    ASSERT_TRUE(StandinFixture::waitFor([] { return !LocalNotificationCenter::instance().delivered().isEmpty(); }));

    // The picture is written to its own file under chatImage, and the stored record's content is
    // that file's name.
    const QStringList files = QDir(Environment::instance().documentsDir() + QStringLiteral("/chatImage")).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QList<chatRecordRule> stored = DBOperator::coreDataqueryChatRecord(QStringLiteral("2002"), QStringLiteral("1001"), 0, context.get());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().content, files.first());
    EXPECT_EQ(stored.first().contentType, 1);
    // The sender's row shows the last message as "图片" with one unread.
    EXPECT_EQ(column(QStringLiteral("SELECT word || '/' || unReadNum FROM addressTable WHERE userID='2002'")),
              QStringList({QStringLiteral("图片/1")}));
    EXPECT_EQ(friendMessages, 1);
    const LocalNotification n = LocalNotificationCenter::instance().delivered().first();
    // The alert body is the sender's nickname from the address book followed by the picture
    // marker.
    EXPECT_EQ(n.alertBody, QStringLiteral("关云长:[图片]"));
    EXPECT_EQ(n.soundName, QStringLiteral("alarmsound.caf"));
    EXPECT_TRUE(LocalNotificationCenter::hasSound(n.soundName));
    // Each notice is delivered at once and not repeated: no repeat interval and no fire date. The
    // badge follows the unread count.
    EXPECT_EQ(n.repeatInterval, 0);
    EXPECT_FALSE(n.fireDate.isValid());
    EXPECT_EQ(Application::instance().applicationIconBadgeNumber(), 1);
}

TEST_F(ChatDispatch, ATextReachesTheReceiverBeforeTheNotification)
{
    Receiver receiver;
    connection->setSocketDelegate(&receiver);
    // The content is markup, and it is passed through unchanged, both to the screen and into the
    // alert body.
    connection->readBytes(frame(SocketCommand::ChatMessage, 0, QStringLiteral("<b>明日攻城</b>").toUtf8()));
    ASSERT_EQ(receiver.commands, QList<int>({3}));
    // 0 notifications when the screen heard of the chat: the delegate is called before the notice
    // goes out.
    EXPECT_EQ(receiver.notificationsWhenToldOfChat, 0);
    const chatRecordRule record = receiver.messages.first().value(QStringLiteral("content")).value<chatRecordRule>();
    EXPECT_EQ(record.content, QStringLiteral("<b>明日攻城</b>"));
    EXPECT_EQ(record.fromUserId, QStringLiteral("2002"));
    EXPECT_EQ(record.toUserId, QStringLiteral("1001"));
    ASSERT_EQ(LocalNotificationCenter::instance().delivered().size(), 1);
    EXPECT_EQ(LocalNotificationCenter::instance().delivered().first().alertBody, QStringLiteral("关云长:<b>明日攻城</b>"));

    // A receiver destroyed without unhooking is never called.
    {
        Receiver gone;
        connection->setSocketDelegate(&gone);
    }
    // A FriendList frame gives the connection a reason to reach for its delegate after `gone` has
    // been destroyed.
    connection->readBytes(frame(SocketCommand::FriendList, 0, be(4)));
    EXPECT_EQ(connection->thesocketdelegate(), nullptr);
}

TEST_F(ChatDispatch, ABurstIsStoredBatchByBatchWithTheEventLoopBetween)
{
    const int batch = ChatConnection::kBatchSize;
    // For example, if kBatchSize were 100, that is 250 messages, stored 100, 100 and 50 over three
    // event-loop turns. That is why friendMessage is posted three times.
    const int total = 2 * batch + 50;
    Receiver receiver;
    connection->setSocketDelegate(&receiver);
    // What is stored and announced when the receiver hears of each message.
    QList<int> storedWhenTold, announcedWhenTold;
    // Snapshots, at each delegate call, how many rows are stored and how many notices are out.
    // This gives the order of storing, telling and announcing within a batch.
    receiver.onRead = [&](int, const QVariantMap &) {
        storedWhenTold << int(stored().size());
        announcedWhenTold << int(LocalNotificationCenter::instance().delivered().size());
    };

    // readBytes returns after the first batch. The rest waits for later turns of the event loop.
    connection->readBytes(texts(0, total));
    // The first batch is whole before the event loop runs: stored, then told, then announced.
    EXPECT_EQ(stored(), numbers(0, batch));
    EXPECT_EQ(receiver.commands.size(), batch);
    // Even the first message of a batch is told only after the whole batch is stored.
    EXPECT_EQ(storedWhenTold.first(), batch);
    // No notice goes out until every message of the batch has been told. After that there is one
    // notice per message.
    EXPECT_EQ(announcedWhenTold.last(), 0);
    EXPECT_EQ(friendMessages, 1);
    EXPECT_EQ(LocalNotificationCenter::instance().delivered().size(), batch);

    // waitFor turns the event loop, which lets the remaining batches run.
    ASSERT_TRUE(StandinFixture::waitFor([&] { return receiver.commands.size() == total; }));
    EXPECT_EQ(stored(), numbers(0, total));
    QStringList told;
    for (const QVariantMap &m : receiver.messages)
        told << m.value(QStringLiteral("content")).value<chatRecordRule>().content;
    EXPECT_EQ(told, numbers(0, total));
    // At the first message of the second batch, that whole batch is already stored as well.
    EXPECT_EQ(storedWhenTold.at(batch), 2 * batch);
    EXPECT_EQ(storedWhenTold.last(), total);
    EXPECT_EQ(friendMessages, 3);
    EXPECT_EQ(LocalNotificationCenter::instance().delivered().size(), total);
    // The last notice and the sender's row both name the last message. The unread count and the
    // badge equal the number of messages.
    EXPECT_EQ(LocalNotificationCenter::instance().delivered().last().alertBody,
              QStringLiteral("关云长:%1").arg(total - 1));
    EXPECT_EQ(Application::instance().applicationIconBadgeNumber(), total);
    EXPECT_EQ(column(QStringLiteral("SELECT word || '/' || unReadNum FROM addressTable WHERE userID='2002'")),
              QStringList({QStringLiteral("%1/%2").arg(total - 1).arg(total)}));
}

TEST_F(ChatDispatch, PicturesThatArriveTogetherAreAllStoredInOrder)
{
    // 120 x 90, as the app sends them.
    QImage small(120, 90, QImage::Format_RGB32);
    // A 120 by 90 picture, larger than pngBytes, so its decoding takes longer on the worker.
    small.fill(QColor(200, 120, 40));
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    small.save(&out, "PNG");
    const QByteArray picture = frame(SocketCommand::ChatMessage, 1, png);
    const auto repeated = [](const QByteArray &bytes, int n) {
        QByteArray all;
        for (int i = 0; i < n; ++i)
            all += bytes;
        return all;
    };
    // Pictures are compared as this word, because their stored content is a generated file name.
    const QString kPicture = QStringLiteral("picture");
    const struct
    {
        const char *name;
        QByteArray read;
        QStringList told; // texts by content, pictures as "picture"
    } cases[] = {
        {"two pictures", repeated(picture, 2), {kPicture, kPicture}},
        {"three pictures", repeated(picture, 3), {kPicture, kPicture, kPicture}},
        {"ten pictures", repeated(picture, 10), QStringList(10, kPicture)},
        {"a picture among texts", texts(1, 1) + picture + texts(2, 2) + picture + picture + texts(4, 1),
         {QStringLiteral("1"), kPicture, QStringLiteral("2"), QStringLiteral("3"), kPicture, kPicture, QStringLiteral("4")}},
    };
    // A worker is sometimes done before its future is looked at: the decoding is then over
    // when the reader hangs its continuation on it.
    const struct
    {
        const char *name;
        // An empty decoder leaves the connection's own decoding on a worker.
        ChatConnection::HeavyDecoder decoder;
    } decoders[] = {
        {"on a worker", {}},
        {"done before it is looked at",
         [](const QByteArray &f) {
             // Parses on the thread pool, then blocks until it is done, so the future handed back
             // is already finished.
             QFuture<QVariantMap> done = QtConcurrent::run([f] { return BU::receiveDataParse(f); });
             done.waitForFinished();
             return done;
         }},
    };
    for (const auto &d : decoders) {
        for (const auto &c : cases) {
            const std::string name = std::string(d.name) + ", " + c.name;
            // A new connection for each pair, on the same store. Rows from earlier pairs remain,
            // which is why only rows past `before` are compared.
            connection = std::make_unique<ChatConnection>([this] { return context.get(); });
            connection->setHeavyDecoder(d.decoder);
            Receiver receiver;
            connection->setSocketDelegate(&receiver);
            const qsizetype before = stored().size();

            connection->readBytes(c.read);
            // Waits up to 10 s for at least as many tellings as expected. Any extra would then
            // show in the comparison.
            ASSERT_TRUE(StandinFixture::waitFor([&] { return receiver.commands.size() >= c.told.size(); }, 10000))
                << name << ": " << receiver.commands.size() << " told";
            // A 50 ms turn of the event loop with no condition, so late or doubled deliveries have
            // time to appear.
            StandinFixture::waitFor([] { return false; }, 50);
            QStringList told, kept;
            for (const QVariantMap &m : receiver.messages) {
                const chatRecordRule r = m.value(QStringLiteral("content")).value<chatRecordRule>();
                told << (r.contentType == 1 ? kPicture : r.content);
            }
            for (const QString &content : stored().mid(before))
                kept << (content.endsWith(QStringLiteral(".png")) ? kPicture : content);
            EXPECT_EQ(told, c.told) << name;
            EXPECT_EQ(kept, c.told) << name;
            // Nothing may be left in the reader once every frame has come out.
            EXPECT_EQ(connection->readerBuffer().bufferedBytes(), 0) << name;
            // The receiver is a local of this iteration, so it is unhooked before it is destroyed.
            connection->setSocketDelegate(nullptr);
        }
    }
    // Every picture stored is a file of its own.
    const QStringList files = QDir(Environment::instance().documentsDir() + QStringLiteral("/chatImage")).entryList(QDir::Files);
    // Two decoders times 2 + 3 + 10 + 3 pictures gives 36 files, one for each stored picture.
    EXPECT_EQ(files.size(), 2 * (2 + 3 + 10 + 3));
}

TEST_F(ChatDispatch, WhatWasReadIsStoredWhenTheAppEnds)
{
    const int batch = ChatConnection::kBatchSize;
    // A burst part-way: the rest waits for the event loop, which never comes.
    connection->readBytes(texts(0, batch + 30));
    ASSERT_EQ(stored().size(), batch);
    // storeReadFrames stores the remaining 30 at once, without any event-loop turn.
    connection->storeReadFrames();
    EXPECT_EQ(stored(), numbers(0, batch + 30));

    // A picture on its way back from the worker, and texts behind it: all stored, in order,
    // and the worker's late answer stores nothing twice.
    connection->readBytes(frame(SocketCommand::ChatMessage, 1, pngBytes()) + texts(1000, 3));
    connection->storeReadFrames();
    const QStringList all = stored();
    ASSERT_EQ(all.size(), batch + 34);
    EXPECT_TRUE(all.at(batch + 30).endsWith(QStringLiteral(".png"))) << all.at(batch + 30).toStdString();
    EXPECT_EQ(all.mid(batch + 31), numbers(1000, 3));
    // Gives the worker's own result time to come back. The count must not change.
    StandinFixture::waitFor([] { return false; }, 100);
    EXPECT_EQ(stored().size(), batch + 34);
}

namespace {

// A chat server for one burst per connection: it answers the login, writes the connection's
// frames in one go and, unless told to stay, closes normally.
class BurstServer : public QObject
{
public:
    // Indexed by the order connections are accepted. A connection past the end of the list gets no
    // burst.
    QList<QByteArray> bursts; // what each connection gets, in the order they come
    bool close = true;
    // QPointer, so a socket deleted by Qt reads as null rather than dangling.
    QList<QPointer<QTcpSocket>> sockets;

    BurstServer()
    {
        // Port 0 lets the system choose a free port, which port() reports.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = server.nextPendingConnection();
            // Picked by the number of sockets accepted so far: the first connection gets
            // bursts[0], a reconnection gets bursts[1].
            const QByteArray burst = bursts.value(sockets.size());
            sockets << socket;
            // Whatever the client sends is read and ignored. The dynamic property makes the answer
            // go out only once per socket, however many reads the login takes.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, burst] {
                socket->readAll();
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                // An accepted login, with content be(1), followed in the same write by the burst.
                // The client therefore has everything queued behind its login reply.
                socket->write(ChatServerService::frame(8, QStringLiteral("1001"), 1, QStringLiteral("server"), 0, be(1))
                              + burst);
                // disconnectFromHost lets pending bytes be written before closing, so the whole
                // burst reaches the client first.
                if (close)
                    socket->disconnectFromHost();
            });
        });
    }
    quint16 port() const { return server.serverPort(); }
    // Stores this server's address, and a token for the signed-in 1001: the connection logs
    // in only with a whole login.
    void storeAsChatServer() const
    {
        // The token is a fixed string that this server never checks. The uid stays the fixture's
        // 1001.
        setDefault("host_ip", QStringLiteral("127.0.0.1"));
        setDefault("host_port", QString::number(port()));
        setDefault("friend_login_token", QStringLiteral("burst-token"));
    }

private:
    QTcpServer server;
};

// What a receiver was told of, texts by content and pictures as "picture".
QStringList told(const Receiver &receiver)
{
    // Only command-3 entries are counted, since logins, friend lists and 1000 notices are mixed
    // into the same lists.
    QStringList out;
    for (int i = 0; i < receiver.commands.size(); ++i) {
        if (receiver.commands.at(i) != 3)
            continue;
        const chatRecordRule r = receiver.messages.at(i).value(QStringLiteral("content")).value<chatRecordRule>();
        out << (r.contentType == 1 ? QStringLiteral("picture") : r.content);
    }
    return out;
}

// Empty when the lists are equal, else where they part.
std::string difference(const QStringList &got, const QStringList &want)
{
    if (got == want)
        return {};
    // Returns the first index where the lists differ, with up to three items from there. For got
    // [1, 2, x] and want [1, 2, 3], it gives "3 of 3, from #2: x instead of 3".
    qsizetype i = 0;
    while (i < got.size() && i < want.size() && got.at(i) == want.at(i))
        ++i;
    return QStringLiteral("%1 of %2, from #%3: %4 instead of %5")
        .arg(got.size())
        .arg(want.size())
        .arg(i)
        .arg(got.mid(i, 3).join(QLatin1Char(' ')), want.mid(i, 3).join(QLatin1Char(' ')))
        .toStdString();
}

QStringList picturesAsOne(const QStringList &stored)
{
    // Pictures are collapsed to "picture" so stored lists compare with the expected ones.
    QStringList out;
    for (const QString &content : stored)
        out << (content.endsWith(QStringLiteral(".png")) ? QStringLiteral("picture") : content);
    return out;
}

} // namespace

TEST_F(ChatDispatch, EveryFrameSentBeforeTheServerClosesIsStoredOnceInOrder)
{
    const QByteArray picture = frame(SocketCommand::ChatMessage, 1, pngBytes());
    // A burst of texts and pictures, and the contents it stores.
    const auto burst = [&](const QString &shape, int from, QStringList *expected) {
        QByteArray bytes;
        for (int i = 0; i < shape.size(); ++i) {
            if (shape.at(i) == QLatin1Char('p')) {
                bytes += picture;
                *expected << QStringLiteral("picture");
            } else {
                bytes += texts(from + i, 1);
                *expected << QString::number(from + i);
            }
        }
        return bytes;
    };
    const int batch = ChatConnection::kBatchSize;
    const struct
    {
        const char *name;
        QString shape;       // t a text, p a picture
        QString reconnected; // what a second connection brings, made as soon as the first ends
    } cases[] = {
        {"a thousand texts", QString(1000, QLatin1Char('t')), {}},
        {"ten pictures", QString(10, QLatin1Char('p')), {}},
        {"pictures among batches of texts",
         QString(batch + 20, QLatin1Char('t')) + "pptpt" + QString(batch, QLatin1Char('t')) + "ptp", {}},
        {"the next connection's frames come after the last one's", "tpt" + QString(batch + 5, QLatin1Char('t')) + "p",
         "tpt"},
    };
    for (const auto &c : cases) {
        // A new connection per case. The shared socket is cleared, so nothing of the last case
        // remains.
        connection = std::make_unique<ChatConnection>([this] { return context.get(); });
        BussinessUtil::setTheSocket({});
        QStringList expected;
        BurstServer server;
        server.bursts << burst(c.shape, 0, &expected);
        if (!c.reconnected.isEmpty())
            server.bursts << burst(c.reconnected, 100000, &expected);
        server.storeAsChatServer();
        Receiver receiver;
        // Only the first end reconnects. The second connection ends when its own server closes.
        if (!c.reconnected.isEmpty())
            receiver.onDisconnect = [&] {
                if (receiver.disconnects == 1)
                    connection->setClient();
            };
        connection->setSocketDelegate(&receiver);
        const qsizetype before = stored().size();

        connection->setClient();
        const int ends = c.reconnected.isEmpty() ? 1 : 2;
        // Needs both that every connection ended and that enough rows exist. Either one alone
        // could pass before all the frames were stored.
        EXPECT_TRUE(StandinFixture::waitFor(
            [&] { return receiver.disconnects >= ends && stored().size() - before >= expected.size(); }, 20000))
            << c.name << ": " << stored().size() - before << " of " << expected.size() << " stored";
        // Nothing more comes, and nothing twice.
        StandinFixture::waitFor([] { return false; }, 100);
        EXPECT_EQ(difference(picturesAsOne(stored().mid(before)), expected), "") << c.name;
        EXPECT_EQ(difference(told(receiver), expected), "") << c.name;
        EXPECT_EQ(receiver.disconnects, ends) << c.name;
        // Once the server closes, the connection lets go of its client.
        EXPECT_EQ(connection->client(), nullptr) << c.name;
        connection->setSocketDelegate(nullptr);
    }
}

TEST_F(ChatDispatch, QuittingDuringABurstStoresWhatTheSocketStillHolds)
{
    // The first picture stays on its worker until the app quits, so the reader takes nothing
    // more from the socket meanwhile.
    QPromise<QVariantMap> firstPicture;
    QByteArray firstFrame;
    int decodes = 0;
    // The first decode gets an unfinished promise, held until the test finishes it. Every later
    // decode runs on the thread pool.
    connection->setHeavyDecoder([&](const QByteArray &f) {
        if (decodes++ == 0) {
            firstFrame = f;
            firstPicture.start();
            return firstPicture.future();
        }
        return QtConcurrent::run([f] { return BU::receiveDataParse(f); });
    });
    QStringList expected;
    // The held picture, with three texts behind it that must wait for it.
    QByteArray first = frame(SocketCommand::ChatMessage, 1, pngBytes()) + texts(0, 3);
    expected << QStringLiteral("picture") << numbers(0, 3);
    QByteArray rest;
    // 30 more pairs of a picture and a text numbered 100 to 129, written only after the first
    // picture is held.
    for (int i = 0; i < 30; ++i) {
        rest += frame(SocketCommand::ChatMessage, 1, pngBytes()) + texts(100 + i, 1);
        expected << QStringLiteral("picture") << QString::number(100 + i);
    }
    BurstServer server;
    // The socket stays open, so only storeReadFrames ends the connection.
    server.close = false;
    server.bursts << first;
    server.storeAsChatServer();
    connection->setClient();
    ASSERT_TRUE(StandinFixture::waitFor([&] { return decodes == 1; }));
    server.sockets.first()->write(rest);
    // Waits until the server has flushed the rest. Nothing may be stored yet, since every frame is
    // queued behind the held picture.
    ASSERT_TRUE(StandinFixture::waitFor([&] { return server.sockets.first()->bytesToWrite() == 0; }));
    StandinFixture::waitFor([] { return false; }, 50);
    ASSERT_TRUE(stored().isEmpty());

    // The picture is released, and storeReadFrames runs with no event-loop turn. Everything the
    // socket held is stored in order, and the client and the shared socket are both cleared.
    firstPicture.addResult(BU::receiveDataParse(firstFrame));
    firstPicture.finish();
    connection->storeReadFrames();
    EXPECT_EQ(difference(picturesAsOne(stored()), expected), "");
    EXPECT_EQ(connection->client(), nullptr);
    EXPECT_TRUE(BussinessUtil::returnTheSocket().isNull());
    // Nothing is stored twice afterwards.
    StandinFixture::waitFor([] { return false; }, 100);
    EXPECT_EQ(stored().size(), expected.size());
}

TEST_F(ChatDispatch, FramesThatCannotBeUsedAreDroppedAndReadingGoesOn)
{
    Receiver receiver;
    connection->setSocketDelegate(&receiver);
    // Counts frames the connection refuses.
    QSignalSpy dropped(connection.get(), &ChatConnection::frameDropped);
    const QByteArray request = BU::userRecordData({{UserField::text(UserField::UserId, QStringLiteral("3003")),
                                                    UserField::text(UserField::NickName, QStringLiteral("张翼德")),
                                                    UserField::text(UserField::Word, QStringLiteral("结拜否？"))}});
    // Six frames in one read. The three that are told come out as 3, 18 and 12. The chat with
    // messageType 14, the number in place of a user, and RemoveFriend are dropped, which makes the
    // three frameDropped signals.
    connection->readBytes(frame(SocketCommand::ChatMessage, 14, "unread")        // messageType 14: no content
                          + frame(SocketCommand::FriendRequest, 0, be(7))        // a number where a user is due
                          + frame(SocketCommand::ChatMessage, 0, "\xC3\x28")     // invalid UTF-8 reads ""
                          + frame(SocketCommand::RemoveFriend)                   // not for the app
                          + frame(SocketCommand::FriendList, 0, be(4))
                          + frame(SocketCommand::FriendRequest, 0, request, QStringLiteral("3003")));
    EXPECT_EQ(receiver.commands, QList<int>({3, 18, 12}));
    // The invalid UTF-8 chat is still told, with an empty content.
    EXPECT_EQ(receiver.messages.first().value(QStringLiteral("content")).value<chatRecordRule>().content, QString());
    EXPECT_EQ(dropped.size(), 3);
    // Only the well-formed request was stored, as pending, and announced.
    EXPECT_EQ(column(QStringLiteral("SELECT userID || '/' || status || '/' || word FROM addressTable WHERE userID='3003'")),
              QStringList({QStringLiteral("3003/1/结拜否？")}));
    // The empty chat and the request each raise one notice and one friendMessage post.
    ASSERT_EQ(LocalNotificationCenter::instance().delivered().size(), 2);
    EXPECT_EQ(LocalNotificationCenter::instance().delivered().last().alertBody, QStringLiteral("接收到好友请求"));
    EXPECT_EQ(friendMessages, 2);
}

TEST_F(ChatDispatch, AProfileUpdateChangesTheSendersRow)
{
    Receiver receiver;
    connection->setSocketDelegate(&receiver);
    // Only nickname and avatar are sent; the sender's row takes them.
    const QByteArray change = BU::userRecordData({{UserField::text(UserField::NickName, QStringLiteral("美髯公")),
                                                   UserField::text(UserField::Avatar, QStringLiteral("H011"))}});
    connection->readBytes(frame(SocketCommand::ProfileUpdate, 0, change));
    EXPECT_EQ(receiver.commands, QList<int>({26}));
    // The screen is told which user changed: the frame's sender, 2002.
    EXPECT_EQ(receiver.messages.first().value(QStringLiteral("content")).toString(), QStringLiteral("2002"));
    EXPECT_EQ(column(QStringLiteral("SELECT nickName || '/' || avatar || '/' || groupFlag FROM addressTable WHERE userID='2002'")),
              QStringList({QStringLiteral("美髯公/H011/M")}));
}

// ---- Against the chat stand-in --------------------------------------------------------------------

namespace {

class ChatConnectionLive : public StandinFixture
{
protected:
    // Connects against StandinServer's chat part, with no chat store: the context callback returns
    // null. The shared socket is cleared first, so no earlier test's socket is seen.
    void SetUp() override
    {
        StandinFixture::SetUp();
        BussinessUtil::setTheSocket({});
        connection = std::make_unique<ChatConnection>([] { return nullptr; });
        connection->setSocketDelegate(&receiver);
        signInAs(QStringLiteral("10001"));
    }
    void TearDown() override
    {
        connection.reset();
        BussinessUtil::setTheSocket({});
        // One test scales the timeout down, so it is restored here. Alerts left visible are
        // deleted.
        Environment::instance().setHttpTimeoutScale(1.0);
        for (AlertView *a : AlertView::visibleAlerts())
            a->deleteLater();
        StandinFixture::TearDown();
    }

    void signInAs(const QString &uid)
    {
        // The user name is stored percent-encoded, and the login test checks it reaches the wire
        // unchanged.
        storeChatLogin(standin(), uid, QStringLiteral("%E8%B5%B5%E5%AD%90%E9%BE%99"));
    }

    // The frames the stand-in received, by command.
    QStringList wire() const
    {
        QStringList out;
        // requests() is called on a non-const standin(), hence the const_cast. mid(6) drops the
        // 6-character "frame:" prefix, so "frame:17" becomes "17".
        for (const StandinRequest &r : const_cast<ChatConnectionLive *>(this)->standin().requests(StandinServer::Chat))
            out << r.key.mid(6);
        return out;
    }

    // Acts as the sign-in calendar: on an accepted login it asks for the friends.
    void actAsCalendar()
    {
        receiver.onRead = [this](int command, const QVariantMap &m) { askForFriendsOnLogin(*connection, command, m); };
    }

    ChatServerService *chat() { return standin().part<ChatServerService>(); }

    Receiver receiver;
    std::unique_ptr<ChatConnection> connection;
};

} // namespace

TEST_F(ChatConnectionLive, AnAcceptedLoginIsFollowedBy17ThenTwoPostLogins)
{
    actAsCalendar();
    connection->setClient();
    // Right after setClient, the screen has only been told 1000 with "连接中...", before any reply.
    EXPECT_EQ(receiver.commands, QList<int>({1000}));
    EXPECT_EQ(receiver.messages.first().value(QStringLiteral("content")).toString(), QStringLiteral("连接中..."));
    ASSERT_NE(connection->client(), nullptr);
    EXPECT_EQ(BussinessUtil::returnTheSocket().data(), connection->client());
    ASSERT_TRUE(waitFor([&] { return receiver.commands.contains(18); }));
    // Four frames: the login, then 17 and 29 from the calendar's hook, and the connection's own
    // 29.
    ASSERT_TRUE(waitFor([&] { return wire().size() == 4; }));
    EXPECT_EQ(wire(), QStringList({QStringLiteral("8"), QStringLiteral("17"), QStringLiteral("29"), QStringLiteral("29")}));
    EXPECT_EQ(receiver.commands, QList<int>({1000, 8, 18}));
    // The friend list arrives as a QList<friendRule> under "content".
    const auto friends = receiver.messages.last().value(QStringLiteral("content")).value<QList<friendRule>>();
    ASSERT_EQ(friends.size(), 4);
    EXPECT_EQ(friends.first().fId, QStringLiteral("10001"));
    EXPECT_EQ(friends.first().nickName, QStringLiteral("常山赵子龙"));
    EXPECT_TRUE(connection->clientConnectFlag());
    // The login frame carried the user name as stored, and the log masks the token.
    const StandinRequest login = standin().requestsFor(QStringLiteral("frame:8")).first();
    EXPECT_EQ(login.queryValue(QStringLiteral("username")), QStringLiteral("%E8%B5%B5%E5%AD%90%E9%BE%99"));
    // The login frame's log line shows the token as "***" and never the stored value.
    EXPECT_TRUE(login.logLine().contains(QStringLiteral("token=***")));
    EXPECT_FALSE(login.logLine().contains(UserDefaults::standard().stringValue(QStringLiteral("friend_login_token"))));

    // An empty friend list arrives as the number 4.
    chat()->setEmptyFriendList(true);
    connection->writeData(BU::getWriteSOcketData(17, QStringLiteral("server"), 0, QStringLiteral("10001"), 1, 0, 0));
    ASSERT_TRUE(waitFor([&] { return receiver.commands.count(18) == 2; }));
    EXPECT_EQ(receiver.messages.last().value(QStringLiteral("content")).toInt(), 4);
}

TEST_F(ChatConnectionLive, ARefusedLoginSendsOnePostLoginClosesAndTheNextLoginReconnects)
{
    actAsCalendar();
    chat()->refuseNextLogin();
    connection->setClient();
    ASSERT_TRUE(waitFor([&] { return receiver.commands.contains(8); }));
    // A refused login is told as 8 with content 0.
    EXPECT_EQ(receiver.messages.at(receiver.commands.indexOf(8)).value(QStringLiteral("content")).toInt(), 0);
    // The connection is given up at once, so a new login connects with its own address.
    EXPECT_EQ(connection->client(), nullptr);
    EXPECT_TRUE(BussinessUtil::returnTheSocket().isNull());
    EXPECT_GE(receiver.disconnects, 1);
    // The server also sees the connection gone.
    ASSERT_TRUE(waitFor([&] { return chat()->connectionCount() == 0; }));
    EXPECT_EQ(wire(), QStringList({QStringLiteral("8"), QStringLiteral("29")}));

    signInAs(QStringLiteral("10001"));
    connection->setClient();
    // The second login adds 8, 17, 29 and 29 after the first attempt's two frames.
    ASSERT_TRUE(waitFor([&] { return wire().size() == 6; }));
    EXPECT_EQ(wire().mid(2), QStringList({QStringLiteral("8"), QStringLiteral("17"), QStringLiteral("29"), QStringLiteral("29")}));
}

TEST_F(ChatConnectionLive, ALostConnectionIsOpenedAgainOnlyWhenAsked)
{
    connection->setClient();
    ASSERT_TRUE(waitFor([&] { return receiver.commands.contains(8); }));
    chat()->dropConnection();
    // The server dropping the connection clears the client and the shared socket.
    ASSERT_TRUE(waitFor([&] { return connection->client() == nullptr; }));
    EXPECT_GE(receiver.disconnects, 1);
    EXPECT_TRUE(BussinessUtil::returnTheSocket().isNull());
    // Nothing reconnects by itself.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(chat()->connectionCount(), 0);

    // Asked twice before the new connection stands: one connection.
    EXPECT_FALSE(connection->clientConnectFlag());
    EXPECT_NE(connection->client(), nullptr);
    EXPECT_FALSE(connection->clientConnectFlag());
    ASSERT_TRUE(waitFor([&] { return receiver.commands.count(8) == 2; }));
    EXPECT_EQ(chat()->connectionCount(), 1);
    EXPECT_EQ(standin().requestsFor(QStringLiteral("frame:8")).size(), 2);
}

TEST_F(ChatConnectionLive, WritesWhileConnectingFollowTheLoginInOrder)
{
    // Neither write has a connection yet. Both wait and go out after the login, in the order
    // given.
    connection->writeData(BU::getWriteSOcketData(17, QStringLiteral("server"), 0, QStringLiteral("10001"), 1, 0, 0));
    connection->writeData(BU::getWriteSOcketData(29, QStringLiteral("server"), 0, QStringLiteral("10001"), 1, 0, 0));
    // writeTag counts the writes made.
    EXPECT_EQ(connection->writeTag(), 2);
    ASSERT_TRUE(waitFor([&] { return wire().size() == 4; }));
    EXPECT_EQ(wire(), QStringList({QStringLiteral("8"), QStringLiteral("17"), QStringLiteral("29"), QStringLiteral("29")}));
}

TEST_F(ChatConnectionLive, NoAddressOrAnUnusablePortConnectsNothing)
{
    // The empty port, 0, values past 65535, non-numeric text and negatives are all refused.
    for (const QString &port : {QString(), QStringLiteral("0"), QStringLiteral("70000"), QStringLiteral("80a"),
                                QStringLiteral("-1"), QStringLiteral("65536")}) {
        setDefault("host_port", port);
        receiver.commands.clear();
        const int tag = connection->writeTag();
        // A write with no usable port still tells the screen 1000, counts in writeTag and connects
        // nothing.
        connection->writeData("dropped");
        EXPECT_EQ(receiver.commands, QList<int>({1000})) << port.toStdString();
        EXPECT_EQ(connection->writeTag(), tag + 1);
        EXPECT_EQ(connection->client(), nullptr) << port.toStdString();
        EXPECT_EQ(connection->connectServer(), 2);
    }
    // Unusable ports raise no alert. The connect-failure alert is reserved for a connect that
    // fails at once.
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    // 65535, the top of the port range, is accepted.
    EXPECT_EQ(ChatConnection::portFromText(QStringLiteral("65535")), 65535);
}

TEST_F(ChatConnectionLive, AConnectThatFailsAtOnceAlertsAndTheNextTryConnectsAnew)
{
    // A host of spaces makes the connect fail at once.
    setDefault("host_ip", QStringLiteral("   "));
    connection->setClient();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
    // The alert title names the host as stored, spaces included.
    EXPECT_EQ(AlertView::visibleAlert()->title(), QStringLiteral("Connection failed to host    "));
    EXPECT_TRUE(AlertView::visibleAlert()->message().startsWith(QStringLiteral("1")));
    EXPECT_EQ(connection->client(), nullptr);
    EXPECT_TRUE(BussinessUtil::returnTheSocket().isNull());

    // After the failure nothing is left behind, so a proper login connects normally.
    signInAs(QStringLiteral("10001"));
    connection->setClient();
    ASSERT_TRUE(waitFor([&] { return receiver.commands.contains(8); }));
}

TEST_F(ChatConnectionLive, AConnectThatNeverCompletesTimesOut)
{
    Environment::instance().setHttpTimeoutScale(0.01); // 10 s -> 100 ms
    // The connect to this port must end by the scaled timeout. waitFor allows 5 s.
    SilentListener silent;
    setDefault("host_ip", QStringLiteral("127.0.0.1"));
    setDefault("host_port", QString::number(silent.port()));
    connection->setClient();
    ASSERT_TRUE(waitFor([&] { return receiver.disconnects > 0; }, 5000));
    EXPECT_EQ(connection->client(), nullptr);
    EXPECT_TRUE(BussinessUtil::returnTheSocket().isNull());
}

TEST_F(ChatConnectionLive, ServerBytesTheStreamCannotFollowEndTheConnection)
{
    connection->setClient();
    ASSERT_TRUE(waitFor([&] { return receiver.commands.contains(8); }));
    // A chat frame of messageType 14 is dropped, the next is read; split and joined frames
    // come out whole.
    const QByteArray list = ChatServerService::frame(18, QStringLiteral("10001"), 1, QStringLiteral("server"), 0, be(4));
    // A messageType 14 chat is dropped, and reading goes on.
    chat()->injectFrame(QStringLiteral("10001"), 3, 14, "skip me");
    // One whole friend list plus its first 5 bytes. Only one 18 can come out until the rest
    // arrives.
    chat()->writeRaw(QStringLiteral("10001"), list + list.left(5));
    ASSERT_TRUE(waitFor([&] { return receiver.commands.count(18) == 1; }));
    chat()->writeRaw(QStringLiteral("10001"), list.mid(5));
    ASSERT_TRUE(waitFor([&] { return receiver.commands.count(18) == 2; }));
    EXPECT_EQ(receiver.commands, QList<int>({1000, 8, 18, 18}));

    // A total of -1: the stream is lost; the connection ends the normal way.
    chat()->writeRaw(QStringLiteral("10001"), be(-1) + QByteArray(40, '\0'));
    ASSERT_TRUE(waitFor([&] { return connection->client() == nullptr; }));
    EXPECT_GE(receiver.disconnects, 1);
    EXPECT_EQ(connection->readerBuffer().bufferedBytes(), 0);
}

// ---- One account at a time ------------------------------------------------------------------------

TEST_F(ChatConnectionLive, AnIncompleteLoginIsNotConnected)
{
    // A login given up keeps its user id but not its token; a logout keeps neither.
    const struct
    {
        const char *name, *uid;
        bool withToken;
    } cases[] = {{"lapsed: no token", "10001", false}, {"no user id", "", true}};
    for (const auto &c : cases) {
        // Stores a whole login each round, then takes away the token or the uid.
        signInAs(QStringLiteral("10001"));
        setDefault("friend_login_uid", QString::fromLatin1(c.uid));
        if (!c.withToken)
            setDefault("friend_login_token", QString());
        connection->setClient();
        // Neither case makes a client. connectServer reports 2 and the flag stays false.
        EXPECT_EQ(connection->client(), nullptr) << c.name;
        EXPECT_EQ(connection->connectServer(), 2) << c.name;
        EXPECT_FALSE(connection->clientConnectFlag()) << c.name;
    }
    // 200 ms for any late attempt; the server must see no connection and no login frame.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(chat()->connectionCount(), 0);
    EXPECT_TRUE(standin().requestsFor(QStringLiteral("frame:8")).isEmpty());
}

namespace {

// The stand-ins held by a fixture that is not one of theirs.
struct HeldStandin : StandinFixture
{
    // Gives StandinFixture the test body it lacks, so it can be held as a member. ChatAccounts
    // calls its SetUp and TearDown itself.
    void TestBody() override {}
};

// The connection with a chat store against the chat stand-in, for two accounts: the demo
// account A ("20001": friends, waiting requests and messages) and B ("10001": none).
class ChatAccounts : public ChatDispatch
{
protected:
    // A's stored messages, friends and waiting requests come from StandinServer's data; B has
    // none.
    static inline const QString kA = QStringLiteral("20001");
    static inline const QString kB = QStringLiteral("10001");

    void SetUp() override
    {
        ChatDispatch::SetUp();
        // The dispatch fixture is set up first, then the held StandinServer. TearDown undoes them
        // in reverse order.
        live.SetUp();
        BussinessUtil::setTheSocket({});
        // A screen of the stored account: asks for the friends once its login is accepted,
        // stores the list it gets under the stored account.
        receiver.onRead = [this](int command, const QVariantMap &m) {
            askForFriendsOnLogin(*connection, command, m);
            // Only a real list is stored. The number 4 of an empty friend list fails canConvert
            // and is skipped.
            if (command == 18 && m.value(QStringLiteral("content")).canConvert<QList<friendRule>>())
                DBOperator::insertAddress(m.value(QStringLiteral("content")).value<QList<friendRule>>(), 18);
        };
        connection->setSocketDelegate(&receiver);
    }
    void TearDown() override
    {
        connection->setSocketDelegate(nullptr);
        connection.reset();
        BussinessUtil::setTheSocket({});
        live.TearDown();
        ChatDispatch::TearDown();
    }

    // The user name is the uid itself.
    void storeLogin(const QString &uid) { storeChatLogin(live.standin(), uid, uid); }
    ChatServerService *chat() { return live.standin().part<ChatServerService>(); }
    // The uid of every login frame the server received, in order.
    QStringList loginsOnTheWire()
    {
        QStringList out;
        for (const StandinRequest &r : live.standin().requestsFor(QStringLiteral("frame:8")))
            out << r.queryValue(QStringLiteral("uid"));
        return out;
    }

    HeldStandin live;
    Receiver receiver;
};

} // namespace

TEST_F(ChatAccounts, WhatTheOldAccountsConnectionStillHeldReachesNoScreen)
{
    storeLogin(kA);
    connection->setClient();
    // A's three waiting messages are stored under A.
    ASSERT_TRUE(StandinFixture::waitFor([&] { return stored(kA).size() == 3; }));

    // A picture to A is being decoded as B's login is connected: the old connection stores it
    // under A as it ends, and the screens, which work for B, hear nothing of it.
    QPromise<QVariantMap> picture;
    QByteArray pictureFrame;
    // Every decode from here on is held until the test finishes the promise.
    connection->setHeavyDecoder([&](const QByteArray &f) {
        pictureFrame = f;
        picture.start();
        return picture.future();
    });
    // B is stored as the login before the picture to A arrives, so the screens now work for B.
    storeLogin(kB);
    receiver.commands.clear();
    receiver.messages.clear();
    ASSERT_TRUE(chat()->injectFrame(kA, 3, 1, pngBytes(), QStringLiteral("10002")));
    ASSERT_TRUE(StandinFixture::waitFor([&] { return !pictureFrame.isEmpty(); }));
    picture.addResult(BU::receiveDataParse(pictureFrame));
    picture.finish();
    // B's login connects while A's connection still holds the picture. A's connection stores it
    // under A as it ends.
    connection->setClient();
    ASSERT_TRUE(StandinFixture::waitFor([&] { return stored(kA).size() == 4 && receiver.commands.contains(18); }));
    // The picture to A never reaches the screen, which by now only hears of B.
    EXPECT_FALSE(receiver.commands.contains(3));
}

TEST_F(ChatAccounts, ALoginOfAnotherAccountClosesTheOldConnectionAndWhatArrivedStaysWithItsAccount)
{
    // A's connection: its friends, its waiting requests and its three waiting messages.
    storeLogin(kA);
    connection->setClient();
    ASSERT_TRUE(StandinFixture::waitFor([&] { return stored(kA).size() == 3; }));
    // A's two waiting requests, from 10011 and 10013, are stored under A.
    ASSERT_TRUE(StandinFixture::waitFor([&] { return column(QStringLiteral("SELECT count(*) FROM addressTable WHERE loginID='20001' AND userID IN ('10011','10013')")) == QStringList{QStringLiteral("2")}; }));

    // B's login is stored; before it is connected, a text to A arrives on A's connection.
    storeLogin(kB);
    receiver.commands.clear();
    receiver.messages.clear();
    ASSERT_TRUE(chat()->injectFrame(kA, 3, 0, QStringLiteral("还在吗").toUtf8(), QStringLiteral("10002")));
    // The text to A, arriving after B was stored, is still stored under A.
    ASSERT_TRUE(StandinFixture::waitFor([&] { return stored(kA).size() == 4; }));
    EXPECT_EQ(stored(kA).last(), QStringLiteral("还在吗"));
    EXPECT_TRUE(receiver.commands.isEmpty()); // the screens work for B

    // B's login is connected: A's connection closes first, B logs in, B's friend list comes.
    connection->setClient();
    ASSERT_TRUE(StandinFixture::waitFor([&] { return receiver.commands.contains(18); }));
    // A logged in first and B second, on the same connection object.
    EXPECT_EQ(loginsOnTheWire(), QStringList({kA, kB}));
    EXPECT_EQ(connection->accountUid(), kB);
    // One connection remains, and A is no longer online at the server.
    ASSERT_TRUE(StandinFixture::waitFor([&] { return chat()->connectionCount() == 1 && !chat()->isOnline(kA); }));
    ASSERT_TRUE(chat()->injectFrame(kB, 3, 0, QStringLiteral("子龙，明日出征").toUtf8(), QStringLiteral("10005")));
    ASSERT_TRUE(StandinFixture::waitFor([&] { return stored(kB).size() == 1; }));

    // What landed under whom. B's address book is the list B's login brought.
    QStringList bFriends;
    for (const friendRule &f : receiver.messages.at(receiver.commands.lastIndexOf(18)).value(QStringLiteral("content")).value<QList<friendRule>>())
        bFriends << f.fId;
    bFriends.sort();
    ASSERT_TRUE(bFriends.contains(kB));
    // 10005 is one of A's friends only, so B's address book must not hold it.
    ASSERT_FALSE(bFriends.contains(QStringLiteral("10005"))); // one of A's friends only
    const struct
    {
        const char *what;
        QStringList found, expected;
    } rows[] = {
        {"B's messages", stored(kB), {QStringLiteral("子龙，明日出征")}},
        {"A's messages", stored(kA).mid(3), {QStringLiteral("还在吗")}},
        {"B's address book", column(QStringLiteral("SELECT userID FROM addressTable WHERE loginID='10001' ORDER BY userID")), bFriends},
        {"B's conversations", column(QStringLiteral("SELECT userID FROM addressTable WHERE loginID='10001' AND unReadNum>0")), {}},
        {"A's conversation with 10002", column(QStringLiteral("SELECT word FROM addressTable WHERE loginID='20001' AND userID='10002'")),
         {QStringLiteral("还在吗")}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(r.found, r.expected) << r.what;
}

TEST_F(ChatAccounts, WhateverEndsAConnectionWhatItDeliveredIsStoredUnderItsAccountABatchATurn)
{
    const int batch = ChatConnection::kBatchSize;
    // Pads to six digits: text(42) is "000042". Every text frame therefore has the same size,
    // which frameBytes measures once.
    const auto text = [](int i) { return QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')); };
    const auto textFrames = [&](int from, int count) {
        QByteArray bytes;
        for (int i = from; i < from + count; ++i)
            bytes += frame(SocketCommand::ChatMessage, 0, text(i).toUtf8(), QStringLiteral("10002"));
        return bytes;
    };
    const qsizetype frameBytes = textFrames(0, 1).size();
    // A's messages in the chat store, counted on every turn of the event loop.
    const QString storePath = Environment::instance().documentsDir() + QStringLiteral("/chatRecords.sqlite");
    // Counts A's rows by SQL on the store file.
    const auto storedOfA = [&] {
        return selectColumn(storePath, QStringLiteral("SELECT count(*) FROM ChatTable WHERE loginID='%1'").arg(kA)).value(0).toInt();
    };
    const auto contentsOf = [&](const QString &uid) {
        return selectColumn(storePath, QStringLiteral("SELECT content FROM ChatTable WHERE loginID='%1' ORDER BY rowid").arg(uid));
    };

    enum End { BLogsIn, ServerClosesThenBLogsIn, Lapse, Quit };
    const struct
    {
        const char *name;
        End end;
        int texts;
        // Sent first, so every text in the burst queues behind it.
        bool pictureFirst; // held on its worker until the connection has ended, so the texts wait
    } rows[] = {
        {"B's login connects while A's connection is live with 5,000 texts in the socket", BLogsIn, 5000, true},
        {"A's connection ends with 500 texts waiting for their batch, then B logs in", ServerClosesThenBLogsIn, 500, false},
        {"A's connection ends with a picture on the decoder and texts behind it, then B logs in",
         ServerClosesThenBLogsIn, 5, true},
        {"A's login lapses (the calendar's -1) during a burst", Lapse, 5000, true},
        {"the app quits during a flood", Quit, 40000, false},
    };
    for (const auto &r : rows) {
        // A new connection per row, sharing the same store and receiver.
        connection = std::make_unique<ChatConnection>([this] { return context.get(); });
        connection->setSocketDelegate(&receiver);
        BussinessUtil::setTheSocket({});
        QPromise<QVariantMap> picture;
        QByteArray pictureFrame;
        QByteArray burst = textFrames(0, r.texts);
        QStringList expected;
        for (int i = 0; i < r.texts; ++i)
            expected << text(i);
        if (r.pictureFirst) {
            connection->setHeavyDecoder([&](const QByteArray &f) {
                pictureFrame = f;
                picture.start();
                return picture.future();
            });
            burst.prepend(frame(SocketCommand::ChatMessage, 1, pngBytes(), QStringLiteral("10002")));
            expected.prepend(QStringLiteral("picture"));
        }
        // A's login, on a chat server of its own that writes the burst after the login reply.
        storeLogin(kA);
        BurstServer server;
        // Only this end closes from the server side. The other ends close from the app.
        server.close = r.end == ServerClosesThenBLogsIn;
        server.bursts << burst;
        server.storeAsChatServer();
        // Counts taken before this row, so only the rows added here are compared.
        const qsizetype beforeA = storedOfA(), beforeB = contentsOf(kB).size();
        // -1 until B signs in. The counts then record what existed at that moment.
        int notices = -1, badge = -1; // when B signed in
        // Records the notices and badge, then stores B's login and connects it.
        const auto bLogsIn = [&] {
            notices = int(LocalNotificationCenter::instance().delivered().size());
            badge = Application::instance().applicationIconBadgeNumber();
            storeLogin(kB);
            connection->setClient();
        };
        // When the server closes A's connection, B signs in, once; notices is no longer negative
        // afterwards.
        receiver.onDisconnect = [&] {
            if (r.end == ServerClosesThenBLogsIn && notices < 0)
                bLogsIn();
        };
        // A call that posts itself again: it runs once on every turn of the event loop.
        int seen = storedOfA(), mostInATurn = 0;
        bool counting = true;
        std::function<void()> turn;
        QObject turns;
        // Re-posts itself as a queued call on `turns`, so it runs once on each turn of the event
        // loop until counting stops.
        turn = [&] {
            const int now = storedOfA();
            mostInATurn = qMax(mostInATurn, now - seen);
            seen = now;
            if (counting)
                QMetaObject::invokeMethod(&turns, turn, Qt::QueuedConnection);
        };
        turn();

        connection->setClient();
        if (r.end == ServerClosesThenBLogsIn) {
            ASSERT_TRUE(StandinFixture::waitFor([&] { return notices >= 0 && receiver.commands.contains(18); })) << r.name;
        } else {
            // The burst is out of the server and, but for a flood, all in the app's socket behind
            // the picture on the decoder.
            ASSERT_TRUE(StandinFixture::waitFor([&] {
                // A flood waits until at least two batches are stored. Otherwise the wait is for
                // the picture on the decoder and the server's socket to be flushed.
                return !server.sockets.isEmpty()
                    && (r.end == Quit ? storedOfA() - beforeA >= 2 * batch
                                      : !pictureFrame.isEmpty() && server.sockets.first()->bytesToWrite() == 0);
            })) << r.name;
            StandinFixture::waitFor([] { return false; }, 100);
        }
        int atQuit = 0, heldAtQuit = 0;
        qsizetype heldBytes = 0;
        switch (r.end) {
        case BLogsIn:
            bLogsIn();
            break;
        // closeConnection, then giveUpLogin.
        case Lapse:
            // As the calendar does on -1: the connection ends, the login is given up.
            connection->closeConnection();
            AccountLogin::giveUpLogin();
            break;
        case Quit: {
            // Records the last turn before counting stops.
            turn();
            counting = false;
            atQuit = storedOfA() - int(beforeA);
            heldBytes = connection->readerBuffer().bufferedBytes();
            // Counts the whole frames the reader holds by copying its buffer into a fresh reader.
            ChatFrameReader held;
            held.append(connection->readerBuffer().buffered());
            QByteArray f;
            while (held.next(&f) == ChatFrameReader::Next::Frame)
                ++heldAtQuit;
            connection->storeReadFrames();
            // `seen` is reset so the quit's storing is not counted as one turn.
            seen = storedOfA(); // the quit's own storing is no turn of the event loop
            break;
        }
        case ServerClosesThenBLogsIn:
            break;
        }
        // Nothing is read once the connection ended.
        if (!server.sockets.isEmpty() && server.sockets.first())
            server.sockets.first()->write(textFrames(r.texts, 100));
        // The held picture is released only now, after the end.
        if (r.pictureFirst) {
            ASSERT_TRUE(StandinFixture::waitFor([&] { return !pictureFrame.isEmpty(); })) << r.name;
            picture.addResult(BU::receiveDataParse(pictureFrame));
            picture.finish();
        }
        if (r.end != Quit)
            StandinFixture::waitFor([&] { return storedOfA() - beforeA >= expected.size(); }, 20000);
        StandinFixture::waitFor([] { return false; }, 100);
        counting = false;

        const QStringList got = picturesAsOne(contentsOf(kA).mid(beforeA));
        if (r.end == Quit) {
            // What the reader held and at most the read-ahead more, in order, once.
            EXPECT_EQ(difference(got, expected.mid(0, got.size())), "") << r.name;
            // At least everything stored before the quit and every whole frame the reader held.
            EXPECT_GE(got.size(), atQuit + heldAtQuit) << r.name;
            // Anything beyond that is bounded in bytes. For example, with heldBytes of 0, at most
            // kReadAheadBytes / frameBytes more texts.
            EXPECT_LE((got.size() - atQuit) * frameBytes, heldBytes + TcpSocket::kReadAheadBytes) << r.name;
        } else {
            EXPECT_EQ(difference(got, expected), "") << r.name;
        }
        // Nothing of A's may land under B.
        EXPECT_EQ(contentsOf(kB).size(), beforeB) << r.name;
        EXPECT_LE(mostInATurn, batch) << r.name;
        if (notices >= 0) {
            // A's frames, read after B signed in, reach no screen and raise no notice.
            EXPECT_EQ(LocalNotificationCenter::instance().delivered().size(), notices) << r.name;
            EXPECT_EQ(Application::instance().applicationIconBadgeNumber(), badge) << r.name;
        }
        // Hooks are cleared before the next row's connection and server are made.
        receiver.onDisconnect = nullptr;
        connection->setSocketDelegate(nullptr);
    }
}

TEST_F(ChatAccounts, TheSameAccountWithANewTokenLogsInAgainWithIt)
{
    storeLogin(kA);
    connection->setClient();
    ASSERT_TRUE(StandinFixture::waitFor([&] { return receiver.commands.count(8) == 1 && stored(kA).size() == 3; }));
    // The first connection's client is kept, to show that a new one is made.
    TcpSocket *first = connection->client();

    // A's login lapsed and A signed in again: a new token, while the old connection is up.
    AccountLogin::giveUpLogin();
    setDefault("friend_login_token", live.standin().part<AccountService>()->issueChatToken(kA));
    connection->setClient();
    EXPECT_NE(connection->client(), first);
    ASSERT_TRUE(StandinFixture::waitFor([&] { return receiver.commands.count(8) == 2; }));
    // The second login, with the new token, is accepted: content 1.
    EXPECT_EQ(receiver.messages.at(receiver.commands.lastIndexOf(8)).value(QStringLiteral("content")).toInt(), 1);
    EXPECT_EQ(loginsOnTheWire(), QStringList({kA, kA}));
    // A's old connection is closed, leaving one.
    ASSERT_TRUE(StandinFixture::waitFor([&] { return chat()->connectionCount() == 1; }));
}
