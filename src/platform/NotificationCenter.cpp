/*
 * Stores observer entries in registration order, each with a unique increasing id. post() first
 * collects the ids that match, then looks each one up again before calling it, so a callback can
 * remove entries mid-delivery. Each observer gets a single destroyed connection that drops all its
 * entries.
 */
#include "NotificationCenter.h"

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::NotificationCenter(QObject *parent) : QObject(parent) {}

void NotificationCenter::addObserver(QObject *observer, const QString &name, Callback callback,
                                     QObject *sender)
{
    if (!observer || !callback)
        return;
    // Connecting only for the first entry keeps one destroyed connection per observer, however
    // many names it observes.
    if (!isObserving(observer))
        connect(observer, &QObject::destroyed, this, [this, observer] { forget(observer); });
    // hasSender records that a sender was given, so once that sender is destroyed the entry
    // matches nothing rather than every post.
    m_entries.append(Entry{m_nextId++, observer, name, std::move(callback), sender, sender != nullptr});
}

void NotificationCenter::removeObserver(QObject *observer)
{
    if (!observer)
        return;
    forget(observer);
    // Once all entries are gone, the destroyed connection is no longer needed.
    disconnect(observer, &QObject::destroyed, this, nullptr);
}

void NotificationCenter::removeObserver(QObject *observer, const QString &name)
{
    m_entries.removeIf([&](const Entry &e) { return e.observer == observer && e.name == name; });
    if (!isObserving(observer))
        disconnect(observer, &QObject::destroyed, this, nullptr);
}

void NotificationCenter::forget(QObject *observer)
{
    // Compare raw pointers: during destruction the QPointer may already read null.
    m_entries.removeIf([&](const Entry &e) { return e.observer.data() == observer || e.observer.isNull(); });
}

bool NotificationCenter::isObserving(const QObject *observer, const QString &name) const
{
    for (const Entry &e : m_entries) {
        if (e.observer == observer && (name.isEmpty() || e.name == name))
            return true;
    }
    return false;
}

void NotificationCenter::post(const QString &name, QObject *object, const QVariantMap &userInfo)
{
    const Notification note{name, object, userInfo};
    QList<quint64> due;
    for (const Entry &e : m_entries) {
        // Example: an entry with a sender matches post(name, x) only when that sender is x and
        // still alive; an entry without one matches any object.
        if (e.name == name && e.observer && (!e.hasSender || (e.sender && e.sender == object)))
            due.append(e.id);
    }
    for (quint64 id : due) {
        // Look the entry up again: an earlier observer may have removed it or been deleted.
        Callback callback;
        for (const Entry &e : m_entries) {
            if (e.id == id && e.observer) {
                callback = e.callback;
                break;
            }
        }
        if (callback)
            callback(note);
    }
}
