/*
 * Keeps an append-only log of JSON records, one per line, under the library directory. append()
 * stamps each record with its channel and the UTC time in ISO format. records() parses the file
 * line by line, and clear() deletes it.
 */
#include "Outbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include "Environment.h"

QString Outbox::path()
{
    return Environment::instance().libraryDir() + QStringLiteral("/Outbox.jsonl");
}

bool Outbox::append(const QString &channel, QJsonObject record)
{
    const QString file = path();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    // Existence is checked before opening because opening in append mode creates the file;
    // owner-only permissions are applied only to a new file.
    const bool created = !f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (created)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // These keys overwrite any "channel" or "time" the caller put in the record.
    record.insert(QStringLiteral("channel"), channel);
    record.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    line.append('\n');
    // A short write or a failed flush reports false.
    return f.write(line) == line.size() && f.flush();
}

QList<QJsonObject> Outbox::records(const QString &channel)
{
    QList<QJsonObject> out;
    QFile f(path());
    // A missing or unreadable file yields an empty list.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        const QJsonDocument doc = QJsonDocument::fromJson(f.readLine().trimmed());
        if (!doc.isObject())
            continue;
        const QJsonObject o = doc.object();
        if (channel.isEmpty() || o.value(QStringLiteral("channel")).toString() == channel)
            out.append(o);
    }
    return out;
}

void Outbox::clear()
{
    QFile::remove(path());
}
