#include "Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cstdio>
#include <cerrno>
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

// The sandbox's own folders below the home; nothing else the home holds is the app's.
const char *const kSandboxFolders[] = {"Documents", "Library", "tmp"};
// Written in the home once its sandbox folders have been made owner-only; a home that has
// it is not walked again (everything the app writes is owner-only from the start).
const char kPrivateMarker[] = "Library/.owner-only";

// The name under /proc of the entry an O_PATH descriptor holds: the only way to change its
// mode without opening it (a folder or a file its owner cannot read), or to open it, without
// naming it again (a name that may meanwhile lead elsewhere).
struct ProcPath
{
    explicit ProcPath(int pathFd) { std::snprintf(name, sizeof name, "/proc/self/fd/%d", pathFd); }
    char name[40];
};

bool setModeOf(int pathFd, mode_t mode)
{
    return ::chmod(ProcPath(pathFd).name, mode) == 0;
}

// Makes the entry `name` of the open folder dirFd owner-only (a folder 0700, a file 0600 with
// its owner's execute bit kept), and, for a folder, everything below it. Only the app's own
// entries are changed or entered: folders and regular files owned by the effective user,
// files with a single link (another link may lead to a file outside). Symbolic links are
// neither changed nor followed; each entry is opened once without following links and
// judged, changed and entered through that descriptor, so an entry swapped meanwhile is not
// touched. A folder its owner cannot read is made readable to the owner before it is
// entered. Folders nested more than 64 deep are left as they are. False when an entry of the
// app's own could not be changed or entered (what is left alone on purpose does not count).
bool makeOwnerOnly(int dirFd, const char *name, int depth)
{
    if (depth > 64)
        return true;
    const auto fileMode = [](const struct stat &st) { return S_IRUSR | S_IWUSR | (st.st_mode & S_IXUSR); };
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT; // gone meanwhile, or not to be looked at
    if (st.st_uid != ::geteuid())
        return true;
    // A file that needs no change (most of a cache once the app has written it) is only
    // looked at; what is neither a folder nor a regular file is not the app's.
    const bool fileToChange = S_ISREG(st.st_mode) && (st.st_mode & 07777) != fileMode(st);
    if (!fileToChange && !S_ISDIR(st.st_mode))
        return true;
    const int fd = ::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        const mode_t mode = fileMode(st);
        const bool done = st.st_nlink != 1 || (st.st_mode & 07777) == mode || setModeOf(fd, mode);
        ::close(fd);
        return done;
    }
    if (!S_ISDIR(st.st_mode)) {
        ::close(fd);
        return true;
    }
    if ((st.st_mode & 07777) != S_IRWXU && !setModeOf(fd, S_IRWXU)) {
        ::close(fd);
        return false;
    }
    const int sub = ::open(ProcPath(fd).name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (sub < 0)
        return false;
    DIR *dir = ::fdopendir(sub);
    if (!dir) {
        ::close(sub);
        return false;
    }
    bool through = true;
    while (const dirent *entry = ::readdir(dir)) {
        if (::strcmp(entry->d_name, ".") != 0 && ::strcmp(entry->d_name, "..") != 0)
            through = makeOwnerOnly(::dirfd(dir), entry->d_name, depth + 1) && through;
    }
    ::closedir(dir);
    return through;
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
    // 0700; SQLite's journals take their database's mode). What an earlier build left open to
    // others in the sandbox's own folders is made owner-only once, on the first start that
    // finds no marker; the home folder itself and whatever else it holds keep their modes.
    ::umask(S_IRWXG | S_IRWXO);
    const QString abs = QFileInfo(dir).absoluteFilePath();
    m_homeDir = abs;
    const QByteArray marker = QFile::encodeName(abs + QLatin1Char('/') + QLatin1String(kPrivateMarker));
    const bool walk = !abs.isEmpty() && QDir(abs) != QDir::root() && QDir(abs) != QDir::home()
                      && ::access(marker.constData(), F_OK) != 0;
    // The record of the walk is written only when it went through: a home that cannot be
    // entered, or an own entry left open, means walking again at the next start. The home
    // is entered, never listed, so its owner's right to list it does not matter.
    bool walked = false;
    if (walk) {
        const int homeFd = ::open(QFile::encodeName(abs).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (homeFd >= 0) {
            walked = true;
            for (const char *folder : kSandboxFolders)
                walked = makeOwnerOnly(homeFd, folder, 0) && walked;
            ::close(homeFd);
        } else {
            walked = errno == ENOENT; // a new home: all it will hold is made owner-only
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
    if (walked) {
        // Made as a new file, owner-only by the mask above; a marker that cannot be written
        // only means the walk is made again next time.
        const int fd = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0)
            ::close(fd);
    }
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
