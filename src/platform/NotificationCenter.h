#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

struct Notification
{
    QString name;
    QObject *object = nullptr;
    QVariantMap userInfo;
};

// Named notifications within the process. Observers are delivered in the order they
// registered; an observer is removed by removeObserver() or, at the latest, when its
// QObject is destroyed. Observers added or removed while a notification is being delivered
// take effect for that very delivery only when removed (a removed observer is not called).
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    explicit NotificationCenter(QObject *parent = nullptr);

    // Calls `callback` for every notification named `name`; when `sender` is given, only for
    // those posted with that object.
    void addObserver(QObject *observer, const QString &name, Callback callback,
                     QObject *sender = nullptr);
    void removeObserver(QObject *observer);
    void removeObserver(QObject *observer, const QString &name);

    void post(const QString &name, QObject *object = nullptr, const QVariantMap &userInfo = {});

    // Whether `observer` listens to `name` (any name when empty).
    bool isObserving(const QObject *observer, const QString &name = {}) const;

private:
    struct Entry
    {
        quint64 id;
        QPointer<QObject> observer;
        QString name;
        Callback callback;
        QPointer<QObject> sender;
        bool hasSender;
    };

    void forget(QObject *observer);

    QList<Entry> m_entries;
    quint64 m_nextId = 1;
};
