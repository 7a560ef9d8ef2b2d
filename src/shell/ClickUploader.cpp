/*
 * Turns the click log into one upload text, posts it, and deletes the rows the server confirms.
 * postUserClickRecord reads the rows and keeps the [rowid, butId, time] of each row the text
 * accounts for in the request's user info. It then sends the request as a child of this object.
 * requestFinished deletes exactly those rows on a code of 1, and through forgetConfirmedRows it
 * strips them from the other uploads still under way.
 */
#include "ClickUploader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QVariantList>

#include "BussinessUtil.h"
#include "DBOperator.h"
#include "DeviceIdentifier.h"
#include "Endpoints.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"

namespace {

// The rows an upload accounts for, as read: one [rowid, butId, time] list per row.
const QString kRows = QStringLiteral("rows");

} // namespace

ClickUploader::ClickUploader(QObject *parent) : QObject(parent) {}

QString ClickUploader::buildUserClickRecord(int firstFlag, const QList<clickRule> &records,
                                            const QString &deviceId, QList<bool> *sent)
{
    QString text = QString::number(firstFlag);
    const QString prefix = QStringLiteral("%1_%2_").arg(deviceId, QStringLiteral("iosjb"));
    QString openTime;
    QString clicks;
    qsizetype lastClose = -1;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const clickRule &row = records.at(i);
        if (row.butId == QLatin1String("open")) {
            // openTime is not reset at a close, so a close with no open before it reuses the
            // previous open time (empty at first).
            openTime = row.time;
        } else if (row.butId == QLatin1String("close")) {
            // Example: FIRST, open t1, a t2, close t4, c t5 give the flag plus
            // "#dev_iosjb_t1_t4|a_t2". chop removes the trailing "|", which is either the one
            // after the last click or the lone separator when there were no clicks, and c stays
            // unsent. The four-argument arg() fills all places in one pass, so a '%' in a time or
            // id is not filled again.
            QString segment = QStringLiteral("#%1%2_%3|%4").arg(prefix, openTime, row.time, clicks);
            segment.chop(1);
            text += segment;
            clicks.clear();
            lastClose = i;
        } else if (row.butId != QLatin1String("FIRST")) {
            clicks += QStringLiteral("%1_%2|").arg(row.butId, row.time);
        }
    }
    if (sent) {
        sent->clear();
        for (qsizetype i = 0; i < records.size(); ++i)
            sent->append(i <= lastClose || records.at(i).butId == QLatin1String("FIRST"));
    }
    return text;
}

HttpRequest *ClickUploader::postUserClickRecord()
{
    if (!BussinessUtil::internetReachable())
        return nullptr;

    const int firstFlag = DBOperator::getFirstFlag();
    QList<qint64> rowids;
    const QList<clickRule> records = DBOperator::getClickRecord(&rowids);
    QList<bool> sent;
    const QString text = buildUserClickRecord(firstFlag, records, DeviceIdentifier::value(), &sent);
    QVariantList confirmOnSuccess;
    for (qsizetype i = 0; i < rowids.size(); ++i) {
        // value(i) gives false past the end of sent, so such rows are not confirmed.
        if (sent.value(i))
            confirmOnSuccess << QVariant(QVariantList{rowids.at(i), records.at(i).butId, records.at(i).time});
    }

    // The request is a child of this object, which is how forgetConfirmedRows finds the uploads
    // still under way.
    auto *request = new HttpRequest(
        QUrl(Endpoints::contentServer() + QStringLiteral("/index.php/mobile_interface/get_user_click_info")), this);
    request->addPostValue(QStringLiteral("rs"), text);
    request->setTag(kUploadTag);
    request->setUserInfo({{kRows, confirmOnSuccess}});
    request->setDelegate(this);
    request->startAsynchronous();
    return request;
}

void ClickUploader::requestFinished(HttpRequest *request)
{
    const QJsonObject reply = QJsonDocument::fromJson(request->responseData()).object();
    // An empty or non-object reply, another tag, or any code but 1 deletes nothing, and the rows
    // go again with the next upload.
    if (!reply.isEmpty() && request->tag() == kUploadTag && getIntFromDict(reply, QStringLiteral("code")) == 1) {
        QList<qint64> rowids;
        QList<clickRule> rows;
        for (const QVariant &entry : request->userInfo().value(kRows).toList()) {
            const QVariantList row = entry.toList();
            // Entries not shaped [rowid, butId, time] are ignored.
            if (row.size() != 3)
                continue;
            rowids << row.at(0).toLongLong();
            rows << clickRule{row.at(1).toString(), row.at(2).toString()};
        }
        // Only rows that still hold what this upload read: a row id freed by an earlier
        // confirmation may belong to a row logged since.
        if (!rowids.isEmpty() && DBOperator::deleteStatisticData(rowids, rows))
            forgetConfirmedRows(request, rowids);
    }
    request->deleteLater();
}

void ClickUploader::forgetConfirmedRows(HttpRequest *confirmed, const QList<qint64> &rowids)
{
    // The rows are gone: uploads still under way that read them too must not delete
    // whatever SQLite puts under those ids next.
    const QSet<qint64> gone(rowids.cbegin(), rowids.cend());
    // Only direct children tagged as uploads are rewritten; each keeps the entries whose row id
    // was not among the deleted ones.
    for (HttpRequest *other : findChildren<HttpRequest *>(Qt::FindDirectChildrenOnly)) {
        if (other == confirmed || other->tag() != kUploadTag)
            continue;
        QVariantMap info = other->userInfo();
        QVariantList kept;
        for (const QVariant &entry : info.value(kRows).toList()) {
            if (!gone.contains(entry.toList().value(0).toLongLong()))
                kept << entry;
        }
        info.insert(kRows, kept);
        other->setUserInfo(info);
    }
}

void ClickUploader::requestFailed(HttpRequest *request)
{
    // The rows stay and go again, grown, with the next upload.
    request->deleteLater();
}
