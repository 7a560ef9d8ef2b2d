#pragma once

#include <QDateTime>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

// Process-wide slots, the content server's GET address, game picture paths and the app's
// date texts. Class operations only; the slots are used on the main thread.
class BussinessUtil
{
public:
    BussinessUtil() = delete;

    // The chat socket object of the running connection, or null. The slot keeps the object
    // alive; whoever fills it decides how it is deleted (deleteLater for a live socket).
    static QSharedPointer<QObject> returnTheSocket();
    static void setTheSocket(QSharedPointer<QObject> socket);

    // The hero filter: "全部英雄" or "column|value" such as "country|魏".
    static void setHeroType(const QString &type);
    static QString getHeroType();

    // Whether the network can be reached; false until the first reachability report.
    static void setInternetReachable(bool reachable);
    static bool internetReachable();

    // The avatar picked in the hero list for the profile editor.
    static void setImageName(const QString &name);
    static QString returnImageName();

    // The content server's GET address for a method and a list of ready "key=value" texts.
    // The value of each parameter (after its first "=") is percent-encoded on its own, so
    // "&", "=", "+", "#" or "%" inside a value stay part of that value.
    static QString getFormatDataURLWithName(const QString &name, const QStringList &params);

    // File of a game picture: a copy downloaded by the catalogue update wins over the
    // bundle's own picture; empty when neither exists.
    static QString imagePathByName(const QString &name);

    // "yyyy-MM-dd HH:mm:ss" in the device's time zone.
    static QString currentTime();
    static QString stringFromDate(const QDateTime &date);
    // Parses text with a date format; an invalid date when the text is shorter than the
    // format or does not match it.
    static QDateTime dateFromString(const QString &text, const QString &format);

private:
    // Percent-escape of one URL piece in UTF-8. Non-ASCII bytes, controls and
    // ` "%<>\^`{|}` become %XX; with valuePart, "&", "=", "+" and "#" as well.
    static QString escapeForURL(const QString &text, bool valuePart);
};
