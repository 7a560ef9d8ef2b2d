#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <functional>

#include "Models.h"

class QObject;

// A reply of the content server that lists activities under "activities": the home
// screen's banner and today's activities, and the activity centre's pages. A body may be
// megabytes of any shape, so it is read into records off the main thread.
namespace ActivityReply {

struct Read
{
    // The body as a JSON object; empty when it is none, or an empty one.
    QJsonObject reply;
    // Whether the reply's "activities" is an array, and its length (entries that are no
    // object counted too).
    bool listed = false;
    qsizetype entryCount = 0;
    // The entries that are objects, in order, without their vote state, read mark or picture.
    QList<activityRule> activities;
};

// Reads body on the reply worker and hands the outcome to done on the main thread through a
// queued call, only while receiver still exists. done never runs inside this call, however
// small the body; replies are read and handed over in the order they were given.
void readLater(QObject *receiver, const QByteArray &body, std::function<void(const Read &)> done);

} // namespace ActivityReply
