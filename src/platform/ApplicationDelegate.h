#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// What the application tells its delegate. Every call arrives on the main thread.
class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool didFinishLaunching(const QVariantMap &options) { return true; }
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}
    virtual void didBecomeActive() {}
    virtual void willTerminate() {}

    // A URL that another app opened in this one; the answer is returned to the opener.
    virtual bool openURL(const QUrl &url, const QString &sourceApplication) { return false; }
    // The older form, without the opener's name.
    virtual bool handleOpenURL(const QUrl &url) { return false; }

    virtual void didRegisterForRemoteNotifications(const QByteArray &deviceToken) {}
    virtual void didFailToRegisterForRemoteNotifications(const QString &error) {}
};
