#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// Where messages that would leave the phone through another app (a share, a mail) land on
// the desktop: one JSON object per line in "Library/Outbox.jsonl" of the home folder,
// readable by its owner only. Each record carries "channel" and the time it was written.
class Outbox
{
public:
    static QString path();
    // Appends the record; false when the file cannot be written.
    static bool append(const QString &channel, QJsonObject record);
    // Every readable record in order (lines that are not JSON objects are skipped), or only
    // those of one channel.
    static QList<QJsonObject> records(const QString &channel = QString());
    static void clear();
};
