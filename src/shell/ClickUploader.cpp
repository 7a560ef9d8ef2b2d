#include "ClickUploader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

#include "BussinessUtil.h"
#include "DBOperator.h"
#include "DeviceIdentifier.h"
#include "Endpoints.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"

namespace {

const QString kRowIds = QStringLiteral("rowids");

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
            openTime = row.time;
        } else if (row.butId == QLatin1String("close")) {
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
        if (sent.value(i))
            confirmOnSuccess << rowids.at(i);
    }

    auto *request = new HttpRequest(
        QUrl(Endpoints::contentServer() + QStringLiteral("/index.php/mobile_interface/get_user_click_info")), this);
    request->addPostValue(QStringLiteral("rs"), text);
    request->setTag(kUploadTag);
    request->setUserInfo({{kRowIds, confirmOnSuccess}});
    request->setDelegate(this);
    request->startAsynchronous();
    return request;
}

void ClickUploader::requestFinished(HttpRequest *request)
{
    const QJsonObject reply = QJsonDocument::fromJson(request->responseData()).object();
    if (!reply.isEmpty() && request->tag() == kUploadTag && getIntFromDict(reply, QStringLiteral("code")) == 1) {
        QList<qint64> rowids;
        for (const QVariant &id : request->userInfo().value(kRowIds).toList())
            rowids << id.toLongLong();
        if (!rowids.isEmpty())
            DBOperator::deleteStatisticData(rowids);
    }
    request->deleteLater();
}

void ClickUploader::requestFailed(HttpRequest *request)
{
    // The rows stay and go again, grown, with the next upload.
    request->deleteLater();
}
