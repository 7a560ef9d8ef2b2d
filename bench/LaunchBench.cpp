// Launch of the app, headless, to the home screen shown (guide done, a script that only
// quits), against a bare 320 x 480 Qt window started the same way in the same run. Each
// launch is a fresh process; the wall time and the peak resident memory of the child are
// measured, and the ratio app / bare window is printed at the end.
//
//   build/bench/bench_LaunchBench [--benchmark_repetitions=5]
//
// The app runs against in-process stand-in servers, in a fresh home per run (the first
// launch of a home copies the databases; both kinds are measured), and in a home whose
// picture cache holds 50,000 pictures, started once before: a later start costs no more
// than one in a small home (aim: at most 1.3 x).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CommonUtil.h"
#include "StandinServer.h"

extern char **environ;

namespace {

const char kBareWindowFlag[] = "--bare-window";
std::string g_self;
StandinServer *g_standin = nullptr;
QTemporaryDir *g_dir = nullptr;

struct Launch
{
    double seconds = 0;
    double peakMB = 0;
    int status = -1;
};

// Starts argv with the given extra environment, keeps the stand-ins answering while it
// runs, and reaps it with its resource use.
Launch run(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv)
{
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char *> envp;
    for (std::string &s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char *> argp;
    for (std::string &s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);

    Launch out;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argp[0], nullptr, nullptr, argp.data(), envp.data()) != 0)
        return out;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0)
            return out;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.peakMB = usage.ru_maxrss / 1024.0; // kilobytes on Linux
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::vector<std::string> offscreenEnv()
{
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
    for (const QString &service : StandinServer::serviceNames())
        env.push_back((StandinServer::endpointName(service) + QLatin1Char('=') + g_standin->baseUrl(service)).toStdString());
    return env;
}

enum class Home { Warm, Fresh, ManyPictures };
constexpr int kCachedPictures = 50000;
constexpr double kManyPicturesAim = 1.3;

std::string appHome(Home kind)
{
    static int counter = 0;
    switch (kind) {
    case Home::Fresh:
        return (g_dir->path() + QStringLiteral("/fresh%1").arg(++counter)).toStdString();
    case Home::ManyPictures:
        return (g_dir->path() + QStringLiteral("/pictures")).toStdString();
    case Home::Warm:
        break;
    }
    return (g_dir->path() + QStringLiteral("/warm")).toStdString();
}

std::vector<std::string> appArguments(Home kind = Home::Warm)
{
    const std::string script = (g_dir->path() + QStringLiteral("/quit.txt")).toStdString();
    return {SHUANGLAN_APP_BINARY, "--home", appHome(kind), "--script", script, "--set-default",
            "KEY_CURRENT_BEGINNER_VERSION=" + CommonUtil::getClientVersion().toStdString()};
}

// The picture cache of a home the app has run in, filled as its screens fill it: owner-only
// files of a few kilobytes each.
bool fillPictureCache(const QString &home)
{
    const QString folder = home + QStringLiteral("/Library/Caches/imageFolder");
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray bytes(3 * 1024, 'p');
    const mode_t mask = ::umask(S_IRWXG | S_IRWXO);
    bool ok = true;
    for (int i = 0; ok && i < kCachedPictures; ++i) {
        QFile file(folder + QStringLiteral("/act%1.png").arg(i));
        ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    ::umask(mask);
    return ok;
}

std::map<std::string, std::vector<Launch>> g_runs;

void report(benchmark::State &state, const char *name, const std::vector<std::string> &argv)
{
    for (auto _ : state) {
        const Launch l = run(argv, offscreenEnv());
        if (l.status != 0) {
            state.SkipWithError("the launch failed");
            return;
        }
        state.SetIterationTime(l.seconds);
        state.counters["peak_MB"] = l.peakMB;
        g_runs[name].push_back(l);
    }
}

void BM_BareWindow(benchmark::State &state)
{
    report(state, "bare", {g_self, kBareWindowFlag});
}

void BM_AppLaunch(benchmark::State &state)
{
    report(state, "app", appArguments());
}

// Each iteration starts the app in the small home and then in the one with many pictures,
// so that the two are compared under the same load of the machine.
std::vector<double> g_pictureRatios;
std::vector<double> g_pictureExtraSeconds;

void BM_AppLaunchManyPictures(benchmark::State &state)
{
    for (auto _ : state) {
        const Launch small = run(appArguments(), offscreenEnv());
        const Launch many = run(appArguments(Home::ManyPictures), offscreenEnv());
        if (small.status != 0 || many.status != 0) {
            state.SkipWithError("the launch failed");
            return;
        }
        state.SetIterationTime(many.seconds);
        state.counters["peak_MB"] = many.peakMB;
        g_runs["app (50,000 pictures)"].push_back(many);
        g_pictureRatios.push_back(many.seconds / small.seconds);
        g_pictureExtraSeconds.push_back(many.seconds - small.seconds);
    }
}

void BM_AppFirstLaunch(benchmark::State &state)
{
    for (auto _ : state) {
        const Launch l = run(appArguments(Home::Fresh), offscreenEnv());
        if (l.status != 0) {
            state.SkipWithError("the launch failed");
            return;
        }
        state.SetIterationTime(l.seconds);
        state.counters["peak_MB"] = l.peakMB;
        g_runs["app (fresh home)"].push_back(l);
    }
}

BENCHMARK(BM_BareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AppLaunch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AppLaunchManyPictures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_AppFirstLaunch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The baseline: a bare 320 x 480 window, shown, then quit from the event loop.
int bareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(320, 480);
    window.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kBareWindowFlag) == 0)
        return bareWindow(argc, argv);
    g_self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    QFile script(dir.path() + QStringLiteral("/quit.txt"));
    if (!script.open(QIODevice::WriteOnly) || script.write("quit\n") < 0)
        return 1;
    script.close();
    StandinServer standin;
    if (!standin.start(0)) {
        std::fprintf(stderr, "stand-ins: %s\n", qPrintable(standin.errorString()));
        return 1;
    }
    g_standin = &standin;
    // One launch first, so that the warm home exists and the files are in the page cache;
    // the home with many pictures is started once before its cache is filled, and once after.
    run(appArguments(), offscreenEnv());
    run(appArguments(Home::ManyPictures), offscreenEnv());
    if (!fillPictureCache(QString::fromStdString(appHome(Home::ManyPictures)))) {
        std::fprintf(stderr, "cannot fill the picture cache\n");
        return 1;
    }
    run(appArguments(Home::ManyPictures), offscreenEnv());
    run({g_self, kBareWindowFlag}, offscreenEnv());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto seconds = [](const std::vector<Launch> &runs) {
        std::vector<double> v;
        for (const Launch &l : runs)
            v.push_back(l.seconds);
        return median(v);
    };
    auto peak = [](const std::vector<Launch> &runs) {
        std::vector<double> v;
        for (const Launch &l : runs)
            v.push_back(l.peakMB);
        return median(v);
    };
    const double bare = seconds(g_runs["bare"]);
    std::printf("\nLaunch to the home screen, headless, median of %zu runs:\n", g_runs["app"].size());
    std::printf("  %-22s %8.3f s  %6.1f MB peak\n", "bare window", bare, peak(g_runs["bare"]));
    for (const char *name : {"app", "app (fresh home)", "app (50,000 pictures)"}) {
        const double s = seconds(g_runs[name]);
        std::printf("  %-22s %8.3f s  %6.1f MB peak  ratio %.2f x the bare window\n", name, s, peak(g_runs[name]),
                    bare > 0 ? s / bare : 0.0);
    }
    std::printf("A later start with %d cached pictures against one in a small home, just before it: "
                "%.2f x (%+.0f ms), median of %zu pairs (aim: at most %.1f x)\n",
                kCachedPictures, median(g_pictureRatios), median(g_pictureExtraSeconds) * 1000, g_pictureRatios.size(),
                kManyPicturesAim);
    return 0;
}
