#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include "AlertView.h"
#include "HttpRequestDelegate.h"

class DownloadQueue;
class HttpRequest;

// The catalogue update that the home screen drives: asks the content server whether a newer
// catalogue exists ("check_is_update"), offers it in an alert, downloads the delta, applies
// it to the game database (DBUpdateDelta), records its "lasttime", and fetches the new icons
// into the "updateDBImage" folder, whose pictures win over the bundle's.
//
// The home screen owns one updater and calls checkUpdate() at every appearance but the
// first of a run. Icons download on the main thread's event loop through the updater's own
// queue, kIconDownloadsAtOnce at a time; the queue stops when the updater goes or the
// application quits. Its stored day ("yyyy-MM-dd" of its previous appearance) is read through
// the function given at construction, both for the once-a-day gate and when the user
// answers the offer.
class CatalogueUpdater : public QObject, public HttpRequestDelegate, public AlertViewDelegate
{
    Q_OBJECT
public:
    enum RequestTag { TagCheckUpdate = 3, TagDelta = 4 };
    static constexpr int kOfferAlertTag = 1;
    // The time sent by an app that never applied an update.
    static inline const QString kFirstUpdateTime = QStringLiteral("1387352218");
    static constexpr int kIconDownloadsAtOnce = 4;

    explicit CatalogueUpdater(std::function<QString()> theUPdateTime, QObject *parent = nullptr);
    ~CatalogueUpdater() override;

    // The check: nothing while checkUpdateflag is set (the beginner guide is not completed
    // for this client version) or once the offer was answered on the stored day.
    void checkUpdate(bool checkUpdateflag);
    // When an offer may show. An offer that arrives while the gate is shut waits for
    // showWaitingOffer(); without a gate it shows at once.
    void setOfferGate(std::function<bool()> mayOffer) { m_mayOffer = std::move(mayOffer); }
    bool hasWaitingOffer() const { return m_offerWaiting; }
    // Shows the offer that waits when the gate is open; true when it was shown.
    bool showWaitingOffer();
    // GET of the offered delta (tag 4).
    void downloadZip();
    // Applies a downloaded delta; true when it was written (and its "lasttime" stored).
    bool applyDelta(const QJsonObject &delta);
    // Queues the download of every address of updateImageArray.
    void downloadUpdateDBImage();
    // The icon downloads waiting or running.
    DownloadQueue *iconQueue() const { return m_iconQueue; }

    // HttpRequestDelegate
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;
    // AlertViewDelegate: the answer to the offer (alert tag 1).
    void alertView(AlertView *alertView, int buttonIndex) override;

    // ---- state ----
    QString zipUrl;                 // address of the offered delta
    QStringList updateImageArray;   // icon addresses of the delta applied last
    QPointer<HttpRequest> httpRequest;

Q_SIGNALS:
    // A delta was downloaded and applied (true) or could not be applied (false).
    void deltaApplied(bool applied);

private:
    void send(const QString &address, int tag);

    std::function<QString()> m_theUPdateTime;
    std::function<bool()> m_mayOffer;
    QString m_offerTips;
    bool m_offerWaiting = false;
    DownloadQueue *m_iconQueue = nullptr;
};
