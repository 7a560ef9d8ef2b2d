#include "ActivityReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QThreadPool>

#include "GlobalFunctions.h"
#include "SerialPool.h"

namespace ActivityReply {

namespace {

// One reply at a time, in order, off the global pool.
QThreadPool &readers()
{
    static QThreadPool *pool = newSerialPool();
    return *pool;
}

// An entry's fields (without its vote state, read mark and picture).
activityRule entry(const QJsonValue &entry)
{
    activityRule activity;
    activity.actId = getStringFromDict(entry, QStringLiteral("id"));
    activity.title = getStringFromDict(entry, QStringLiteral("title"));
    activity.content = getStringFromDict(entry, QStringLiteral("content"));
    activity.link = getStringFromDict(entry, QStringLiteral("link"));
    activity.imageUrl = getStringFromDict(entry, QStringLiteral("imageurl"));
    activity.voteNum = getIntFromDict(entry, QStringLiteral("vote"));
    return activity;
}

// Reads a reply's body; safe on any thread.
Read read(const QByteArray &body)
{
    Read result;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || document.object().isEmpty())
        return result;
    result.reply = document.object();
    const QJsonValue activities = getObjectFromDict(result.reply, QStringLiteral("activities"));
    if (!activities.isArray())
        return result;
    const QJsonArray entries = activities.toArray();
    result.listed = true;
    result.entryCount = entries.size();
    for (const QJsonValue &value : entries) {
        // An entry that is no object is no activity: it would show as a blank page or row.
        if (value.isObject())
            result.activities.append(entry(value));
    }
    return result;
}

} // namespace

void readLater(QObject *receiver, const QByteArray &body, std::function<void(const Read &)> done)
{
    runThenDeliver(&readers(), receiver, [body] { return read(body); }, std::move(done));
}

} // namespace ActivityReply
