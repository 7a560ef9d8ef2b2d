#pragma once

#include <QPixmap>
#include <QString>

// Pictures by name. A bare name resolves to the bundle's ":/images/NAME.png", then ".svg",
// then ".jpg"; a name with an extension is looked up as given under ":/images/"; a path
// (absolute, relative with a separator, or ":/...") is read as-is. Bundle pictures are
// cached for the run; files on disk are read fresh each time (downloads replace them).
class Image
{
public:
    static QPixmap named(const QString &name);
    // The path a name resolves to, or empty when there is no such picture.
    static QString pathFor(const QString &name);
    static bool exists(const QString &name) { return !pathFor(name).isEmpty(); }
    static QPixmap fromFile(const QString &path);
    static void clearCache();

private:
    static bool isPath(const QString &name);
};
