// Ten small pictures (120 x 90 PNGs, the size the app itself sends) arriving at once, in one
// write of the chat stand-in, into the open chat through the app's connection: how many were
// stored, how long until all were, and the longest time the main thread went without turning
// its event loop (a 5 ms timer's longest late arrival) until the chat has shown them.
// Aims: all ten stored, no stall of 500 ms.
//
//   build/bench/bench_ChatPictureBurstBench
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "ChatServerService.h"
#include "CommonUtil.h"
#include "OpenChatBench.h"
#include "StandinServer.h"

namespace {

constexpr int kPictures = 10;

QByteArray smallPng(int i)
{
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(QColor(40 + 20 * i, 120, 200 - 15 * i));
    QPainter painter(&picture);
    painter.fillRect(10 + 8 * i, 20, 30, 40, Qt::white);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

void TenSmallPicturesAtOnce(benchmark::State &state)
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
    QByteArray burst;
    for (int i = 0; i < kPictures; ++i)
        burst += ChatServerService::frame(3, kMe, 1, kFriend, 1, smallPng(i));

    for (auto _ : state) {
        const int before = picturesStored();
        const int reads = chatViewController::pictureReads();
        StallProbe probe;
        QElapsedTimer clock;
        clock.start();
        chat.chatServer()->writeRaw(kMe, burst);
        const bool all = runUntil([&] { return picturesStored() - before >= kPictures; }, 60000);
        const double stored = clock.elapsed() / 1000.0;
        // What the chat does with them: each row's picture read and shown.
        runUntil([&] { return chatViewController::pictureReads() - reads >= kPictures; }, 10000);
        runUntil([] { return false; }, 1000);
        probe.stop();
        state.counters["stored"] = picturesStored() - before;
        state.counters["seconds_to_store"] = stored;
        state.counters["longest_stall_ms"] = double(probe.longestMs());
        state.SetLabel(all ? "all stored" : "not all stored within 60 s");
    }
}

class Reporter : public CountersReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nTen 120 x 90 pictures at once: %.0f of %d stored (aim: all) in %.2f s, longest main-thread "
                    "stall %.0f ms (aim: under 500)\n",
                    m_counters["stored"], kPictures, m_counters["seconds_to_store"], m_counters["longest_stall_ms"]);
    }
};

} // namespace

BENCHMARK(TenSmallPicturesAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    Reporter reporter;
    return runChatBenchmarks(argc, argv, reporter);
}
