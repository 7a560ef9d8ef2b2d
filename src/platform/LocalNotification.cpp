#include "LocalNotification.h"

#include <QApplication>
#include <QFile>
#include <QSystemTrayIcon>

#include "Log.h"

LocalNotificationCenter &LocalNotificationCenter::instance()
{
    static LocalNotificationCenter center;
    return center;
}

bool LocalNotificationCenter::hasSound(const QString &soundName)
{
    return !soundName.isEmpty() && !soundName.contains(QLatin1Char('/'))
        && QFile::exists(QStringLiteral(":/data/") + soundName);
}

void LocalNotificationCenter::scheduleLocalNotification(const LocalNotification &notification)
{
    if (notification.fireDate.isValid()) {
        m_scheduled.append(notification);
        return;
    }
    m_delivered.append(notification);
    showOnDesktop(notification);
    Q_EMIT notificationDelivered(notification);
}

namespace {

// The longest sender name a log line names; a longer "name" is no sender's but a text's start.
constexpr qsizetype kMaxLoggedSender = 32;

// What a banner shows of a body: its start (a message may be megabytes long).
QString bannerText(const QString &body)
{
    constexpr qsizetype kShown = 256;
    if (body.size() <= kShown)
        return body;
    const qsizetype cut = body.at(kShown - 1).isHighSurrogate() ? kShown - 1 : kShown;
    return body.left(cut) + QChar(0x2026);
}

} // namespace

void LocalNotificationCenter::showOnDesktop(const LocalNotification &notification)
{
    const bool desktop = qobject_cast<QApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName() != QLatin1String("offscreen")
        && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
    if (!desktop) {
        // What a notification says is a player's private text: the log says only that one
        // was shown, and from whom when its text names a sender ("sender:text").
        const qsizetype colon = notification.alertBody.indexOf(QLatin1Char(':'));
        if (colon > 0 && colon <= kMaxLoggedSender)
            qCInfo(lcPlatform).noquote() << "local notification shown, from" << Log::maskSecrets(notification.alertBody.left(colon));
        else
            qCInfo(lcPlatform).noquote() << "local notification shown";
        return;
    }
    static QSystemTrayIcon *tray = [] {
        auto *icon = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
        icon->show();
        return icon;
    }();
    tray->showMessage(QCoreApplication::applicationName(), bannerText(notification.alertBody),
                      QSystemTrayIcon::Information, 4000);
}

void LocalNotificationCenter::reset()
{
    m_delivered.clear();
    m_scheduled.clear();
}
