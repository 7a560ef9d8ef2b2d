// The text cleaners on outside texts: HTML tags (CommonUtil::filterHTML), ten-character
// colour codes and hidden "|p" … "|e" spans, a boss learning text's value tokens (TextCleaning)
// and the chat's tagged markup (MarkupParser), each on 100 KB and on 1 MB of distinct tags, codes
// or spans, and on a 2 KB ordinary text; the tags, spans and tokens also on 100 KB and 1 MB of
// crafted shapes: a removal that leaves an opening mark without a closing mark after it, again
// and again ("reopened"); a ladder of ever longer pieces; pieces nested in a long run of opening
// marks and met again one by one ("nested"); a block of opening marks that later segments reach
// into ("block", "blocks"); pieces taken in turn, each run of opening marks cut one mark at a
// time ("inTurn"); codes among runs of bars, and codes alike but for their second character.
// The codes again under a hash base whose low bits are zero ("ZeroLowBits"). Prints the 1 MB
// time against the 100 KB time at the end (aims: 1 MB under 50 ms on distinct pieces and under
// 200 ms on a crafted shape, within 15x the 100 KB time), and the codes' times under that base
// beside those under a random one.
//
//   build/bench/bench_TextCleaningBench
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CleaningShapes.h"
#include "CommonUtil.h"
#include "Environment.h"
#include "MarkupParser.h"
#include "TextCleaning.h"

namespace {

constexpr qsizetype kSmall = 100 * 1024;
constexpr qsizetype kLarge = 1024 * 1024;

// Pieces made by piece(i) for i = 0, 1, 2, … until the text holds `size` characters.
QString filled(qsizetype size, const std::function<QString(int)> &piece)
{
    QString text;
    text.reserve(size + 64);
    for (int i = 0; text.size() < size; ++i)
        text += piece(i);
    text.truncate(size);
    return text;
}

QString hex8(int i) { return QStringLiteral("%1").arg(uint(i) * 2654435761u, 8, 16, QLatin1Char('0')); }

QString distinctTags(qsizetype size)
{
    return filled(size, [](int i) { return QStringLiteral("<span class=\"c%1\">活动</span>").arg(i); });
}
QString distinctCodes(qsizetype size)
{
    return filled(size, [](int i) { return QStringLiteral("|c%1火焰").arg(hex8(i)); });
}
QString distinctSpans(qsizetype size)
{
    return filled(size, [](int i) { return QStringLiteral("伤害|p%1|e").arg(i); });
}
// Distinct tags before the value tag: each is taken (and removed) before the value tag is.
QString distinctTokens(qsizetype size)
{
    return filled(size, [](int i) { return QStringLiteral("<Slot%1>秒").arg(i); }) + QStringLiteral("造成<ValueA>点伤害");
}
QString distinctPictures(qsizetype size)
{
    return filled(size, [](int i) { return QStringLiteral("好<img src=\"msg%1.png\" id=%2>").arg(i % 100).arg(i); });
}

// "<x>", then "<a<x>" again and again: removing "<x>" leaves every "<a" open.
QString reopenedTags(qsizetype size)
{
    return QStringLiteral("<x>") + filled(size - 3, [](int) { return QStringLiteral("<a<x>"); });
}
QString reopenedSpans(qsizetype size)
{
    return QStringLiteral("|px|e") + filled(size - 5, [](int) { return QStringLiteral("|pa|px|e"); });
}
QString reopenedTokens(qsizetype size) { return reopenedTags(size) + QStringLiteral("<ValueA>"); }
// "<x><<x><<<x>…"
QString ladderTags(qsizetype size)
{
    return filled(size, [](int i) { return QString(i + 1, '<') + QStringLiteral("x>"); });
}
QString ladderSpans(qsizetype size)
{
    return filled(size, [](int i) { return QStringLiteral("|p").repeated(i + 1) + QStringLiteral("x|e"); });
}
QString ladderTokens(qsizetype size) { return ladderTags(size) + QStringLiteral("<ValueA>"); }
// Distinct tags, a run of "<" as long as them, the same tags again: each removal of a tag
// joins the run to the next one.
QString nestedTags(qsizetype size)
{
    const QString names = filled(size / 3, [](int i) { return QStringLiteral("<a%1>").arg(i); });
    return names + QString(size - 2 * names.size(), '<') + names;
}
QString nestedSpans(qsizetype size)
{
    const QString names = filled(size / 3, [](int i) { return QStringLiteral("|pA%1|e").arg(i); });
    return names + QStringLiteral("|p").repeated((size - 2 * names.size()) / 2) + names;
}
QString nestedTokens(qsizetype size) { return nestedTags(size) + QStringLiteral("<ValueA>"); }

// Many blocks of opening marks reached into (as in blockReachedInto), each made by "<a>" (step
// 1) and met by its own run of ">", every run cut step by step through the same "<>" steps,
// between which tags of many lengths lie.
QString blocksTags(qsizetype size)
{
    // "<" in a block, "<>" steps, and tags between two "<>" steps: the tail is a third.
    const int k = std::max(2, int(std::sqrt(double(size) / 69)));
    QString tail;
    for (int i = 0; i < k; ++i) {
        tail += QStringLiteral("<>");
        for (int j = 0; j < k; ++j)
            tail += QLatin1Char('<') + QString(1 + j % 40, 'd') + QLatin1Char('>');
    }
    const QString block = QString(k, '<') + QStringLiteral("<a>") + QString(k, '>');
    QString text = QStringLiteral("<a>");
    while (text.size() + block.size() + tail.size() <= size)
        text += block;
    return text + tail;
}
QString inTurnSpans(qsizetype size) { return piecesTakenInTurn(size, QStringLiteral("|p"), QStringLiteral("|e")); }
QString inTurnTokens(qsizetype size) { return piecesTakenInTurn(size, QStringLiteral("<"), QStringLiteral(">")) + QStringLiteral("<ValueA>"); }
QString blockTags(qsizetype size) { return blockReachedInto(size, QStringLiteral("<"), QStringLiteral(">")); }
QString blockSpans(qsizetype size) { return blockReachedInto(size, QStringLiteral("|p"), QStringLiteral("|e")); }
QString blockTokens(qsizetype size) { return blockTags(size) + QStringLiteral("<ValueA>"); }

// Texts thick with "|": every other character, in runs, and codes that hold further bars.
QString barRuns(qsizetype size)
{
    return filled(size, [](int i) { return QString(1 + i % 23, '|') + QStringLiteral("火c%1").arg(i % 7); });
}
QString barCodes(qsizetype size)
{
    return filled(size, [](int i) { return QStringLiteral("|c|%1|f|").arg(hex8(i).left(3)) + QChar(u'a' + i % 26); });
}
// "|" X "|2345678火" with X in turn: codes that differ in their second character only.
QString alikeCodes(qsizetype size)
{
    return filled(size, [](int i) { return QLatin1Char('|') + QChar(0x4E00 + i % 20000) + QStringLiteral("|2345678火"); });
}

// About 2 KB of what the servers and the game database send.
QString ordinary()
{
    const QString piece = QStringLiteral(
        "<p>活动时间：<b>12月20日</b>至<b>12月27日</b>&nbsp;每日20:00</p><p>|cffffcc00火焰|r伤害提升，"
        "|p隐藏说明|e冷却<CoolDown>秒，造成<ValueA>点伤害<br/>报名请到<a href=\"http://www.shuanglan.cn\">官网</a>。</p>");
    return filled(2048, [&](int) { return piece; });
}

void run(benchmark::State &state, const QString &text, const std::function<qsizetype(const QString &)> &clean)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(clean(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void FilterHtml(benchmark::State &state, const QString &text)
{
    run(state, text, [](const QString &t) { return CommonUtil::filterHTML(t).size(); });
}
void TenCharCodes(benchmark::State &state, const QString &text)
{
    run(state, text, [](const QString &t) { return TextCleaning::removeTenCharCodes(t, true).size(); });
}
// Its eighth power is 0 modulo 2^64.
constexpr quint64 kZeroLowBitsBase = quint64(0x5DEECE66D) << 20;
void TenCharCodesZeroLowBits(benchmark::State &state, const QString &text)
{
    TextCleaning::testing::forceHashBase(kZeroLowBitsBase);
    TenCharCodes(state, text);
    TextCleaning::testing::forceHashBase(0);
}
void HiddenSpans(benchmark::State &state, const QString &text)
{
    run(state, text, [](const QString &t) { return TextCleaning::removeHiddenSpans(t).size(); });
}
// The tokens a boss learning text fills, taken as it takes them (the guide cuts its texts short
// before that: see GameText::kMaxFieldLength).
void ValueTags(benchmark::State &state, const QString &text)
{
    run(state, text, [](const QString &t) { return qsizetype(TextCleaning::takeValueTags(t).size()); });
}
void Markup(benchmark::State &state, const QString &text)
{
    run(state, text, [](const QString &t) {
        MarkupParser parser;
        return parser.attrStringFromMarkup(t).length();
    });
}

struct Input
{
    const char *name;   // empty: the cleaner's distinct pieces
    QString (*make)(qsizetype);
    double aimMs;
};

const struct Cleaner
{
    const char *name;
    void (*bench)(benchmark::State &, const QString &);
    std::vector<Input> inputs;
} kCleaners[] = {
    {"FilterHtml",
     FilterHtml,
     {{"", distinctTags, 50}, {"reopened", reopenedTags, 200}, {"ladder", ladderTags, 200}, {"nested", nestedTags, 200},
      {"block", blockTags, 200},
      {"blocks", blocksTags, 200}}},
    {"TenCharCodes",
     TenCharCodes,
     {{"", distinctCodes, 50}, {"barRuns", barRuns, 200}, {"barCodes", barCodes, 200}, {"alike", alikeCodes, 200}}},
    {"TenCharCodesZeroLowBits",
     TenCharCodesZeroLowBits,
     {{"", distinctCodes, 50}, {"barRuns", barRuns, 200}, {"barCodes", barCodes, 200}, {"alike", alikeCodes, 200}}},
    {"HiddenSpans",
     HiddenSpans,
     {{"", distinctSpans, 50},
      {"reopened", reopenedSpans, 200},
      {"ladder", ladderSpans, 200},
      {"nested", nestedSpans, 200},
      {"block", blockSpans, 200},
      {"inTurn", inTurnSpans, 200}}},
    {"ValueTags",
     ValueTags,
     {{"", distinctTokens, 50},
      {"reopened", reopenedTokens, 200},
      {"ladder", ladderTokens, 200},
      {"nested", nestedTokens, 200},
      {"block", blockTokens, 200},
      {"inTurn", inTurnTokens, 200}}},
    {"Markup", Markup, {{"", distinctPictures, 50}}},
};

std::string benchName(const Cleaner &c, const Input &input, const char *size)
{
    return std::string(c.name) + (*input.name ? std::string("/") + input.name : std::string()) + "/" + size;
}

void registerAll()
{
    for (const Cleaner &c : kCleaners) {
        const auto bench = c.bench;
        benchmark::RegisterBenchmark((std::string(c.name) + "/ordinary2KB").c_str(),
                                     [bench](benchmark::State &s) { bench(s, ordinary()); })
            ->Unit(benchmark::kMillisecond);
        for (const Input &input : c.inputs) {
            for (const qsizetype size : {kSmall, kLarge}) {
                const QString text = input.make(size);
                benchmark::RegisterBenchmark(benchName(c, input, size == kSmall ? "100KB" : "1MB").c_str(),
                                             [bench, text](benchmark::State &s) { bench(s, text); })
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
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
        std::printf("\n");
        for (const Cleaner &c : kCleaners) {
            for (const Input &input : c.inputs) {
                const double small = m_times[benchName(c, input, "100KB")];
                const double large = m_times[benchName(c, input, "1MB")];
                if (small > 0 && large > 0)
                    std::printf("%-24s 1 MB: %7.1f ms (aim: under %3.0f ms), 1 MB vs 100 KB: %5.1fx (aim: within 15x)%s\n",
                                (std::string(c.name) + (*input.name ? std::string("/") + input.name : "")).c_str(),
                                large, input.aimMs, large / small,
                                large < input.aimMs && large / small <= 15 ? "" : "  MISSED");
            }
        }
        std::printf("\n");
        for (const Input &input : kCleaners[1].inputs) {
            const Cleaner &random = kCleaners[1];
            const Cleaner &zeroLowBits = kCleaners[2];
            for (const char *size : {"100KB", "1MB"}) {
                const double a = m_times[benchName(random, input, size)];
                const double b = m_times[benchName(zeroLowBits, input, size)];
                if (a > 0 && b > 0)
                    std::printf("TenCharCodes%-10s %5s: random base %7.1f ms, base with zero low bits %7.1f ms (%.1fx)\n",
                                *input.name ? (std::string("/") + input.name).c_str() : "", size, a, b, b / a);
            }
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    Environment::instance().setHomeDir(home.path());
    registerAll();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
