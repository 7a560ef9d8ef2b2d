/*
 * Stores preferences in one INI file per bundle identifier under the preferences directory,
 * through a QSettings that is reopened whenever that path changes. Readers convert loosely:
 * numbers stored as text are read, integers accept fractions, and booleans accept "yes" or
 * numbers. Every write or removal syncs to disk at once, and the file is kept readable and
 * writable by its owner only.
 */
#include "UserDefaults.h"

#include <charconv>

#include "Environment.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file is created empty with owner-only rights before QSettings first writes it, so
// its contents are never readable by others, not even for a moment.
void prepareFile(const QString &path)
{
    // Creates the folders on the way, so a new preferences directory works on the first write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.exists()) {
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    // Applied to an existing file too.
    file.setPermissions(kOwnerOnly);
}
} // namespace

UserDefaults &UserDefaults::standard()
{
    // One shared instance for the whole run.
    static UserDefaults defaults;
    return defaults;
}

UserDefaults::UserDefaults() = default;
UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const
{
    return Environment::instance().preferencesDir() + QLatin1Char('/')
           + Environment::instance().bundleIdentifier() + QStringLiteral(".ini");
}

QSettings &UserDefaults::settings() const
{
    const QString path = filePath();
    // A change of preferences directory or bundle identifier gives a new path; the old file is
    // synced before the new one is opened.
    if (!m_settings || path != m_path) {
        if (m_settings)
            m_settings->sync();
        prepareFile(path);
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        m_path = path;
    }
    return *m_settings;
}

QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    return settings().value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    return settings().contains(key);
}

QString UserDefaults::stringValue(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    const QVariant v = value(key);
    // A value with no text form reads as an empty string.
    return v.canConvert<QString>() ? v.toString() : QString();
}

int UserDefaults::intValue(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    bool ok = false;
    const int v = value(key).toInt(&ok);
    if (ok)
        return v;
    // Numbers stored as text with a fraction ("3.7") read as their whole part.
    const double d = value(key).toDouble(&ok);
    // Truncated toward zero, so "-3.7" gives -3; a missing or non-numeric value gives 0.
    return ok ? int(d) : 0;
}

double UserDefaults::doubleValue(const QString &key) const
{
    bool ok = false;
    const double v = value(key).toDouble(&ok);
    // A missing or non-numeric value reads as 0.0.
    return ok ? v : 0.0;
}

float UserDefaults::floatValue(const QString &key) const
{
    return float(doubleValue(key));
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return false;
    // Compared trimmed and in lower case, so " Yes " is true, while "false", "no" and empty text
    // are false.
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes"))
        return true;
    bool ok = false;
    const double number = text.toDouble(&ok);
    // Any non-zero number, such as "2" or "0.5", is true.
    return ok && number != 0.0;
}

void UserDefaults::setString(const QString &key, const QString &value)
{
    setValue(key, value);
}

void UserDefaults::setInt(const QString &key, int value)
{
    setValue(key, value);
}

void UserDefaults::setDouble(const QString &key, double value)
{
    setValue(key, value);
}

void UserDefaults::setFloat(const QString &key, float value)
{
    char text[64];
    // std::to_chars without a precision writes the shortest text that reads back as the same
    // float, so 0.1f is stored as "0.1" rather than as its double expansion.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    setValue(key, QString::fromLatin1(text, int(end - text)));
}

void UserDefaults::setBool(const QString &key, bool value)
{
    setValue(key, value);
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_mutex);
    // An invalid value removes the key instead of being stored.
    if (!value.isValid()) {
        remove(key);
        return;
    }
    settings().setValue(key, value);
    synchronize();
}

void UserDefaults::remove(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    settings().remove(key);
    synchronize();
}

bool UserDefaults::synchronize()
{
    QMutexLocker locker(&m_mutex);
    QSettings &s = settings();
    s.sync();
    // Rights are set again after each sync so the file stays owner-only.
    QFile::setPermissions(m_path, kOwnerOnly);
    // True when the sync reported no error.
    return s.status() == QSettings::NoError;
}
