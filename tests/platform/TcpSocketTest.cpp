// The TCP client socket: connect, tagged reads, ordered writes, and every way to unconnected.
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "Environment.h"
#include "SilentListener.h"
#include "TcpSocket.h"

namespace {

// Pumps the event loop, waking at least every 20 ms, until the predicate holds; returns false if
// the deadline passes first. Called with a predicate that always fails, it simply processes events
// for ms.
bool waitFor(const std::function<bool()> &pred, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Writes down every callback as a short text.
class Recorder : public TcpSocketDelegate
{
public:
    QStringList events;
    QByteArray read;
    // Hooks that let a test make its next socket call from inside a callback.
    std::function<void(TcpSocket *)> onConnect;
    std::function<void(TcpSocket *, const QByteArray &)> onRead;

    void socketDidConnect(TcpSocket *s, const QString &host, quint16) override
    {
        events << QStringLiteral("connect ") + host;
        if (onConnect)
            onConnect(s);
    }
    void socketDidRead(TcpSocket *s, const QByteArray &data, long tag) override
    {
        events << QStringLiteral("read %1").arg(tag);
        // Data accumulates across reads, so tests compare the whole stream.
        read += data;
        if (onRead)
            onRead(s, data);
    }
    void socketDidWrite(TcpSocket *, long tag) override { events << QStringLiteral("wrote %1").arg(tag); }
    void socketWillDisconnect(TcpSocket *, const TcpSocketError &e) override
    {
        events << QStringLiteral("error %1").arg(e.code);
    }
    void socketDidDisconnect(TcpSocket *) override { events << QStringLiteral("disconnect"); }
    bool disconnected() const { return events.contains(QStringLiteral("disconnect")); }
};

// Local server on a port chosen by the OS. It keeps the last accepted socket and appends
// everything read from it to received. The QPointer goes null if that socket is deleted, so tests
// check it before use.
class Peer : public QObject
{
public:
    QTcpServer server;
    QPointer<QTcpSocket> socket;
    QByteArray received;
    Peer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this] { received += socket->readAll(); });
        });
    }
    quint16 port() const { return server.serverPort(); }
};

} // namespace

TEST(TcpSocket, ConnectsReadsByTagAndWritesInOrder)
{
    Peer peer;
    Recorder r;
    TcpSocket socket(&r);
    // Writes made while connecting go out first, in call order.
    ASSERT_TRUE(socket.connectToHost(QStringLiteral("127.0.0.1"), peer.port()));
    // Written before the connection exists, so it is queued and sent once connected, ahead of
    // "two,".
    socket.writeData("one,", 1);
    // Set before the event loop next runs, so the hook is in place when the connect callback
    // fires.
    r.onConnect = [](TcpSocket *s) {
        s->writeData("two,", 2);
        // Arms a single read with tag 7.
        s->readData(7);
    };
    ASSERT_TRUE(waitFor([&] { return peer.received == "one,two,"; }));
    EXPECT_TRUE(socket.isConnected());
    ASSERT_TRUE(waitFor([&] { return r.events.contains(QStringLiteral("wrote 2")); }));
    EXPECT_LT(r.events.indexOf(QStringLiteral("wrote 1")), r.events.indexOf(QStringLiteral("wrote 2")));

    // One armed read takes what came; later bytes wait for the next read.
    peer.socket->write("abc");
    ASSERT_TRUE(waitFor([&] { return r.read == "abc"; }));
    peer.socket->write("def");
    QCoreApplication::processEvents();
    // With no read armed, "def" must stay undelivered for 100 ms.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(r.read, "abc");
    // Arming tag 8 delivers the waiting "def".
    socket.readData(8);
    ASSERT_TRUE(waitFor([&] { return r.read == "abcdef"; }));
    EXPECT_TRUE(r.events.contains(QStringLiteral("read 8")));

    // The peer closing: a disconnect without an error.
    peer.socket->close();
    ASSERT_TRUE(waitFor([&] { return r.disconnected(); }));
    EXPECT_FALSE(r.events.join(' ').contains(QStringLiteral("error")));
    EXPECT_TRUE(socket.isDisconnected());
}

TEST(TcpSocket, BytesSentRightBeforeThePeerClosesStillArrive)
{
    Peer peer;
    Recorder r;
    TcpSocket socket(&r);
    // Every read re-arms the next, so all incoming data is taken in chunks under tag 0.
    r.onConnect = [](TcpSocket *s) { s->readData(0); };
    r.onRead = [](TcpSocket *s, const QByteArray &) { s->readData(0); };
    ASSERT_TRUE(socket.connectToHost(QStringLiteral("127.0.0.1"), peer.port()));
    ASSERT_TRUE(waitFor([&] { return peer.socket && socket.isConnected(); }));
    peer.socket->write(QByteArray(200000, 'x'));
    // The peer closes after its 200000 bytes are queued. The test checks that all of them are read
    // before the disconnect is reported.
    peer.socket->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return r.disconnected(); }));
    EXPECT_EQ(r.read.size(), 200000);
}

TEST(TcpSocket, WhatWasReceivedIsTakenAtOnceUpToTheReadAheadAndNothingIsReadAfter)
{
    Peer peer;
    Recorder r;
    TcpSocket socket(&r);
    ASSERT_TRUE(socket.connectToHost(QStringLiteral("127.0.0.1"), peer.port()));
    ASSERT_TRUE(waitFor([&] { return peer.socket && socket.isConnected(); }));
    // More than the socket reads ahead, with no read armed: the rest waits in the network.
    QByteArray sent(TcpSocket::kReadAheadBytes + 64 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7 / 3);
    peer.socket->write(sent);
    // Waits until the peer has handed every byte to the network, then gives the socket another 50
    // ms.
    ASSERT_TRUE(waitFor([&] { return peer.socket->bytesToWrite() == 0; }));
    waitFor([] { return false; }, 50);
    // What was read ahead, in order, and not a byte more, whatever the peer still sends.
    const QByteArray taken = socket.takeReceived();
    // Exactly the read-ahead amount, even though more was sent.
    EXPECT_EQ(taken.size(), TcpSocket::kReadAheadBytes);
    EXPECT_TRUE(taken == sent.left(taken.size()));
    peer.socket->write(QByteArray(1000, 'y'));
    // After takeReceived, even an armed read gets nothing, though 1000 more bytes arrive.
    socket.readData(1);
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(r.events.filter(QStringLiteral("read")).isEmpty());
    EXPECT_TRUE(socket.takeReceived().isEmpty());
    // Writes go on, and the socket closes as usual.
    socket.writeData("bye", 2);
    ASSERT_TRUE(waitFor([&] { return peer.received.endsWith("bye"); }));
    // An explicit disconnect is still reported to the delegate.
    socket.disconnect();
    ASSERT_TRUE(waitFor([&] { return r.disconnected(); }));
}

TEST(TcpSocket, EveryFailedConnectEndsWithADisconnect)
{
    // A port that nobody listens on refuses.
    quint16 closedPort = 0;
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        // The server closes at the end of this scope, so nothing listens on the port afterwards.
        closedPort = s.serverPort();
    }
    Recorder refused;
    TcpSocket a(&refused);
    ASSERT_TRUE(a.connectToHost(QStringLiteral("127.0.0.1"), closedPort));
    ASSERT_TRUE(waitFor([&] { return refused.disconnected(); }));
    // A refusal reports exactly one error and then one disconnect, with no connect callback.
    EXPECT_EQ(refused.events, QStringList({QStringLiteral("error %1").arg(TcpSocketError::Refused), QStringLiteral("disconnect")}));

    // A connect that never completes times out (10 s scaled down).
    Environment::instance().setHttpTimeoutScale(0.02);
    Recorder timedOut;
    TcpSocket b(&timedOut);
    SilentListener silent;
    ASSERT_TRUE(b.connectToHost(QStringLiteral("127.0.0.1"), silent.port()));
    ASSERT_TRUE(waitFor([&] { return timedOut.disconnected(); }, 5000));
    Environment::instance().setHttpTimeoutScale(1.0);
    // Only the fact of an error is checked here, not its code.
    EXPECT_TRUE(timedOut.events.first().startsWith(QStringLiteral("error ")));

    // An unusable host or port fails at once, without any callback.
    Recorder bad;
    TcpSocket c(&bad);
    TcpSocketError error;
    // An empty host fails synchronously, filling in the code and a description.
    EXPECT_FALSE(c.connectToHost(QString(), 80, &error));
    EXPECT_EQ(error.code, TcpSocketError::BadParameter);
    EXPECT_FALSE(error.description.isEmpty());
    EXPECT_FALSE(c.connectToHost(QStringLiteral("127.0.0.1"), 0, &error));
    EXPECT_EQ(error.code, TcpSocketError::BadParameter);
    // 50 ms of events confirm that no deferred callback follows either failure.
    waitFor([] { return false; }, 50);
    EXPECT_TRUE(bad.events.isEmpty());
}

TEST(TcpSocket, ClosingReportsOnceAndDeletingIsQuiet)
{
    Peer peer;
    Recorder r;
    // Allocated on the heap so the test can delete it while it is connected.
    auto *socket = new TcpSocket(&r);
    ASSERT_TRUE(socket->connectToHost(QStringLiteral("127.0.0.1"), peer.port()));
    ASSERT_TRUE(waitFor([&] { return socket->isConnected(); }));
    // Closing after the writes: the write still reaches the peer.
    socket->writeData("last", 3);
    // The queued "last" is written before the socket closes.
    socket->disconnectAfterWriting();
    ASSERT_TRUE(waitFor([&] { return r.disconnected(); }));
    ASSERT_TRUE(waitFor([&] { return peer.received == "last"; }));
    // The close is reported exactly once.
    EXPECT_EQ(r.events.count(QStringLiteral("disconnect")), 1);

    // Deleted while connected: the delegate hears nothing.
    Recorder quiet;
    // The same socket object is reconnected under a new delegate.
    socket->setDelegate(&quiet);
    ASSERT_TRUE(socket->connectToHost(QStringLiteral("127.0.0.1"), peer.port()));
    ASSERT_TRUE(waitFor([&] { return socket->isConnected(); }));
    // Clears the connect callback so that only events after the delete would show.
    quiet.events.clear();
    delete socket;
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(quiet.events.isEmpty());
}
