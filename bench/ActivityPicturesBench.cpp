// The activity centre opened with ten 4096 x 2048 pictures (the most pixels a downloaded
// picture may have) against the in-process content stand-in, the pictures served
// by a local picture server: first with an empty picture folder (every picture fetched, then
// read), then again with all ten cached. Reports the process's peak memory (VmHWM, reset
// after the test pictures are made) and the longest time the main thread went without
// turning its event loop (a 5 ms timer's longest late arrival), from opening the screen until
// every row shows its picture and a second after. The raw baseline is one such picture
// decoded in full on the main thread: the stall a list that decodes what it shows there
// would have per picture.
// Aims: peak under 150 MB, no stall of 300 ms.
//
//   build/bench/bench_ActivityPicturesBench
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "../tests/platform/LocalHttpServer.h"
#include "ActivityPictures.h"
#include "StallProbe.h"
#include "ActivityRows.h"
#include "DownloadQueue.h"
#include "BussinessUtil.h"
#include "CommonUtil.h"
#include "ContentScreens.h"
#include "Endpoints.h"
#include "Environment.h"
#include "NavigationController.h"
#include "ScreenRegistry.h"
#include "StandinServer.h"
#include "ViewController.h"
#include "Window.h"
#include "activityViewController.h"

namespace {

constexpr int kPictures = 10;

// A 4096 x 2048 picture that compresses as a poster or a drawing does.
const QByteArray &largePng()
{
    static const QByteArray png = [] {
        QImage picture(4096, 2048, QImage::Format_RGB32);
        picture.fill(QColor(232, 226, 210));
        QPainter painter(&picture);
        for (int i = 0; i < 40; ++i)
            painter.fillRect(i * 100, 0, 50, 2048, QColor(120 + i * 3, 80, 60));
        painter.drawEllipse(QRect(1000, 300, 2000, 1400));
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
        benchmark::DoNotOptimize(reader.read());
    }
}

// The app's content screens against the stand-in, with a plain home screen in a window.
class ContentApp
{
public:
    explicit ContentApp(StandinServer &server)
    {
        for (const QString &service : StandinServer::serviceNames())
            Endpoints::setOverride(StandinServer::endpointName(service), server.baseUrl(service));
        BussinessUtil::setInternetReachable(true);
        registerContentScreens();
        m_window = std::make_unique<Window>();
        m_home = new ViewController;
        m_window->setRootViewController(m_home);
        m_window->makeKeyAndVisible();
    }
    ~ContentApp()
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Endpoints::clearOverrides();
    }
    activityViewController *openCentre()
    {
        auto *centre = qobject_cast<activityViewController *>(ScreenRegistry::create(QStringLiteral("activityViewController")));
        if (centre)
            m_home->presentViewController(new NavigationController(centre), false);
        return centre;
    }
    void closeCentre()
    {
        m_home->dismissViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    std::unique_ptr<Window> m_window;
    ViewController *m_home = nullptr;
};

bool allShown(activityViewController *centre)
{
    if (centre->activityArray().size() != kPictures || centre->rows()->pictures()->queue()->operationCount() > 0)
        return false;
    for (const activityRule &a : centre->activityArray())
        if (a.actImage.isNull())
            return false;
    return true;
}

void OpenTheCentre(benchmark::State &state, bool cached)
{
    StandinServer server;
    if (!server.start(0)) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    LocalHttpServer pictures;
    QJsonArray entries;
    for (int i = 0; i < kPictures; ++i) {
        const QByteArray path = "/poster_" + QByteArray::number(i) + ".png";
        pictures.route(path, {200, largePng(), {{"Content-Type", "image/png"}}});
        entries.append(QJsonObject{{"id", QString::number(700 + i)},
                                   {"title", QStringLiteral("赤壁夜战 第%1期").arg(i + 1)},
                                   {"content", QStringLiteral("<p>限时副本开启，通关即得东风令。</p>")},
                                   {"link", server.baseUrl(StandinServer::Content) + "/pages/activity.html"},
                                   {"imageurl", pictures.base() + QString::fromLatin1(path)},
                                   {"vote", 100 + i}});
    }
    server.setReply(QStringLiteral("get_active_lists"),
                    QJsonDocument(QJsonObject{{"code", 1}, {"downurl", ""}, {"activities", entries}}).toJson());
    ContentApp app(server);
    QDir(CommonUtil::getAppImageDirectory()).removeRecursively();
    if (cached) {
        activityViewController *first = app.openCentre();
        if (!first || !runUntil([first] { return allShown(first); }, 60000)) {
            state.SkipWithError("the pictures were not cached");
            return;
        }
        app.closeCentre();
    }

    for (auto _ : state) {
        resetPeakResident();
        StallProbe probe;
        activityViewController *centre = app.openCentre();
        if (!centre || !runUntil([centre] { return allShown(centre); }, 60000)) {
            state.SkipWithError("the pictures did not all show");
            return;
        }
        runUntil([] { return false; }, 1000);
        probe.stop();
        QSize kept;
        for (const activityRule &a : centre->activityArray())
            kept = kept.expandedTo(a.actImage.size());
        state.counters["peak_MB"] = peakResidentMB();
        state.counters["longest_stall_ms"] = double(probe.longestMs());
        state.counters["kept_width"] = kept.width();
        state.counters["kept_height"] = kept.height();
        app.closeCentre();
    }
}

void FetchedPictures(benchmark::State &state) { OpenTheCentre(state, false); }
void CachedPictures(benchmark::State &state) { OpenTheCentre(state, true); }

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
            for (const auto &[name, counter] : r.counters)
                m_counters[r.run_name.function_name][name] = counter.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nActivity centre with ten 4096 x 2048 pictures (one full decode on the main thread: %.0f ms)\n",
                    m_times["FullDecodeOnTheMainThread"]);
        for (const char *name : {"FetchedPictures", "CachedPictures"}) {
            auto &c = m_counters[name];
            std::printf("  %-16s peak %.0f MB (aim: under 150), longest main-thread stall %.0f ms (aim: under 300), "
                        "pictures kept at %.0f x %.0f\n",
                        name, c["peak_MB"], c["longest_stall_ms"], c["kept_width"], c["kept_height"]);
        }
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, std::map<std::string, double>> m_counters;
};

} // namespace

BENCHMARK(FullDecodeOnTheMainThread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FetchedPictures)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(CachedPictures)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    Environment::instance().setHomeDir(home.path());
    Environment::instance().setAnimationsEnabled(false);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
