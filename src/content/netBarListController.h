#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "AlertView.h"
#include "BaseViewController.h"
#include "HttpRequestDelegate.h"
#include "MapView.h"
#include "Models.h"
#include "PagedRequest.h"
#include "PullRefreshTableView.h"
#include "ShownPicture.h"
#include "UserLocationService.h"

class Button;
class DownloadQueue;
class MapManager;
class PointAnnotation;
class TableViewCell;
class netBarCell;
class netBarSelectedCell;

// "附近网吧": the internet cafés near the player, ten to a page from the content server for
// the stored position, with distance, star level, address and an activity mark. A tap
// expands a row (one at a time) with the telephone, the vote count and support button, the
// hand-off to the Baidu Maps app and a strip of photos; a photo opens the café's photos.
// Three buttons sort the loaded cafés by distance, star level or activity text.
//
// Behind the list lies a map of the listed cafés: the navigation bar's right button ("地图" /
// "列表") flips the two layers of the screen's view, the list (listView) and the map. Each
// café has a pin whose callout opens its route page. The screen keeps the player's position:
// the map kit's position source stores its first fix under "KEY_PREFERENCE_LOCATION_*", the
// map every update of the user's position under "BMKMAP_*".
//
// Requests:
//   - pages through PagedRequest; a vote taking the screen's request slot leaves the page
//     request current;
//   - one vote request per café at a time; its reply updates the café it was sent for;
//   - photos go through netBarImageQueue, each address once at a time, only from http or
//     https addresses with a plain file name;
//   - a photo file is read once for the screen, off the main thread, at the thumbnail's size,
//     and kept; the expanded row's strip is built from what the screen keeps.
// Leaving the screen stops all of them.
class netBarListController : public BaseViewController,
                             public TableViewDataSource,
                             public TableViewDelegate,
                             public HttpRequestDelegate,
                             public AlertViewDelegate,
                             public MapViewDelegate,
                             public UserLocationServiceDelegate
{
    Q_OBJECT
public:
    static constexpr int kPageTag = 1;
    static constexpr int kVoteTag = 2;
    static constexpr double kPhotoTimeOutSeconds = 20.0;
    // Photo strip: thumbnails 60 wide, 62 apart, in a strip 55 high.
    static constexpr int kThumbWidth = 60;
    static constexpr int kThumbStep = 62;
    static constexpr int kStripHeight = 55;

    static inline const QString LatitudeKey = QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE");
    static inline const QString LongitudeKey = QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE");
    static inline const QString MapLatitudeKey = QStringLiteral("BMKMAP_LATITUDE");
    static inline const QString MapLongitudeKey = QStringLiteral("BMKMAP_LONGITUDE");
    // The map service's key: a setting (environment MAP_SERVICEKEY), never in the code.
    static inline const QString MapKeySetting = QStringLiteral("map.serviceKey");
    static inline const QString PinReuseId = QStringLiteral("myAnnotation");

    // The screen with its layout "netBarListController"; it observes "GO_BACKGROUND".
    explicit netBarListController(QObject *parent = nullptr);
    ~netBarListController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Stops the user's position and cancels the page, vote and photo requests and the queue, and closes the screen
    // without animation.
    void goBack() override;

    // The next page, or page 1 again with refresh. The reload button asks for page 1; the
    // pull's finish calls come 2 s (load-more) and 1 s (refresh) after a pull.
    void getnetBarlist(bool refresh) { m_paging->request(refresh); }

    // The sort button's tag: 0 distance, 1 star, anything else activities.
    void sortBtnAction(int tag);
    void supportNetBar();
    void navigationBtnAction();
    void callBtnAction();
    // A photo of the expanded row's strip.
    void bigImage();
    // Rebuilds the pins from the café list, each pin carrying its café's index.
    void addAnnotations();
    // "GO_BACKGROUND": stops the position source and the map's user position.
    void goBackground();
    // The navigation bar's right button: flips list and map.
    void rightBtnAction();
    // A callout's button: the route page of the café with the button's tag.
    void showDetails(Button *sender);

    void viewDidGetLocatingUser(const MapCoordinate &coordinate) override;
    void mapViewDidUpdateUserLocation(MapView *mapView, MapUserLocation *userLocation) override;
    MapAnnotationView *mapViewViewForAnnotation(MapView *mapView, MapAnnotation *annotation) override;

    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;
    void finishDownload(HttpRequest *request);
    void failDownLoad(HttpRequest *request);
    void alertView(AlertView *alertView, int buttonIndex) override;

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    // --- what tests and the map side read ---
    PullRefreshTableView *tableView() const { return theTableView; }
    QWidget *listView() const { return m_listView; }
    MapView *mapView() const { return m_mapView; }
    Button *rightButton() const { return m_rightBtn; }
    UserLocationService *userLocationService() const { return m_userLocation; }
    MapManager *mapManager() const { return m_mapManager; }
    bool isMapShown() const;
    PagedRequest *paging() const { return m_paging; }
    Button *sortButton(int tag) const;
    const QList<netBarRule> &netBarArray() const { return m_netBarArray; }
    int selectedRow() const { return m_selectedRow; }
    int netBarSortType() const { return m_sortType; }
    DownloadQueue *imageQueue() const { return netBarImageQueue; }
    // Photo files read by this screen so far, and whether any read or download is under way.
    int photoReads() const { return m_photoReads; }
    bool isLoadingPhotos() const { return !m_photoReading.isEmpty() || !m_downloading.isEmpty(); }
    // A thumbnail's box in device pixels: photos are read and kept within it.
    static QSize thumbnailBox();
    // The expanded row's cell while it is in view.
    netBarSelectedCell *expandedCell() const;
    // The number the call alert shown now would dial ("" when none is shown).
    QString pendingCallNumber() const { return m_callNumber; }

    // --- the rules, on their own ---
    // A café of the reply (distance left at 0); nullopt-free: any value gives a record.
    static netBarRule netBarFromEntry(const QJsonValue &entry);
    // "%d米" up to 1000 m, else "%.1f千米".
    static QString distanceText(int metres);
    // The position the distances are measured from: the map's when both of its values are
    // set and not 0, else the stored fix (0 when missing).
    static QPair<double, double> ownPosition();
    // The query's "longitude" and "latitude": the stored fix as the shortest decimal text
    // that reads back the same number; both empty while no position is stored.
    static QPair<QString, QString> queryPosition();
    // The first telephone number in a text (digits, an optional leading "+", "-" between
    // digit groups, at least three digits), or "".
    static QString firstPhoneNumber(const QString &text);
    // The hand-off address to the Baidu Maps app from the map's position to the café.
    static QString navigationUrl(const netBarRule &netBar);

private:
    void pageFinished(HttpRequest *request);
    void voteFinished(HttpRequest *request);
    bool hasExpandedRow() const;
    void fillCell(netBarCell *cell, const netBarRule &netBar);
    void fillExpandedCell(netBarSelectedCell *cell, const netBarRule &netBar);
    // Rebuilds the strip of the expanded row's cell from the cached photos; fetches the
    // missing ones when download is true.
    void fillImageStrip(netBarSelectedCell *cell, const netBarRule &netBar, bool download);
    void downloadImage(const QStringList &urls);
    // Reads a cached photo off the main thread, once for the screen; a file that is no
    // picture is fetched when fetchWhenMissing, else removed.
    void readPhoto(const QString &address, bool fetchWhenMissing);
    void refreshExpandedStrip();
    void paintSortButtons(int selectedTag);
    void stopEverything();

    void stopUserLocation();

    QPointer<QWidget> m_listView;
    QPointer<Button> m_rightBtn;
    MapManager *m_mapManager = nullptr;
    QPointer<UserLocationService> m_userLocation;
    QPointer<MapView> m_mapView;
    QList<QPointer<PointAnnotation>> m_pins;
    QPointer<PullRefreshTableView> theTableView;
    PagedRequest *m_paging = nullptr;
    QPointer<Button> distanceBtn;
    QPointer<Button> commentBtn;
    QPointer<Button> actBtn;

    QList<netBarRule> m_netBarArray;
    int m_selectedRow = -1;
    int m_sortType = 0;
    QSet<QString> m_votesUnderWay;

    DownloadQueue *netBarImageQueue = nullptr;
    QStringList m_photoDownloadList;
    QSet<QString> m_downloading;
    QPointer<HttpRequest> m_lastPhotoRequest;
    // Photos read for this screen, at the thumbnail's size, with the size of their file.
    QHash<QString, ShownPicture::Result> m_photos;
    QSet<QString> m_photoReading;
    quint64 m_photoGeneration = 0;
    int m_photoReads = 0;

    QPointer<AlertView> m_callAlert;
    QString m_callNumber;
};
