// The chat server's frames: building, decoding, the users they carry, the pinyin sort key
// of user names and the files of received pictures and voice messages.

#include "BussinessUtil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QReadWriteLock>
#include <QStringDecoder>
#include <QtEndian>

#include <functional>
#include <memory>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "Clock.h"
#include "CommonUtil.h"

namespace {

const QString kChatImageFolder = QStringLiteral("chatImage");
const QString kChatVoiceFolder = QStringLiteral("chatVoice");

// Text of a frame or a user field: strict UTF-8, anything else reads as "".
QString utf8OrEmpty(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QStringLiteral("");
    return text;
}

qint32 readInt(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<qint32>(data.constData() + at);
}

// Reads integers and length-prefixed byte runs from [pos, end) of a buffer, never past end.
class FrameReader
{
public:
    FrameReader(const QByteArray &data, qsizetype end) : m_data(data), m_end(end) {}

    bool integer(qint32 *out)
    {
        if (m_end - m_pos < 4)
            return false;
        *out = readInt(m_data, m_pos);
        m_pos += 4;
        return true;
    }
    // A length read before, then that many bytes. Negative lengths and lengths past the end
    // fail.
    bool bytes(qint32 length, QByteArrayView *out)
    {
        if (length < 0 || length > m_end - m_pos)
            return false;
        *out = QByteArrayView(m_data.constData() + m_pos, length);
        m_pos += length;
        return true;
    }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    qsizetype m_end;
};

// ---- Users -------------------------------------------------------------------------------

void applyField(friendRule &user, qint32 id, QByteArrayView value, bool withPosition)
{
    switch (id) {
    case UserField::UserId: user.fId = utf8OrEmpty(value); break;
    case UserField::RegisterTime: user.registerTime = utf8OrEmpty(value); break;
    case UserField::NickName: user.nickName = utf8OrEmpty(value); break;
    case UserField::Sex:
        user.sex = utf8OrEmpty(value) == QLatin1String("F") ? QStringLiteral("女") : QStringLiteral("男");
        break;
    case UserField::Avatar: user.avatar = utf8OrEmpty(value); break;
    case UserField::Province: user.province = utf8OrEmpty(value); break;
    case UserField::City: user.city = utf8OrEmpty(value); break;
    case UserField::PerSign: user.perSign = utf8OrEmpty(value); break;
    case UserField::Age: user.age = utf8OrEmpty(value); break;
    case UserField::Email: user.email = utf8OrEmpty(value); break;
    case UserField::Phone: user.phone = utf8OrEmpty(value); break;
    case UserField::Word: user.word = utf8OrEmpty(value); break;
    case UserField::Latitude:
        if (withPosition)
            user.latitude = utf8OrEmpty(value);
        break;
    case UserField::Longitude:
        if (withPosition)
            user.longitude = utf8OrEmpty(value);
        break;
    default: break; // 2, 13, 17 and unknown ids are skipped
    }
}

// The fields of one record whose 4-byte length (recordLength, counting itself) was read
// just before offset `at`. Every field has to lie inside the record and the record inside
// the bytes; otherwise the record is malformed. *after is the offset behind the last value.
bool readRecordFields(const QByteArray &data, qsizetype at, qint32 recordLength, bool withPosition,
                      friendRule *user, qsizetype *after)
{
    if (recordLength < 4 || recordLength - 4 > data.size() - at)
        return false;
    qint64 left = recordLength - 4; // bytes of fields still to come
    while (left > 0) {
        if (left < 8)
            return false; // no room for a field's id and length
        const qint32 id = readInt(data, at);
        const qint32 length = readInt(data, at + 4);
        if (length < 0 || length > left - 8)
            return false;
        applyField(*user, id, QByteArrayView(data.constData() + at + 8, length), withPosition);
        at += 8 + length;
        left -= 8 + qint64(length);
    }
    *after = at;
    return true;
}

QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return {};
    const bool pair = text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate();
    return text.left(pair ? 2 : 1);
}

// Display name, sort key and section of a decoded user.
void finishUser(friendRule &user)
{
    user.status = 0;
    user.fName = !user.remark.isEmpty() ? user.remark : !user.nickName.isEmpty() ? user.nickName : user.fId;
    user.markName = BussinessUtil::pingying(user.fName);
    if (!user.markName.isEmpty())
        user.groupFlag = firstCharacter(user.markName).toUpper();
}

// ---- Pinyin ------------------------------------------------------------------------------

icu::Transliterator *pinyinTransliterator()
{
    // One per thread: a transliterator is not safe to share between threads.
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return transliterator.get();
}

// The pinyin of one character (a UTF-16 unit, or a surrogate pair as one code point).
QString transliterate(char32_t character)
{
    const QString text = character <= 0xFFFF ? QString(QChar(char16_t(character))) : QString::fromUcs4(&character, 1);
    icu::Transliterator *transliterator = pinyinTransliterator();
    if (!transliterator)
        return text;
    icu::UnicodeString unicode(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
    transliterator->transliterate(unicode);
    return QString::fromUtf16(unicode.getBuffer(), unicode.length());
}

// The pinyin of every character met so far, shared by all threads. A transliteration takes
// some microseconds, far more than a look-up, so each character is transliterated once;
// there are fewer Han characters than the bound, so the characters of names stay known.
struct PinyinCache
{
    static constexpr qsizetype kMaxCharacters = 1 << 17;
    QReadWriteLock lock;
    QHash<char32_t, QString> known;
};

PinyinCache &pinyinCache()
{
    static PinyinCache cache;
    return cache;
}

// The characters of a name as code points; a lone surrogate stands for itself.
template<class Visit>
void forEachCharacter(const QString &name, Visit visit)
{
    for (qsizetype i = 0; i < name.size();) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(c, name.at(i + 1)), 2);
            i += 2;
        } else {
            visit(char32_t(c.unicode()), 1);
            ++i;
        }
    }
}

// ---- Time --------------------------------------------------------------------------------

// Range of moments a received time may name: the years 1 to 9999.
constexpr qint64 kLastSecond = 253402300799LL;         // 9999-12-31 23:59:59 UTC
constexpr qint64 kSecondsBefore1970 = 62135596800LL;   // back to 0001-01-01 00:00:00 UTC

// The leading decimal number of a time text (blanks, sign, digits, fraction) as
// milliseconds since 1970; 13 characters count milliseconds, any other length seconds.
// No number, or a moment outside the years 1..9999, reads as 0.
qint64 receivedTimeMsecs(const QString &text)
{
    const bool inMsecs = text.size() == 13;
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 whole = 0;
    int fraction = 0; // thousandths
    bool anyDigit = false;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        anyDigit = true;
        if (whole > kLastSecond * 1000)
            return 0;
        whole = whole * 10 + (text.at(i++).unicode() - '0');
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        int scale = 100;
        while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
            anyDigit = true;
            fraction += scale * (text.at(i++).unicode() - '0');
            scale /= 10;
        }
    }
    if (!anyDigit)
        return 0;
    // whole is at most about 2.5e15 here, so neither product below can overflow.
    const qint64 msecs = inMsecs ? whole : whole * 1000 + fraction;
    if (msecs > (negative ? kSecondsBefore1970 : kLastSecond) * 1000)
        return 0;
    return negative ? -msecs : msecs;
}

// ---- Chat files --------------------------------------------------------------------------

QString fileTimestamp()
{
    return QLocale::c().toString(Clock::now().toUTC(), QStringLiteral("yyyyMMddHHmmss"));
}

// "chat<timestamp>.<ext>" in folder, with "_1", "_2", ... when that name is taken.
QString freeChatFileName(const QString &folder, const QString &extension)
{
    const QString base = QStringLiteral("chat") + fileTimestamp();
    QString name = base + extension;
    for (int n = 1; QFileInfo::exists(folder + QLatin1Char('/') + name); ++n)
        name = base + QLatin1Char('_') + QString::number(n) + extension;
    return name;
}

// Writes bytes into a file that did not exist before, readable by the owner only. A name
// taken in the meantime is replaced by a fresh one; nothing is ever overwritten. The path
// written, or "" on failure (a partly written file is removed).
QString writeNewChatFile(const std::function<QString()> &newPath, const QByteArray &bytes)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = newPath();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path))
                continue;
            return {};
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        if (!written || file.error() != QFileDevice::NoError) {
            QFile::remove(path);
            return {};
        }
        return path;
    }
    return {};
}

// The format of a received picture, told by its first bytes: PNG, JPEG, GIF or BMP, the
// formats a phone sends. Anything else (SVG, which may also name files to read, among
// them) is no chat picture.
QByteArray chatPictureFormat(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n")))
        return QByteArrayLiteral("png");
    if (bytes.startsWith(QByteArrayView("\xff\xd8\xff")))
        return QByteArrayLiteral("jpeg");
    if (bytes.startsWith(QByteArrayView("GIF87a")) || bytes.startsWith(QByteArrayView("GIF89a")))
        return QByteArrayLiteral("gif");
    if (bytes.startsWith(QByteArrayView("BM")))
        return QByteArrayLiteral("bmp");
    return {};
}

// A received chat picture, decoded and stored again as PNG. Its file name, or "" for bytes
// that are no picture of an accepted format, a picture of more pixels than allowed (told
// from its header, before anything is decoded) or a failed write.
QString storeChatPicture(QByteArrayView bytes)
{
    const QByteArray format = chatPictureFormat(bytes);
    if (format.isEmpty())
        return {};
    QByteArray copy = bytes.toByteArray();
    QBuffer source(&copy);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);   // stored upright, as its orientation tag says
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > BussinessUtil::kMaxChatPicturePixels)
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    if (!image.save(&target, "PNG"))
        return {};
    const QString folder = CommonUtil::getChatDirectory(kChatImageFolder);
    const QString path = writeNewChatFile(
        [&folder] { return folder + QStringLiteral("/%1").arg(BussinessUtil::chatImageName()); }, png);
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

// A received voice message, stored unchanged. Its full path, or "".
QString storeChatVoice(QByteArrayView bytes)
{
    return writeNewChatFile([] { return BussinessUtil::chatVoiceName(); }, bytes.toByteArray());
}

// ---- Frame content -----------------------------------------------------------------------

void decodeContent(QVariantMap &frame, qint32 command, qint32 messageType, QByteArrayView content)
{
    // The integer held in the first 4 bytes, when there are 4.
    const auto putInteger = [&] {
        if (content.size() >= 4)
            frame.insert(QStringLiteral("content"), qFromBigEndian<qint32>(content.data()));
    };
    const QByteArray bytes = content.toByteArray();

    switch (command) {
    case qint32(SocketCommand::SocketLogin):
        putInteger();
        return;
    default: break;
    }
    if (messageType == 14)
        return;

    switch (command) {
    case qint32(SocketCommand::FriendList):
    case qint32(SocketCommand::UserSearchResult):
    case qint32(SocketCommand::NearbyResult):
        if (content.size() != 4) {
            if (const auto users = BussinessUtil::parseQueryUser(bytes)) {
                frame.insert(QStringLiteral("content"), QVariant::fromValue(*users));
                return;
            }
        }
        putInteger();
        return;
    case qint32(SocketCommand::FriendRequest):
    case qint32(SocketCommand::AcceptFriend):
    case qint32(SocketCommand::ProfileUpdate):
        if (content.size() != 4) {
            if (auto user = BussinessUtil::parseAddFriendInfo(bytes)) {
                if (command == qint32(SocketCommand::FriendRequest))
                    user->status = 1;
                frame.insert(QStringLiteral("content"), QVariant::fromValue(*user));
                return;
            }
        }
        putInteger();
        return;
    case qint32(SocketCommand::ChatMessage): {
        QString stored;
        switch (messageType) {
        case 0: frame.insert(QStringLiteral("content"), utf8OrEmpty(content)); return;
        case 1: stored = storeChatPicture(content); break;
        case 2: stored = storeChatVoice(content); break;
        default: return;
        }
        if (!stored.isEmpty())
            frame.insert(QStringLiteral("content"), stored);
        return;
    }
    default: return;
    }
}

} // namespace

// ---- Primitives ----------------------------------------------------------------------------

QByteArray BussinessUtil::intToNSData(qint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<qint32>(value, bytes.data());
    return bytes;
}

qint32 BussinessUtil::byte4NsdataToint(const QByteArray &bytes)
{
    return bytes.size() < 4 ? 0 : readInt(bytes, 0);
}

QByteArray BussinessUtil::lenANDcontentData(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return intToNSData(qint32(utf8.size())) + utf8;
}

// ---- Writing -------------------------------------------------------------------------------

QByteArray BussinessUtil::getWriteSOcketData(qint32 command, const QString &receiver, qint32 recType,
                                             const QString &sender, qint32 senderType, qint32 messType,
                                             qint32 encode, const QByteArray &contentData)
{
    QByteArray body;
    body += intToNSData(command);
    body += lenANDcontentData(receiver);
    body += intToNSData(recType);
    body += lenANDcontentData(sender);
    body += intToNSData(senderType);
    body += intToNSData(messType);
    body += intToNSData(encode);
    body += intToNSData(qint32(contentData.size()));
    body += contentData;
    body += lenANDcontentData(QString::number(Clock::now().toSecsSinceEpoch()));
    return intToNSData(qint32(4 + body.size())) + body;
}

QByteArray BussinessUtil::userRecordData(const UserRecord &record)
{
    QByteArray fields;
    for (const UserField &field : record.fields) {
        fields += intToNSData(field.id);
        fields += intToNSData(qint32(field.value.size()));
        fields += field.value;
    }
    return intToNSData(qint32(4 + fields.size())) + fields;
}

QByteArray BussinessUtil::userRecordListData(const UserRecordList &list)
{
    QByteArray records;
    for (const UserRecord &record : list.records)
        records += userRecordData(record);
    return intToNSData(qint32(4 + records.size())) + records;
}

// ---- Reading -------------------------------------------------------------------------------

SocketMessage::Scan BussinessUtil::scanSocketFrame(const QByteArray &buffer, qsizetype *frameLength)
{
    if (frameLength)
        *frameLength = 0;
    if (buffer.size() < 4)
        return SocketMessage::Scan::Incomplete;
    const qint32 total = readInt(buffer, 0);
    if (total < 4)
        return SocketMessage::Scan::Malformed;
    if (total < SocketMessage::kMinimumLength || total > SocketMessage::kMaximumLength) {
        if (frameLength)
            *frameLength = total;
        return SocketMessage::Scan::Skip;
    }
    if (buffer.size() < total)
        return SocketMessage::Scan::Incomplete;
    if (frameLength)
        *frameLength = total;
    return SocketMessage::Scan::Complete;
}

QVariantMap BussinessUtil::receiveDataParse(const QByteArray &data)
{
    qsizetype length = 0;
    if (scanSocketFrame(data, &length) != SocketMessage::Scan::Complete)
        return {};

    FrameReader in(data, length);
    qint32 total, command, receiverLen, receiverType, senderLen, senderType, messageType, encodeType,
        contentLen, timeLen;
    QByteArrayView receiver, sender, content, time;
    if (!in.integer(&total) || !in.integer(&command) || !in.integer(&receiverLen)
        || !in.bytes(receiverLen, &receiver) || !in.integer(&receiverType) || !in.integer(&senderLen)
        || !in.bytes(senderLen, &sender) || !in.integer(&senderType) || !in.integer(&messageType)
        || !in.integer(&encodeType) || !in.integer(&contentLen) || !in.bytes(contentLen, &content)
        || !in.integer(&timeLen) || !in.bytes(timeLen, &time))
        return {};

    QVariantMap frame;
    frame.insert(QStringLiteral("MessageTotalLen"), total);
    frame.insert(QStringLiteral("command"), command);
    frame.insert(QStringLiteral("receiverLen"), receiverLen);
    frame.insert(QStringLiteral("reveiverID"), utf8OrEmpty(receiver));
    frame.insert(QStringLiteral("receiverType"), receiverType);
    frame.insert(QStringLiteral("senderLen"), senderLen);
    frame.insert(QStringLiteral("senderID"), utf8OrEmpty(sender));
    frame.insert(QStringLiteral("senderType"), senderType);
    frame.insert(QStringLiteral("messageType"), messageType);
    frame.insert(QStringLiteral("encodeType"), encodeType);
    frame.insert(QStringLiteral("contentLen"), contentLen);
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(receivedTimeMsecs(utf8OrEmpty(time)), Qt::UTC);
    frame.insert(QStringLiteral("time"), stringFromDate(moment));
    decodeContent(frame, command, messageType, content);
    return frame;
}

std::optional<QList<friendRule>> BussinessUtil::parseQueryUser(const QByteArray &data)
{
    if (data.size() < 4 || readInt(data, 0) != data.size())
        return std::nullopt;
    QList<friendRule> users;
    if (data.size() == 4)
        return users;
    if (data.size() < 8)
        return std::nullopt; // a record length cut short

    qint64 remaining = qint64(data.size()) - 4;
    qsizetype at = 4;
    qint32 recordLength = readInt(data, at);
    while (remaining - recordLength >= 0) {
        remaining -= recordLength;
        friendRule user;
        qsizetype after = 0;
        if (!readRecordFields(data, at + 4, recordLength, true, &user, &after))
            return std::nullopt;
        if (users.size() >= kMaxUsersPerList)
            return std::nullopt;
        finishUser(user);
        users.append(std::move(user));
        at = after;
        if (data.size() - at <= 4)
            break;
        recordLength = readInt(data, at);
    }
    return users;
}

std::optional<friendRule> BussinessUtil::parseAddFriendInfo(const QByteArray &data)
{
    if (data.size() < 4 || readInt(data, 0) != data.size())
        return std::nullopt;
    friendRule user;
    qsizetype after = 0;
    if (!readRecordFields(data, 4, qint32(data.size()), false, &user, &after))
        return std::nullopt;
    finishUser(user);
    return user;
}

// ---- Names ---------------------------------------------------------------------------------

QString BussinessUtil::pingying(const QString &name)
{
    PinyinCache &cache = pinyinCache();
    // Latin-1 characters (one byte each) stay as they are. Any other character gets its
    // pinyin, including those whose low byte is zero such as "一" (U+4E00).
    QHash<char32_t, QString> fresh; // characters of this name that were not known
    const auto build = [&](QString *key) {
        QReadLocker locker(&cache.lock);
        bool complete = true;
        forEachCharacter(name, [&](char32_t c, int units) {
            if (units == 1 && c < 0x100) {
                *key += QChar(char16_t(c));
                return;
            }
            if (const auto known = cache.known.constFind(c); known != cache.known.constEnd())
                *key += known.value();
            else if (const auto made = fresh.constFind(c); made != fresh.constEnd())
                *key += made.value();
            else {
                fresh.insert(c, QString());
                complete = false;
            }
        });
        return complete;
    };
    QString key;
    key.reserve(name.size() * 4);
    if (build(&key))
        return key;

    for (auto it = fresh.begin(); it != fresh.end(); ++it)
        it.value() = transliterate(it.key());
    {
        QWriteLocker locker(&cache.lock);
        for (auto it = fresh.cbegin(); it != fresh.cend() && cache.known.size() < PinyinCache::kMaxCharacters; ++it)
            cache.known.insert(it.key(), it.value());
    }
    key.clear();
    build(&key);
    return key;
}

QString BussinessUtil::chatImageName()
{
    return freeChatFileName(CommonUtil::getChatDirectory(kChatImageFolder), QStringLiteral(".png"));
}

QString BussinessUtil::chatVoiceName()
{
    const QString folder = CommonUtil::getChatDirectory(kChatVoiceFolder);
    return QStringLiteral("%1/%2").arg(folder, freeChatFileName(folder, QStringLiteral(".caf")));
}
