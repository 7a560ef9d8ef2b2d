#pragma once

#include <QString>
#include <QVariant>

#include <QRecursiveMutex>

#include <memory>

class QSettings;

// The app's user defaults: typed values by key, kept in one INI file,
// <home>/Library/Preferences/<bundle identifier>.ini, readable and writable by its owner
// only. Every change is written through at once, so nothing is lost when the process
// ends abruptly. The file follows Environment's home folder: when a test moves the home,
// the next access opens the file of the new home.
//
// Missing or unreadable values read as the type's empty value: "", 0, 0.0, false or an
// invalid QVariant. Safe to use from worker threads.
class UserDefaults
{
public:
    static UserDefaults &standard();

    QString stringValue(const QString &key) const;
    int intValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    float floatValue(const QString &key) const;
    bool boolValue(const QString &key) const;
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setInt(const QString &key, int value);
    void setDouble(const QString &key, double value);
    // Written as the float's shortest text ("30.27415"), which reads back the same float.
    void setFloat(const QString &key, float value);
    void setBool(const QString &key, bool value);
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Writes pending changes; false when the file cannot be written.
    bool synchronize();

    QString filePath() const;

    ~UserDefaults();

private:
    UserDefaults();
    QSettings &settings() const;

    mutable std::unique_ptr<QSettings> m_settings;
    mutable QString m_path;
    mutable QRecursiveMutex m_mutex;
};
