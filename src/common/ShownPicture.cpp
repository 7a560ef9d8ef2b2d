/*
 * Decodes pictures from the image folder at the size they are shown, either on the calling thread
 * (read) or on a one-thread pool with the outcome posted back (readLater). read rejects a file by
 * its byte size, its content-detected format or its upright pixel count before decoding. It then
 * asks the reader for the shown size and scales whatever still differs. readUpright must run on a
 * reader before setUprightScaledSize, since the latter relies on the auto-transform the former
 * enables.
 */
#include "ShownPicture.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QThreadPool>

#include <atomic>

#include "CommonUtil.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "SerialPool.h"

namespace ShownPicture {

namespace {

// Incremented before each background read is queued, so the count includes reads still running.
std::atomic<int> g_reads{0};

// One picture at a time: a PNG is decoded at its full size before it is scaled, and the
// global pool, which also serves the raster painter, is left alone.
QThreadPool &readers()
{
    static QThreadPool *pool = newSerialPool();
    return *pool;
}

} // namespace

QString cachedPath(const QString &address)
{
    const QString name = HttpRequest::cacheFileName(address);
    // An address with no cache name gives an empty path, which read rejects at its first check.
    return name.isEmpty() ? QString() : CommonUtil::getAppImageDirectory() + QLatin1Char('/') + name;
}

QSize readUpright(QImageReader &reader)
{
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // A 90° turn swaps the sides: a stored 4000x3000 with Rotate90 is reported as 3000x4000.
    return (reader.transformation() & QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

void setUprightScaledSize(QImageReader &reader, const QSize &size)
{
    // The reader scales the picture as stored, then turns it.
    const bool sideways = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // An upright 300x400 target on a sideways file is requested as 400x300 stored.
    reader.setScaledSize(sideways ? size.transposed() : size);
}

QSize pixels(const QSize &points)
{
    const double scale = Environment::instance().screenScale();
    // 100x50 points at scale 1.5 give 150x75 pixels.
    return QSize(qRound(points.width() * scale), qRound(points.height() * scale));
}

Result read(const QString &path, const QSize &box, Fit fit)
{
    Result result;
    if (path.isEmpty() || box.isEmpty())
        return result;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > HttpRequest::kMaxPictureBytes)
        return result;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg" && format != "gif" && format != "bmp")
        return result;
    const QSize full = readUpright(reader);
    // The cap uses the header size, so an oversized picture is refused before any pixel buffer is
    // allocated.
    if (!full.isValid() || full.isEmpty() || qint64(full.width()) * full.height() > HttpRequest::kMaxPicturePixels)
        return result;
    QSize shown = box;
    if (fit == Fit::Inside) {
        shown = full;
        if (full.width() > box.width() || full.height() > box.height())
            shown = full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
    if (shown != full)
        setUprightScaledSize(reader, shown);
    QImage picture = reader.read();
    if (picture.isNull())
        return result;
    // Formats that cannot scale while decoding return the stored size and are scaled here.
    if (picture.size() != shown)
        picture = picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.picture = std::move(picture);
    result.original = full;
    return result;
}

void readLater(QObject *receiver, const QString &path, const QSize &box, Fit fit,
               std::function<void(const Result &)> done)
{
    ++g_reads;
    // The lambda captures path and box by value, so the caller's copies may go before the worker
    // runs.
    runThenDeliver(&readers(), receiver, [path, box, fit] { return read(path, box, fit); }, std::move(done));
}

int readsStarted()
{
    return g_reads.load();
}

} // namespace ShownPicture
