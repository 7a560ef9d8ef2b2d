#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include "HttpRequestDelegate.h"
#include "Models.h"

class DownloadQueue;
class HttpRequest;

// The pictures of one activity list, kept in the picture folder ("imageFolder") under the
// last path component of their address.
//
// A picture is read from its file off the main thread, at the size the row's picture button
// shows it (shownBox()), and kept by the list at that size: each address is read once for the
// list, and every record with that address gets it (pictureArrived). An address whose file
// is missing or unreadable is fetched through the list's download queue (actImageQueue), only
// from an http or https address whose last component is a plain file name, and read once it
// has landed; a body that is no acceptable picture does not stay in the folder. A failed
// picture stays missing until the list gets it again.
class ActivityPictures : public QObject, public HttpRequestDelegate
{
    Q_OBJECT
public:
    explicit ActivityPictures(QObject *owner);
    ~ActivityPictures() override;

    // The picture button's box (92 × 69 points) in device pixels: pictures are kept within it.
    static QSize shownBox();

    // Gives records[from ...] the pictures the list keeps, and reads or fetches the others;
    // they come through pictureArrived. Returns the number of reads and downloads started.
    int load(QList<activityRule> &records, qsizetype from = 0);
    // Stops every read and download; none is reported.
    void stop();

    DownloadQueue *queue() const { return actImageQueue; }
    bool isFetching(const QString &imageUrl) const { return m_fetching.contains(imageUrl); }
    // True while a picture is being read or fetched.
    bool isBusy() const;
    bool isReading() const { return !m_reading.isEmpty(); }
    // Picture files read by this list so far.
    int reads() const { return m_reads; }

Q_SIGNALS:
    void pictureArrived(const QString &imageUrl, const QImage &picture);

private:
    // Each returns whether it started.
    bool read(const QString &imageUrl, bool fetchWhenMissing);
    bool fetch(const QString &imageUrl);
    // The queue's calls: finishDownload / failDownload.
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    DownloadQueue *actImageQueue = nullptr;
    QHash<QString, QImage> m_pictures;
    QSet<QString> m_reading;
    QSet<QString> m_fetching;
    // Reads started before the last stop() are not reported.
    quint64 m_generation = 0;
    int m_reads = 0;
};
