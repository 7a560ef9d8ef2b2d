// The chat's rich label over 300 realistic messages (Chinese text, emoticon codes, links):
// parse, set the text, size it at a width of 200 and draw it once into an image, against a
// raw QTextLayout of the same plain text (one placeholder character per code) laid out at
// 200 in the same font and drawn once; and a repaint of unchanged labels against their
// first draw. Prints both ratios at the end (aim: label within 3x of raw; a repaint well
// below a first draw, since the laid-out text is kept); and a received text of 100,000
// characters without a break opportunity, set, sized and drawn once.
//
//   build/bench/bench_ChatLabelBench
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "EmoteTextLabel.h"
#include "Environment.h"
#include "MarkupParser.h"

namespace {

QFont chatFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(15);
    return f;
}

const QStringList &messages()
{
    static const QStringList list = [] {
        const QStringList codes = MarkupParser::expressionCodes();
        const QStringList parts = {
            QStringLiteral("今晚八点长坂坡集合，"), QStringLiteral("我带赵云和关羽，"), QStringLiteral("你把诸葛亮练到满级没有？"),
            QStringLiteral("攻略在这 http://www.shuanglan.cn/news/1024 看看"), QStringLiteral("官网 shuanglan.com 有活动"),
            QStringLiteral("哈哈"), QStringLiteral("赤壁那关的BOSS血太厚了，火攻伤害才三千多"), QStringLiteral("好的，马上到"),
            QStringLiteral("有事打我电话 13800138000"), QStringLiteral("这把输了不怪你"),
        };
        QStringList out;
        for (int i = 0; i < 300; ++i) {
            QString m;
            const int pieces = 1 + i % 4;
            for (int p = 0; p < pieces; ++p) {
                m += parts[(i * 7 + p * 3) % parts.size()];
                if ((i + p) % 3 != 0)
                    m += codes[(i * 13 + p * 29) % 100];
                if ((i + p) % 5 == 0)
                    m += codes[(i * 5 + p) % 100] + codes[(i * 11 + p) % 100];
            }
            out << m;
        }
        return out;
    }();
    return list;
}

// The same text with one placeholder character per code, as the raw layout's input.
const QStringList &plainMessages()
{
    static const QStringList list = [] {
        QStringList out;
        for (const QString &m : messages()) {
            MarkupParser parser;
            out << parser.attrStringFromCodedText(m, MarkupParser::expressionCodes()).string();
        }
        return out;
    }();
    return list;
}

void Raw(benchmark::State &state)
{
    const QFont font = chatFont();
    QImage image(220, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (const QString &text : plainMessages()) {
            QTextLayout layout(text, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            qreal y = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(200);
                line.setPosition(QPointF(0, y));
                y += line.height() + 4;
            }
            layout.endLayout();
            image.fill(Qt::transparent);
            QPainter painter(&image);
            layout.draw(&painter, QPointF(0, 0));
        }
    }
    state.SetItemsProcessed(state.iterations() * messages().size());
}

// A typed text parsed, set in a new label, sized at a width of 200 and drawn once.
void showOnce(const QString &text, const QStringList &codes, const QFont &font, QImage *image)
{
    MarkupParser parser;
    AttributedString attributed = parser.attrStringFromCodedText(text, codes);
    TextAttributes a;
    a.font = font;
    a.paragraph = TextParagraphStyle{Qt::AlignLeft, 4, LineBreakMode::WordWrap};
    attributed.addAttributes(a, 0, attributed.length());
    EmoteTextLabel label;
    label.setAttString(attributed, parser.images);
    label.resize(label.sizeThatFits(QSize(200, 0)));
    image->fill(Qt::transparent);
    QPainter painter(image);
    label.drawInto(&painter);
}

void LabelFirstUse(benchmark::State &state)
{
    const QFont font = chatFont();
    QImage image(220, 400, QImage::Format_ARGB32_Premultiplied);
    const QStringList codes = MarkupParser::expressionCodes();
    for (auto _ : state) {
        for (const QString &text : messages())
            showOnce(text, codes, font, &image);
    }
    state.SetItemsProcessed(state.iterations() * messages().size());
}

// A received text of 100,000 characters without a break opportunity ("<" and a code):
// parse, set, size at 200 and draw once (aim: under 200 ms).
void LongUnbrokenText(benchmark::State &state)
{
    const QFont font = chatFont();
    QImage image(220, 400, QImage::Format_ARGB32_Premultiplied);
    const QStringList codes = MarkupParser::expressionCodes();
    const QString text = QString(100000, QLatin1Char('<')) + codes[3];
    for (auto _ : state)
        showOnce(text, codes, font, &image);
}

std::vector<std::unique_ptr<EmoteTextLabel>> &labels()
{
    static std::vector<std::unique_ptr<EmoteTextLabel>> all = [] {
        std::vector<std::unique_ptr<EmoteTextLabel>> out;
        for (const QString &text : messages()) {
            MarkupParser parser;
            AttributedString attributed = parser.attrStringFromCodedText(text, MarkupParser::expressionCodes());
            TextAttributes a;
            a.font = chatFont();
            attributed.addAttributes(a, 0, attributed.length());
            auto label = std::make_unique<EmoteTextLabel>();
            label->setAttString(attributed, parser.images);
            label->resize(label->sizeThatFits(QSize(200, 0)));
            out.push_back(std::move(label));
        }
        return out;
    }();
    return all;
}

// Each label laid out anew and drawn: what the first draw after a change costs.
void FirstDraw(benchmark::State &state)
{
    QImage image(220, 400, QImage::Format_ARGB32_Premultiplied);
    labels(); // made before the clock runs
    for (auto _ : state) {
        for (auto &label : labels()) {
            label->setNeedsDisplay();
            image.fill(Qt::transparent);
            QPainter painter(&image);
            label->drawInto(&painter);
        }
    }
    state.SetItemsProcessed(state.iterations() * messages().size());
}

// The same labels drawn again, unchanged.
void Repaint(benchmark::State &state)
{
    QImage image(220, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto &label : labels()) {
        QPainter painter(&image);
        label->drawInto(&painter);
    }
    for (auto _ : state) {
        for (auto &label : labels()) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            label->drawInto(&painter);
        }
    }
    state.SetItemsProcessed(state.iterations() * messages().size());
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double raw = m_times["Raw"], label = m_times["LabelFirstUse"], first = m_times["FirstDraw"],
                     repaint = m_times["Repaint"];
        if (raw > 0)
            std::printf("\nLabel (parse, set, size at 200, first draw) vs raw layout and draw: %.2fx (aim: within 3x)\n",
                        label / raw);
        if (first > 0)
            std::printf("Repaint of unchanged labels vs their first draw: %.2fx\n", repaint / first);
        if (m_times.count("LongUnbrokenText"))
            std::printf("100,000 characters without a break, set, sized and drawn: %.0f ms (aim: under 200 ms)\n",
                        m_times["LongUnbrokenText"]);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

BENCHMARK(Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(LabelFirstUse)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint)->Unit(benchmark::kMillisecond);
BENCHMARK(LongUnbrokenText)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    Environment::instance().setHomeDir(home.path());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    labels().clear();
    return 0;
}
