// Long plain texts from a friend, through the in-process chat stand-in and the app's
// connection: the longest time the main thread went without turning its event loop (a 5 ms
// timer's longest late arrival) while the texts arrive in the open chat, and while the chat is
// opened again with them stored.
//
// LongText: a text without break points (a run of "a", 100 KB and 1 MB); the raw baseline is
// the same with a short text: what arriving and opening cost by themselves. Aims: longest
// stall under 0.5 s for 100 KB and under 1.5 s for 1 MB, both times.
//
// BigText: 3 MB of words; five texts of 1 MB of words; 1 M and 4 M line breaks, each followed
// by three short texts; 1 MB of words opening with an emoticon code. Besides the stalls it reports how long until every text is laid out
// and the last rows are on screen (shown_ms), whether they were (all_shown), and the peak
// resident memory. Aims: longest stall under 0.5 s, arriving and reopening, and every row
// shown.
//
//   build/bench/bench_ChatLongTextBench 2>/dev/null   (the app logs each text it is told of)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>

#include "Environment.h"
#include "OpenChatBench.h"
#include "StandinServer.h"

namespace {

void LongText(benchmark::State &state)
{
    const int length = int(state.range(0));
    StandinServer server;
    if (!standinStarted(server, state))
        return;
    const friendRule me = chatMe();
    const friendRule theFriend = chatFriend();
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

// Ordinary words, about `bytes` of them, the same every run.
QByteArray words(qsizetype bytes)
{
    static const char *const kWords[] = {"the", "archers", "hold", "ford", "until", "dawn", "and", "cavalry",
                                         "ride", "north", "past", "changban", "bridge", "where", "zilong",
                                         "carried", "young", "lord", "through", "enemy", "lines", "again,",
                                         "tonight", "we", "meet", "at", "eight.", "bring", "spears", "rations"};
    QByteArray out;
    out.reserve(bytes + 16);
    quint32 seed = 20261215;
    while (out.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        out += kWords[(seed >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
        out += ' ';
    }
    out.truncate(bytes);
    return out;
}

// A text of `breaks` line breaks between two words.
QByteArray lineBreaks(qsizetype breaks)
{
    return "first" + QByteArray(breaks, '\n') + "last";
}

enum Shape { Words3MB, FiveWords1MB, Breaks1M, Breaks4M, CodedWords1MB };

// Every big text of the chat laid out (its line has its lines), and the last `after` rows on
// screen.
bool settled(chatViewController *chat, int bigTexts, int after)
{
    if (!chat)
        return false;
    int laidOut = 0;
    for (const ChatLine &line : chat->lines())
        laidOut += line.kind == ChatLine::Message && line.record.content.size() > 100000 && (line.text.lines || line.text.emote);
    return laidOut == bigTexts && (after == 0 || lastRowsShown(chat, after));
}

void BigText(benchmark::State &state)
{
    const Shape shape = Shape(state.range(0));
    StandinServer server;
    if (!standinStarted(server, state))
        return;
    const friendRule me = chatMe();
    const friendRule theFriend = chatFriend();
    QList<QByteArray> texts;
    int after = 0;
    switch (shape) {
    case Words3MB: texts << words(3 * 1024 * 1024); break;
    case FiveWords1MB:
        for (int i = 0; i < 5; ++i)
            texts << words(1024 * 1024 + i);
        break;
    case Breaks1M:
    case Breaks4M:
        texts << lineBreaks(shape == Breaks1M ? 1000000 : 4000000);
        texts << "first after" << "second after" << "third after";
        after = 3;
        break;
    case CodedWords1MB: texts << "[微笑]" + words(1024 * 1024); break;
    }
    const int bigTexts = shape == FiveWords1MB ? 5 : 1;
    // Long enough for the slowest layout on the main thread.
    const int settleMs = 180000;

    for (auto _ : state) {
        double arriving = 0, reopening = 0, arrivingShown = -1, reopeningShown = -1;
        bool shownArriving = false, shownReopening = false;
        resetPeakResident();
        {
            auto open = std::make_unique<OpenChat>(server, me, theFriend);
            if (!open->connected()) {
                state.SkipWithError("the chat did not connect");
                return;
            }
            onChatStore("DELETE FROM ChatTable");
            QElapsedTimer clock;
            clock.start();
            StallProbe probe;
            for (const QByteArray &text : texts)
                open->chatServer()->injectFrame(kMe, 3, 0, text, kFriend);
            if (!runUntil([&] { return storedTexts() >= texts.size(); }, 1800000)) {
                state.SkipWithError("the texts did not arrive");
                return;
            }
            shownArriving = runUntil([&] { return settled(open->chat(), bigTexts, after); }, settleMs);
            arrivingShown = double(clock.elapsed());
            runUntil([] { return false; }, 1000);
            probe.stop();
            arriving = double(probe.longestMs());
        }
        {
            QElapsedTimer clock;
            clock.start();
            StallProbe probe;
            {
                OpenChat again(server, me, theFriend);
                shownReopening = runUntil([&] { return settled(again.chat(), bigTexts, after); }, settleMs);
                reopeningShown = double(clock.elapsed());
                runUntil([] { return false; }, 1000);
            }
            probe.stop();
            reopening = double(probe.longestMs());
        }
        state.counters["arriving_stall_ms"] = arriving;
        state.counters["reopening_stall_ms"] = reopening;
        state.counters["arriving_shown_ms"] = arrivingShown;
        state.counters["reopening_shown_ms"] = reopeningShown;
        state.counters["all_shown"] = shownArriving && shownReopening ? 1 : 0;
        state.counters["peak_MB"] = peakResidentMB();
    }
}

class Reporter : public CountersReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // By the text's length.
        const auto figure = [&](const char *length, const char *counter) {
            return m_counters[std::string(length) + " " + counter];
        };
        if (!m_counters.count("16 arriving_stall_ms"))
            return bigTexts();
        std::printf("\nLongest main-thread stall, arriving in the open chat / opening the chat again:\n");
        std::printf("  short text (baseline): %.0f ms / %.0f ms\n", figure("16", "arriving_stall_ms"),
                    figure("16", "reopening_stall_ms"));
        std::printf("  100 KB without break points: %.0f ms / %.0f ms (aim: under 500 both)\n",
                    figure("102400", "arriving_stall_ms"),
                    figure("102400", "reopening_stall_ms"));
        std::printf("  1 MB without break points: %.0f ms / %.0f ms (aim: under 1500 both)\n",
                    figure("1048576", "arriving_stall_ms"),
                    figure("1048576", "reopening_stall_ms"));
        bigTexts();
    }

private:
    void bigTexts()
    {
        const auto figure = [&](const std::string &shape, const char *counter) {
            return m_counters[shape + " " + counter];
        };
        const char *const shapes[] = {"3 MB of words", "five texts of 1 MB of words",
                                      "1 M line breaks, then three texts", "4 M line breaks, then three texts",
                                      "1 MB of words opening with an emoticon code"};
        std::printf("\nBig texts: longest stall arriving / reopening (aim: under 500 both); until every text is laid\n"
                    "out and the last rows show, arriving / reopening; every row shown; peak memory:\n");
        for (int shape = 0; shape <= CodedWords1MB; ++shape) {
            const std::string arg = std::to_string(shape);
            if (!m_counters.count(arg + " arriving_stall_ms"))
                continue;
            std::printf("  %s: %.0f ms / %.0f ms; %.0f ms / %.0f ms; %s; %.0f MB\n", shapes[shape],
                        figure(arg, "arriving_stall_ms"), figure(arg, "reopening_stall_ms"),
                        figure(arg, "arriving_shown_ms"), figure(arg, "reopening_shown_ms"),
                        figure(arg, "all_shown") > 0 ? "all shown" : "NOT all shown", figure(arg, "peak_MB"));
        }
    }
};

} // namespace

BENCHMARK(LongText)->Arg(16)->Arg(100 * 1024)->Arg(1024 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BigText)->DenseRange(Words3MB, CodedWords1MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    Reporter reporter;
    return runChatBenchmarks(argc, argv, reporter);
}
