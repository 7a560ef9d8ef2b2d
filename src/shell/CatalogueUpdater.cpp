#include "CatalogueUpdater.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

#include "BussinessUtil.h"
#include "CommonUtil.h"
#include "DBUpdateDelta.h"
#include "DownloadQueue.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "UserDefaults.h"

namespace {

const QString kLastUpdateKey = QStringLiteral("lastcheckupdateTime");
const QString kCheckedTodayKey = QStringLiteral("checkFlagToday");
const QString kImageFolder = QStringLiteral("updateDBImage");

// The reply as a JSON object; empty when it is not one.
QJsonObject replyObject(HttpRequest *request)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request->responseData());
    return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace

CatalogueUpdater::CatalogueUpdater(std::function<QString()> theUPdateTime, QObject *parent)
    : QObject(parent)
    , m_theUPdateTime(std::move(theUPdateTime))
    , m_iconQueue(new DownloadQueue(this))
{
    m_iconQueue->setMaxConcurrentOperationCount(kIconDownloadsAtOnce);
    // Nothing waits for an icon at the end of the run.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, m_iconQueue, &DownloadQueue::cancelAll);
}

CatalogueUpdater::~CatalogueUpdater()
{
    // The requests belong to this updater and die with it.
    if (httpRequest)
        httpRequest->clearDelegatesAndCancel();
}

void CatalogueUpdater::checkUpdate(bool checkUpdateflag)
{
    if (checkUpdateflag)
        return;
    UserDefaults &defaults = UserDefaults::standard();
    if (defaults.stringValue(kCheckedTodayKey) == m_theUPdateTime())
        return;
    QString time = defaults.stringValue(kLastUpdateKey);
    if (time.isEmpty())
        time = kFirstUpdateTime;
    send(BussinessUtil::getFormatDataURLWithName(QStringLiteral("check_is_update"),
                                                 {QStringLiteral("time=%1").arg(time)}),
         TagCheckUpdate);
}

void CatalogueUpdater::downloadZip()
{
    send(zipUrl, TagDelta);
}

void CatalogueUpdater::send(const QString &address, int tag)
{
    // A new request takes the slot; the one before keeps running and answers by its tag.
    auto *request = new HttpRequest(QUrl(address), this);
    request->setTag(tag);
    if (tag == TagDelta)
        request->setMaxResponseBytes(HttpRequest::kMaxDataBytes);
    request->setDelegate(this);
    connect(request, &HttpRequest::ended, request, &QObject::deleteLater);
    httpRequest = request;
    request->startAsynchronous();
}

void CatalogueUpdater::requestFinished(HttpRequest *request)
{
    const QJsonObject reply = replyObject(request);
    if (reply.isEmpty())
        return;
    switch (request->tag()) {
    case TagCheckUpdate: {
        if (getIntFromDict(reply, QStringLiteral("updateflag")) != 1)
            return;
        zipUrl = getStringFromDict(reply, QStringLiteral("updateinfo"));
        m_offerTips = getStringFromDict(reply, QStringLiteral("tips"));
        m_offerWaiting = true;
        showWaitingOffer();
        break;
    }
    case TagDelta:
        Q_EMIT deltaApplied(applyDelta(reply));
        break;
    default:
        break;
    }
}

bool CatalogueUpdater::showWaitingOffer()
{
    if (!m_offerWaiting || (m_mayOffer && !m_mayOffer()))
        return false;
    m_offerWaiting = false;
    auto *alert = new AlertView(QStringLiteral("口袋霜岚传"), m_offerTips, this, QStringLiteral("取消"),
                                {QStringLiteral("开始下载")});
    alert->setTag(kOfferAlertTag);
    alert->show();
    return true;
}

void CatalogueUpdater::requestFailed(HttpRequest *)
{
    // A failed check or download changes nothing; the next appearance checks again.
}

void CatalogueUpdater::alertView(AlertView *alertView, int buttonIndex)
{
    if (alertView->tag() != kOfferAlertTag)
        return;
    if (buttonIndex == 1)
        downloadZip();
    UserDefaults::standard().setString(kCheckedTodayKey, m_theUPdateTime());
}

bool CatalogueUpdater::applyDelta(const QJsonObject &delta)
{
    updateImageArray.clear();
    DBUpdateDelta update;
    const DBUpdateDelta::Result result = update.apply(delta);
    if (result != DBUpdateDelta::Result::Applied)
        return false; // the old time stays: the server offers the rows again
    // Stored only once every list was written.
    if (delta.contains(QStringLiteral("lasttime"))) {
        const QString lasttime = getStringFromDict(delta, QStringLiteral("lasttime"));
        UserDefaults::standard().setString(kLastUpdateKey, lasttime.isNull() ? QStringLiteral("") : lasttime);
    }
    updateImageArray = update.updateImageArray;
    if (!updateImageArray.isEmpty())
        downloadUpdateDBImage();
    return true;
}

void CatalogueUpdater::downloadUpdateDBImage()
{
    // Each picture is saved under the last component of its address; an address whose last
    // component is not a plain file name is skipped. Each is fetched once per update.
    QSet<QString> started;
    for (const QString &address : std::as_const(updateImageArray)) {
        const QUrl url(address);
        const QString name = HttpRequest::cacheFileName(address);
        if (name.isEmpty() || started.contains(address)) {
            if (name.isEmpty())
                qWarning("catalogue update: icon address without a plain file name skipped");
            continue;
        }
        started.insert(address);
        CommonUtil::synchronusDownloadImage(address, name, kImageFolder, m_iconQueue);
    }
}
