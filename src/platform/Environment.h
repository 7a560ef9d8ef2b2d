#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// What a phone would tell the app about itself: screen, OS, sandbox folders, bundle,
// installed URL schemes, and the knobs tests turn (animations, time-out scale).
// Set once by main() from the command line and environment, or directly by tests.
class Environment
{
public:
    static Environment &instance();

    // Main screen in points; the pixel scale is fixed at 2 as on the phones the app targets.
    int screenWidth() const { return 320; }
    int screenHeight() const { return m_screenHeight; }
    void setScreenHeight(int h) { m_screenHeight = (h == 568) ? 568 : 480; }
    double screenScale() const { return 2.0; }

    QString osVersion() const { return m_osVersion; }
    void setOsVersion(const QString &v) { m_osVersion = v; }

    // The sandbox: home/Documents, home/Library/Caches, home/Library/Preferences, home/tmp.
    QString homeDir() const { return m_homeDir; }
    // Creates the sandbox folders; returns false (with a reason) when the home is unusable.
    bool setHomeDir(const QString &dir, QString *error = nullptr);
    QString documentsDir() const;
    QString libraryDir() const;
    QString cachesDir() const;
    QString preferencesDir() const;
    QString tmpDir() const;

    // Bundle: databases are files in bundleDir(); pictures and layouts are Qt resources.
    QString bundleDir() const { return m_bundleDir; }
    void setBundleDir(const QString &dir) { m_bundleDir = dir; }
    QString bundleIdentifier() const { return QStringLiteral("com.shuanglan.pocket"); }
    QString bundleVersion() const { return m_bundleVersion; }
    void setBundleVersion(const QString &v) { m_bundleVersion = v; }
    // Path of a bundle resource: database files from bundleDir(), everything else ":/images/..".
    QString bundleResourcePath(const QString &name, const QString &type) const;

    // URL schemes that have an app installed ("weixin", "sinaweibo", "googlechrome" ...).
    bool canOpenScheme(const QString &scheme) const { return m_schemes.contains(scheme.toLower()); }
    void setInstalledSchemes(const QStringList &schemes);
    // The apps a player's phone has besides the system's own (web, phone, mail, SMS), by
    // URL scheme. By default WeChat and Sina Weibo ("weixin", "sinaweibo");
    // $SHUANGLAN_INSTALLED_APPS (comma-separated, empty for none) or the app's
    // --installed-apps option say otherwise.
    static QStringList defaultInstalledApps();
    void setInstalledApps(const QStringList &appSchemes);
    // "a,b, c" -> {"a", "b", "c"}; empty parts are dropped.
    static QStringList parseSchemeList(const QString &text);
    QStringList installedSchemes() const { return QStringList(m_schemes.begin(), m_schemes.end()); }

    bool canSendMail() const { return m_canSendMail; }
    void setCanSendMail(bool on) { m_canSendMail = on; }
    bool canSendText() const { return m_canSendText; }
    void setCanSendText(bool on) { m_canSendText = on; }

    QString locationTrack() const { return m_locationTrack; }
    void setLocationTrack(const QString &file) { m_locationTrack = file; }

    bool animationsEnabled() const { return m_animations; }
    void setAnimationsEnabled(bool on) { m_animations = on; }

    // Multiplies every HTTP time-out (tests shorten 10 s to a few milliseconds).
    double httpTimeoutScale() const { return m_timeoutScale; }
    void setHttpTimeoutScale(double s) { m_timeoutScale = s > 0 ? s : 1.0; }

    // Free-form settings (vendor app keys and the like): environment variable first,
    // then the value set here, then the default.
    QString setting(const QString &key, const QString &defaultValue = {}) const;
    void setSetting(const QString &key, const QString &value) { m_settings.insert(key, value); }

    // Back to the defaults (tests).
    void reset();

private:
    Environment();
    int m_screenHeight = 480;
    QString m_osVersion = QStringLiteral("7.0.4");
    QString m_homeDir;
    QString m_bundleDir;
    QString m_bundleVersion;
    QSet<QString> m_schemes;
    bool m_canSendMail = true;
    bool m_canSendText = true;
    QString m_locationTrack;
    bool m_animations = true;
    double m_timeoutScale = 1.0;
    QHash<QString, QString> m_settings;
};
