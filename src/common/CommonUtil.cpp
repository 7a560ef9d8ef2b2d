/*
 * Supplies the app's folders and creates them on demand; some are marked with a backup-exclusion
 * extended attribute. It also holds values set at start-up, text and image helpers, and the start
 * of picture downloads. Folder roots come from Environment. localDirectory caches its path per
 * home folder in a static hash guarded by a mutex. synchronusDownloadImage checks the address and
 * the file name before it gives an HttpRequest to the queue.
 */
#include "CommonUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include <sys/xattr.h>

#include "DownloadQueue.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "ProgressOverlay.h"
#include "TextCleaning.h"
#include "Toast.h"

namespace {

// Default layout height, returned by screensize() until setScreensize() is called.
int g_screensize = 480;
float g_versionOS = 0.0f;

// Rejects an empty name, ".", "..", and any name holding either slash, so the joined path stays
// one level under the target folder.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Makes the folder (with its parents) when missing; true when it was created now.
bool makeFolder(const QString &path)
{
    // An existing folder reports false, so callers mark a folder for backup exclusion only on the
    // call that created it.
    if (QFileInfo(path).isDir())
        return false;
    return QDir().mkpath(path);
}

} // namespace

QString CommonUtil::getAppLibraryDirectory()
{
    return Environment::instance().cachesDir();
}

QString CommonUtil::getAppDocumentsDirectory()
{
    return Environment::instance().documentsDir();
}

QString CommonUtil::getAppPrivateDirectory()
{
    const QString path = getAppLibraryDirectory() + QStringLiteral("/Private Documents");
    if (makeFolder(path))
        addSkipBackupAttributeToItemAtURL(QUrl::fromLocalFile(path));
    return path;
}

QString CommonUtil::getAppImageDirectory()
{
    const QString path = getAppLibraryDirectory() + QStringLiteral("/imageFolder");
    if (makeFolder(path))
        addSkipBackupAttributeToItemAtURL(QUrl::fromLocalFile(path));
    return path;
}

QString CommonUtil::getChatDirectory(const QString &name)
{
    const QString path = getAppDocumentsDirectory() + QLatin1Char('/') + name;
    // The result is ignored, so chat folders are never marked for backup exclusion.
    makeFolder(path);
    return path;
}

QString CommonUtil::localDirectory(const QString &name)
{
    // Worked out once (per home folder) under a lock, so concurrent first calls from
    // picture-loading threads agree on one path.
    static QMutex mutex;
    static QHash<QString, QString> pathByHome;
    QString path;
    {
        QMutexLocker lock(&mutex);
        const QString home = Environment::instance().homeDir();
        auto it = pathByHome.constFind(home);
        if (it == pathByHome.constEnd()) {
            const QString part = name.isEmpty()
                ? QStringLiteral("defaultDocument")
                : QStringLiteral("%1/%2").arg(Environment::instance().bundleIdentifier(), name);
            it = pathByHome.insert(home, getAppLibraryDirectory() + QLatin1Char('/') + part);
        }
        path = it.value();
    }
    // Creation and marking run outside the lock and on every call, so a folder removed meanwhile
    // is made again.
    makeFolder(path);
    addSkipBackupAttributeToItemAtURL(QUrl::fromLocalFile(path));
    return path;
}

bool CommonUtil::isFileOrDirExistAtPath(const QString &path, bool isDir)
{
    Q_UNUSED(isDir);
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool CommonUtil::addSkipBackupAttributeToItemAtURL(const QUrl &url)
{
    // A URL that is not a local file falls back to its path component.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    const char value = 1;
    // Extended "user." attributes are what Linux file systems allow an owner to set.
    return setxattr(native.constData(), "user.com.apple.MobileBackup", &value, 1, 0) == 0;
}

void CommonUtil::setScreensize(int height) { g_screensize = height; }
int CommonUtil::screensize() { return g_screensize; }
void CommonUtil::setversionOS(float version) { g_versionOS = version; }
float CommonUtil::versionOS() { return g_versionOS; }

QString CommonUtil::getClientVersion() { return Environment::instance().bundleVersion(); }

void CommonUtil::showToast(const QString &text) { Toast::show(text); }

ProgressOverlay *CommonUtil::showHUDProgress(const QString &label) { return ProgressOverlay::show(label); }

QString CommonUtil::filterHTML(const QString &text)
{
    QString result = TextCleaning::removeTags(text);
    result.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return result;
}

QString CommonUtil::base64StringFromText(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // Base64 output is pure ASCII, so the Latin-1 conversion is exact.
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QImage CommonUtil::imageWithImage(const QImage &image, const QSize &size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(1.0);
    out.fill(Qt::transparent);
    // With an empty size nothing is painted and the returned image is null.
    if (!size.isEmpty()) {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), image);
    }
    return out;
}

QString CommonUtil::cutAtCodePoint(const QString &text, int maxUnits)
{
    if (maxUnits <= 0)
        return QString();
    if (text.size() <= maxUnits)
        return text;
    qsizetype end = maxUnits;
    // A cut between a high and a low surrogate moves before the pair.
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

bool CommonUtil::isPlainPictureId(const QString &name)
{
    if (name.isEmpty())
        return false;
    // Tested per UTF-16 code unit, so any non-ASCII letter or surrogate fails.
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

int CommonUtil::convertToInt(const QString &text)
{
    int count = 0;
    for (const QChar ch : text) {
        const ushort unit = ch.unicode();
        // Low and high bytes of each code unit count separately: U+0100 has a zero low byte and
        // counts 1, U+4E2D counts 2.
        count += (unit & 0xff) != 0;
        count += (unit >> 8) != 0;
    }
    return count;
}

HttpRequest *CommonUtil::synchronusDownloadImage(const QString &address, const QString &fileName,
                                                 const QString &folderName, DownloadQueue *queue)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // Refuses a missing queue, a file name that could leave the folder, and any address that is
    // not http or https with a host, before any folder is touched.
    if (!queue || !isPlainFileName(fileName) || !url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return nullptr;
    const QString path = localDirectory(folderName) + QLatin1Char('/') + fileName;
    auto *request = new HttpRequest(url);
    request->setDownloadDestinationPath(path);
    request->setRequiresImage(true);
    request->setNumberOfAttempts(kDownloadAttempts);
    // The request is the context object, so the permission change runs when it emits finished and
    // the connection goes away with the request.
    QObject::connect(request, &HttpRequest::finished, request, [path] {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    queue->addRequest(request);
    return request;
}
