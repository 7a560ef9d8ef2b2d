#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "HttpRequestDelegate.h"
#include "Models.h"

class DownloadQueue;
class HttpRequest;

// The pictures of one activity list, kept in the picture folder ("imageFolder") under the
// last path component of their address.
//
// A record's picture is read from that file when the list gets it; a record without one
// has its picture fetched through the list's download queue (actImageQueue), only from an
// http or https address whose last component is a plain file name, only when the body
// decodes as a picture (it is written to a temporary file and renamed). An address is
// fetched once at a time; its picture then goes to every record with that address
// (pictureArrived). A failed picture stays missing until the list gets it again.
class ActivityPictures : public QObject, public HttpRequestDelegate
{
    Q_OBJECT
public:
    explicit ActivityPictures(QObject *owner);
    ~ActivityPictures() override;

    // The cached picture of an address, or a null image.
    static QImage cached(const QString &imageUrl);

    // Gives records[from ...] their cached pictures and fetches the missing ones. Returns the
    // number of downloads started.
    int load(QList<activityRule> &records, qsizetype from = 0);
    // Stops every download; none is reported.
    void stop();

    DownloadQueue *queue() const { return actImageQueue; }
    bool isFetching(const QString &imageUrl) const { return m_fetching.contains(imageUrl); }

Q_SIGNALS:
    void pictureArrived(const QString &imageUrl, const QImage &picture);

private:
    // The queue's calls: finishDownload / failDownload.
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    DownloadQueue *actImageQueue = nullptr;
    QSet<QString> m_fetching;
};
