// Thirty received 4000 x 4000 PNGs (about 56 KB each, within the pixel cap) into the open
// chat, through the in-process chat stand-in and the app's connection: the process's peak
// memory (VmHWM, reset after the test pictures are made) and the longest time the main
// thread went without turning its event loop (a 5 ms timer's longest late arrival). The raw
// baseline is one such picture decoded in full on the main thread: the stall a chat that
// decodes what it shows on the main thread would have per picture.
// Aims: peak under 300 MB, no stall of 300 ms.
//
//   build/bench/bench_ChatPicturesBench
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "CommonUtil.h"
#include "DBOperator.h"
#include "Environment.h"
#include "OpenChatBench.h"
#include "StandinServer.h"

namespace {

constexpr int kPictures = 30;

// A 4000 x 4000 picture that compresses as a screenshot or a drawing does.
const QByteArray &largePng()
{
    static const QByteArray png = [] {
        QImage picture(4000, 4000, QImage::Format_RGB32);
        picture.fill(QColor(232, 226, 210));
        QPainter painter(&picture);
        for (int i = 0; i < 40; ++i)
            painter.fillRect(i * 100, 0, 50, 4000, QColor(120 + i * 3, 80, 60));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes;
    }();
    return png;
}

void FullDecodeOnTheMainThread(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray bytes = largePng();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        benchmark::DoNotOptimize(reader.read().scaled(150, 150));
    }
}

void ThirtyReceivedPictures(benchmark::State &state)
{
    StandinServer server;
    if (!standinStarted(server, state))
        return;
    friendRule me = chatMe();
    me.avatar = QStringLiteral("H011");
    friendRule theFriend = chatFriend();
    theFriend.avatar = QStringLiteral("H021");
    OpenChat chat(server, me, theFriend);
    if (!chat.connected()) {
        state.SkipWithError("the chat did not connect");
        return;
    }
    const QByteArray png = largePng();
    const int before = picturesStored();

    for (auto _ : state) {
        resetPeakResident();
        StallProbe probe;
        for (int i = 0; i < kPictures; ++i)
            chat.chatServer()->injectFrame(kMe, 3, 1, png, kFriend);
        if (!runUntil([&] { return picturesStored() - before >= kPictures; }, 1500000)) {
            state.SkipWithError("the pictures did not all arrive");
            return;
        }
        // What the chat does with the last ones.
        runUntil([] { return false; }, 8000);
        probe.stop();
        state.counters["peak_MB"] = peakResidentMB();
        state.counters["longest_stall_ms"] = double(probe.longestMs());
    }
}

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
            for (const auto &[name, counter] : r.counters)
                m_counters[name] = counter.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double decode = m_times["FullDecodeOnTheMainThread"];
        std::printf("\nThirty 4000 x 4000 pictures: peak %.0f MB (aim: under 300), longest main-thread stall %.0f ms "
                    "(aim: under 300; one full decode on the main thread: %.0f ms)\n",
                    m_counters["peak_MB"], m_counters["longest_stall_ms"], decode);
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_counters;
};

} // namespace

BENCHMARK(FullDecodeOnTheMainThread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ThirtyReceivedPictures)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    Reporter reporter;
    return runChatBenchmarks(argc, argv, reporter);
}
