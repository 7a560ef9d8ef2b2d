/*
 * Reads fixture files below a root folder, first looking in an optional overlay folder for the
 * same relative path, and refuses names that would climb out of the root. text() fills {{name}}
 * placeholders from m_values after raw() reads the bytes.
 */
#include "FixtureStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FixtureStore::FixtureStore(const QString &rootDir) : m_root(QDir::cleanPath(rootDir)) {}

QString FixtureStore::defaultRoot()
{
    // The environment variable wins over the built-in path; with neither, the "fixtures" folder of
    // the current directory is used.
    const QString env = qEnvironmentVariable("SHUANGLAN_STANDIN_FIXTURES");
    if (!env.isEmpty())
        return env;
#ifdef SHUANGLAN_STANDIN_FIXTURES
    return QStringLiteral(SHUANGLAN_STANDIN_FIXTURES);
#else
    return QDir::currentPath() + QStringLiteral("/fixtures");
#endif
}

QString FixtureStore::path(const QString &relativePath) const
{
    // Only names inside the fixtures folder; a request can name a picture.
    const QString clean = QDir::cleanPath(relativePath);
    // After cleaning, "a/../../x" becomes "../x" and is refused; empty and absolute names are
    // refused too, and each refusal returns an empty path.
    if (clean.isEmpty() || clean.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(clean)
        || clean.contains(QLatin1String("/../")))
        return QString();
    if (!m_overlay.isEmpty()) {
        const QString over = m_root + QLatin1Char('/') + m_overlay + QLatin1Char('/') + clean;
        // The overlay file is taken only when it exists as a file; otherwise the root's file is
        // used, so an overlay can cover just some paths.
        if (QFileInfo(over).isFile())
            return over;
    }
    return m_root + QLatin1Char('/') + clean;
}

bool FixtureStore::exists(const QString &relativePath) const
{
    const QString p = path(relativePath);
    return !p.isEmpty() && QFileInfo(p).isFile();
}

QByteArray FixtureStore::raw(const QString &relativePath) const
{
    const QString p = path(relativePath);
    // Refused names and unreadable files both give an empty array, the same as a missing file.
    if (p.isEmpty())
        return QByteArray();
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QByteArray FixtureStore::fill(QByteArray text) const
{
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        text.replace("{{" + it.key().toUtf8() + "}}", it.value().toUtf8());
    return text;
}

QByteArray FixtureStore::text(const QString &relativePath) const
{
    return fill(raw(relativePath));
}
