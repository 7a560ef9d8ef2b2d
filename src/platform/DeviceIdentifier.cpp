/*
 * Returns the identifier from a file in the current library folder and caches it together with the
 * path it came from, all under one mutex. A readable, well-formed file wins. Otherwise a cached
 * value for the same path is kept, and only then is a new value made and written.
 */
#include "DeviceIdentifier.h"

#include "Environment.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace {
constexpr int kBytes = 16;

bool looksValid(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(text).hasMatch();
}
} // namespace

QString DeviceIdentifier::value()
{
    // Worker threads build request addresses too.
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    const QString path = Environment::instance().libraryDir() + QStringLiteral("/DeviceIdentifier");
    // Remembered per home, so the value stays put even when the file cannot be written.
    static QString cachedPath;
    static QString cachedId;
    // The fast path still checks that the file exists, so a deleted file is read or regenerated
    // again.
    if (path == cachedPath && !cachedId.isEmpty() && QFile::exists(path))
        return cachedId;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        // Reads at most 64 bytes and trims whitespace before checking for the 32-digit form.
        const QString stored = QString::fromLatin1(existing.read(64)).trimmed();
        if (looksValid(stored)) {
            cachedPath = path;
            cachedId = stored;
            return stored;
        }
    }
    if (path == cachedPath && !cachedId.isEmpty())
        return cachedId;
    QByteArray bytes(kBytes, '\0');
    // Fills the 16 bytes as four 32-bit words; hex encoding doubles them to 32 characters.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + kBytes));
    const QString id = QString::fromLatin1(bytes.toHex());
    // QSaveFile replaces the file only on commit, so a failed write leaves no partial file. The
    // new value is cached either way.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(id.toLatin1());
        file.commit();
    }
    cachedPath = path;
    cachedId = id;
    return id;
}
