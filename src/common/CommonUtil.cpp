#include "CommonUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <sys/xattr.h>

#include "Environment.h"

namespace {

// Makes the folder (with its parents) when missing; true when it was created now.
bool makeFolder(const QString &path)
{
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
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    const char value = 1;
    // Extended "user." attributes are what Linux file systems allow an owner to set.
    return setxattr(native.constData(), "user.com.apple.MobileBackup", &value, 1, 0) == 0;
}
