// The chat connection's reader and the frame decoder over 10,000 text messages and over a
// FriendList of 500 users, each in one read and in 1,460-byte reads (one TCP segment),
// against a raw baseline that walks the same length prefixes and touches every byte once.
// Time should grow linearly with the number of frames. Prints MB/s and the ratios at the end.
//
//   build/bench/bench_ChatReaderBench
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "BussinessUtil.h"
#include "ChatFrameReader.h"
#include "Environment.h"

namespace {

// Every segmented read is this many bytes except the last, so the 4-byte length prefixes and frame
// bodies keep falling across two appends and the reader must carry partial frames from one read to
// the next.
constexpr qsizetype kSegment = 1460;

// Concatenates `messages` frames back to back, each with its own numbered text, so the stream's
// length and frame count grow in step with `messages`.
QByteArray textStream(int messages)
{
    QByteArray stream;
    for (int i = 0; i < messages; ++i)
        stream += BussinessUtil::getWriteSOcketData(3, QStringLiteral("10001"), 1, QStringLiteral("10002"), 1, 0, 0,
                                                    QStringLiteral("明日辰时攻城，速来集合！第%1条").arg(i).toUtf8());
    return stream;
}

// One frame carrying the whole list, so in segmented reads a single frame spans many appends;
// names cycle through the six above and avatars run H001 to H040, e.g. i = 41 gives 1 + 41 % 40 =
// 2, padded to "H002".
QByteArray listStream(int users)
{
    static const QStringList names = {QStringLiteral("常山赵子龙"), QStringLiteral("卧龙先生"), QStringLiteral("弓腰姬"),
                                      QStringLiteral("闭月"), QStringLiteral("美髯公"), QStringLiteral("燕人张翼德")};
    UserRecordList list;
    for (int i = 0; i < users; ++i) {
        UserRecord r;
        r.fields << UserField::text(UserField::UserId, QString::number(20000 + i))
                 << UserField::text(UserField::NickName, names.at(i % names.size()) + QString::number(i))
                 << UserField::text(UserField::Sex, i % 2 ? QStringLiteral("F") : QStringLiteral("M"))
                 << UserField::text(UserField::Avatar, QStringLiteral("H%1").arg(1 + i % 40, 3, 10, QLatin1Char('0')))
                 << UserField::text(UserField::Province, QStringLiteral("河北")) << UserField::text(UserField::City, QStringLiteral("正定"))
                 << UserField::text(UserField::PerSign, QStringLiteral("一身是胆"));
        list.records << r;
    }
    return BussinessUtil::getWriteSOcketData(18, QStringLiteral("10001"), 1, QStringLiteral("server"), 1, 0, 0,
                                             BussinessUtil::userRecordListData(list));
}

// Both statics are built on the first call, whichever stream is asked for, so their cost lands
// before any timed loop; `which` 0 selects the texts and any other value the list.
const QByteArray &stream(int which)
{
    static const QByteArray texts = textStream(10000);
    static const QByteArray list = listStream(500);
    return which == 0 ? texts : list;
}

// Either the whole stream as one piece or consecutive kSegment slices, e.g. a 3,000-byte stream
// gives pieces of 1,460, 1,460 and 80 bytes.
QList<QByteArray> reads(const QByteArray &all, bool segmented)
{
    if (!segmented)
        return {all};
    QList<QByteArray> out;
    for (qsizetype at = 0; at < all.size(); at += kSegment)
        out << all.mid(at, kSegment);
    return out;
}

// Raw: the length prefixes walked over the same reads appended to one buffer, each byte
// summed once; no frame is cut out or decoded.
void Raw(benchmark::State &state)
{
    const QByteArray &all = stream(int(state.range(0)));
    const QList<QByteArray> pieces = reads(all, state.range(1));
    for (auto _ : state) {
        QByteArray buffer;
        qsizetype pos = 0;
        quint64 sum = 0;
        int frames = 0;
        for (const QByteArray &piece : pieces) {
            // What was walked leaves the buffer once per read, as the reader does it.
            buffer.remove(0, pos);
            pos = 0;
            buffer += piece;
            // The prefix counts the whole frame including its own 4 bytes, since `pos` advances by
            // `total`; fewer than 4 bytes left means the length itself is still incomplete.
            while (buffer.size() - pos >= 4) {
                const qint32 total = BussinessUtil::byte4NsdataToint(QByteArray::fromRawData(buffer.constData() + pos, 4));
                // Frame not yet complete: wait for the next piece, as the reader does.
                if (buffer.size() - pos < total)
                    break;
                for (qsizetype i = pos; i < pos + total; ++i)
                    sum += uchar(buffer.at(i));
                pos += total;
                ++frames;
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(frames);
    }
    // Every benchmark in the table counts the whole stream per iteration, so their MB/s figures
    // compare directly.
    state.SetBytesProcessed(state.iterations() * all.size());
}

// A fresh reader per iteration; after each append it yields every complete frame, then stops on
// any result other than Frame until more bytes arrive.
void Reader(benchmark::State &state)
{
    const QByteArray &all = stream(int(state.range(0)));
    const QList<QByteArray> pieces = reads(all, state.range(1));
    for (auto _ : state) {
        ChatFrameReader reader;
        int frames = 0;
        for (const QByteArray &piece : pieces) {
            reader.append(piece);
            QByteArray frame;
            while (reader.next(&frame) == ChatFrameReader::Next::Frame)
                ++frames;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(state.iterations() * all.size());
}

// Same as Reader, plus receiveDataParse on each frame; adding the decoded map's entry count only
// keeps the decoding from being optimised away.
void ReaderAndDecoder(benchmark::State &state)
{
    const QByteArray &all = stream(int(state.range(0)));
    const QList<QByteArray> pieces = reads(all, state.range(1));
    for (auto _ : state) {
        ChatFrameReader reader;
        qsizetype users = 0;
        for (const QByteArray &piece : pieces) {
            reader.append(piece);
            QByteArray frame;
            while (reader.next(&frame) == ChatFrameReader::Next::Frame) {
                const QVariantMap decoded = BussinessUtil::receiveDataParse(frame);
                users += decoded.size();
            }
        }
        benchmark::DoNotOptimize(users);
    }
    state.SetBytesProcessed(state.iterations() * all.size());
}

// Texts: 1,000 and 10,000 messages, to show the time grows with the number of frames.
void ReaderTexts(benchmark::State &state)
{
    // Built here rather than cached, because the count varies per run; building happens before the
    // timed loop.
    const QByteArray all = textStream(int(state.range(0)));
    const QList<QByteArray> pieces = reads(all, true);
    for (auto _ : state) {
        ChatFrameReader reader;
        int frames = 0;
        for (const QByteArray &piece : pieces) {
            reader.append(piece);
            QByteArray frame;
            while (reader.next(&frame) == ChatFrameReader::Next::Frame) {
                benchmark::DoNotOptimize(BussinessUtil::receiveDataParse(frame));
                ++frames;
            }
        }
        benchmark::DoNotOptimize(frames);
    }
    // Items are messages, so the reported rate is messages per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Labels indexed by the first and second benchmark argument, in the order ArgsProduct gives them.
const char *kWhich[] = {"10,000 texts", "500-user list"};
const char *kHow[] = {"one read", "1,460-byte reads"};

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            // The full name carries the arguments, e.g. "Reader/1/0", which is the key Finalize
            // rebuilds.
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
            const auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end())
                m_rates[r.benchmark_name()] = it->second.value / 1e6;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-16s %-18s %10s %10s %10s %8s %8s\n", "stream", "reads", "raw MB/s", "reader", "decoded",
                    "reader/x", "decode/x");
        for (int which = 0; which < 2; ++which) {
            for (int how = 0; how < 2; ++how) {
                // e.g. which = 1, how = 0 gives "/1/0": the list in one read.
                const std::string args = "/" + std::to_string(which) + "/" + std::to_string(how);
                // A benchmark filtered out on the command line reads as 0 here, since operator[]
                // inserts a default; a zero raw time prints ratio 0 instead of dividing.
                const double raw = m_times["Raw" + args], reader = m_times["Reader" + args],
                             decoded = m_times["ReaderAndDecoder" + args];
                std::printf("%-16s %-18s %10.0f %10.0f %10.0f %8.2f %8.2f\n", kWhich[which], kHow[how],
                            m_rates["Raw" + args], m_rates["Reader" + args], m_rates["ReaderAndDecoder" + args],
                            raw > 0 ? reader / raw : 0, raw > 0 ? decoded / raw : 0);
            }
        }
        const double small = m_times["ReaderTexts/1000"], large = m_times["ReaderTexts/10000"];
        // Near 10 means the time per frame stays flat as the stream grows.
        if (small > 0)
            std::printf("\nReader and decoder, 10,000 vs 1,000 texts: %.1fx the time (linear: 10x)\n", large / small);
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_rates;
};

} // namespace

// Four runs each: (0,0), (0,1), (1,0) and (1,1).
BENCHMARK(Raw)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(Reader)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ReaderAndDecoder)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ReaderTexts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The temporary home lives until main returns, past every benchmark.
    QTemporaryDir home;
    Environment::instance().setHomeDir(home.path());
    // The pinyin transliterator is made on first use; not part of any measurement.
    BussinessUtil::pingying(QStringLiteral("赵子龙"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
