// A plain text without break points (a run of "a", 100 KB and 1 MB) from a friend, through
// the in-process chat stand-in and the app's connection: the longest time the main thread
// went without turning its event loop (a 5 ms timer's longest late arrival) while the text
// arrives in the open chat, and while the chat is opened again with the text stored. The
// raw baseline is the same with a short text: what arriving and opening cost by themselves.
// Aims: longest stall under 0.5 s for 100 KB and under 1.5 s for 1 MB, both times.
//
//   build/bench/bench_ChatLongTextBench 2>/dev/null   (the app logs each text it is told of)
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>

#include "Environment.h"
#include "OpenChatBench.h"
#include "StandinServer.h"

namespace {

const QString kMe = QStringLiteral("10001");
const QString kFriend = QStringLiteral("10002");

void LongText(benchmark::State &state)
{
    const int length = int(state.range(0));
    StandinServer server;
    if (!server.start(0)) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    friendRule me, theFriend;
    me.fId = kMe;
    me.fName = me.nickName = QStringLiteral("常山赵子龙");
    theFriend.fId = kFriend;
    theFriend.fName = theFriend.nickName = QStringLiteral("卧龙先生");
    const QByteArray text(length, 'a');

    for (auto _ : state) {
        double arriving = 0, reopening = 0;
        {
            auto chat = std::make_unique<OpenChat>(server, me, theFriend);
            if (!chat->connected()) {
                state.SkipWithError("the chat did not connect");
                return;
            }
            // Only this text in the conversation.
            onChatStore("DELETE FROM ChatTable");
            StallProbe probe;
            chat->chatServer()->injectFrame(kMe, 3, 0, text, kFriend);
            if (!runUntil([&] { return storedTexts() >= 1; }, 1800000)) {
                state.SkipWithError("the text did not arrive");
                return;
            }
            // What the chat does with it.
            runUntil([] { return false; }, 1000);
            probe.stop();
            arriving = double(probe.longestMs());
        }
        StallProbe probe;
        {
            OpenChat again(server, me, theFriend);
            runUntil([] { return false; }, 1000);
        }
        probe.stop();
        reopening = double(probe.longestMs());
        state.counters["arriving_stall_ms"] = arriving;
        state.counters["reopening_stall_ms"] = reopening;
    }
}

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            for (const auto &[name, counter] : r.counters)
                m_counters[r.run_name.args + " " + name] = counter.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // By the text's length.
        const auto figure = [&](const char *length, const char *counter) {
            return m_counters[std::string(length) + " " + counter];
        };
        std::printf("\nLongest main-thread stall, arriving in the open chat / opening the chat again:\n");
        std::printf("  short text (baseline): %.0f ms / %.0f ms\n", figure("16", "arriving_stall_ms"),
                    figure("16", "reopening_stall_ms"));
        std::printf("  100 KB without break points: %.0f ms / %.0f ms (aim: under 500 both)\n",
                    figure("102400", "arriving_stall_ms"),
                    figure("102400", "reopening_stall_ms"));
        std::printf("  1 MB without break points: %.0f ms / %.0f ms (aim: under 1500 both)\n",
                    figure("1048576", "arriving_stall_ms"),
                    figure("1048576", "reopening_stall_ms"));
    }

private:
    std::map<std::string, double> m_counters;
};

} // namespace

BENCHMARK(LongText)->Arg(16)->Arg(100 * 1024)->Arg(1024 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    Reporter reporter;
    return runChatBenchmarks(argc, argv, reporter);
}
