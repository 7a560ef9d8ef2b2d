/*
 * Reads single values out of decoded JSON objects, folding every unexpected shape into a fixed
 * fallback, and measures great-circle distances between coordinates. Each reader checks that the
 * container is an object, looks the key up once, then branches on the value's type. The integer
 * reader passes numbers to a clamp and text to a leading-digit parser. closestGps2m splits two
 * "|"-joined coordinate lists and runs gps2m on each pair. No state is shared between calls.
 */
#include "GlobalFunctions.h"

#include <QDebug>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// Converting a double outside int's range to int is undefined behaviour, so NaN becomes 0 and
// large values saturate: 3e10 gives INT_MAX, and -2.7 gives -2.
int clampToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);  // cuts toward zero
}

// Leading white space, an optional sign and the leading decimal digits; 0 without digits.
int leadingInt(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    // The cap is INT_MAX + 1 so that negating it gives exactly INT_MIN. Capping at each digit
    // keeps qint64 from overflowing on long runs: "-2147483648" yields INT_MIN, and "99999999999"
    // caps at 2147483648 and then clamps to INT_MAX.
    const qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > limit)
            value = limit;  // stays beyond the range; clamped below
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

} // namespace

QString getStringFromDict(const QJsonValue &dict, const QString &key)
{
    if (!dict.isObject())
        return {};
    const QJsonValue v = dict.toObject().value(key);
    if (v.isString())
        return v.toString();
    // A non-text value or a missing key gives an empty but non-null string, unlike the null string
    // returned when there is no object.
    return QStringLiteral("");
}

int getIntFromDict(const QJsonValue &dict, const QString &key)
{
    if (!dict.isObject())
        return -1;
    const QJsonValue v = dict.toObject().value(key);
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isDouble())
        return clampToInt(v.toDouble());
    // Text without leading digits gives 0 rather than -1: "12abc" gives 12, and "abc" gives 0.
    if (v.isString())
        return leadingInt(v.toString());
    return -1;
}

QJsonValue getObjectFromDict(const QJsonValue &dict, const QString &key)
{
    if (!dict.isObject())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue v = dict.toObject().value(key);
    // JSON null is folded into Undefined, so callers test one state for "nothing there".
    if (v.isNull())
        return QJsonValue(QJsonValue::Undefined);
    return v;
}

double gps2m(double lat1, double lng1, double lat2, double lng2)
{
    constexpr double pi = 3.141592653589793;
    constexpr double earthRadius = 6378137;
    const double radLat1 = lat1 * pi / 180;
    const double radLat2 = lat2 * pi / 180;
    const double a = radLat1 - radLat2;
    const double b = (lng1 - lng2) * pi / 180;
    const double h = std::pow(std::sin(a / 2), 2)
        + std::cos(radLat1) * std::cos(radLat2) * std::pow(std::sin(b / 2), 2);
    const double s = 2 * std::asin(std::sqrt(h)) * earthRadius;
    // Rounds to four decimals. Points one degree of latitude apart give 6378137·π/180 ≈
    // 111319.4908.
    return std::round(s * 10000) / 10000;
}

double closestGps2m(const QString &latitudes, const QString &longitudes, double lat, double lng)
{
    // Both lists are non-empty past this check, so each split yields at least one entry and at(0)
    // below exists.
    if (latitudes.isEmpty() || longitudes.isEmpty())
        return 1000000;
    const QStringList lats = latitudes.split(QLatin1Char('|'));
    const QStringList lngs = longitudes.split(QLatin1Char('|'));
    if (lats.size() != lngs.size())
        qWarning("array count not equals");
    // Entries without a partner in the other list are left out.
    const qsizetype count = std::min(lats.size(), lngs.size());
    // The leading decimal number of an entry; 0 without one.
    auto number = [](const QString &t) {
        // Compiled once. It accepts forms such as " 12.5", ".5" and "3e2"; an entry without a
        // leading number reads as coordinate 0.
        static const QRegularExpression leading(
            QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
        const QRegularExpressionMatch m = leading.match(t);
        return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
    };
    // closest holds a truncated value while d does not. With 12.7 stored as 12, a later 12.3 is
    // not smaller, so 12 is kept.
    double closest = std::trunc(gps2m(lat, lng, number(lats.at(0)), number(lngs.at(0))));
    for (qsizetype i = 1; i < count; ++i) {
        const double d = gps2m(lat, lng, number(lats.at(i)), number(lngs.at(i)));
        if (d < closest)
            closest = std::trunc(d);
    }
    return closest;
}
