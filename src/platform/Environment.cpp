#include "Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SHUANGLAN_DEFAULT_BUNDLE_DIR
#define SHUANGLAN_DEFAULT_BUNDLE_DIR ""
#endif
#ifndef SHUANGLAN_CLIENT_VERSION
#define SHUANGLAN_CLIENT_VERSION "0"
#endif

namespace {

// Makes every entry below the open folder dirFd owner-only: folders 0700, other entries 0600
// (an owner's execute bit stays). Symbolic links are neither changed nor followed, and a
// folder is entered only through a descriptor opened without following links, so nothing
// outside the tree is touched even when an entry is swapped for a link meanwhile. Entries
// that cannot be changed (another owner's), and folders nested more than 64 deep, are left
// as they are.
void makeOwnerOnlyBelow(int dirFd, int depth)
{
    if (depth > 64)
        return;
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (::strcmp(name, ".") == 0 || ::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            if ((st.st_mode & 07777) != S_IRWXU)
                ::fchmod(sub, S_IRWXU);
            makeOwnerOnlyBelow(sub, depth + 1);
            ::close(sub);
            continue;
        }
        const mode_t mode = S_IRUSR | S_IWUSR | (st.st_mode & S_IXUSR);
        if ((st.st_mode & 07777) != mode)
            ::fchmodat(dirFd, name, mode, AT_SYMLINK_NOFOLLOW);
    }
    ::closedir(dir);
}

} // namespace

Environment &Environment::instance()
{
    static Environment env;
    return env;
}

Environment::Environment()
{
    reset();
}

void Environment::reset()
{
    m_screenHeight = 480;
    m_osVersion = QStringLiteral("7.0.4");
    const QString bundleFromEnv = qEnvironmentVariable("SHUANGLAN_BUNDLE_DIR");
    m_bundleDir = bundleFromEnv.isEmpty() ? QStringLiteral(SHUANGLAN_DEFAULT_BUNDLE_DIR) : bundleFromEnv;
    m_bundleVersion = QStringLiteral(SHUANGLAN_CLIENT_VERSION);
    setInstalledApps(qEnvironmentVariableIsSet("SHUANGLAN_INSTALLED_APPS")
                         ? parseSchemeList(qEnvironmentVariable("SHUANGLAN_INSTALLED_APPS"))
                         : defaultInstalledApps());
    m_canSendMail = true;
    m_canSendText = true;
    m_locationTrack.clear();
    m_animations = true;
    m_timeoutScale = 1.0;
    m_settings.clear();
}

bool Environment::setHomeDir(const QString &dir, QString *error)
{
    // What the app keeps in its sandbox (chats, databases, caches, the outbox) is its user's
    // alone: from here on every file and folder this process creates is owner-only (0600 and
    // 0700; SQLite's journals take their database's mode), and whatever an earlier build left
    // below the home open to others is made owner-only now, in one pass. A home folder that
    // exists already keeps its own mode.
    ::umask(S_IRWXG | S_IRWXO);
    const QString abs = QFileInfo(dir).absoluteFilePath();
    m_homeDir = abs;
    if (!abs.isEmpty() && QDir(abs) != QDir::root() && QDir(abs) != QDir::home()) {
        const int homeFd = ::open(QFile::encodeName(abs).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (homeFd >= 0) {
            makeOwnerOnlyBelow(homeFd, 0);
            ::close(homeFd);
        }
    }
    const QStringList subdirs = {QStringLiteral("Documents"), QStringLiteral("Library/Caches"),
                                 QStringLiteral("Library/Preferences"), QStringLiteral("tmp")};
    for (const QString &sub : subdirs) {
        if (!QDir().mkpath(abs + QLatin1Char('/') + sub)) {
            if (error)
                *error = QStringLiteral("cannot create %1/%2").arg(abs, sub);
            return false;
        }
    }
    QFile probe(abs + QStringLiteral("/tmp/.writable"));
    if (!probe.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("home folder %1 is not writable").arg(abs);
        return false;
    }
    probe.close();
    probe.remove();
    return true;
}

QString Environment::documentsDir() const { return m_homeDir + QStringLiteral("/Documents"); }
QString Environment::libraryDir() const { return m_homeDir + QStringLiteral("/Library"); }
QString Environment::cachesDir() const { return m_homeDir + QStringLiteral("/Library/Caches"); }
QString Environment::preferencesDir() const { return m_homeDir + QStringLiteral("/Library/Preferences"); }
QString Environment::tmpDir() const { return m_homeDir + QStringLiteral("/tmp"); }

QString Environment::bundleResourcePath(const QString &name, const QString &type) const
{
    if (name.isEmpty())
        return {};
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    if (type == QLatin1String("db") || type == QLatin1String("sqlite")) {
        const QString p = m_bundleDir + QLatin1Char('/') + file;
        return QFileInfo::exists(p) ? p : QString();
    }
    const QString res = QStringLiteral(":/images/") + file;
    return QFileInfo::exists(res) ? res : QString();
}

void Environment::setInstalledSchemes(const QStringList &schemes)
{
    m_schemes.clear();
    for (const QString &s : schemes)
        m_schemes.insert(s.toLower());
}

QStringList Environment::defaultInstalledApps()
{
    return {QStringLiteral("weixin"), QStringLiteral("sinaweibo")};
}

void Environment::setInstalledApps(const QStringList &appSchemes)
{
    setInstalledSchemes(QStringList{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("tel"),
                                    QStringLiteral("mailto"), QStringLiteral("sms")}
                        + appSchemes);
}

QStringList Environment::parseSchemeList(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString scheme = part.trimmed().toLower();
        if (!scheme.isEmpty())
            out.append(scheme);
    }
    return out;
}

QString Environment::setting(const QString &key, const QString &defaultValue) const
{
    // Environment variables spell the key in upper case with '_' for '.'.
    QString envName = key.toUpper();
    envName.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString fromEnv = qEnvironmentVariable(envName.toLatin1().constData());
    if (!fromEnv.isEmpty())
        return fromEnv;
    return m_settings.value(key, defaultValue);
}
