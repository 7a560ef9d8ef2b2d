// The chat connection's ends under a chat server that writes as fast as it can: another
// account's login, and the app quitting.
//
// A flooding server on a thread of its own answers every login and then writes chat texts
// without pause to every connection. The app (AppDelegate with its chat store) is signed in as
// one player and reading the flood when:
//
// - AccountChange: a second player's login is stored and connected (setClient). Reports how
//   long setClient() took (setClient_ms), the longest time the main thread did not return to
//   its event loop from then on for three seconds (stall_ms, seen by a 5 ms timer; aim 500),
//   and how many texts were stored under each player (stored_first, stored_second).
// - Quit: the app ends (willTerminate, then the app object goes). Reports the time from the
//   quit to the end (quit_ms; aim 1,000) and the texts stored by the quit (stored_at_quit).
//
//   build/bench/bench_ChatAccountChangeBench
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>

#include "ChatConnection.h"
#include "OpenChatBench.h"

namespace {

const QString kFirst = QStringLiteral("10001");
const QString kSecond = QStringLiteral("10003");

// Answers each connection's first bytes with an accepted login, then keeps its outgoing buffer
// full of chat texts. Lives on its own thread, so its writing costs the app's thread nothing.
class FloodServer : public QObject
{
public:
    FloodServer()
    {
        for (int i = 0; i < 1000; ++i)
            m_chunk += BussinessUtil::getWriteSOcketData(3, kFirst, 1, kFriend, 1, 0, 0,
                                                         QStringLiteral("敌军已至城下，速来支援！第%1条").arg(i).toUtf8());
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_server = new QTcpServer(this);
                m_server->listen(QHostAddress::LocalHost, 0);
                QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
            },
            Qt::BlockingQueuedConnection);
    }
    ~FloodServer() override
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                delete m_server;
                m_server = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_server->serverPort(); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                socket->write(ChatServerService::frame(8, kFirst, 1, QStringLiteral("server"), 0,
                                                       BussinessUtil::intToNSData(1)));
                feed(socket);
            });
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    void feed(QTcpSocket *socket)
    {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 512 * 1024)
            socket->write(m_chunk);
    }

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    QByteArray m_chunk;
};

void storeLogin(const QString &uid, quint16 port)
{
    UserDefaults &d = UserDefaults::standard();
    d.setString(QStringLiteral("host_ip"), QStringLiteral("127.0.0.1"));
    d.setString(QStringLiteral("host_port"), QString::number(port));
    d.setString(QStringLiteral("friend_login_uid"), uid);
    d.setString(QStringLiteral("friend_login_username"), uid);
    d.setString(QStringLiteral("friend_login_token"), QStringLiteral("flood-token-") + uid);
}

qint64 storedOf(const QString &uid)
{
    return onChatStore(QStringLiteral("SELECT count(*) FROM ChatTable WHERE loginID='%1'").arg(uid).toUtf8().constData());
}

// The app signed in as the first player, its connection reading the flood.
std::unique_ptr<AppDelegate> floodedApp(const FloodServer &flood, benchmark::State &state)
{
    storeLogin(kFirst, flood.port());
    auto app = std::make_unique<AppDelegate>();
    DBOperator::insertAddress({chatMe(), chatFriend()}, 18);
    app->chatConnection()->setClient();
    const qint64 before = storedOf(kFirst);
    if (!runUntil([&] { return storedOf(kFirst) - before >= 5000; }, 60000))
        state.SkipWithError("the flood was not read");
    return app;
}

void AccountChange(benchmark::State &state)
{
    FloodServer flood;
    std::unique_ptr<AppDelegate> app = floodedApp(flood, state);
    for (auto _ : state) {
        StallProbe probe;
        storeLogin(kSecond, flood.port());
        QElapsedTimer clock;
        clock.start();
        app->chatConnection()->setClient();
        state.counters["setClient_ms"] = double(clock.elapsed());
        runUntil([] { return false; }, 3000);
        state.counters["stall_ms"] = double(probe.longestMs());
        state.counters["stored_first"] = double(storedOf(kFirst));
        state.counters["stored_second"] = double(storedOf(kSecond));
    }
    app.reset();
}

void Quit(benchmark::State &state)
{
    FloodServer flood;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<AppDelegate> app = floodedApp(flood, state);
        const qint64 before = storedOf(kFirst);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        app->willTerminate();
        app.reset();
        state.counters["quit_ms"] = double(clock.elapsed());
        state.counters["stored_at_quit"] = double(storedOf(kFirst) - before);
    }
}

class AimsReporter : public CountersReporter
{
public:
    void Finalize() override
    {
        CountersReporter::Finalize();
        std::printf("\nflooding server: account change stall %.0f ms (setClient %.0f ms; aim 500), quit to end %.0f ms "
                    "(aim 1000)\n",
                    m_counters["stall_ms"], m_counters["setClient_ms"], m_counters["quit_ms"]);
    }
};

} // namespace

BENCHMARK(AccountChange)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Quit)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    AimsReporter reporter;
    return runChatBenchmarks(argc, argv, reporter);
}
