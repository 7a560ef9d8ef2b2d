// A long conversation with one friend in the chat store (20,000 texts; 10 for the raw
// baseline), through the app and the in-process stand-ins: opening the chat (the longest time
// the main thread went without turning its event loop, from presenting it until it settles),
// opening it over a store made before the page index existed (the index is built once), and
// pulls at the top (each pull's page read and layout, timed on the main thread, 20 pulls
// going further back).
// Aims: a pull under 50 ms; opening with no stall of 300 ms.
//
//   build/bench/bench_ChatPullBench 2>/dev/null
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "OpenChatBench.h"
#include "StandinServer.h"

namespace {

constexpr int kPulls = 20;

// n texts of the conversation, alternately the friend's and own, a minute apart.
void fillConversation(int n)
{
    onChatStore("DELETE FROM ChatTable");
    const QByteArray sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO ChatTable (fromUserId, toUserId, content, contentType, time, loginID) "
        "SELECT CASE WHEN i % 2 THEN '10001' ELSE '10002' END, CASE WHEN i % 2 THEN '10002' ELSE '10001' END, "
        "'明日辰时攻城，速来集合！第' || i || '条', '0', "
        "strftime('%Y-%m-%d %H:%M:%S', '2026-01-01 08:00:00', '+' || i || ' minutes'), '10001' FROM n")
                               .arg(n - 1)
                               .toUtf8();
    onChatStore(sql.constData());
}

void OpenAndPull(benchmark::State &state)
{
    const int texts = int(state.range(0));
    StandinServer server;
    if (!standinStarted(server, state))
        return;
    const friendRule me = chatMe();
    const friendRule theFriend = chatFriend();
    {
        // Makes the chat store.
        OpenChat first(server, me, theFriend);
    }
    fillConversation(texts);
    if (storedTexts() != texts) {
        state.SkipWithError("the conversation was not stored");
        return;
    }

    for (auto _ : state) {
        // A store of an earlier build: no page index yet.
        onChatStore("DROP INDEX IF EXISTS ChatTable_loginID_time");
        double upgrading = 0;
        {
            StallProbe probe;
            OpenChat chat(server, me, theFriend);
            runUntil([] { return false; }, 500);
            probe.stop();
            upgrading = double(probe.longestMs());
        }
        StallProbe probe;
        OpenChat chat(server, me, theFriend);
        if (!chat.connected() || !chat.chat()) {
            state.SkipWithError("the chat did not open");
            return;
        }
        runUntil([] { return false; }, 500);
        probe.stop();
        QList<double> pulls;
        for (int i = 0; i < kPulls; ++i) {
            QElapsedTimer clock;
            clock.start();
            chat.chat()->loadMore();
            pulls << clock.nsecsElapsed() / 1e6;
            QCoreApplication::processEvents();
        }
        std::sort(pulls.begin(), pulls.end());
        state.counters["open_stall_ms"] = double(probe.longestMs());
        state.counters["upgrade_open_stall_ms"] = upgrading;
        state.counters["pull_median_ms"] = pulls.at(kPulls / 2);
        state.counters["pull_longest_ms"] = pulls.last();
        state.counters["shown"] = double(chat.chat()->chatRecordArray().size());
    }
}

class Reporter : public CountersReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto figure = [&](const char *texts, const char *counter) {
            return m_counters[std::string(texts) + " " + counter];
        };
        std::printf("\nA conversation of 10 texts (baseline) / 20,000 texts:\n");
        std::printf("  opening, longest stall: %.0f ms / %.0f ms (aim: under 300)\n", figure("10", "open_stall_ms"),
                    figure("20000", "open_stall_ms"));
        std::printf("  opening a store of an earlier build, longest stall: %.0f ms / %.0f ms (aim: under 300)\n",
                    figure("10", "upgrade_open_stall_ms"), figure("20000", "upgrade_open_stall_ms"));
        std::printf("  a pull at the top, median of %d: %.1f ms / %.1f ms, longest %.1f ms / %.1f ms (aim: under 50)\n",
                    kPulls, figure("10", "pull_median_ms"), figure("20000", "pull_median_ms"),
                    figure("10", "pull_longest_ms"), figure("20000", "pull_longest_ms"));
        std::printf("  messages shown after the pulls: %.0f / %.0f\n", figure("10", "shown"), figure("20000", "shown"));
    }

};

} // namespace

BENCHMARK(OpenAndPull)->Arg(10)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    Reporter reporter;
    return runChatBenchmarks(argc, argv, reporter);
}
