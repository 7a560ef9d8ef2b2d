// Fuzz target for the chat server's bytes: the frame decoder, user lists and records, and
// the stream reader. The input is a small header of cut points and then the stream; the
// stream is read once whole and once cut into reads at those points, and the same frames
// must come out. Received pictures and voice messages land in a throwaway home whose chat
// folders are emptied after every input.
//
// FUZZ_WRITE_SEEDS=DIR writes the seed inputs (real frames of the codec's writer, one per
// command and content kind) and exits.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "BussinessUtil.h"
#include "ChatFrameReader.h"
#include "Environment.h"

namespace {

QTemporaryDir *g_home = nullptr;

struct Read
{
    QList<QByteArray> frames;
    bool broken = false;
};

// Feeds the pieces to one reader in order, draining every finished frame after each append. A
// Broken result sets the flag and stops further pieces from being fed; any other non-frame result
// waits for the next piece.
Read readAll(const QList<QByteArray> &pieces)
{
    Read out;
    ChatFrameReader reader;
    for (const QByteArray &piece : pieces) {
        reader.append(piece);
        QByteArray frame;
        ChatFrameReader::Next next;
        while ((next = reader.next(&frame)) == ChatFrameReader::Next::Frame)
            out.frames << frame;
        if (next == ChatFrameReader::Next::Broken) {
            out.broken = true;
            break;
        }
    }
    return out;
}

// Builds a whole frame with the codec's writer, from the fixed sender "10002" to the receiver
// (default "10001"), so that seeds are real frames.
QByteArray frame(SocketCommand command, int messageType, const QByteArray &content, const QString &receiver = QStringLiteral("10001"))
{
    return BussinessUtil::getWriteSOcketData(int(command), receiver, 1, QStringLiteral("10002"), 1, messageType, 0, content);
}

// Serialises one user record with the given id and nickname plus fixed sex, avatar, position and a
// zero number field.
QByteArray user(const QString &id, const QString &nick)
{
    UserRecord r;
    r.fields << UserField::text(UserField::UserId, id) << UserField::text(UserField::NickName, nick)
             << UserField::text(UserField::Sex, QStringLiteral("F")) << UserField::text(UserField::Avatar, QStringLiteral("H011"))
             << UserField::text(UserField::Latitude, QStringLiteral("39.9")) << UserField::text(UserField::Longitude, QStringLiteral("116.4"))
             << UserField::number(UserField::Number, 0);
    return BussinessUtil::userRecordData(r);
}

// Writes one input file per seed, each already in the header-then-stream form that
// LLVMFuzzerTestOneInput expects.
void writeSeeds(const QString &dir)
{
    QDir().mkpath(dir);
    // A 4×4 red picture saved as PNG, small enough to keep the picture seed short.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    picture.save(&out, "PNG");
    UserRecordList list;
    QByteArray users;
    {
        UserRecord a, b;
        a.fields << UserField::text(UserField::UserId, QStringLiteral("10003")) << UserField::text(UserField::NickName, QStringLiteral("孙尚香"));
        b.fields << UserField::text(UserField::UserId, QStringLiteral("10004")) << UserField::text(UserField::NickName, QStringLiteral("貂蝉"));
        list.records << a << b;
        users = BussinessUtil::userRecordListData(list);
    }
    // The login request body is four length-prefixed strings, one per entry in this list, in this
    // order.
    QByteArray login;
    for (const char *t : {"58294", "10001", "%E8%B5%B5", "TOKEN"})
        login += BussinessUtil::lenANDcontentData(QString::fromLatin1(t));
    const QList<QPair<const char *, QByteArray>> seeds = {
        {"text", frame(SocketCommand::ChatMessage, 0, QStringLiteral("明日攻城").toUtf8())},
        {"picture", frame(SocketCommand::ChatMessage, 1, png)},
        {"voice", frame(SocketCommand::ChatMessage, 2, QByteArray("caff\0\1\0\0", 8))},
        {"unread", frame(SocketCommand::ChatMessage, 14, "x")},
        {"login_ok", frame(SocketCommand::SocketLogin, 0, BussinessUtil::intToNSData(1), QStringLiteral("server"))},
        {"login_request", frame(SocketCommand::SocketLogin, 0, login, QStringLiteral("server"))},
        {"friend_request", frame(SocketCommand::FriendRequest, 0, user(QStringLiteral("10003"), QStringLiteral("孙尚香")))},
        {"friend_request_number", frame(SocketCommand::FriendRequest, 0, BussinessUtil::intToNSData(7))},
        {"friend_list", frame(SocketCommand::FriendList, 0, users)},
        {"friend_list_empty", frame(SocketCommand::FriendList, 0, BussinessUtil::intToNSData(4))},
        {"search_result", frame(SocketCommand::UserSearchResult, 0, users)},
        {"nearby", frame(SocketCommand::NearbyResult, 0, BussinessUtil::userRecordListData({{UserRecord{{UserField::text(15, QStringLiteral("39.9")), UserField::text(16, QStringLiteral("116.4")), UserField::text(1, QStringLiteral("9"))}}}}))},
        {"accept", frame(SocketCommand::AcceptFriend, 0, user(QStringLiteral("10004"), QStringLiteral("貂蝉")))},
        {"profile", frame(SocketCommand::ProfileUpdate, 0, user(QStringLiteral("10002"), QStringLiteral("卧龙")))},
        {"post_login", frame(SocketCommand::PostLogin, 0, {}, QStringLiteral("server"))},
        {"query", frame(SocketCommand::FriendListQuery, 0, {}, QStringLiteral("server"))},
    };
    int n = 0;
    for (const auto &[name, bytes] : seeds) {
        // Header: two cut points, then the frame twice (a stream of two frames).
        QByteArray input;
        // Byte 2 gives two cut points, then 0x0003 and 0x0029 give cuts at 3 and 41, so each frame
        // pair is read as three pieces: [0,3), [3,41) and the rest.
        for (char c : {char(2), char(0), char(3), char(0), char(41)})
            input.append(c);
        input += bytes + bytes;
        // Names come out as "00_text", "01_picture" and so on, numbered two digits wide in list
        // order.
        QFile f(QStringLiteral("%1/%2_%3").arg(dir).arg(n++, 2, 10, QLatin1Char('0')).arg(QLatin1String(name)));
        f.open(QIODevice::WriteOnly);
        f.write(input);
    }
}

// Removes only the files in each chat folder, so one input's saved pictures or voice never build
// up across the run.
void emptyChatFolders()
{
    for (const char *folder : {"chatImage", "chatVoice"}) {
        QDir dir(Environment::instance().documentsDir() + QLatin1Char('/') + QLatin1String(folder));
        for (const QString &name : dir.entryList(QDir::Files))
            dir.remove(name);
    }
}

} // namespace

// Runs once before any input: creates the Qt application and the throwaway home, and in
// seed-writing mode writes the seeds and exits without fuzzing.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // QCoreApplication keeps using argc and argv for its lifetime, so they are static rather than
    // locals.
    static int appArgc = 1;
    static char appName[] = "fuzz_chat_frames";
    static char *appArgv[] = {appName, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QCoreApplication(appArgc, appArgv);
    // Discards all Qt log output so parsing messages do not flood the fuzzer's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The home lives for the whole process; every input shares it, which is why emptyChatFolders
    // runs after each one.
    g_home = new QTemporaryDir;
    Environment::instance().setHomeDir(g_home->path());
    const QByteArray seeds = qgetenv("FUZZ_WRITE_SEEDS");
    if (!seeds.isEmpty()) {
        writeSeeds(QString::fromLocal8Bit(seeds));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Header: a count of cut points (up to 15), each 2 bytes; the rest is the stream.
    const int cuts = data[0] & 0x0F;
    // The loop below stops early when fewer than two bytes remain, so a short header ends wherever
    // the data ends and any leftover byte starts the stream.
    size_t at = 1;
    QList<qsizetype> points;
    for (int i = 0; i < cuts && at + 2 <= size; ++i, at += 2)
        points << ((qsizetype(data[at]) << 8) | data[at + 1]);
    const QByteArray stream(reinterpret_cast<const char *>(data + at), qsizetype(size - at));

    // The bare readers on the whole stream.
    BussinessUtil::parseQueryUser(stream);
    BussinessUtil::parseAddFriendInfo(stream);

    const Read whole = readAll({stream});
    // Cut points arrive in any order; sorting and clamping each to [from, size] turns duplicates
    // or points past the end into empty pieces instead of negative lengths. With a 10-byte stream
    // and points 3 and 41, the pieces are [0,3), [3,10) and an empty tail.
    std::sort(points.begin(), points.end());
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (qsizetype p : points) {
        p = qBound<qsizetype>(from, p, stream.size());
        pieces << stream.mid(from, p - from);
        from = p;
    }
    pieces << stream.mid(from);
    const Read cut = readAll(pieces);
    // The whole and cut reads must agree both on every frame and on whether the stream broke; any
    // difference aborts, which the fuzzer records as a crash.
    if (whole.frames != cut.frames || whole.broken != cut.broken) {
        std::fprintf(stderr, "frames differ: %lld whole, %lld cut\n", (long long)whole.frames.size(),
                     (long long)cut.frames.size());
        std::abort();
    }
    // Only frames that came out whole are handed on to the message parser.
    for (const QByteArray &f : whole.frames)
        BussinessUtil::receiveDataParse(f);
    emptyChatFolders();
    return 0;
}
