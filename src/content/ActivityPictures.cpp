/*
 * Keeps one list's pictures at their shown size. load walks the records from an index, giving each
 * record a kept picture or else starting a read of its cached file, or a download when the file is
 * missing. A finished download is read without a fallback, and a body that does not decode is
 * deleted. m_reading and m_fetching keep each address to one operation at a time, and m_generation
 * makes reads started before stop() report nothing.
 */
#include "ActivityPictures.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "CommonUtil.h"
#include "DownloadQueue.h"
#include "HttpRequest.h"
#include "ShownPicture.h"
#include "WebAddress.h"

namespace {

// The key that carries the address in the request's userInfo back to the queue's callbacks.
const QString kAddressKey = QStringLiteral("A_ACTIVITY");

} // namespace

ActivityPictures::ActivityPictures(QObject *owner) : QObject(owner)
{
    actImageQueue = new DownloadQueue(this);
    actImageQueue->setDelegate(this);
}

ActivityPictures::~ActivityPictures()
{
    // Cancels the queue and advances the generation before the object goes.
    stop();
}

QSize ActivityPictures::shownBox()
{
    return ShownPicture::pixels(QSize(92, 69));
}

bool ActivityPictures::isBusy() const
{
    // Queue operations count as well as the two sets.
    return !m_reading.isEmpty() || !m_fetching.isEmpty() || actImageQueue->operationCount() > 0;
}

int ActivityPictures::load(QList<activityRule> &records, qsizetype from)
{
    int started = 0;
    // A negative from is treated as 0.
    for (qsizetype i = qMax<qsizetype>(0, from); i < records.size(); ++i) {
        activityRule &activity = records[i];
        if (activity.imageUrl.isEmpty())
            continue;
        const auto kept = m_pictures.constFind(activity.imageUrl);
        if (kept != m_pictures.constEnd()) {
            activity.actImage = *kept;
            continue;
        }
        // Cleared so a record never keeps an older picture while its own is on the way.
        activity.actImage = QImage();
        // Already in flight: this record gets its picture when pictureArrived reports that
        // address.
        if (m_reading.contains(activity.imageUrl) || m_fetching.contains(activity.imageUrl))
            continue;
        const QString path = ShownPicture::cachedPath(activity.imageUrl);
        // An existing file is read, with a download if it does not decode; without a file the
        // picture is downloaded directly.
        if (!path.isEmpty() && QFileInfo(path).isFile())
            started += read(activity.imageUrl, true) ? 1 : 0;
        else
            started += fetch(activity.imageUrl) ? 1 : 0;
    }
    return started;
}

bool ActivityPictures::read(const QString &imageUrl, bool fetchWhenMissing)
{
    const QString path = ShownPicture::cachedPath(imageUrl);
    if (path.isEmpty())
        return false;
    m_reading.insert(imageUrl);
    ++m_reads;
    // Taken now and compared on completion: after a stop() the result is dropped and the sets stay
    // as stop() left them.
    const quint64 generation = m_generation;
    ShownPicture::readLater(this, path, shownBox(), ShownPicture::Fit::Inside,
                            [this, imageUrl, path, generation, fetchWhenMissing](const ShownPicture::Result &r) {
                                if (generation != m_generation)
                                    return;
                                m_reading.remove(imageUrl);
                                if (!r.picture.isNull()) {
                                    m_pictures.insert(imageUrl, r.picture);
                                    Q_EMIT pictureArrived(imageUrl, r.picture);
                                } else if (fetchWhenMissing) {
                                    // The cached file did not decode, so it is downloaded again to
                                    // the same path.
                                    fetch(imageUrl);
                                } else {
                                    // What landed is no picture the list shows: it does not stay.
                                    QFile::remove(path);
                                }
                            });
    return true;
}

bool ActivityPictures::fetch(const QString &imageUrl)
{
    const QUrl url(imageUrl);
    const QString path = ShownPicture::cachedPath(imageUrl);
    // Nothing starts for an address with no cache path, a non-web address, or one already
    // downloading.
    if (path.isEmpty() || !isWebAddress(url) || m_fetching.contains(imageUrl))
        return false;
    // The body is checked when it is read at its shown size, so the full picture is never
    // decoded here.
    auto *request = new HttpRequest(url);
    request->setDownloadDestinationPath(path);
    request->setUserInfo({{kAddressKey, imageUrl}});
    m_fetching.insert(imageUrl);
    actImageQueue->addRequest(request);
    return true;
}

void ActivityPictures::stop()
{
    actImageQueue->cancelAll();
    // Emptied so a later load can start these addresses again.
    m_fetching.clear();
    m_reading.clear();
    ++m_generation;
}

void ActivityPictures::requestFinished(HttpRequest *request)
{
    const QString address = request->userInfo().value(kAddressKey).toString();
    // Removed before the read; because that read has no fallback, a second failure deletes the
    // file instead of looping.
    m_fetching.remove(address);
    read(address, false);
}

void ActivityPictures::requestFailed(HttpRequest *request)
{
    // Nothing is reported; the address is free again, so the next load retries it.
    m_fetching.remove(request->userInfo().value(kAddressKey).toString());
}
