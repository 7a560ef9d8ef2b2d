// Downloads whose bodies come compressed, served from a thread of their own so the main
// thread does nothing but take the reply: a 1 GB gzip bomb (some 1 MB on the wire) refused
// at the cap of a picture and at that of the catalogue delta, and a genuine 30 MB catalogue
// delta sent with gzip. Reports the longest time the main thread went without turning its
// event loop (a 5 ms timer's longest late arrival) while each request ran. The raw baseline
// is the same 30 MB delta sent uncompressed: no compressed body should hold the main thread
// longer than that.
// Aim: no stall of 500 ms.
//
//   build/bench/bench_DownloadInflateBench
#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include <zlib.h>

#include "../tests/platform/LocalHttpServer.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "StallProbe.h"

namespace {

// Deflates what `piece` gives, piece after piece, into one gzip member.
QByteArray gzipStream(qint64 pieces, const std::function<QByteArray(qint64)> &piece)
{
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    char buffer[256 * 1024];
    for (qint64 i = 0; i <= pieces; ++i) {
        const QByteArray in = i < pieces ? piece(i) : QByteArray();
        s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        s.avail_in = uInt(in.size());
        do {
            s.next_out = reinterpret_cast<Bytef *>(buffer);
            s.avail_out = sizeof buffer;
            deflate(&s, i < pieces ? Z_NO_FLUSH : Z_FINISH);
            out.append(buffer, qsizetype(sizeof buffer - s.avail_out));
        } while (s.avail_out == 0);
    }
    deflateEnd(&s);
    return out;
}

// 1 GB of zeros.
const QByteArray &bomb()
{
    static const QByteArray bytes = [] {
        const QByteArray zeros(1024 * 1024, '\0');
        return gzipStream(1024, [&](qint64) { return zeros; });
    }();
    return bytes;
}

// 30 MB of catalogue rows, as the delta's statements read.
const QByteArray &delta()
{
    static const QByteArray bytes = [] {
        QByteArray text;
        text.reserve(31 * 1024 * 1024);
        quint32 seed = 20131023;
        for (int row = 0; text.size() < 30 * 1024 * 1024; ++row) {
            seed = seed * 1664525u + 1013904223u;
            text += "INSERT OR REPLACE INTO good (id,name,price,attack,intro) VALUES (" + QByteArray::number(row) + ",'"
                    + QByteArray::number(seed % 100000, 36) + "'," + QByteArray::number(seed % 4000) + ","
                    + QByteArray::number((seed >> 8) % 90) + ",'攻击力+" + QByteArray::number((seed >> 12) % 60)
                    + "，移动速度+" + QByteArray::number((seed >> 20) % 30) + "');\n";
        }
        return text;
    }();
    return bytes;
}

const QByteArray &deltaGzip()
{
    static const QByteArray bytes = [] {
        const QByteArray &text = delta();
        const qint64 piece = 1024 * 1024;
        return gzipStream((text.size() + piece - 1) / piece, [&](qint64 i) { return text.mid(i * piece, piece); });
    }();
    return bytes;
}

// The reply server, living on a thread of its own.
class ServerThread
{
public:
    ServerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_context, [this] {
            m_server = new LocalHttpServer;
            const QList<QPair<QByteArray, QByteArray>> gzip = {{"Content-Encoding", "gzip"}};
            m_server->route("/bomb", {200, bomb(), gzip});
            m_server->route("/delta.gz", {200, deltaGzip(), gzip});
            m_server->route("/delta", {200, delta(), {}});
            m_base = m_server->base();
        }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl url(const char *path) const { return QUrl(m_base + QLatin1String(path)); }

private:
    QThread m_thread;
    QObject m_context;
    LocalHttpServer *m_server = nullptr;
    QString m_base;
};

ServerThread *g_server = nullptr;

void Download(benchmark::State &state, const char *path, qint64 cap, HttpRequest::Error expected)
{
    for (auto _ : state) {
        HttpRequest request(g_server->url(path));
        request.setMaxResponseBytes(cap);
        bool ended = false;
        QObject::connect(&request, &HttpRequest::ended, [&ended] { ended = true; });
        StallProbe probe;
        request.startAsynchronous();
        if (!runUntil([&ended] { return ended; }, 60000) || request.error() != expected) {
            state.SkipWithError("the download did not end as it should");
            return;
        }
        state.counters["longest_stall_ms"] = double(probe.longestMs()); // the last gap counts too
        probe.stop();
        state.counters["body_MB"] = double(request.responseData().size()) / (1024 * 1024);
    }
}

void PlainDelta(benchmark::State &state) { Download(state, "/delta", HttpRequest::kMaxDataBytes, HttpRequest::Error::None); }
void GzipDelta(benchmark::State &state) { Download(state, "/delta.gz", HttpRequest::kMaxDataBytes, HttpRequest::Error::None); }
void BombAsPicture(benchmark::State &state)
{
    Download(state, "/bomb", HttpRequest::kMaxPictureBytes, HttpRequest::Error::TooLarge);
}
void BombAsDelta(benchmark::State &state) { Download(state, "/bomb", HttpRequest::kMaxDataBytes, HttpRequest::Error::TooLarge); }

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            for (const auto &[name, counter] : r.counters)
                m_counters[r.run_name.function_name][name] = counter.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nCompressed downloads (%.1f MB bomb, %.1f MB gzip delta on the wire); longest main-thread stall, "
                    "aim under 500 ms and no more than the plain delta's:\n",
                    double(bomb().size()) / (1024 * 1024), double(deltaGzip().size()) / (1024 * 1024));
        for (const char *name : {"PlainDelta", "GzipDelta", "BombAsPicture", "BombAsDelta"}) {
            auto &c = m_counters[name];
            std::printf("  %-14s %5.0f ms  (body kept: %.1f MB)\n", name, c["longest_stall_ms"], c["body_MB"]);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_counters;
};

} // namespace

BENCHMARK(PlainDelta)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(GzipDelta)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BombAsPicture)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BombAsDelta)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    Environment::instance().setHomeDir(home.path());
    ServerThread server;
    g_server = &server;
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_server = nullptr;
    return 0;
}
