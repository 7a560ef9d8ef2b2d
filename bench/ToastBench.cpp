// A toast carrying a reply's message of 200,000 characters (no break points, and words),
// against one of ordinary length: the long one shows its first four lines, so it should cost
// about the same as the short one, not the layout of the whole text.
//
//   build/bench/bench_ToastBench
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "Environment.h"
#include "Toast.h"
#include "Window.h"

namespace {

void showToast(benchmark::State &state, const QString &text)
{
    Window window;
    window.makeKeyAndVisible();
    for (auto _ : state) {
        Toast::show(text);
        benchmark::DoNotOptimize(Toast::current()->grab());
    }
    Toast::fireTimer();
}

void Ordinary(benchmark::State &state)
{
    showToast(state, QStringLiteral("网络连接失败，请检查网络后重试"));
}

void LongWithoutBreaks(benchmark::State &state)
{
    showToast(state, QString(200000, QChar(0x957F)));
}

void LongWords(benchmark::State &state)
{
    showToast(state, QStringLiteral("attack ").repeated(200000 / 7));
}

} // namespace

BENCHMARK(Ordinary)->Unit(benchmark::kMillisecond);
BENCHMARK(LongWithoutBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(LongWords)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    Environment::instance().setHomeDir(home.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
