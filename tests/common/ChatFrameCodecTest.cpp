// The chat frames: exact layouts, round trips per frame kind, the users inside frames,
// received times, the pinyin key, received files, and hostile or cut-off input.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <ctime>

#include "BussinessUtil.h"
#include "ChatFrameDecoder.h"
#include "ChatFrames.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "SidewaysPhoto.h"

namespace {

using BU = BussinessUtil;

constexpr qint64 kNow = 1400000000; // 2014-05-13 16:53:20 UTC

// Turns spaced hex text into bytes, so expected layouts can be written in readable groups.
QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
// Uses the writer under test for four-byte integers, so frames built here match its byte order.
QByteArray be(qint32 v) { return BU::intToNSData(v); }
// A text on the wire is its UTF-8 byte count as a four-byte integer, followed by the bytes
// themselves.
QByteArray text(const QByteArray &utf8) { return be(qint32(utf8.size())) + utf8; }

// A received frame with a time text of our choosing (the writer always stamps "now").
QByteArray rawFrame(SocketCommand command, qint32 messageType, const QByteArray &content,
                    const QByteArray &time = QByteArray::number(kNow), const QByteArray &sender = "2002",
                    const QByteArray &receiver = "1001")
{
    // The fields run in this order: command, receiver, receiver type 1, sender, sender type 1,
    // message type, encode type 0, content, time. The total in front counts its own four bytes, so
    // a frame whose texts are all empty is 40 bytes long.
    const QByteArray body = be(qint32(command)) + text(receiver) + be(1) + text(sender) + be(1) + be(messageType)
                            + be(0) + text(content) + text(time);
    return be(qint32(4 + body.size())) + body;
}

// Builds records with the code's own writer, so the reader is tested against the writer.
QByteArray record(const QList<UserField> &fields) { return BU::userRecordData(UserRecord{fields}); }

QByteArray recordList(const QList<QList<UserField>> &users)
{
    UserRecordList list;
    for (const auto &fields : users)
        list.records.append(UserRecord{fields});
    return BU::userRecordListData(list);
}

// Zhang San carries a position, which list results keep; Bob has no position and a lowercase sex.
const QList<UserField> kZhangSan = {UserField::text(UserField::UserId, QStringLiteral("77")),
                                    UserField::text(UserField::NickName, QStringLiteral("张三")),
                                    UserField::text(UserField::Sex, QStringLiteral("F")),
                                    UserField::text(UserField::Word, QStringLiteral("加个好友")),
                                    UserField::text(UserField::Latitude, QStringLiteral("30.5")),
                                    UserField::text(UserField::Longitude, QStringLiteral("114.3"))};
const QList<UserField> kBob = {UserField::text(UserField::UserId, QStringLiteral("88")),
                               UserField::text(UserField::NickName, QStringLiteral("bob")),
                               UserField::text(UserField::Sex, QStringLiteral("f"))};

// Computes the CRC-32 that every PNG chunk carries, bit by bit, with the reflected polynomial
// 0xEDB88320. The term 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise,
// which decides whether the polynomial is applied.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    // The CRC covers the chunk type and data but not the length in front of them.
    const QByteArray typed = QByteArray(type) + data;
    return be(qint32(data.size())) + typed + be(qint32(crc32(typed)));
}

// A white PNG of one bit per pixel: a few kilobytes on the wire however many pixels it has.
QByteArray whitePng(qint32 width, qint32 height)
{
    // Each row is a filter byte 0 followed by one bit per pixel, rounded up to whole bytes, so
    // 4001 pixels take 501 bytes.
    const QByteArray row = QByteArray(1, '\0') + QByteArray((width + 7) / 8, '\xff');
    const QByteArray header = be(width) + be(height) + hex("01 00 00 00 00"); // 1 bit grey
    // qCompress puts a four-byte size before its zlib stream; mid(4) leaves the bare zlib stream
    // that IDAT holds.
    return hex("89504E470D0A1A0A") + pngChunk("IHDR", header)
           + pngChunk("IDAT", qCompress(row.repeated(height)).mid(4)) + pngChunk("IEND", {});
}

// Encodes a picture in memory in the named format, for frames that must carry real picture bytes.
QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // A failed save leaves the bytes empty, which callers assert against where it matters.
    picture.save(&out, format);
    return bytes;
}

// Runs a test's time cases in another time zone of the device.
class TimeZoneScope
{
public:
    // Whether TZ was set is kept apart from its value, so an unset TZ is unset again afterwards
    // rather than left set to empty.
    explicit TimeZoneScope(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library read the new TZ, so later local-time conversions in the
        // process follow it.
        tzset();
    }
    ~TimeZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// Flattens a decoded user into one comparable text:
// id/name/mark/group/sex/word/nickname/latitude,longitude, then /s and the status.
QString describeUser(const friendRule &u)
{
    // The status is an integer, so it gets its own arg call, which fills the %10 left after the
    // nine text fields.
    return QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8,%9/s%10")
        .arg(u.fId, u.fName, u.markName, u.groupFlag, u.sex, u.word, u.nickName, u.latitude, u.longitude)
        .arg(u.status);
}

// The decoded "content" as a short comparable text.
QString describeContent(const QVariantMap &frame)
{
    // A missing content key gives absent, which refused or unread content expects.
    if (!frame.contains(QStringLiteral("content")))
        return QStringLiteral("absent");
    const QVariant c = frame.value(QStringLiteral("content"));
    // Numbers and texts are matched by their exact type, and users by canConvert.
    if (c.metaType() == QMetaType::fromType<int>())
        return QStringLiteral("int:%1").arg(c.toInt());
    if (c.metaType() == QMetaType::fromType<QString>())
        return QStringLiteral("text:") + c.toString();
    if (c.canConvert<friendRule>())
        return QStringLiteral("user:") + describeUser(c.value<friendRule>());
    if (c.canConvert<QList<friendRule>>()) {
        QStringList users;
        for (const friendRule &u : c.value<QList<friendRule>>())
            users << describeUser(u);
        return QStringLiteral("users:[%1]").arg(users.join(QStringLiteral("; ")));
    }
    // Any other type shows its own name, so a wrong decode fails with a readable value instead of
    // slipping through.
    return QStringLiteral("unexpected:") + QString::fromLatin1(c.typeName());
}

// Each test starts at the fixed clock with empty chat picture and voice folders, and the clock
// returns to real time afterwards.
class ChatFrameCodec : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fixing the clock at kNow gives written frames a known time and stored files known names.
        // Emptying the folders means each test's file names start without a suffix and its file
        // counts start from zero.
        Clock::set(QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC));
        QDir(CommonUtil::getChatDirectory(QStringLiteral("chatImage"))).removeRecursively();
        QDir(CommonUtil::getChatDirectory(QStringLiteral("chatVoice"))).removeRecursively();
    }
    void TearDown() override { Clock::reset(); }

    static QStringList filesIn(const QString &folder)
    {
        // Names are sorted so that file lists compare in a fixed order.
        return QDir(CommonUtil::getChatDirectory(folder)).entryList(QDir::Files, QDir::Name);
    }
};

} // namespace

TEST_F(ChatFrameCodec, PrimitivesAreBigEndianAndLengthPrefixed)
{
    EXPECT_EQ(BU::intToNSData(1), hex("00000001"));
    // Negative numbers are written in two's complement, and only the first four bytes are read
    // back, so a fifth byte is ignored.
    EXPECT_EQ(BU::intToNSData(-2), hex("FFFFFFFE"));
    EXPECT_EQ(BU::byte4NsdataToint(hex("FFFFFFFE 01")), -2);
    EXPECT_EQ(BU::byte4NsdataToint(hex("7FFFFFFF")), 2147483647);
    EXPECT_EQ(BU::byte4NsdataToint(hex("000001")), 0); // too short: nothing read
    // The length counts UTF-8 bytes, not characters: 中 takes three bytes and a takes one, so the
    // length is 4.
    EXPECT_EQ(BU::lenANDcontentData(QStringLiteral("中a")), hex("00000004 E4B8AD 61"));
    // A null text is written as its zero length and nothing more.
    EXPECT_EQ(BU::lenANDcontentData(QString()), hex("00000000"));
}

TEST_F(ChatFrameCodec, WritesFramesAndRecordsByteForByte)
{
    // FriendListQuery to the server from user 1001, no content, at 1400000000.
    const QByteArray query = BU::getWriteSOcketData(qint32(SocketCommand::FriendListQuery), QStringLiteral("server"),
                                                    0, QStringLiteral("1001"), 1, 0, 0);
    // Comparing hex text on both sides makes a mismatch print readable bytes.
    EXPECT_EQ(query.toHex(' '), hex("0000003C 00000011"
                                    "00000006 736572766572 00000000"
                                    "00000004 31303031 00000001"
                                    "00000000 00000000 00000000"
                                    "0000000A 31343030303030303030")
                                    .toHex(' '));
    // 60 = 40 fixed bytes + 6 for server + 4 for 1001 + 0 for the content + 10 for the time text.
    EXPECT_EQ(query.size(), 60);

    // A profile update carrying the nickname "ab" only.
    EXPECT_EQ(record({UserField::text(UserField::NickName, QStringLiteral("ab"))}),
              hex("0000000E 00000004 00000002 6162"));

    // A nearby query: latitude, longitude, own id, "F", the integer 0, in that order.
    EXPECT_EQ(record({UserField::text(UserField::Latitude, QStringLiteral("1.5")),
                      UserField::text(UserField::Longitude, QStringLiteral("2")),
                      UserField::text(UserField::UserId, QStringLiteral("9")),
                      UserField::text(UserField::Sex, QStringLiteral("F")), UserField::number(UserField::Number, 0)})
                  .toHex(' '),
              hex("00000036"
                  "0000000F 00000003 312E35"
                  "00000010 00000001 32"
                  "00000001 00000001 39"
                  "00000005 00000001 46"
                  "00000011 00000004 00000000")
                  .toHex(' '));

    // The login content is four length-prefixed texts; a chat picture frame carries type 1.
    const QByteArray login = BU::lenANDcontentData(QStringLiteral("58294")) + BU::lenANDcontentData(QStringLiteral("1001"))
                             + BU::lenANDcontentData(QStringLiteral("名")) + BU::lenANDcontentData(QString());
    const QVariantMap sent = BU::receiveDataParse(BU::getWriteSOcketData(
        qint32(SocketCommand::SocketLogin), QStringLiteral("server"), 0, QStringLiteral("1001"), 1, 0, 0, login));
    // contentLen is the byte count of the four login texts, and the total grows by exactly that
    // amount.
    EXPECT_EQ(sent.value(QStringLiteral("contentLen")).toInt(), login.size());
    EXPECT_EQ(sent.value(QStringLiteral("MessageTotalLen")).toInt(), 40 + 6 + 4 + login.size() + 10);
}

TEST_F(ChatFrameCodec, DecodesTheFixedFieldsOfAFrame)
{
    // The sender 二〇〇二 is four characters but 12 UTF-8 bytes, so senderLen is 12 and the total is
    // 40 + 4 + 12 + 2 + 10 = 68.
    const QVariantMap frame = BU::receiveDataParse(BU::getWriteSOcketData(
        qint32(SocketCommand::ChatMessage), QStringLiteral("1001"), 1, QStringLiteral("二〇〇二"), 1, 0, 0, "hi"));
    EXPECT_EQ(frame.value(QStringLiteral("MessageTotalLen")).toInt(), 40 + 4 + 12 + 2 + 10);
    EXPECT_EQ(frame.value(QStringLiteral("command")).toInt(), 3);
    EXPECT_EQ(frame.value(QStringLiteral("receiverLen")).toInt(), 4);
    EXPECT_EQ(frame.value(QStringLiteral("reveiverID")).toString(), QStringLiteral("1001"));
    EXPECT_EQ(frame.value(QStringLiteral("receiverType")).toInt(), 1);
    EXPECT_EQ(frame.value(QStringLiteral("senderLen")).toInt(), 12);
    EXPECT_EQ(frame.value(QStringLiteral("senderID")).toString(), QStringLiteral("二〇〇二"));
    EXPECT_EQ(frame.value(QStringLiteral("senderType")).toInt(), 1);
    EXPECT_EQ(frame.value(QStringLiteral("messageType")).toInt(), 0);
    EXPECT_EQ(frame.value(QStringLiteral("encodeType")).toInt(), 0);
    EXPECT_EQ(frame.value(QStringLiteral("contentLen")).toInt(), 2);
    // The time text is read as seconds and shown in the format that stringFromDate gives.
    EXPECT_EQ(frame.value(QStringLiteral("time")).toString(),
              BU::stringFromDate(QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC)));
    EXPECT_EQ(describeContent(frame), QStringLiteral("text:hi"));
}

TEST_F(ChatFrameCodec, DecodesTheContentOfEachFrameKind)
{
    const QByteArray zhang = record(kZhangSan);
    const QByteArray noUsers = recordList({});
    // badList announces more bytes than it holds, so the list cannot be read as users.
    const QByteArray badList = hex("00000099 00000000"); // total differs from the bytes
    struct Case {
        const char *name;
        SocketCommand command;
        qint32 messageType;
        QByteArray content;
        QString expected;
    };
    // The single-user form, ending in an empty position; each case appends the status, 1 for a
    // pending request and 0 otherwise. The uppercase F shows as 女, while Bob's lowercase f shows
    // as 男.
    const QString zhangUser = QStringLiteral("77/张三/zhangsan/Z/女/加个好友/张三/,");
    // A login reply is read as an integer whatever the message type, and needs four bytes. Chat
    // text must be valid UTF-8 as a whole, or it gives an empty text. Types 7 and 14 leave the
    // content out. User lists keep positions, while single users do not. An unreadable list or
    // record falls back to its first integer when four bytes are there. Remove, post-login and
    // search frames carry no decoded content.
    const Case cases[] = {
        {"login accepted", SocketCommand::SocketLogin, 0, hex("00000001"), QStringLiteral("int:1")},
        {"login refused", SocketCommand::SocketLogin, 0, hex("00000000"), QStringLiteral("int:0")},
        {"login read whatever the type", SocketCommand::SocketLogin, 14, hex("00000001"), QStringLiteral("int:1")},
        {"login reply cut short", SocketCommand::SocketLogin, 0, hex("0001"), QStringLiteral("absent")},
        {"chat text", SocketCommand::ChatMessage, 0, QStringLiteral("你好 [微笑]").toUtf8(), QStringLiteral("text:你好 [微笑]")},
        {"chat text not UTF-8", SocketCommand::ChatMessage, 0, hex("C328 61"), QStringLiteral("text:")},
        {"chat text with an overlong slash", SocketCommand::ChatMessage, 0, hex("61 C0AF"), QStringLiteral("text:")},
        {"chat text with a lone surrogate", SocketCommand::ChatMessage, 0, hex("EDA080 61"), QStringLiteral("text:")},
        {"chat text cut inside a character", SocketCommand::ChatMessage, 0, hex("61 E4B8"), QStringLiteral("text:")},
        {"chat of unknown type", SocketCommand::ChatMessage, 7, "x", QStringLiteral("absent")},
        {"content not read", SocketCommand::ChatMessage, 14, "x", QStringLiteral("absent")},
        {"friend list", SocketCommand::FriendList, 0, recordList({kZhangSan, kBob}),
         QStringLiteral("users:[77/张三/zhangsan/Z/女/加个好友/张三/30.5,114.3/s0; 88/bob/bob/B/男//bob/,/s0]")},
        {"empty friend list is the number 4", SocketCommand::FriendList, 0, noUsers, QStringLiteral("int:4")},
        {"friend list not read", SocketCommand::FriendList, 14, recordList({kBob}), QStringLiteral("absent")},
        {"broken friend list gives its first integer", SocketCommand::FriendList, 0, badList, QStringLiteral("int:153")},
        {"search result", SocketCommand::UserSearchResult, 0, recordList({kBob}), QStringLiteral("users:[88/bob/bob/B/男//bob/,/s0]")},
        {"nearby players keep positions", SocketCommand::NearbyResult, 0, recordList({kZhangSan}),
         QStringLiteral("users:[") + zhangUser.chopped(1) + QStringLiteral("30.5,114.3/s0]")},
        {"friend request is pending", SocketCommand::FriendRequest, 0, zhang, QStringLiteral("user:") + zhangUser + QStringLiteral("/s1")},
        {"accepted friend", SocketCommand::AcceptFriend, 0, zhang, QStringLiteral("user:") + zhangUser + QStringLiteral("/s0")},
        {"profile update", SocketCommand::ProfileUpdate, 0, zhang, QStringLiteral("user:") + zhangUser + QStringLiteral("/s0")},
        {"friend request as a number", SocketCommand::FriendRequest, 0, hex("00000002"), QStringLiteral("int:2")},
        {"broken record gives its first integer", SocketCommand::AcceptFriend, 0, hex("00000010 0000"), QStringLiteral("int:16")},
        {"broken short record gives nothing", SocketCommand::AcceptFriend, 0, hex("0010"), QStringLiteral("absent")},
        {"remove friend", SocketCommand::RemoveFriend, 0, {}, QStringLiteral("absent")},
        {"post login", SocketCommand::PostLogin, 0, {}, QStringLiteral("absent")},
        {"user search text is not decoded", SocketCommand::UserSearch, 0, "bob", QStringLiteral("absent")},
    };
    // Every frame here comes from the code's own writer, so the fixed fields always parse and only
    // the content differs from case to case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap frame = BU::receiveDataParse(
            BU::getWriteSOcketData(qint32(c.command), QStringLiteral("1001"), 1, QStringLiteral("2002"), 1,
                                   c.messageType, 0, c.content));
        // A non-empty map shows that the frame itself was accepted, whatever its content turned
        // into.
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_EQ(frame.value(QStringLiteral("command")).toInt(), qint32(c.command));
        EXPECT_EQ(frame.value(QStringLiteral("contentLen")).toInt(), c.content.size());
        EXPECT_EQ(describeContent(frame), c.expected);
    }
}

TEST_F(ChatFrameCodec, ReadsUserFieldsAndNames)
{
    // Unknown ids (2, 13, 99), the integer field 17 and bad UTF-8 are passed over.
    const auto user = BU::parseAddFriendInfo(record({UserField::text(2, QStringLiteral("x")),
                                                     UserField::text(UserField::UserId, QStringLiteral("77")),
                                                     UserField::number(UserField::Number, 5),
                                                     UserField::text(13, QStringLiteral("y")),
                                                     UserField{UserField::NickName, hex("FF FE")},
                                                     UserField::text(99, QStringLiteral("z")),
                                                     UserField::text(UserField::RegisterTime, QStringLiteral("2014")),
                                                     UserField::text(UserField::Avatar, QStringLiteral("1003")),
                                                     UserField::text(UserField::Province, QStringLiteral("湖北")),
                                                     UserField::text(UserField::City, QStringLiteral("武汉")),
                                                     UserField::text(UserField::PerSign, QStringLiteral("签名")),
                                                     UserField::text(UserField::Age, QStringLiteral("20")),
                                                     UserField::text(UserField::Email, QStringLiteral("a@b.c")),
                                                     UserField::text(UserField::Phone, QStringLiteral("139")),
                                                     UserField::text(UserField::Latitude, QStringLiteral("30"))}));
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->fId, QStringLiteral("77"));
    EXPECT_EQ(user->nickName, QString());
    EXPECT_EQ(user->fName, QStringLiteral("77")); // no nickname: the id
    EXPECT_EQ(user->markName, QStringLiteral("77"));
    // groupFlag is the first character of markName in upper case, so the id 77 gives 7 and lisi
    // gives L.
    EXPECT_EQ(user->groupFlag, QStringLiteral("7"));
    EXPECT_EQ(user->sex, QString()); // no field 5: left unset
    EXPECT_EQ(user->registerTime, QStringLiteral("2014"));
    EXPECT_EQ(user->avatar, QStringLiteral("1003"));
    EXPECT_EQ(user->province + user->city + user->perSign, QStringLiteral("湖北武汉签名"));
    EXPECT_EQ(user->age + user->email + user->phone, QStringLiteral("20a@b.c139"));
    EXPECT_EQ(user->latitude, QString()); // a single user carries no position
    EXPECT_EQ(user->status, 0);

    // A nickname of two Han characters gives the pinyin of both; an empty name no section.
    const auto named = BU::parseAddFriendInfo(record({UserField::text(UserField::UserId, QStringLiteral("77")),
                                                      UserField::text(UserField::NickName, QStringLiteral("李四"))}));
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->fName, QStringLiteral("李四"));
    EXPECT_EQ(named->markName, QStringLiteral("lisi"));
    EXPECT_EQ(named->groupFlag, QStringLiteral("L"));
    const auto nameless = BU::parseAddFriendInfo(record({}));
    ASSERT_TRUE(nameless.has_value());
    EXPECT_TRUE(nameless->fName.isEmpty());
    // An empty markName has no first character to take, so groupFlag stays a null string rather
    // than an empty one.
    EXPECT_TRUE(nameless->groupFlag.isNull());
}

TEST_F(ChatFrameCodec, PinyinSortKey)
{
    const struct {
        QString name;
        QString key;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("Bob_7"), QStringLiteral("Bob_7")},
        {QStringLiteral("张三"), QStringLiteral("zhangsan")},
        {QStringLiteral("赵云abc"), QStringLiteral("zhaoyunabc")},
        {QStringLiteral("a诸葛亮b"), QStringLiteral("azhugeliangb")},
        {QStringLiteral("一刀"), QStringLiteral("yidao")}, // U+4E00: low byte zero, still pinyin
        {QStringLiteral("Zoë"), QStringLiteral("Zoë")},     // Latin-1 stays as it is
    };
    for (const auto &c : cases)
        EXPECT_EQ(BU::pingying(c.name), c.key) << c.name.toStdString();
}

TEST_F(ChatFrameCodec, ReceivedTimes)
{
    const QString second = BU::stringFromDate(QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC));
    const QString epoch = BU::stringFromDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    const struct {
        QByteArray time;
        QString expected;
    } cases[] = {
        {"1400000000", second},
        {"1400000000999", second}, // 13 characters: milliseconds
        {"1400000000.5", second},
        {"  1400000000xyz", second},
        {"", epoch},
        {"abc", epoch},
        {"99999999999999999999999999", epoch}, // beyond any calendar: read as no number
        {"\xff\xfe", epoch},
        {"60", BU::stringFromDate(QDateTime::fromSecsSinceEpoch(60, Qt::UTC))},
    };
    for (const auto &c : cases) {
        // Each case changes only the time text of an otherwise fixed chat frame.
        const QVariantMap frame = BU::receiveDataParse(rawFrame(SocketCommand::ChatMessage, 0, "hi", c.time));
        EXPECT_EQ(frame.value(QStringLiteral("time")).toString(), c.expected) << c.time.toStdString();
    }
}

TEST_F(ChatFrameCodec, ReceivedTimesAreShownInTheDevicesTimeZone)
{
    const struct {
        const char *zone;
        QString second; // 1400000000
        QString epoch;
    } zones[] = {
        {"Asia/Shanghai", QStringLiteral("2014-05-14 00:53:20"), QStringLiteral("1970-01-01 08:00:00")},
        {"America/New_York", QStringLiteral("2014-05-13 12:53:20"), QStringLiteral("1969-12-31 19:00:00")},
    };
    for (const auto &z : zones) {
        // The zone holds for one iteration only and is put back when zone goes out of scope,
        // before the next iteration.
        TimeZoneScope zone(z.zone);
        for (const QByteArray &time : {QByteArray("1400000000"), QByteArray("1400000000999"), QByteArray("1400000000.5")})
            EXPECT_EQ(BU::receiveDataParse(rawFrame(SocketCommand::ChatMessage, 0, "hi", time)).value(QStringLiteral("time")),
                      z.second)
                << z.zone << " " << time.toStdString();
        // Time text that is no number gives the epoch, shown in the current zone.
        EXPECT_EQ(BU::receiveDataParse(rawFrame(SocketCommand::ChatMessage, 0, "hi", "abc")).value(QStringLiteral("time")),
                  z.epoch)
            << z.zone;
    }
}

TEST_F(ChatFrameCodec, RejectsFramesWhoseLengthsDoNotFit)
{
    const QByteArray good = rawFrame(SocketCommand::ChatMessage, 0, "hello");
    ASSERT_EQ(describeContent(BU::receiveDataParse(good)), QStringLiteral("text:hello"));
    // Offsets in `good`: receiver length 8, sender length 20, content length 40, time length 49.
    const auto patched = [&](qsizetype at, qint32 value) {
        QByteArray bytes = good;
        bytes.replace(at, 4, be(value));
        return bytes;
    };
    // Every case must give an empty map, so a broken frame is refused whole rather than decoded in
    // part. A total of 40 is the smallest that fits the fixed fields. The case named time runs
    // past the frame asks for 11 bytes where the time text has only 10.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"three bytes", hex("000000")},
        {"cut short", good.left(good.size() - 1)},
        {"total below 40", hex("00000027") + QByteArray(35, '\0')},
        {"negative total", patched(0, -1)},
        {"total beyond the largest frame", patched(0, SocketMessage::kMaximumLength + 1)},
        {"negative receiver length", patched(8, -4)},
        {"receiver runs past the frame", patched(8, 1000)},
        {"negative sender length", patched(20, -1)},
        {"content runs past the frame", patched(40, 2147483647)},
        {"negative content length", patched(40, -5)},
        {"time runs past the frame", patched(49, 11)},
        {"negative time length", patched(49, -10)},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(BU::receiveDataParse(c.bytes).isEmpty()) << c.name;

    // Bytes beyond the announced total belong to the next frame and are not read.
    EXPECT_EQ(describeContent(BU::receiveDataParse(good + "garbage")), QStringLiteral("text:hello"));
}

TEST_F(ChatFrameCodec, RejectsUserListsAndRecordsWhoseLengthsDoNotFit)
{
    const QByteArray bob = record(kBob);
    // Puts a list total in front of the records that counts its own four bytes, so a total of four
    // is an empty list.
    const auto list = [](const QByteArray &records) { return be(qint32(4 + records.size())) + records; };
    // A value of -1 means parseQueryUser gave no list at all. A record longer than what is left of
    // the list ends the list with the users read so far. A field that does not fit inside its
    // record refuses the whole list.
    const struct {
        const char *name;
        QByteArray bytes;
        int users; // -1: nothing
    } cases[] = {
        {"empty list", hex("00000004"), 0},
        {"total larger than the bytes", hex("00000008 0000"), -1},
        {"negative total", hex("FFFFFFFC"), -1},
        {"record length cut short", hex("00000006 0000"), -1},
        {"two records", list(bob + bob), 2},
        {"record without fields", list(hex("00000004")), 1},
        {"negative record length", list(hex("FFFFFFF0") + bob), -1},
        {"zero record length", list(hex("00000000") + bob), -1},
        {"record longer than the list stops the list", list(bob + hex("00000400") + bob.mid(4)), 1},
        {"field runs past its record", list(hex("00000010 00000001 00000005 37373737")), -1},
        {"negative field length", list(hex("00000010 00000001 FFFFFFFF 37373737")), -1},
        {"no room for a field", list(hex("00000009 00000001 00")), -1},
    };
    for (const auto &c : cases) {
        const auto users = BU::parseQueryUser(c.bytes);
        EXPECT_EQ(users ? int(users->size()) : -1, c.users) << c.name;
    }

    // parseAddFriendInfo needs its record to fill the bytes exactly. Too few bytes, a byte left
    // over or a field that does not fit all give nothing, while a record holding only its own
    // length is an empty user.
    EXPECT_FALSE(BU::parseAddFriendInfo(hex("000000")).has_value());
    EXPECT_FALSE(BU::parseAddFriendInfo(bob + "x").has_value());
    EXPECT_FALSE(BU::parseAddFriendInfo(hex("0000000E 00000001 00000009 3737 0000")).has_value());
    EXPECT_FALSE(BU::parseAddFriendInfo(hex("0000000A 00000001 0000")).has_value());
    EXPECT_TRUE(BU::parseAddFriendInfo(hex("00000004")).has_value());

    // A list of more users than any screen can hold is refused rather than expanded.
    const QByteArray idOnly = hex("0000000C 00000001 00000000");
    EXPECT_FALSE(BU::parseQueryUser(list(idOnly.repeated(BU::kMaxUsersPerList + 1))).has_value());
    const auto most = BU::parseQueryUser(list(idOnly.repeated(BU::kMaxUsersPerList)));
    ASSERT_TRUE(most.has_value());
    EXPECT_EQ(most->size(), BU::kMaxUsersPerList);
}

TEST_F(ChatFrameCodec, CutsFramesOutOfAStream)
{
    const QByteArray first = rawFrame(SocketCommand::ChatMessage, 0, "one");
    const QByteArray second = rawFrame(SocketCommand::FriendList, 0, recordList({kBob}));
    const QByteArray third = rawFrame(SocketCommand::SocketLogin, 0, hex("00000001"));

    // Two frames and three bytes of a third arrive in one read.
    QByteArray buffer = first + second + third.left(3);
    QStringList seen;
    qsizetype length = 0;
    // Cuts each complete frame off the front of buffer and returns the scan that stopped the loop.
    // On Complete, length holds the frame's full size.
    const auto drain = [&] {
        SocketMessage::Scan scan;
        while ((scan = BU::scanSocketFrame(buffer, &length)) == SocketMessage::Scan::Complete) {
            seen << describeContent(BU::receiveDataParse(buffer.left(length)));
            buffer.remove(0, length);
        }
        return scan;
    };
    EXPECT_EQ(drain(), SocketMessage::Scan::Incomplete);
    EXPECT_EQ(seen, QStringList({QStringLiteral("text:one"), QStringLiteral("users:[88/bob/bob/B/男//bob/,/s0]")}));
    // Only the first three bytes of the third frame are left.
    EXPECT_EQ(buffer.size(), 3);
    // The rest arrives split in two.
    buffer += third.mid(3, 10);
    // 3 + 10 = 13 bytes are still short of the third frame, so nothing more is decoded until the
    // rest arrives.
    EXPECT_EQ(drain(), SocketMessage::Scan::Incomplete);
    buffer += third.mid(13);
    EXPECT_EQ(drain(), SocketMessage::Scan::Incomplete);
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.last(), QStringLiteral("int:1"));
    EXPECT_TRUE(buffer.isEmpty());

    // Totals that cannot be a readable frame are judged from their first 4 bytes alone.
    const struct
    {
        QByteArray front;
        SocketMessage::Scan scan;
        qsizetype length;
    } totals[] = {
        {hex("FFFFFFFF"), SocketMessage::Scan::Malformed, 0}, // -1: the stream is lost
        {hex("00000000"), SocketMessage::Scan::Malformed, 0},
        {hex("00000003"), SocketMessage::Scan::Malformed, 0},
        {hex("00000004"), SocketMessage::Scan::Skip, 4},       // too short to be read: dropped
        {hex("00000027"), SocketMessage::Scan::Skip, 39},
        {be(SocketMessage::kMaximumLength + 1), SocketMessage::Scan::Skip, SocketMessage::kMaximumLength + 1},
        {be(SocketMessage::kMaximumLength), SocketMessage::Scan::Incomplete, 0}, // the largest is waited for
        {hex("00000028"), SocketMessage::Scan::Incomplete, 0},
    };
    // A total below 4 cannot even cover itself, so the stream is lost. A total from 4 to 39, or
    // above kMaximumLength, is skipped whole, with length set to the total so the caller can drop
    // that many bytes. A total from 40 up to kMaximumLength waits for more bytes.
    for (const auto &c : totals) {
        // Starting from -1 shows that every result writes length: 0 for Malformed and Incomplete,
        // and the total for Skip.
        length = -1;
        // Twenty bytes after the total are too few for any frame of 40 or more, so the total alone
        // decides the result.
        EXPECT_EQ(BU::scanSocketFrame(c.front + QByteArray(20, '\0'), &length), c.scan) << c.front.toHex().data();
        EXPECT_EQ(length, c.length) << c.front.toHex().data();
    }
}

TEST_F(ChatFrameCodec, StoresReceivedPicturesUnderFreshNames)
{
    QImage picture(12, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    // Qt's JPEG writer makes a picture that is not a PNG, so the decoder has to convert it.
    ASSERT_TRUE(picture.save(&out, "JPG"));

    // Message type 1 carries a picture, and content becomes the stored file's name alone, not its
    // path.
    const QVariantMap first = BU::receiveDataParse(rawFrame(SocketCommand::ChatMessage, 1, jpeg));
    const QVariantMap second = BU::receiveDataParse(rawFrame(SocketCommand::ChatMessage, 1, jpeg));
    const QString firstName = first.value(QStringLiteral("content")).toString();
    const QString secondName = second.value(QStringLiteral("content")).toString();
    // The name is chat, then the fixed clock as yyyyMMddHHmmss (here kNow in UTC), then .png, even
    // though a JPEG arrived.
    EXPECT_EQ(firstName, QStringLiteral("chat20140513165320.png"));
    EXPECT_EQ(secondName, QStringLiteral("chat20140513165320_1.png")); // same second, own file
    // In name order '.' sorts before '_', so the first file is listed first.
    EXPECT_EQ(filesIn(QStringLiteral("chatImage")), QStringList({firstName, secondName}));

    const QString path = CommonUtil::getChatDirectory(QStringLiteral("chatImage")) + QLatin1Char('/') + firstName;
    QImage stored;
    ASSERT_TRUE(stored.load(path, "PNG"));
    EXPECT_EQ(stored.size(), QSize(12, 8));
    // The stored picture may not be read by group or others, nor written by others.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // Bytes that are no picture: no content and no file.
    EXPECT_EQ(describeContent(BU::receiveDataParse(rawFrame(SocketCommand::ChatMessage, 1, "not a picture"))),
              QStringLiteral("absent"));
    // There are still two files, because a refused picture writes nothing.
    EXPECT_EQ(filesIn(QStringLiteral("chatImage")).size(), 2);
}

TEST_F(ChatFrameCodec, AcceptsOnlyPhonePictureFormatsOfBoundedSize)
{
    QImage small(6, 4, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const QByteArray png = encoded(small, "PNG");
    // An empty encoding would make the png cases meaningless, so the test stops there.
    ASSERT_FALSE(png.isEmpty());
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='5600' height='5600'>"
                           "<rect width='5600' height='5600' fill='red'/></svg>";
    const QByteArray svgWithFile = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                                   "width='8' height='8'><image xlink:href='file:///etc/hostname' width='8' height='8'/></svg>";
    // PNG, JPEG, GIF and BMP are accepted, decoded and stored as PNG of the given size, and a
    // sideways phone photo is turned upright. Refused are every SVG, any picture above 16,000,000
    // pixels, cut data, plain text and no bytes at all. For the pixel limit, 4000 x 4000 passes
    // and 4001 x 4000 = 16,004,000 fails.
    const struct {
        const char *name;
        QByteArray bytes;
        QSize stored; // invalid: refused
    } cases[] = {
        {"png", png, QSize(6, 4)},
        {"jpeg", encoded(small, "JPG"), QSize(6, 4)},
        {"gif", hex("474946383961 0100 0100 80 00 00 FFFFFF 000000 21F904 01 0000 00 00 2C 0000 0000 0100 0100 00 02 02 4401 00 3B"),
         QSize(1, 1)}, // Qt writes no GIF: the smallest one by hand
        {"bmp", encoded(small, "BMP"), QSize(6, 4)},
        {"phone photo stored on its side", sidewaysphoto::jpeg(QSize(20, 40)), QSize(20, 40)},
        {"svg of 5600 x 5600", svg, {}},
        {"svg naming a local file", svgWithFile, {}},
        {"svg behind blanks", "  \n" + svgWithFile, {}},
        {"png of exactly 16 million pixels", whitePng(4000, 4000), QSize(4000, 4000)},
        {"png of more than 16 million pixels", whitePng(4001, 4000), {}},
        {"png of 5000 x 5000", whitePng(5000, 5000), {}},
        {"png cut in half", png.left(png.size() / 2), {}},
        {"png signature only", png.left(8), {}},
        {"text", "just some words", {}},
        {"nothing", {}, {}},
    };
    const QString folder = CommonUtil::getChatDirectory(QStringLiteral("chatImage"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Listing the folder before each case shows that a refused picture leaves no file behind.
        const QStringList before = filesIn(QStringLiteral("chatImage"));
        const QVariantMap frame = BU::receiveDataParse(rawFrame(SocketCommand::ChatMessage, 1, c.bytes));
        ASSERT_FALSE(frame.isEmpty());
        if (!c.stored.isValid()) {
            EXPECT_EQ(describeContent(frame), QStringLiteral("absent"));
            EXPECT_EQ(filesIn(QStringLiteral("chatImage")), before);
            continue;
        }
        QImage stored;
        // The stored file is read as PNG whatever format was sent; content names a file inside the
        // chatImage folder.
        ASSERT_TRUE(stored.load(folder + QLatin1Char('/') + frame.value(QStringLiteral("content")).toString(), "PNG"));
        EXPECT_EQ(stored.size(), c.stored);
        if (QByteArray(c.name).startsWith("phone photo"))
            EXPECT_TRUE(sidewaysphoto::isUpright(stored)) << "stored upright";
    }
}

TEST_F(ChatFrameCodec, TheDecoderWorksOffTheCallersThreadAndKeepsTheOrder)
{
    QImage small(6, 4, QImage::Format_RGB32);
    small.fill(Qt::green);
    // The tests check that decoded is emitted on the thread that owns the decoder, which here is
    // the test's own thread.
    ChatFrameDecoder decoder;
    QStringList seen;
    bool onCallersThread = true;
    // Checks each emission against the decoder's thread and records the frames in the order they
    // arrive.
    QObject::connect(&decoder, &ChatFrameDecoder::decoded, [&](const QVariantMap &frame) {
        onCallersThread = onCallersThread && QThread::currentThread() == decoder.thread();
        seen << (frame.isEmpty() ? QStringLiteral("empty") : describeContent(frame));
        // A frame given while others are handed back waits its turn.
        if (seen.size() == 1)
            decoder.decode(rawFrame(SocketCommand::SocketLogin, 0, hex("00000001")));
    });
    decoder.decode(rawFrame(SocketCommand::ChatMessage, 0, "one"));
    decoder.decode(rawFrame(SocketCommand::FriendList, 0, recordList({kBob})));
    decoder.decode(rawFrame(SocketCommand::ChatMessage, 1, encoded(small, "PNG")));
    // These four bytes hold a total only, with no frame behind them, yet the decoder still answers
    // in its turn with an empty map.
    decoder.decode(hex("00000001"));
    EXPECT_TRUE(seen.isEmpty()); // nothing is decoded while the caller waits
    // pending counts frames given but not yet handed back, which is all 4 since nothing has run
    // yet.
    EXPECT_EQ(decoder.pending(), 4);
    // qWaitFor runs the event loop, which lets the decoder work and deliver; 10 seconds is only an
    // upper bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return decoder.pending() == 0; }, 10000));
    EXPECT_TRUE(onCallersThread);
    // Frames come back in the order given: the frame given from inside the handler comes last,
    // after the empty one, and the picture is stored under the fixed clock's name.
    EXPECT_EQ(seen, QStringList({QStringLiteral("text:one"), QStringLiteral("users:[88/bob/bob/B/男//bob/,/s0]"),
                                 QStringLiteral("text:chat20140513165320.png"), QStringLiteral("empty"),
                                 QStringLiteral("int:1")}));

    // A receiver may delete the decoder when told of a frame: the rest is dropped.
    auto *gone = new ChatFrameDecoder;
    int told = 0;
    QObject::connect(gone, &ChatFrameDecoder::decoded, [&] {
        ++told;
        delete gone;
    });
    gone->decode(rawFrame(SocketCommand::ChatMessage, 0, "a"));
    gone->decode(rawFrame(SocketCommand::ChatMessage, 0, "b"));
    // Waits for the first delivery only. qWait(0) then runs pending events once more, so a second
    // delivery after the delete would be counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 10000));
    QTest::qWait(0);
    EXPECT_EQ(told, 1);
}

TEST_F(ChatFrameCodec, StoresReceivedVoiceUnchanged)
{
    // The explicit size keeps the NUL bytes in, so the stored file is compared byte for byte, NUL
    // bytes included.
    const QByteArray voice("caff\0\1\2voice", 13);
    const QString folder = CommonUtil::getChatDirectory(QStringLiteral("chatVoice"));
    // Message type 2 carries voice, and content is the full path of the stored .caf file, unlike
    // pictures, which give a name only.
    const QString first = BU::receiveDataParse(rawFrame(SocketCommand::ChatMessage, 2, voice))
                              .value(QStringLiteral("content")).toString();
    const QString second = BU::receiveDataParse(rawFrame(SocketCommand::ChatMessage, 2, "other"))
                               .value(QStringLiteral("content")).toString();
    EXPECT_EQ(first, folder + QStringLiteral("/chat20140513165320.caf"));
    EXPECT_EQ(second, folder + QStringLiteral("/chat20140513165320_1.caf"));
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), voice);

    // The names never come from the peer: a sender id with a path in it changes nothing.
    const QVariantMap hostile = BU::receiveDataParse(
        rawFrame(SocketCommand::ChatMessage, 2, voice, QByteArray::number(kNow), "../../etc/x"));
    // absolutePath gives the folder of the stored file, which must be chatVoice itself.
    EXPECT_EQ(QFileInfo(hostile.value(QStringLiteral("content")).toString()).absolutePath(), folder);
    // Three files in chatVoice, one for each voice frame received.
    EXPECT_EQ(filesIn(QStringLiteral("chatVoice")).size(), 3);
}
