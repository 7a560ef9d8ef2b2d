#include "ActivityPictures.h"

#include <QFileInfo>
#include <QUrl>

#include "CommonUtil.h"
#include "DownloadQueue.h"
#include "HttpRequest.h"
#include "WebAddress.h"

namespace {

const QString kAddressKey = QStringLiteral("A_ACTIVITY");

QString cachePath(const QString &address)
{
    const QString name = HttpRequest::cacheFileName(address);
    if (name.isEmpty())
        return QString();
    return CommonUtil::getAppImageDirectory() + QLatin1Char('/') + name;
}

} // namespace

ActivityPictures::ActivityPictures(QObject *owner) : QObject(owner)
{
    actImageQueue = new DownloadQueue(this);
    actImageQueue->setDelegate(this);
}

ActivityPictures::~ActivityPictures()
{
    stop();
}

QImage ActivityPictures::cached(const QString &imageUrl)
{
    if (imageUrl.isEmpty())
        return QImage();
    const QString path = cachePath(imageUrl);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QImage();
    return QImage(path);
}

int ActivityPictures::load(QList<activityRule> &records, qsizetype from)
{
    int started = 0;
    for (qsizetype i = qMax<qsizetype>(0, from); i < records.size(); ++i) {
        activityRule &activity = records[i];
        if (activity.imageUrl.isEmpty())
            continue;
        activity.actImage = cached(activity.imageUrl);
        if (!activity.actImage.isNull() || m_fetching.contains(activity.imageUrl))
            continue;
        const QUrl url(activity.imageUrl);
        const QString path = cachePath(activity.imageUrl);
        if (path.isEmpty() || !isWebAddress(url))
            continue;
        auto *request = new HttpRequest(url);
        request->setDownloadDestinationPath(path);
        request->setRequiresImage(true);
        request->setUserInfo({{kAddressKey, activity.imageUrl}});
        m_fetching.insert(activity.imageUrl);
        actImageQueue->addRequest(request);
        ++started;
    }
    return started;
}

void ActivityPictures::stop()
{
    actImageQueue->cancelAll();
    m_fetching.clear();
}

void ActivityPictures::requestFinished(HttpRequest *request)
{
    const QString address = request->userInfo().value(kAddressKey).toString();
    m_fetching.remove(address);
    const QImage picture(request->downloadDestinationPath());
    if (!picture.isNull())
        Q_EMIT pictureArrived(address, picture);
}

void ActivityPictures::requestFailed(HttpRequest *request)
{
    m_fetching.remove(request->userInfo().value(kAddressKey).toString());
}
