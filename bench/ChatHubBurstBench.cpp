// 20,000 texts from one friend arriving in one burst (an offline backlog) while the friends
// hub is on screen on its conversations tab, through the chat stand-in and the app's
// connection: the longest time the main thread went without turning its event loop (a 5 ms
// timer's longest late arrival), how many texts were stored and how long it took.
// Aim: no stall of 300 ms.
//
//   build/bench/bench_ChatHubBurstBench
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>

#include "ChatServerService.h"
#include "OpenChatBench.h"
#include "StandinServer.h"

namespace {

constexpr int kTexts = 20000;

void HubBurst(benchmark::State &state)
{
    StandinServer server;
    if (!standinStarted(server, state))
        return;
    const friendRule me = chatMe();
    const friendRule f = chatFriend();
    OpenChat hub(server, me, f, OpenChat::FriendsHub);
    if (!hub.connected()) {
        state.SkipWithError("the hub did not connect");
        return;
    }
    // The hub's own start (login reply, friend list) is over before the burst.
    runUntil([] { return false; }, 1000);
    QByteArray burst;
    for (int i = 0; i < kTexts; ++i)
        burst += ChatServerService::frame(3, kMe, 1, kFriend, 0, QStringLiteral("明日辰时攻城，速来集合！第%1条").arg(i).toUtf8());

    for (auto _ : state) {
        const qint64 before = storedTexts();
        StallProbe probe;
        QElapsedTimer clock;
        clock.start();
        hub.chatServer()->writeRaw(kMe, burst);
        const bool all = runUntil([&] { return storedTexts() - before >= kTexts; }, 300000);
        const double seconds = clock.elapsed() / 1000.0;
        runUntil([] { return false; }, 500);
        probe.stop();
        state.counters["stored"] = double(storedTexts() - before);
        state.counters["seconds"] = seconds;
        state.counters["longest_stall_ms"] = double(probe.longestMs());
        state.SetLabel(all ? "all stored" : "not all stored within 300 s");
    }
}

class Reporter : public CountersReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n20,000 texts with the friends hub on screen: %.0f stored in %.1f s, longest main-thread stall "
                    "%.0f ms (aim: under 300)\n",
                    m_counters["stored"], m_counters["seconds"], m_counters["longest_stall_ms"]);
    }
};

} // namespace

BENCHMARK(HubBurst)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    Reporter reporter;
    return runChatBenchmarks(argc, argv, reporter);
}
