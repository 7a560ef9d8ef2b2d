// Received chat texts through the connection's dispatch into the real chat store and address
// book, against a raw baseline that inserts the same rows with one prepared statement in one
// transaction. Prints microseconds per message and the ratio at the end.
//
// Burst: the whole path as a player meets it. The chat with a friend is open, connected to the
// in-process chat stand-in, when 20,000 texts from that friend arrive in one burst (an offline
// backlog). Reports the longest time the main thread did not return to its event loop
// (stall_ms, seen by a 5 ms timer), the peak resident memory of the process during the burst
// (peak_MB) and how many texts were stored. Run it alone:
//
//   build/bench/bench_ChatBurstBench --benchmark_filter=Burst
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>

#include "AppDelegate.h"
#include "BussinessUtil.h"
#include "ChatConnection.h"
#include "DBOperator.h"
#include "Environment.h"
#include "OpenChatBench.h"
#include "StandinServer.h"
#include "UserDefaults.h"
#include "socketDelegate.h"

namespace {

QString text(int i)
{
    return QStringLiteral("明日辰时攻城，速来集合！第%1条").arg(i);
}

QByteArray texts(int messages)
{
    QByteArray stream;
    for (int i = 0; i < messages; ++i)
        stream += BussinessUtil::getWriteSOcketData(3, kMe, 1, kFriend, 1, 0, 0, text(i).toUtf8());
    return stream;
}

void setDefault(const char *key, const QString &value)
{
    UserDefaults::standard().setString(QString::fromLatin1(key), value);
}

// Peak resident memory of the process in MB, and its reset (Linux).
class CountingReceiver : public QObject, public socketDelegate
{
public:
    int texts = 0;
    void socketReadSuccess(int command, const QVariantMap &) override
    {
        if (command == 3)
            ++texts;
    }
    void socketDisConnect() override {}
};


// Raw: the same rows as prepared inserts in one transaction.
void Raw(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    sqlite3_open((dir.path() + QStringLiteral("/raw.sqlite")).toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE ChatTable (fromUserId, toUserId, content, contentType, time, loginID)", nullptr,
                 nullptr, nullptr);
    QList<QByteArray> contents;
    for (int i = 0; i < n; ++i)
        contents << text(i).toUtf8();
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO ChatTable VALUES (?,?,?,?,?,?)", -1, &st, nullptr);
        for (const QByteArray &c : contents) {
            sqlite3_bind_text(st, 1, "10002", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, "10001", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, c.constData(), int(c.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 4, "0", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 5, "1700000000", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 6, "10001", -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * n);
}

// The connection's reader and dispatch: every text stored, the conversation updated, the
// receiver told and the local notification raised.
void Dispatch(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QByteArray stream = texts(n);
    setDefault("friend_login_uid", kMe);
    AppDelegate app;
    const friendRule f = chatFriend();
    DBOperator::insertAddress({f}, 18);
    CountingReceiver receiver;
    app.chatConnection()->setSocketDelegate(&receiver);
    for (auto _ : state) {
        receiver.texts = 0;
        app.chatConnection()->readBytes(stream);
        if (!runUntil([&] { return receiver.texts == n; }, 600000))
            state.SkipWithError("not every text arrived");
    }
    app.chatConnection()->setSocketDelegate(nullptr);
    state.SetItemsProcessed(state.iterations() * n);
}

void Burst(benchmark::State &state)
{
    const int n = int(state.range(0));
    StandinServer server;
    if (!standinStarted(server, state))
        return;
    const friendRule me = chatMe();
    const friendRule f = chatFriend();
    OpenChat chat(server, me, f);
    if (!chat.connected()) {
        state.SkipWithError("the chat did not connect");
        return;
    }
    const qint64 before = storedTexts();

    for (auto _ : state) {
        resetPeakResident();
        QElapsedTimer clock;
        clock.start();
        StallProbe probe;
        for (int i = 0; i < n; ++i)
            chat.chatServer()->injectFrame(kMe, 3, 0, text(i).toUtf8(), kFriend);
        const bool all = runUntil([&] { return storedTexts() - before >= n; }, 180000);
        state.counters["stall_ms"] = double(probe.longestMs());
        state.counters["peak_MB"] = peakResidentMB();
        state.counters["stored"] = double(storedTexts() - before);
        state.counters["seconds"] = clock.elapsed() / 1000.0;
        state.SetLabel(all ? "all stored" : "not all stored within 180 s");
    }
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            m_perItem[r.benchmark_name()] = r.GetAdjustedRealTime() / 1000.0; // 1,000 texts, in us
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double raw = m_perItem["Raw/1000/iterations:5"], dispatch = m_perItem["Dispatch/1000/iterations:5"];
        if (raw > 0 && dispatch > 0)
            std::printf("\n1,000 texts: raw %.1f us/message, dispatch %.1f us/message, %.1fx\n", raw, dispatch,
                        dispatch / raw);
    }

private:
    std::map<std::string, double> m_perItem;
};

} // namespace

BENCHMARK(Raw)->Arg(1000)->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(Dispatch)->Arg(1000)->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(Burst)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    RatioReporter reporter;
    return runChatBenchmarks(argc, argv, reporter);
}
