/*
 * Holds process-wide slots in function-local statics, each built on its first call, with one plain
 * global flag. It builds the content server's GET address from a fixed head plus escaped
 * parameters. It finds picture files, preferring a downloaded copy over the bundle's own, and
 * formats and parses date texts in one fixed locale.
 */
#include "BussinessUtil.h"

#include <QLocale>

#include "Clock.h"
#include "CommonUtil.h"
#include "DeviceIdentifier.h"
#include "Endpoints.h"
#include "Environment.h"
#include "Image.h"

namespace {

// A function-local static is built on first use, so it never depends on the order in which globals
// of other files start up.
QSharedPointer<QObject> &socketSlot()
{
    static QSharedPointer<QObject> socket;
    return socket;
}

QString &heroTypeSlot()
{
    static QString type = QStringLiteral("全部英雄");
    return type;
}

bool g_internetReachable = false;

QString &imageNameSlot()
{
    static QString name;
    return name;
}

const char kDateTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

// A fixed locale, so date texts come out and parse the same whatever language the device uses.
QLocale dateLocale() { return QLocale(QLocale::Chinese, QLocale::China); }

bool keepsInURL(uchar c, bool valuePart)
{
    // Space, controls, DEL and every byte of a multi-byte UTF-8 character fall in these ranges and
    // are always escaped.
    if (c <= 0x20 || c >= 0x7f)
        return false;
    switch (c) {
    case '"': case '%': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
        return false;
    case '&': case '=': case '+': case '#':
        return !valuePart;
    default:
        return true;
    }
}

} // namespace

QSharedPointer<QObject> BussinessUtil::returnTheSocket() { return socketSlot(); }
void BussinessUtil::setTheSocket(QSharedPointer<QObject> socket) { socketSlot() = std::move(socket); }

void BussinessUtil::setHeroType(const QString &type) { heroTypeSlot() = type; }
QString BussinessUtil::getHeroType() { return heroTypeSlot(); }

void BussinessUtil::setInternetReachable(bool reachable) { g_internetReachable = reachable; }
bool BussinessUtil::internetReachable() { return g_internetReachable; }

void BussinessUtil::setImageName(const QString &name) { imageNameSlot() = name; }
QString BussinessUtil::returnImageName() { return imageNameSlot(); }

QString BussinessUtil::escapeForURL(const QString &text, bool valuePart)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    // Only a lower bound: each escaped byte grows to three characters.
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const uchar c = static_cast<uchar>(ch);
        if (keepsInURL(c, valuePart)) {
            out += QLatin1Char(ch);
        } else {
            out += QLatin1Char('%');
            // High nibble, then low: a space (0x20) becomes "%20".
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xf]);
        }
    }
    return out;
}

QString BussinessUtil::getFormatDataURLWithName(const QString &name, const QStringList &params)
{
    const Environment &env = Environment::instance();
    // Physical pixels, truncated: 375 points at scale 2.0 give 750.
    const int widthPx = static_cast<int>(env.screenWidth() * env.screenScale());
    const int heightPx = static_cast<int>(env.screenHeight() * env.screenScale());
    QString head = QStringLiteral("%1&m=%2").arg(Endpoints::contentInterface(), name);
    head += QStringLiteral("&imei=%1&w=%2&h=%3&device=%4")
                .arg(DeviceIdentifier::value())
                .arg(widthPx)
                .arg(heightPx)
                .arg(QStringLiteral("iosjb"));

    // Each piece is escaped exactly once: the fixed head and every key as a URL, every
    // value with its delimiters encoded too.
    QString url = escapeForURL(head, false);
    for (const QString &param : params) {
        url += QLatin1Char('&');
        // Only the first "=" splits, so "q=a=b&c" gives the key "q=" and the value "a%3Db%26c". A
        // parameter without "=" is escaped as a key.
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        if (eq < 0) {
            url += escapeForURL(param, false);
        } else {
            url += escapeForURL(param.left(eq + 1), false);
            url += escapeForURL(param.mid(eq + 1), true);
        }
    }
    return url;
}

QString BussinessUtil::imagePathByName(const QString &name)
{
    // An empty name looks nowhere and gives an empty path.
    if (name.isEmpty())
        return {};
    // Only a plain file name can name a downloaded copy; anything else never was written.
    const bool plain = !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
                       && name != QLatin1String(".") && name != QLatin1String("..");
    if (plain) {
        const QString updated = CommonUtil::localDirectory(QStringLiteral("updateDBImage"))
                                + QLatin1Char('/') + name + QStringLiteral(".png");
        // The downloaded copy is looked for under the name plus ".png" in the "updateDBImage"
        // folder.
        if (CommonUtil::isFileOrDirExistAtPath(updated, false))
            return updated;
    }
    return Environment::instance().bundleResourcePath(name, QStringLiteral("png"));
}

QPixmap BussinessUtil::imageByName(const QString &name, const QString &placeholder)
{
    const QString path = imagePathByName(name);
    // An empty path skips reading. A file that fails to read gives a null pixmap and so falls back
    // to the placeholder too.
    QPixmap picture = path.isEmpty() ? QPixmap() : Image::fromFile(path);
    return picture.isNull() ? Image::named(placeholder) : picture;
}

QString BussinessUtil::currentTime() { return stringFromDate(Clock::now()); }

QString BussinessUtil::stringFromDate(const QDateTime &date)
{
    // Converted to local time first, so a UTC moment decoded from a chat frame shows in the
    // device's zone.
    return dateLocale().toString(date.toLocalTime(), QString::fromLatin1(kDateTimeFormat));
}

QDateTime BussinessUtil::dateFromString(const QString &text, const QString &format)
{
    // A cheap reject before parsing. Text shorter than its format is refused here, even where a
    // one-digit field might have matched.
    if (text.length() < format.length())
        return {};
    QDateTime parsed = dateLocale().toDateTime(text, format);
    if (!parsed.isValid())
        return {};
    return parsed;
}
