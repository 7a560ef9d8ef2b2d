// Labels holding texts of megabytes, as an activity's description or a news title from the
// content server may be: a word-wrapping label 200 x 51 in the description's font (15 px)
// with 3 MB of ordinary words, the same with 1 MB without a break opportunity, and a
// one-line title label 250 x 20 with a title of 1 MB. For each: the text set and painted
// once (what a row's binding costs), and an unchanged label painted again (what every frame
// costs while it is on screen). The raw baseline is QPainter::drawText of the text's first
// 400 characters in the same box, about what the box shows.
//
// Aims: a repaint under 5 ms for each label; the first paint well under the 0.2 s of a frame.
//
//   build/bench/bench_LongLabelBench
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "Label.h"

namespace {

QFont descriptionFont()
{
    QFont f;
    f.setPixelSize(15);
    return f;
}

// Ordinary words, Chinese and Latin with spaces and punctuation, to `bytes` of UTF-8.
QString words(qsizetype bytes)
{
    const QStringList pieces = {
        QStringLiteral("本周末长坂坡活动开启，"), QStringLiteral("参与即可获得赵云碎片 "), QStringLiteral("Double drops all weekend! "),
        QStringLiteral("每日登录领取元宝与体力，"), QStringLiteral("连续签到七天更有神秘大礼。"), QStringLiteral("Join your guild at 20:00, "),
        QStringLiteral("赤壁之战副本掉落翻倍， "), QStringLiteral("详情请见官网公告。"),
    };
    QString text;
    qsizetype size = 0;
    for (int i = 0; size < bytes; ++i) {
        const QString &p = pieces[(i * 5) % pieces.size()];
        text += p;
        size += p.toUtf8().size();
    }
    return text;
}

const QString &threeMegabytesOfWords()
{
    static const QString text = words(3 << 20);
    return text;
}

const QString &unbrokenMegabyte()
{
    static const QString text(1 << 20, QLatin1Char('<'));
    return text;
}

const QString &megabyteTitle()
{
    static const QString text = QStringLiteral("【公告】") + words(1 << 20);
    return text;
}

struct Box
{
    int width;
    int height;
    bool wrap;
};

constexpr Box kDescription{200, 51, true};
constexpr Box kTitle{250, 20, false};

std::unique_ptr<Label> makeLabel(const QString &text, const Box &box)
{
    auto label = std::make_unique<Label>();
    label->setFont(descriptionFont());
    label->setWordWrap(box.wrap);
    label->setAlignment(box.wrap ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
    label->resize(box.width, box.height);
    label->setText(text);
    return label;
}

void paint(Label *label, QImage *image)
{
    image->fill(Qt::white);
    label->render(image);
}

void raw(benchmark::State &state, const QString &text, const Box &box)
{
    QImage image(box.width, box.height, QImage::Format_ARGB32_Premultiplied);
    const QString shown = text.left(400);
    const int flags = box.wrap ? int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap) : int(Qt::AlignLeft | Qt::AlignVCenter);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(descriptionFont());
        painter.drawText(QRect(0, 0, box.width, box.height), flags, shown);
    }
}

void firstPaint(benchmark::State &state, const QString &text, const Box &box)
{
    QImage image(box.width, box.height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto label = makeLabel(text, box);
        paint(label.get(), &image);
        state.PauseTiming();
        label.reset();
        state.ResumeTiming();
    }
}

void repaint(benchmark::State &state, const QString &text, const Box &box)
{
    QImage image(box.width, box.height, QImage::Format_ARGB32_Premultiplied);
    auto label = makeLabel(text, box);
    paint(label.get(), &image);
    for (auto _ : state)
        paint(label.get(), &image);
}

void Raw_Words(benchmark::State &s) { raw(s, threeMegabytesOfWords(), kDescription); }
void FirstPaint_Words3MB(benchmark::State &s) { firstPaint(s, threeMegabytesOfWords(), kDescription); }
void Repaint_Words3MB(benchmark::State &s) { repaint(s, threeMegabytesOfWords(), kDescription); }
void Raw_Unbroken(benchmark::State &s) { raw(s, unbrokenMegabyte(), kDescription); }
void FirstPaint_Unbroken1MB(benchmark::State &s) { firstPaint(s, unbrokenMegabyte(), kDescription); }
void Repaint_Unbroken1MB(benchmark::State &s) { repaint(s, unbrokenMegabyte(), kDescription); }
void Raw_Title(benchmark::State &s) { raw(s, megabyteTitle(), kTitle); }
void FirstPaint_Title1MB(benchmark::State &s) { firstPaint(s, megabyteTitle(), kTitle); }
void Repaint_Title1MB(benchmark::State &s) { repaint(s, megabyteTitle(), kTitle); }

class AimReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            m_ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %10s %10s %12s\n", "label", "first (ms)", "again (ms)", "again / raw");
        const struct
        {
            const char *name;
            const char *suffix;
            const char *raw;
        } rows[] = {
            {"3 MB of words, wrapped, 200 x 51", "Words3MB", "Raw_Words"},
            {"1 MB without a break, wrapped, 200 x 51", "Unbroken1MB", "Raw_Unbroken"},
            {"1 MB title, one line, 250 x 20", "Title1MB", "Raw_Title"},
        };
        bool met = true;
        for (const auto &r : rows) {
            const double first = m_ms[std::string("FirstPaint_") + r.suffix];
            const double again = m_ms[std::string("Repaint_") + r.suffix];
            const double base = m_ms[r.raw];
            std::printf("%-44s %10.2f %10.3f %11.1fx\n", r.name, first, again, base > 0 ? again / base : 0.0);
            met = met && again < 5.0;
        }
        std::printf("aim: a repaint under 5 ms for each: %s\n", met ? "met" : "NOT met");
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

BENCHMARK(Raw_Words)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPaint_Words3MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint_Words3MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Raw_Unbroken)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPaint_Unbroken1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint_Unbroken1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Raw_Title)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPaint_Title1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint_Title1MB)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    AimReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
