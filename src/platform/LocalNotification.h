#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// One local notification as the app schedules it.
struct LocalNotification
{
    QString alertBody;
    // A sound of the bundle's "data" folder ("alarmsound.caf"), or empty for none.
    QString soundName;
    // 0: no repeat.
    int repeatInterval = 0;
    // Invalid: delivered at once.
    QDateTime fireDate;
};

// Local notifications of the app. A notification without a fire date is delivered at once:
// it is recorded (tests read the record) and shown as a desktop message where the desktop
// has a place for one; otherwise the log notes that it was shown (and its sender), never
// what it says. Notifications with a fire date are
// kept as scheduled; the desktop never delivers them later. Main thread only.
class LocalNotificationCenter : public QObject
{
    Q_OBJECT
public:
    static LocalNotificationCenter &instance();

    void scheduleLocalNotification(const LocalNotification &notification);

    QList<LocalNotification> delivered() const { return m_delivered; }
    QList<LocalNotification> scheduled() const { return m_scheduled; }
    // Whether a sound name resolves to a sound of the bundle.
    static bool hasSound(const QString &soundName);
    // Forgets what was delivered and scheduled (tests).
    void reset();

Q_SIGNALS:
    void notificationDelivered(const LocalNotification &notification);

private:
    LocalNotificationCenter() = default;
    void showOnDesktop(const LocalNotification &notification);

    QList<LocalNotification> m_delivered;
    QList<LocalNotification> m_scheduled;
};
