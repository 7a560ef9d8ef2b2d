/*
 * Runs the nearby-café page: a paged list of cafés near the stored position, a pin map behind the
 * list that the right title button flips to, and one expandable row with photos, vote, route
 * hand-off and call. PagedRequest fetches pages using the stored coordinates. pageFinished turns
 * each reply entry into a netBarRule, with its distance from ownPosition, then rebuilds the pins
 * and reloads the table. The expanded row's photo strip draws from the m_photos cache, off-thread
 * reads of cached files and downloads through netBarImageQueue; m_photoReading and m_downloading
 * keep each address to one read or fetch at a time. stopEverything, called from goBack and the
 * destructor, cancels requests, the queue, pending reads and the call alert.
 */
#include "netBarListController.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

#include "BussinessUtil.h"
#include "Button.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "DownloadQueue.h"
#include "Endpoints.h"
#include "Environment.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "ImageView.h"
#include "ImagesViewController.h"
#include "Label.h"
#include "MapAnnotation.h"
#include "MapAnnotationView.h"
#include "MapManager.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "ProgressOverlay.h"
#include "ScrollView.h"
#include "ShownPicture.h"
#include "TapGestureRecognizer.h"
#include "Toast.h"
#include "Transition.h"
#include "UrlOpener.h"
#include "UserDefaults.h"
#include "ViewBorder.h"
#include "ViewCorners.h"
#include "netBarCell.h"
#include "navMapViewController.h"
#include "netBarSelectedCell.h"

namespace {

// The index of the café a pin stands for, as it was when the pins were made.
const char kNetBarIndexProperty[] = "netBarIndex";

// User-info key of a vote request that holds the café id, read back when the vote answers or
// fails.
const QString kNetIdKey = QStringLiteral("netId");
// User-info key of a photo download that holds its address, so finishDownload and failDownLoad can
// clear its in-flight mark.
const QString kUrlKey = QStringLiteral("url");
const QString kCellId = QStringLiteral("Cell");
// %1 receives the telephone field with a leading space.
const QString kCallPrefix = QStringLiteral("确定拨打该网吧的电话 %1");
// Unselected sort buttons and the table background share this colour; the selected sort button
// gets the darker one.
const QColor kSortColor(226, 224, 224);
const QColor kSortSelectedColor(170, 170, 170);

// A coordinate of the reply: a number, or a number written as text; 0 otherwise.
double coordinateFromDict(const QJsonValue &entry, const QString &key)
{
    // Text such as " 116.40 " trims and parses to 116.40; text that fails to parse, such as "abc",
    // gives 0.
    const QJsonValue v = getObjectFromDict(entry, key);
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            d = 0;
    }
    // NaN or infinity from either form also becomes 0, so a café's coordinate is always finite.
    return std::isfinite(d) ? d : 0;
}

// A stored coordinate, or nothing when the key is missing or holds no finite number.
bool storedCoordinate(const QString &key, double *out)
{
    const UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.contains(key))
        return false;
    bool ok = false;
    const double d = defaults.value(key).toDouble(&ok);
    // A stored value that doesn't convert, or converts to NaN or infinity, counts as missing and
    // leaves *out untouched.
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

double storedOrZero(const QString &key)
{
    double d = 0;
    // Missing or unusable values read as 0, so callers cannot tell them apart from a stored 0.
    return storedCoordinate(key, &d) ? d : 0;
}

// The vote count of a vote reply: a whole number of at least 0, or -1.
int voteCountOf(const QJsonObject &reply)
{
    const QJsonValue v = reply.value(QStringLiteral("vote"));
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Accepts 12 or 12.0, but not 12.5, a negative number or anything past int's range.
        if (d >= 0 && d <= std::numeric_limits<int>::max() && std::floor(d) == d)
            return int(d);
    } else if (v.isString()) {
        // At most nine digits always fits an int, so toInt cannot overflow; "012" gives 12, while
        // "+5" or " 5" is rejected.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
        if (digits.match(v.toString()).hasMatch())
            return v.toString().toInt();
    }
    // -1 makes voteFinished ignore the reply.
    return -1;
}

} // namespace

netBarListController::netBarListController(QObject *parent)
    : BaseViewController(QStringLiteral("netBarListController"), parent)
{
    // The finish calls come the other way round from the news list's.
    const auto position = [] {
        // The stored position is read again for each request, so a page requested after a new
        // location fix uses it. With no usable stored position, both values are empty text.
        const auto [longitude, latitude] = queryPosition();
        return QStringList{QStringLiteral("longitude=%1").arg(longitude), QStringLiteral("latitude=%1").arg(latitude)};
    };
    m_paging = new PagedRequest(this, this,
                                {.tag = kPageTag,
                                 .loadMoreFinishMsecs = 2000,
                                 .refreshFinishMsecs = 1000,
                                 .reload = PagedRequest::Reload::FirstPage,
                                 .address = PagedRequest::listAddress(QStringLiteral("get_wangba_lists"), position)});

    // When the app goes to the background, location tracking and the map's user dot are switched
    // off; the observer is removed in the destructor.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("GO_BACKGROUND"),
                                                    [this](const auto &) { goBackground(); });
}

netBarListController::~netBarListController()
{
    // The observer is removed before anything is torn down, so a late notification cannot reach
    // the page while it is being destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
    stopEverything();
}

void netBarListController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("附近网吧"));

    m_listView = outlet<QWidget>(QStringLiteral("listView"));
    theTableView = m_paging->attach();
    distanceBtn = outlet<Button>(QStringLiteral("distanceBtn"));
    commentBtn = outlet<Button>(QStringLiteral("commentBtn"));
    actBtn = outlet<Button>(QStringLiteral("actBtn"));

    // sortButton maps tags 0, 1 and 2 to these three buttons; each button sends its own tag to
    // sortBtnAction.
    for (Button *b : {distanceBtn.data(), commentBtn.data(), actBtn.data()}) {
        if (!b)
            continue;
        // A hairline border (half a point, one pixel here) and corners of radius 3.
        ViewBorder::apply(b, 1, Qt::black);
        ViewCorners::apply(b, 3);
        connect(b, &Button::touchUpInside, this, [this](Button *sender) { sortBtnAction(sender->tag()); });
    }
    // Distance is painted as the selected order at first, although the list keeps the reply's
    // order until a sort button is pressed.
    paintSortButtons(0);

    // This resets to no cafés, no pending photo list and no expanded row, so each view load starts
    // empty.
    m_netBarArray.clear();
    m_photoDownloadList.clear();
    m_selectedRow = -1;
    // The image queue belongs to this view load; stopEverything deletes it, and from then on
    // downloadImage does nothing.
    netBarImageQueue = new DownloadQueue(this);
    connect(netBarImageQueue, &DownloadQueue::requestFinished, this, &netBarListController::finishDownload);
    connect(netBarImageQueue, &DownloadQueue::requestFailed, this, &netBarListController::failDownLoad);

    if (theTableView) {
        theTableView->setDataSource(this);
        theTableView->setDelegate(this);
        theTableView->setRowHeight(netBarCell::kHeight);
        theTableView->setSeparatorStyle(TableView::SeparatorSingleLine);
        QPalette pal = theTableView->palette();
        pal.setColor(QPalette::Window, kSortColor);
        pal.setColor(QPalette::Base, kSortColor);
        theTableView->setPalette(pal);
    }

    DBOperator::insertStatisticData(QStringLiteral("S041"));

    // The map side.
    m_rightBtn = setRightTitleButton(QStringLiteral("rightBtn"), QStringLiteral("地图"));
    if (m_rightBtn) {
        m_rightBtn->setFixedSize(60, 30);
        connect(m_rightBtn, &QAbstractButton::clicked, this, &netBarListController::rightBtnAction);
    }
    // The service address is set before the manager is created and started with the configured map
    // key.
    MapManager::setServiceUrl(Endpoints::mapsService());
    m_mapManager = new MapManager(this);
    m_mapManager->start(Environment::instance().setting(MapKeySetting));

    // The service reports to this page as its delegate; viewDidGetLocatingUser stores the first
    // fix and stops the service.
    m_userLocation = new UserLocationService(this);
    m_userLocation->setDelegate(this);
    m_userLocation->startUserLocationService();

    // The map is 320 wide and as tall as the screen. It sits under the list and stays hidden until
    // rightBtnAction flips it up.
    m_mapView = new MapView(view());
    m_mapView->setGeometry(0, 0, 320, Environment::instance().screenHeight());
    if (m_listView)
        m_mapView->stackUnder(m_listView);
    m_mapView->hide();
}

void netBarListController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (m_mapView) {
        m_mapView->viewWillAppear();
        const UserDefaults &defaults = UserDefaults::standard();
        // Centres the map on the located position under LatitudeKey and LongitudeKey, with
        // animation.
        m_mapView->setCenterCoordinate({double(defaults.floatValue(LatitudeKey)), double(defaults.floatValue(LongitudeKey))},
                                       true);
        m_mapView->setShowsUserLocation(true);
        // The delegate is set on every appear and cleared on disappear, so map callbacks only
        // reach a visible page.
        m_mapView->setDelegate(this);
    }
    // Only an empty list triggers a reload, so returning from a route page keeps the list, its
    // order and the expanded row.
    if (m_netBarArray.isEmpty())
        m_paging->reloadBtnAction();
}

void netBarListController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    if (m_mapView) {
        // User location is turned off, tracking mode is set to 0, then location is turned back on,
        // in that order.
        m_mapView->setShowsUserLocation(false);
        m_mapView->setUserTrackingMode(0);
        m_mapView->setShowsUserLocation(true);
    }
}

void netBarListController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    if (m_mapView) {
        m_mapView->viewWillDisappear();
        m_mapView->setDelegate(nullptr);
    }
}

void netBarListController::stopEverything()
{
    cancelRequests();
    if (m_lastPhotoRequest)
        m_lastPhotoRequest->clearDelegatesAndCancel();
    // The queue is cut off from this page before it cancels, so cancelled downloads report nothing
    // here. It is then deleted later, and null marks it as gone.
    if (netBarImageQueue) {
        netBarImageQueue->setDelegate(nullptr);
        netBarImageQueue->disconnect(this);
        netBarImageQueue->cancelAll();
        netBarImageQueue->deleteLater();
        netBarImageQueue = nullptr;
    }
    m_downloading.clear();
    // Reads under way are not reported any more.
    m_photoReading.clear();
    // Bumping the generation makes every read already started drop its result when it arrives,
    // because its captured generation no longer matches.
    ++m_photoGeneration;
    m_votesUnderWay.clear();
    m_paging->stop();
    // The alert loses its delegate first, so dismissing it never reaches alertView.
    if (m_callAlert) {
        m_callAlert->setDelegate(nullptr);
        m_callAlert->dismissWithClickedButtonIndex(0, false);
    }
    m_callNumber.clear();
}

void netBarListController::goBack()
{
    if (m_mapView)
        m_mapView->setShowsUserLocation(false);
    // Location is stopped and the service released before the page goes, so no fix arrives after
    // dismissal.
    stopUserLocation();
    if (m_userLocation) {
        m_userLocation->setDelegate(nullptr);
        m_userLocation->deleteLater();
        m_userLocation = nullptr;
    }
    stopEverything();
    hideProgress();
    dismissViewControllerAnimated(false);
}

void netBarListController::stopUserLocation()
{
    if (m_userLocation)
        m_userLocation->stopUserLocationService();
}

void netBarListController::goBackground()
{
    stopUserLocation();
    if (m_mapView)
        m_mapView->setShowsUserLocation(false);
}

// ---------------------------------------------------------------- map

void netBarListController::viewDidGetLocatingUser(const MapCoordinate &coordinate)
{
    // Stored as doubles; storedCoordinate reads them back for page requests and ownPosition uses
    // them as a fallback.
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setDouble(LatitudeKey, coordinate.latitude);
    defaults.setDouble(LongitudeKey, coordinate.longitude);
    // One fix is enough; the service stops as soon as it is stored.
    stopUserLocation();
}

void netBarListController::mapViewDidUpdateUserLocation(MapView *, MapUserLocation *userLocation)
{
    if (!userLocation)
        return;
    const MapCoordinate c = userLocation->coordinate();
    UserDefaults &defaults = UserDefaults::standard();
    // The map's own user location goes under separate keys. ownPosition prefers these, and
    // navigationUrl reads only these.
    defaults.setFloat(MapLatitudeKey, float(c.latitude));
    defaults.setFloat(MapLongitudeKey, float(c.longitude));
}

bool netBarListController::isMapShown() const
{
    // The map counts as shown only when the transition has put it above the list, and both views
    // must exist.
    return m_mapView && m_listView && Transition::isAbove(m_mapView, m_listView);
}

void netBarListController::rightBtnAction()
{
    if (!m_mapView || !m_listView)
        return;
    // The flip swaps the stacking of list and map. Afterwards the map is shown or hidden to match
    // its new place, and the button names the other side.
    Transition::flip(view(), m_listView, m_mapView, true, {}, this);
    if (isMapShown()) {
        m_mapView->show();
        DBOperator::insertStatisticData(QStringLiteral("S044"));
        if (m_rightBtn)
            m_rightBtn->setTitle(QStringLiteral("列表"));
    } else {
        m_mapView->hide();
        if (m_rightBtn)
            m_rightBtn->setTitle(QStringLiteral("地图"));
    }
}

void netBarListController::addAnnotations()
{
    if (!m_mapView)
        return;
    // Old pins are removed from the map and deleted later, so each call starts from an empty pin
    // list; entries already gone are skipped.
    QList<MapAnnotation *> old;
    for (const auto &pin : std::as_const(m_pins)) {
        if (pin)
            old.append(pin);
    }
    m_mapView->removeAnnotations(old);
    for (MapAnnotation *pin : old)
        pin->deleteLater();
    m_pins.clear();
    QList<MapAnnotation *> pins;
    // One pin per café, in the list's current order. The stored index is valid only for this
    // order, which is why sorting and every page reply rebuild the pins.
    for (int i = 0; i < m_netBarArray.size(); ++i) {
        const netBarRule &netBar = m_netBarArray.at(i);
        auto *pin = new PointAnnotation(this);
        pin->setCoordinate({netBar.latitude, netBar.longitude});
        pin->setTitle(netBar.name);
        pin->setProperty(kNetBarIndexProperty, i);
        m_pins.append(pin);
        pins.append(pin);
    }
    m_mapView->addAnnotations(pins);
}

MapAnnotationView *netBarListController::mapViewViewForAnnotation(MapView *, MapAnnotation *annotation)
{
    // Only point annotations get a pin view here; for any other annotation, null is returned.
    auto *point = qobject_cast<PointAnnotation *>(annotation);
    if (!point)
        return nullptr;
    auto *pin = new PinAnnotationView(annotation, PinReuseId);
    pin->setPinColor(1);
    auto *disclosure = new Button;
    disclosure->setObjectName(QStringLiteral("showDetailsBtn"));
    disclosure->setImage(QStringLiteral("detailDisclosure"));
    disclosure->setFixedSize(29, 29);
    // Each pin carries its café's index, so cafés that share a name open their own routes.
    disclosure->setTag(point->property(kNetBarIndexProperty).toInt());
    connect(disclosure, &Button::touchUpInside, this, &netBarListController::showDetails);
    pin->setRightCalloutAccessoryView(disclosure);
    pin->setAnimatesDrop(true);
    return pin;
}

void netBarListController::showDetails(Button *sender)
{
    if (!sender)
        return;
    // A tag that no longer fits the list, or a missing navigation controller, opens nothing.
    const int index = sender->tag();
    if (index < 0 || index >= m_netBarArray.size() || !navigationController())
        return;
    // The route page gets a copy of the café through setNetBar before it is pushed.
    auto *page = new navMapViewController;
    page->setNetBar(m_netBarArray.at(index));
    navigationController()->pushViewController(page, true);
}

// ---------------------------------------------------------------- pages

QPair<QString, QString> netBarListController::queryPosition()
{
    double lng = 0;
    double lat = 0;
    // Both coordinates must be stored as finite numbers; otherwise both texts come back empty.
    if (!storedCoordinate(LongitudeKey, &lng) || !storedCoordinate(LatitudeKey, &lat))
        return {};
    // Shortest text that reads back the same number, and never in exponent form.
    const auto text = [](double d) { return QString::number(d, 'f', QLocale::FloatingPointShortest); };
    // For example, 116.4 is written as "116.4", not "116.400000" or "1.164e+02".
    return {text(lng), text(lat)};
}

QPair<double, double> netBarListController::ownPosition()
{
    // The map's coordinates are used only when both are non-zero; otherwise the located position,
    // or 0, 0. The pair is latitude first, unlike queryPosition, which is longitude first.
    const double mapLat = storedOrZero(MapLatitudeKey);
    const double mapLng = storedOrZero(MapLongitudeKey);
    if (mapLat != 0 && mapLng != 0)
        return {mapLat, mapLng};
    return {storedOrZero(LatitudeKey), storedOrZero(LongitudeKey)};
}

netBarRule netBarListController::netBarFromEntry(const QJsonValue &entry)
{
    netBarRule n;
    n.netId = getStringFromDict(entry, QStringLiteral("id"));
    // An id that comes back empty as text is read again as a number, so 123 becomes "123".
    if (n.netId.isEmpty())
        n.netId = QString::number(getIntFromDict(entry, QStringLiteral("id")));
    n.name = getStringFromDict(entry, QStringLiteral("name"));
    n.province = getStringFromDict(entry, QStringLiteral("province"));
    n.city = getStringFromDict(entry, QStringLiteral("city"));
    n.town = getStringFromDict(entry, QStringLiteral("town"));
    n.address = getStringFromDict(entry, QStringLiteral("address"));
    n.star = getIntFromDict(entry, QStringLiteral("star"));
    n.level = getStringFromDict(entry, QStringLiteral("level"));
    n.activities = getStringFromDict(entry, QStringLiteral("activities"));
    n.vote = getIntFromDict(entry, QStringLiteral("vote"));
    n.longitude = coordinateFromDict(entry, QStringLiteral("longitude"));
    n.latitude = coordinateFromDict(entry, QStringLiteral("latitude"));
    n.pc = getIntFromDict(entry, QStringLiteral("pc"));
    n.box = getIntFromDict(entry, QStringLiteral("box"));
    n.telephone = getStringFromDict(entry, QStringLiteral("telephone"));
    const QJsonValue urls = getObjectFromDict(entry, QStringLiteral("imageurl"));
    // Non-string entries of the image list are dropped; a missing or non-array value gives no
    // images.
    for (const QJsonValue &u : urls.toArray())
        if (u.isString())
            n.imageURLArray.append(u.toString());
    return n;
}

void netBarListController::requestFinished(HttpRequest *request)
{
    // Votes are told apart by tag. A page reply counts only while the paging helper sees it as
    // current, and the return leaves that request to the helper.
    if (request->tag() == kVoteTag) {
        voteFinished(request);
    } else if (m_paging->isCurrent(request)) {
        pageFinished(request);
        return;
    }
    // Answered votes are of no further use.
    if (request != httpRequest())
        request->deleteLater();
}

void netBarListController::requestFailed(HttpRequest *request)
{
    if (request->tag() == kVoteTag) {
        // A failed vote frees its café for another try.
        m_votesUnderWay.remove(request->userInfo().value(kNetIdKey).toString());
    } else if (m_paging->isCurrent(request)) {
        // The helper records the failure, and the table stops its load-more indicator.
        m_paging->failed();
        if (theTableView)
            theTableView->loadMoreFinished();
        return;
    }
    if (request != httpRequest())
        request->deleteLater();
}

void netBarListController::pageFinished(HttpRequest *request)
{
    m_paging->replied();
    m_paging->hideReloadView();
    // A body that isn't JSON gives a null document, which takes the no-list path below.
    const QJsonDocument document = QJsonDocument::fromJson(request->responseData());
    const QJsonValue list = getObjectFromDict(document.object(), QStringLiteral("internetcafe"));
    const bool isList = document.isObject() && list.isArray();
    QList<netBarRule> page;
    if (isList) {
        // Distances are measured from ownPosition: the map's position first, otherwise the located
        // one.
        const auto [lat, lng] = ownPosition();
        for (const QJsonValue &entry : list.toArray()) {
            if (!entry.isObject())
                continue;
            netBarRule n = netBarFromEntry(entry);
            // The local vote record decides whether the row shows the café as already supported.
            n.supported = DBOperator::querySupportNum(n.netId, 1);
            const double metres = gps2m(lat, lng, n.latitude, n.longitude);
            // The metres are clamped to 0 through 1e9 before the int cast, so the cast cannot
            // overflow; for example 1234.7 becomes 1234, and NaN becomes 0.
            n.distance = std::isfinite(metres) ? int(std::clamp(metres, 0.0, 1.0e9)) : 0;
            page.append(n);
        }
    }

    const bool firstPage = m_paging->page() == 1;
    // Page 1 replaces the list; an empty list there leaves no café behind its toast. A reply
    // without a list changes nothing.
    if (firstPage && isList)
        m_netBarArray.clear();
    m_netBarArray.append(page);
    if (theTableView)
        theTableView->setLoadMoreHidden(page.size() < PagedRequest::kPageSize);
    if (page.isEmpty() && firstPage)
        Toast::show(QStringLiteral("附近没有网吧"));
    // An expanded row past the new end collapses; for example, row 12 when page 1 brought back
    // only 5 cafés.
    if (m_selectedRow >= m_netBarArray.size())
        m_selectedRow = -1;
    addAnnotations();
    if (theTableView) {
        theTableView->reloadData();
        theTableView->loadMoreFinished();
    }
}

// ---------------------------------------------------------------- rows

QString netBarListController::distanceText(int metres)
{
    // 1000 shows as "1000米". Above that, one decimal of kilometres: 1001 gives "1.0千米" and 2500
    // gives "2.5千米".
    if (metres <= 1000)
        return QStringLiteral("%1米").arg(metres);
    return QString::asprintf("%.1f", metres / 1000.0) + QStringLiteral("千米");
}

bool netBarListController::hasExpandedRow() const
{
    // -1 means no row is expanded; the upper bound also catches an index left over from a longer
    // list.
    return m_selectedRow >= 0 && m_selectedRow < m_netBarArray.size();
}

int netBarListController::numberOfRows(TableView *, int)
{
    return int(m_netBarArray.size());
}

int netBarListController::heightForRow(TableView *, const IndexPath &indexPath)
{
    // Only the expanded row is taller. When none is expanded, m_selectedRow is -1, so no row
    // matches.
    return indexPath.row == m_selectedRow ? netBarSelectedCell::kHeight : netBarCell::kHeight;
}

void netBarListController::fillCell(netBarCell *cell, const netBarRule &netBar)
{
    if (cell->nameLabel)
        cell->nameLabel->setText(netBar.name);
    // The address line joins province, city and town, without the street address.
    if (cell->addressLabel)
        cell->addressLabel->setText(netBar.province + netBar.city + netBar.town);
    if (cell->distanceLabel)
        cell->distanceLabel->setText(distanceText(netBar.distance));
    if (cell->rankBtn)
        cell->rankBtn->setTitle(QStringLiteral("LV%1").arg(netBar.star));
    // The activity mark is shown only when the café's activities text is non-empty.
    if (cell->actBtn)
        cell->actBtn->setVisible(!netBar.activities.isEmpty());
}

void netBarListController::fillExpandedCell(netBarSelectedCell *cell, const netBarRule &netBar)
{
    fillCell(cell, netBar);
    if (cell->mobileLabel) {
        cell->mobileLabel->setText(QStringLiteral(" %1").arg(netBar.telephone));
        // A tap on the number calls; it does not fold the row.
        cell->mobileLabel->setAttribute(Qt::WA_NoMousePropagation);
        // When the tap fires, callBtnAction reads the café of the row expanded at that moment, not
        // the netBar passed in here.
        auto *tap = new TapGestureRecognizer(cell->mobileLabel);
        connect(tap, &TapGestureRecognizer::recognized, this, [this] { callBtnAction(); });
    }
    if (cell->voteNumLabel)
        cell->voteNumLabel->setText(QString::number(netBar.vote));
    if (cell->supportBtn) {
        cell->supportBtn->setImage(netBar.supported >= 1 ? QStringLiteral("vote") : QStringLiteral("unvote"));
        // supportNetBar and navigationBtnAction both act on the expanded row's café, not on the
        // cell the click came from.
        connect(cell->supportBtn, &QAbstractButton::clicked, this, &netBarListController::supportNetBar);
    }
    if (cell->navigationBtn)
        connect(cell->navigationBtn, &QAbstractButton::clicked, this, &netBarListController::navigationBtnAction);
    // Only this fill may start downloads; later refreshes of the strip pass false.
    fillImageStrip(cell, netBar, true);
}

TableViewCell *netBarListController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    const int row = indexPath.row;
    // The expanded row is always a new cell, never a reused one.
    if (row == m_selectedRow && hasExpandedRow()) {
        auto *cell = new netBarSelectedCell;
        fillExpandedCell(cell, m_netBarArray.at(row));
        return cell;
    }
    netBarCell *cell = nullptr;
    if (m_selectedRow < 0) {
        // Rows are reused only while every row is collapsed.
        cell = qobject_cast<netBarCell *>(tableView->dequeueReusableCell(kCellId));
        if (!cell)
            cell = new netBarCell(kCellId);
    } else {
        // While a row is expanded, collapsed rows are new cells too.
        cell = new netBarCell;
    }
    if (row >= 0 && row < m_netBarArray.size())
        fillCell(cell, m_netBarArray.at(row));
    return cell;
}

void netBarListController::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRow(indexPath, false);
    // Tapping the expanded row folds it; tapping another row moves the expansion there. With row 2
    // open, tapping 5 opens 5, and tapping 5 again gives -1.
    m_selectedRow = m_selectedRow == indexPath.row ? -1 : indexPath.row;
    // A full reload rebuilds every row and height, which is how the expanded or collapsed cell
    // types appear.
    tableView->reloadData();
}

netBarSelectedCell *netBarListController::expandedCell() const
{
    if (!theTableView || !hasExpandedRow())
        return nullptr;
    // Gives null when there is no expanded row or the table returns no netBarSelectedCell for it.
    return qobject_cast<netBarSelectedCell *>(theTableView->cellForRow(IndexPath::forRow(m_selectedRow, 0)));
}

// ---------------------------------------------------------------- photos

QSize netBarListController::thumbnailBox()
{
    // Thumbnails are read to fit inside a box kThumbWidth wide and four times as tall, passed
    // through ShownPicture::pixels.
    return ShownPicture::pixels(QSize(kThumbWidth, kThumbWidth * 4));
}

void netBarListController::fillImageStrip(netBarSelectedCell *cell, const netBarRule &netBar, bool download)
{
    ScrollView *strip = cell->imageScrollView;
    if (!strip)
        return;
    // The strip is emptied on every fill and rebuilt from what the cache holds.
    strip->removeAllSubviews();
    if (netBar.imageURLArray.isEmpty())
        return;
    QStringList missing;
    int placed = 0;
    for (const QString &address : netBar.imageURLArray) {
        const auto kept = m_photos.constFind(address);
        // An entry cached with a null picture is treated as missing and goes on the download list,
        // not back to a read.
        if (kept == m_photos.constEnd() || kept->picture.isNull()) {
            // Read once for the screen, off the main thread; the strip is rebuilt when it
            // is ready. A file that is missing or no picture is fetched again.
            if (m_photoReading.contains(address) || m_downloading.contains(address))
                continue;
            const QString path = ImagesViewController::cachePath(address);
            // A cached file is read only when the address has no entry yet.
            if (kept == m_photos.constEnd() && !path.isEmpty() && QFileInfo(path).isFile())
                readPhoto(address, download);
            else
                missing.append(address);
            continue;
        }
        auto *thumb = new Button;
        thumb->setObjectName(QStringLiteral("netBarPhoto"));
        thumb->setBackgroundImage(QPixmap::fromImage(kept->picture));
        // Thumbnails sit kThumbStep apart. Height is kThumbWidth × original height ÷ original
        // width, computed in 64 bits; qMax keeps a zero width from dividing by zero.
        thumb->setGeometry(kThumbStep * placed, 0, kThumbWidth,
                           int(qint64(kThumbWidth) * kept->original.height() / qMax(1, kept->original.width())));
        connect(thumb, &QAbstractButton::clicked, this, &netBarListController::bigImage);
        strip->addSubview(thumb);
        ++placed;
    }
    // The content width counts only thumbnails actually placed, not addresses still being read or
    // fetched.
    strip->setContentSize(QSize(kThumbStep * placed, kStripHeight));
    // Only a download pass replaces the pending list, so refreshes after finished reads never
    // start fetches.
    if (download) {
        m_photoDownloadList = missing;
        if (!m_photoDownloadList.isEmpty())
            downloadImage(m_photoDownloadList);
    }
}

void netBarListController::readPhoto(const QString &address, bool fetchWhenMissing)
{
    const QString path = ImagesViewController::cachePath(address);
    // Only one read per address at a time; an address without a cache path has nothing to read.
    if (path.isEmpty() || m_photoReading.contains(address))
        return;
    m_photoReading.insert(address);
    ++m_photoReads;
    // The generation captured here lets stopEverything void this read's result.
    const quint64 generation = m_photoGeneration;
    ShownPicture::readLater(this, path, thumbnailBox(), ShownPicture::Fit::Inside,
                            [this, address, path, generation, fetchWhenMissing](const ShownPicture::Result &r) {
                                if (generation != m_photoGeneration)
                                    return;
                                m_photoReading.remove(address);
                                // Kept for the screen, also when it is no picture: it is not read again.
                                m_photos.insert(address, r);
                                // If a file that was already cached fails to decode, it is fetched
                                // once again. If a freshly downloaded file fails, it is deleted
                                // instead, so one address is not fetched over and over.
                                if (!r.picture.isNull())
                                    refreshExpandedStrip();
                                else if (fetchWhenMissing)
                                    downloadImage({address});
                                else
                                    QFile::remove(path);
                            });
}

void netBarListController::refreshExpandedStrip()
{
    // Whatever row is expanded now shows the photos the screen holds.
    if (!hasExpandedRow())
        return;
    if (netBarSelectedCell *cell = expandedCell())
        fillImageStrip(cell, m_netBarArray.at(m_selectedRow), false);
}

void netBarListController::downloadImage(const QStringList &urls)
{
    // After stopEverything, the queue is gone and nothing is fetched.
    if (!netBarImageQueue)
        return;
    for (const QString &address : urls) {
        const QString path = ImagesViewController::cachePath(address);
        // Only http(s) addresses with a plain file name, each once at a time.
        if (path.isEmpty() || m_downloading.contains(address) || m_photoReading.contains(address))
            continue;
        // The body is written straight to the cache path that readPhoto later reads.
        auto *request = new HttpRequest(QUrl(address));
        request->setTimeOutSeconds(kPhotoTimeOutSeconds);
        request->setDownloadDestinationPath(path);
        // The body is checked when it is read at the thumbnail's size: the full photo is
        // never decoded here.
        request->setUserInfo({{kUrlKey, address}});
        m_downloading.insert(address);
        // Only the newest request is kept for stopEverything to cancel along with its delegates;
        // the queue's cancelAll covers the others.
        m_lastPhotoRequest = request;
        netBarImageQueue->addRequest(request);
    }
}

void netBarListController::finishDownload(HttpRequest *request)
{
    const QString address = request->userInfo().value(kUrlKey).toString();
    m_downloading.remove(address);
    // A new file: read it once; the expanded row fills when it is ready.
    m_photos.remove(address);
    // False here: if the new file is no picture, it is deleted rather than fetched again.
    readPhoto(address, false);
}

void netBarListController::failDownLoad(HttpRequest *request)
{
    // A failed download only clears its mark; the next build of the expanded cell asks for it
    // again.
    m_downloading.remove(request->userInfo().value(kUrlKey).toString());
}

void netBarListController::bigImage()
{
    if (!hasExpandedRow())
        return;
    const netBarRule &netBar = m_netBarArray.at(m_selectedRow);
    if (netBar.imageURLArray.isEmpty())
        return;
    auto *viewer = new ImagesViewController;
    // The viewer gets every address of the expanded café, including ones whose thumbnails aren't
    // shown yet.
    viewer->setImageCount(int(netBar.imageURLArray.size()));
    viewer->setUrlArray(netBar.imageURLArray);
    // Presented inside its own navigation controller, without animation.
    presentViewController(new NavigationController(viewer), false);
}

// ---------------------------------------------------------------- sorting

Button *netBarListController::sortButton(int tag) const
{
    switch (tag) {
    case 0:
        return distanceBtn;
    case 1:
        return commentBtn;
    case 2:
        return actBtn;
    default:
        return nullptr;
    }
}

void netBarListController::paintSortButtons(int selectedTag)
{
    for (int tag = 0; tag < 3; ++tag) {
        Button *b = sortButton(tag);
        if (!b)
            continue;
        const QColor c = tag == selectedTag ? kSortSelectedColor : kSortColor;
        // Set so the style sheet's background colour is painted on the button.
        b->setAttribute(Qt::WA_StyledBackground);
        b->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3);").arg(c.red()).arg(c.green()).arg(c.blue()));
    }
}

void netBarListController::sortBtnAction(int tag)
{
    m_sortType = tag;
    // Any tag other than 0 or 1 sorts by activities and paints the third button.
    paintSortButtons(tag == 0 || tag == 1 ? tag : 2);
    // A copy is sorted and then assigned, so the list changes in one step.
    QList<netBarRule> sorted = m_netBarArray;
    if (tag == 0) {
        DBOperator::insertStatisticData(QStringLiteral("S041"));
        // stable_sort keeps the reply order among equal values; for example, two cafés both 300 m
        // away stay in the order they arrived.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const netBarRule &a, const netBarRule &b) { return a.distance < b.distance; });
    } else if (tag == 1) {
        DBOperator::insertStatisticData(QStringLiteral("S042"));
        // Ascending, so the lowest star level comes first.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const netBarRule &a, const netBarRule &b) { return a.star < b.star; });
    } else {
        DBOperator::insertStatisticData(QStringLiteral("S043"));
        // By UTF-16 code units, whatever the locale.
        std::stable_sort(sorted.begin(), sorted.end(), [](const netBarRule &a, const netBarRule &b) {
            return QString::compare(a.activities, b.activities, Qt::CaseSensitive) < 0;
        });
    }
    // m_selectedRow is an index and is left as it is by the sort.
    m_netBarArray = sorted;
    if (theTableView)
        theTableView->reloadData();
    // Pins are rebuilt because each pin's stored index follows the list order.
    addAnnotations();
}

// ---------------------------------------------------------------- vote, hand-off, call

void netBarListController::supportNetBar()
{
    if (!hasExpandedRow())
        return;
    const netBarRule &netBar = m_netBarArray.at(m_selectedRow);
    // A café already marked as supported on this device gets a toast and no request.
    if (netBar.supported >= 1) {
        Toast::show(QStringLiteral("一个网吧只能支持一次"));
        return;
    }
    // A vote already under way for this id sends nothing more.
    if (m_votesUnderWay.contains(netBar.netId))
        return;
    const QString address = BussinessUtil::getFormatDataURLWithName(QStringLiteral("internet_cafe_support"),
                                                                    {QStringLiteral("id=%1").arg(netBar.netId)});
    auto *request = new HttpRequest(QUrl(address));
    request->setTag(kVoteTag);
    request->setDelegate(this);
    request->setUserInfo({{kNetIdKey, netBar.netId}});
    m_votesUnderWay.insert(netBar.netId);
    // Held as the controller's own request, which requestFinished and requestFailed then leave
    // undeleted.
    setHttpRequest(request);
    request->startAsynchronous();
}

void netBarListController::voteFinished(HttpRequest *request)
{
    const QString netId = request->userInfo().value(kNetIdKey).toString();
    // The in-flight mark is cleared before the reply is checked, so even a bad reply allows
    // another try.
    m_votesUnderWay.remove(netId);
    const QJsonDocument document = QJsonDocument::fromJson(request->responseData());
    if (!document.isObject())
        return;
    // A reply without a usable count records nothing, locally or on the rows.
    const int count = voteCountOf(document.object());
    if (count < 0)
        return;
    DBOperator::supportType(1, netId);
    // Every row with this id is updated, not only the first.
    for (int row = 0; row < m_netBarArray.size(); ++row) {
        netBarRule &netBar = m_netBarArray[row];
        if (netBar.netId != netId)
            continue;
        netBar.vote = count;
        netBar.supported = 1;
        // Only the expanded cell is changed in place; other rows show the new count when they are
        // next built.
        if (row == m_selectedRow) {
            if (netBarSelectedCell *cell = expandedCell()) {
                if (cell->voteNumLabel)
                    cell->voteNumLabel->setText(QString::number(count));
                if (cell->supportBtn)
                    cell->supportBtn->setImage(QStringLiteral("vote"));
            }
        }
    }
}

QString netBarListController::navigationUrl(const netBarRule &netBar)
{
    const float lat = float(storedOrZero(MapLatitudeKey));
    const float lng = float(storedOrZero(MapLongitudeKey));
    // The origin is the map's stored user location, or 0, 0 when there is none; %f writes six
    // decimals for each coordinate.
    return QString::asprintf("baidumap://map/direction?origin=%f,%f&destination=%f,%f&mode=driving&src=TEST",
                             double(lat), double(lng), netBar.latitude, netBar.longitude);
}

void netBarListController::navigationBtnAction()
{
    if (!hasExpandedRow())
        return;
    const QUrl url(navigationUrl(m_netBarArray.at(m_selectedRow)));
    // When no app takes the URL, a toast is shown instead.
    if (UrlOpener::canOpenURL(url))
        UrlOpener::openURL(url);
    else
        Toast::show(QStringLiteral("您还没有安装百度地图，不能进行导航"));
}

QString netBarListController::firstPhoneNumber(const QString &text)
{
    // Matches digit runs with an optional leading + and single hyphens between them, and keeps the
    // first with at least three digits. In "Tel 12, 010-1234567", "12" is skipped and
    // "010-1234567" is returned.
    static const QRegularExpression number(QStringLiteral("\\+?[0-9]+(?:-[0-9]+)*"));
    auto it = number.globalMatch(text);
    while (it.hasNext()) {
        const QString found = it.next().captured();
        int digits = 0;
        for (const QChar c : found)
            digits += c.isDigit();
        if (digits >= 3)
            return found;
    }
    return {};
}

void netBarListController::callBtnAction()
{
    // Only one call alert at a time; another tap while one is showing does nothing.
    if (!hasExpandedRow() || m_callAlert)
        return;
    const netBarRule &netBar = m_netBarArray.at(m_selectedRow);
    const QString number = firstPhoneNumber(netBar.telephone);
    if (number.isEmpty())
        return;
    // The cleaned number is kept separately, because the alert's text shows the raw telephone
    // field.
    m_callNumber = number;
    auto *alert = new AlertView(QStringLiteral("口袋霜岚传"), kCallPrefix.arg(QStringLiteral(" %1").arg(netBar.telephone)),
                                this, QStringLiteral("取消"), {QStringLiteral("确定")});
    m_callAlert = alert;
    alert->show();
}

void netBarListController::alertView(AlertView *alertView, int buttonIndex)
{
    // Only answers from the current call alert count.
    if (alertView != m_callAlert)
        return;
    // The alert state is cleared before dialling, so a new call can start afterwards.
    const QString number = m_callNumber;
    m_callNumber.clear();
    m_callAlert = nullptr;
    // Index 1 is the confirm button, after cancel at index 0; the tel URL uses the cleaned number.
    if (buttonIndex == 1 && !number.isEmpty())
        UrlOpener::openURL(QUrl(QStringLiteral("tel://") + number));
}
