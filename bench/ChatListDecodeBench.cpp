// Decoding an 8 MiB NearbyResult frame of 10,000 users with long Chinese nicknames (random
// characters of the whole CJK block, so the names share few characters), against a raw
// baseline that only walks the same frame: its length prefixes, records and fields.
// Prints MB/s of both, the ratio app / raw, and the first decode of the process, made
// before any character's pinyin is known.
//
//   build/bench/bench_ChatListDecodeBench
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "BussinessUtil.h"
#include "ChatFrames.h"
#include "Environment.h"

namespace {

constexpr int kUsers = 10000;
constexpr qint32 kFrameBytes = SocketMessage::kMaximumLength;

QByteArray g_frame;

QString randomHan(QRandomGenerator &random, int count)
{
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text += QChar(char16_t(0x4E00 + random.bounded(0x9FA5 - 0x4E00 + 1)));
    return text;
}

// The frame as the chat server would send it: the users' records fill it to its largest size.
QByteArray makeFrame()
{
    QRandomGenerator random(2026);
    const auto fieldsOf = [&](int i, const QString &nickname) {
        return QList<UserField>{UserField::text(UserField::Latitude, QString::number(30.5 + i * 1e-5, 'f', 6)),
                                UserField::text(UserField::Longitude, QString::number(114.3 + i * 1e-5, 'f', 6)),
                                UserField::text(UserField::UserId, QString::number(100000 + i)),
                                UserField::text(UserField::NickName, nickname),
                                UserField::text(UserField::Sex, i % 2 ? QStringLiteral("F") : QStringLiteral("M")),
                                UserField::text(UserField::Avatar, QStringLiteral("H%1").arg(i % 34 + 1, 3, 10, QLatin1Char('0'))),
                                UserField::text(UserField::Province, QStringLiteral("湖北")),
                                UserField::text(UserField::City, QStringLiteral("武汉"))};
    };
    // Frame head and time: 40 bytes, "server" and a 6-digit id, a 10-digit time; the list's own 4.
    const qint64 budget = kFrameBytes - 40 - 6 - 6 - 10 - 4;
    const qint64 withoutName = BussinessUtil::userRecordData(UserRecord{fieldsOf(0, QString())}).size();
    const int nameLength = int((budget / kUsers - withoutName) / 3);
    UserRecordList list;
    for (int i = 0; i < kUsers; ++i)
        list.records.append(UserRecord{fieldsOf(i, randomHan(random, nameLength))});
    const QByteArray content = BussinessUtil::userRecordListData(list);
    return BussinessUtil::getWriteSOcketData(qint32(SocketCommand::NearbyResult), QStringLiteral("100000"), 1,
                                             QStringLiteral("server"), 1, 0, 0, content);
}

qint32 intAt(const QByteArray &bytes, qsizetype at) { return qFromBigEndian<qint32>(bytes.constData() + at); }

// Walks the frame's length prefixes down to every field, and counts the users.
int rawWalk(const QByteArray &frame)
{
    qsizetype at = 8;
    at += 4 + intAt(frame, at);      // receiver
    at += 4;                         // receiverType
    at += 4 + intAt(frame, at);      // sender
    at += 12;                        // senderType, messageType, encodeType
    const qint32 contentLength = intAt(frame, at);
    at += 4;
    const qsizetype listEnd = at + contentLength;
    at += 4;                         // the list's total
    int users = 0;
    qint64 touched = 0;
    while (listEnd - at > 4) {
        const qsizetype recordEnd = at + intAt(frame, at);
        at += 4;
        while (recordEnd - at >= 8) {
            touched += intAt(frame, at);
            at += 8 + intAt(frame, at + 4);
        }
        ++users;
    }
    benchmark::DoNotOptimize(touched);
    return users;
}

int appDecode(const QByteArray &frame)
{
    const QVariantMap decoded = BussinessUtil::receiveDataParse(frame);
    return int(decoded.value(QStringLiteral("content")).value<QList<friendRule>>().size());
}

void App_DecodeNearbyList(benchmark::State &state)
{
    for (auto _ : state) {
        if (appDecode(g_frame) != kUsers)
            state.SkipWithError("the list did not decode");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_frame.size());
}

void Raw_WalkNearbyList(benchmark::State &state)
{
    for (auto _ : state) {
        if (rawWalk(g_frame) != kUsers)
            state.SkipWithError("the walk went wrong");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_frame.size());
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            m_seconds[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double app = m_seconds["App_DecodeNearbyList"];
        const double raw = m_seconds["Raw_WalkNearbyList"];
        const double mb = g_frame.size() / 1e6;
        if (app > 0 && raw > 0)
            std::printf("\nNearbyResult of %d users, %.2f MB: app %.1f ms (%.0f MB/s), raw walk %.3f ms (%.0f MB/s), "
                        "ratio %.0fx\n",
                        kUsers, mb, app * 1e3, mb / app, raw * 1e3, mb / raw, app / raw);
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

BENCHMARK(App_DecodeNearbyList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Raw_WalkNearbyList)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    Environment::instance().setHomeDir(home.path());
    g_frame = makeFrame();
    if (BussinessUtil::scanSocketFrame(g_frame) != SocketMessage::Scan::Complete) {
        std::fprintf(stderr, "the frame of %lld bytes is no frame the reader takes\n", qlonglong(g_frame.size()));
        return 1;
    }
    QElapsedTimer first;
    first.start();
    const int users = appDecode(g_frame);
    std::printf("frame: %lld bytes, %d users; first decode of the process: %lld ms\n", qlonglong(g_frame.size()),
                users, qlonglong(first.elapsed()));

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
