/*
 * Turns picture names into pixmaps. named() reads a disk path afresh through fromFile() on every
 * call; any other name goes through a run-long cache keyed by the name as given, resolved by
 * pathFor() on a miss and stored only when it loads. clearCache() empties both that cache and the
 * set of names already warned about.
 */
#include "Image.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

namespace {
QHash<QString, QPixmap> &cache()
{
    static QHash<QString, QPixmap> c;
    return c;
}
// Names already warned about as missing, so each is logged once until clearCache().
QSet<QString> &reportedMissing()
{
    static QSet<QString> s;
    return s;
}
} // namespace

bool Image::isPath(const QString &name)
{
    return name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String(":/"))
        || name.contains(QLatin1Char('/'));
}

QString Image::pathFor(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (isPath(name))
        return QFileInfo(name).isFile() ? name : QString();
    const QString base = QStringLiteral(":/images/") + name;
    // A name with an extension, such as "logo.png", is tried as given; when that is absent it
    // still falls through to the loop below.
    if (!QFileInfo(name).suffix().isEmpty() && QFileInfo::exists(base))
        return base;
    for (const char *ext : {".png", ".svg", ".jpg"}) {
        const QString p = base + QLatin1String(ext);
        if (QFileInfo::exists(p))
            return p;
    }
    return {};
}

QPixmap Image::fromFile(const QString &path)
{
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        // An SVG without a usable default size is drawn at 32 by 32.
        const QSize size = renderer.defaultSize().isEmpty() ? QSize(32, 32) : renderer.defaultSize();
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        renderer.render(&p);
        return pm;
    }
    // Read through QImage: QPixmap's own cache would keep an older picture of a file that a
    // download has just replaced. Upright, as the file's orientation tag says.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return QPixmap::fromImage(reader.read());
}

QPixmap Image::named(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (isPath(name) && !name.startsWith(QLatin1String(":/")))
        return QFileInfo(name).isFile() ? fromFile(name) : QPixmap();
    auto it = cache().constFind(name);
    if (it != cache().constEnd())
        return *it;
    const QString path = pathFor(name);
    QPixmap pm = path.isEmpty() ? QPixmap() : fromFile(path);
    // A failed load is not cached, so a later call looks again, but it warns only the first time.
    if (pm.isNull()) {
        if (!reportedMissing().contains(name)) {
            reportedMissing().insert(name);
            qWarning("Image: no picture named \"%s\"", qUtf8Printable(name));
        }
        return pm;
    }
    cache().insert(name, pm);
    return pm;
}

void Image::clearCache()
{
    cache().clear();
    reportedMissing().clear();
}
