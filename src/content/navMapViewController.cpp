/*
 * Shows a walking, driving or transit route from the stored map position to m_netBar, with pins
 * for the start, the end, turns, stops and way points, and one polyline. A mode button, or
 * viewDidAppear choosing walking, starts a search through RouteSearch, which answers through the
 * on...Result callbacks. Each callback clears the map, adds pins and the line, writes a summary
 * into the bottom label and hides the progress overlay. The map asks back for pin and line views
 * through mapViewViewForAnnotation and mapViewViewForOverlay, and the next button steps the bottom
 * label through the pins' titles.
 */
#include "navMapViewController.h"

#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "Button.h"
#include "CommonUtil.h"
#include "Endpoints.h"
#include "Environment.h"
#include "Image.h"
#include "InternalMethod.h"
#include "MapAnnotationView.h"
#include "MapManager.h"
#include "MapOverlay.h"
#include "NavigationItem.h"
#include "ProgressOverlay.h"
#include "RouteAnnotation.h"
#include "Toast.h"
#include "UserDefaults.h"

namespace {

// One look for each RouteAnnotation::Type, so the order of kLooks must follow the enum values 0 to
// 5.
struct PinLook
{
    const char *reuseId;
    const char *picture;
    bool standing; // the picture's bottom centre on the point
    bool rotated;  // turned by the pin's degree
};

// Six entries; getRouteAnnotationView checks that a type lies in 0..5 before indexing.
const PinLook kLooks[] = {
    {"start_node", "images/icon_nav_start.png", true, false},
    {"end_node", "images/icon_nav_end.png", true, false},
    {"bus_node", "images/icon_nav_bus.png", false, false},
    {"rail_node", "images/icon_nav_rail.png", false, false},
    {"route_node", "images/icon_direction.png", false, true},
    {"waypoint_node", "images/icon_nav_waypoint.png", false, true},
};

// Returns an empty pixmap when the file is not in the resources. The screen scale becomes the
// device pixel ratio, so the picture is drawn at its point size.
QPixmap bundlePicture(const QString &name)
{
    const QString path = navMapViewController::getMyBundlePath1(name);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    QPixmap pm = Image::named(path);
    pm.setDevicePixelRatio(Environment::instance().screenScale());
    return pm;
}

// Flattens a route's segments into one point list, in order.
QList<MapCoordinate> joined(const QList<QList<MapCoordinate>> &arrays)
{
    QList<MapCoordinate> out;
    for (const auto &a : arrays)
        out.append(a);
    return out;
}

} // namespace

navMapViewController::navMapViewController(QObject *parent)
    : BaseViewController(QStringLiteral("navMapViewController"), parent)
{
}

navMapViewController::~navMapViewController()
{
    stopSearches();
    if (m_mapView)
        m_mapView->setDelegate(nullptr);
}

// The same tags searchTypeBtnAction takes: 0 walking, 1 driving, 2 bus.
Button *navMapViewController::modeButton(int tag) const
{
    switch (tag) {
    case 0:
        return walkBtn;
    case 1:
        return driveBtn;
    case 2:
        return busBtn;
    default:
        return nullptr;
    }
}

QString navMapViewController::getMyBundlePath1(const QString &fileName)
{
    return QStringLiteral(":/images/mapapi.bundle/") + fileName;
}

void navMapViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    MapManager::setServiceUrl(Endpoints::mapsService());

    m_topNavTypeView = outlet<QWidget>(QStringLiteral("topNavTypeView"));
    walkBtn = outlet<Button>(QStringLiteral("walkBtn"));
    driveBtn = outlet<Button>(QStringLiteral("driveBtn"));
    busBtn = outlet<Button>(QStringLiteral("busBtn"));
    m_bottomView = outlet<QWidget>(QStringLiteral("bottomView"));
    m_bottomLabel = outlet<QLabel>(QStringLiteral("bottomLabel"));
    m_nextBtn = outlet<Button>(QStringLiteral("nextBtn"));

    // Each mode button passes its own tag to searchTypeBtnAction; buttons missing from the layout
    // are skipped.
    for (Button *b : {walkBtn.data(), driveBtn.data(), busBtn.data()}) {
        if (b)
            connect(b, &Button::touchUpInside, this, [this](Button *sender) { searchTypeBtnAction(sender->tag()); });
    }
    if (m_nextBtn)
        connect(m_nextBtn, &QAbstractButton::clicked, this, &navMapViewController::nextBtnAction);
    if (m_bottomLabel) {
        // Plain text keeps route texts and pin titles from being read as markup.
        m_bottomLabel->setTextFormat(Qt::PlainText);
        m_bottomLabel->setWordWrap(true);
    }
    if (m_topNavTypeView)
        navigationItem()->setTitleView(m_topNavTypeView);

    const int height = Environment::instance().screenHeight() - 64;
    m_mapView = new MapView(view());
    m_mapView->setGeometry(0, 0, 320, height);
    m_mapView->setDelegate(this);
    m_mapView->show();
    // The map is created after the layout, so the bottom view is raised to stay above it.
    if (m_bottomView)
        m_bottomView->raise();
    // Starting at -1 makes the first press of the next button show pin 0.
    m_pinIndex = -1;
    m_search = new RouteSearch(this);
    m_search->setDelegate(this);
}

void navMapViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (!m_mapView)
        return;
    m_mapView->viewWillAppear();
    const UserDefaults &defaults = UserDefaults::standard();
    // The map is centred on the stored LatitudeKey/LongitudeKey position. The delegate is set
    // again here because viewWillDisappear clears it.
    m_mapView->setCenterCoordinate({defaults.doubleValue(LatitudeKey), defaults.doubleValue(LongitudeKey)}, true);
    m_mapView->setShowsUserLocation(true);
    m_mapView->setDelegate(this);
}

void navMapViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    if (m_mapView) {
        m_mapView->setShowsUserLocation(false);
        m_mapView->setUserTrackingMode(0);
        m_mapView->setShowsUserLocation(true);
    }
    if (m_bottomView) {
        m_bottomView->show();
        m_bottomView->raise();
    }
    // A walking search runs on every appearance.
    searchTypeBtnAction(0);
}

void navMapViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    // Nothing that answers later may reach a page that is going.
    stopSearches();
    if (m_mapView) {
        m_mapView->viewWillDisappear();
        m_mapView->setDelegate(nullptr);
    }
}

void navMapViewController::goBack()
{
    stopSearches();
    BaseViewController::goBack();
}

void navMapViewController::stopSearches()
{
    if (m_search)
        m_search->cancel();
    hideOverlay();
}

void navMapViewController::hideOverlay()
{
    if (m_hud)
        m_hud->hide();
    // Cleared so that a second hide does nothing and the next search can show a fresh overlay.
    m_hud = nullptr;
}

// ---------------------------------------------------------------- searching

void navMapViewController::searchTypeBtnAction(int tag)
{
    if (!m_search)
        return;
    // All three buttons return to their plain pictures before the chosen one is highlighted below.
    if (walkBtn)
        walkBtn->setBackgroundImage(QStringLiteral("walk"));
    if (driveBtn)
        driveBtn->setBackgroundImage(QStringLiteral("drive"));
    if (busBtn)
        busBtn->setBackgroundImage(QStringLiteral("busBtn"));

    const UserDefaults &defaults = UserDefaults::standard();
    PlanNode start;
    // The start is read as floats from MapLatitudeKey/MapLongitudeKey, which are not the keys that
    // centre the map.
    start.pt = {double(defaults.floatValue(MapLatitudeKey)), double(defaults.floatValue(MapLongitudeKey))};
    // Reverse geocoding is asked for only while no address is known. Its answer arrives in
    // onGetAddrResult, so a route that answers first titles its start "起点".
    if (m_startAddress.isEmpty())
        m_search->reverseGeocode(start.pt);
    PlanNode end;
    end.pt = {m_netBar.latitude, m_netBar.longitude};

    // One search and one overlay at a time.
    m_search->cancelRouteSearch();
    hideOverlay();
    m_hud = CommonUtil::showHUDProgress(QStringLiteral("正在检索"));

    bool started = false;
    // Tag 0 is walking, 1 is driving, and any other value is transit.
    if (tag == 0) {
        if (walkBtn)
            walkBtn->setBackgroundImage(QStringLiteral("walkclick"));
        started = m_search->walkingSearch(QString(), start, QString(), end);
    } else if (tag == 1) {
        if (driveBtn)
            driveBtn->setBackgroundImage(QStringLiteral("driveclick"));
        started = m_search->drivingSearch(QString(), start, QString(), end, {});
    } else {
        if (busBtn)
            busBtn->setBackgroundImage(QStringLiteral("busBtnclick"));
        started = m_search->transitSearch(m_netBar.city, start, end);
    }
    // When a search does not start, the overlay goes at once; otherwise it stays until a result
    // callback hides it.
    if (!started) {
        Toast::show(QStringLiteral("检索失败,请稍候重试!"));
        hideOverlay();
    }
}

void navMapViewController::onGetAddrResult(RouteSearch *, const AddressResult *result, int)
{
    // Whatever the error; a failed geocoding leaves the start titled "起点".
    if (result)
        m_startAddress = result->address;
}

QString navMapViewController::startTitle() const
{
    return m_startAddress.isEmpty() ? QStringLiteral("起点") : QStringLiteral("您的位置:%1").arg(m_startAddress);
}

// ---------------------------------------------------------------- texts

QString navMapViewController::timeText(const RouteTime &time)
{
    // For example, 0 days, 2 hours and 14 minutes give "2小时15分". The minutes are always shown,
    // plus one, so 0 minutes reads "1分".
    const QString days = time.days > 0 ? QStringLiteral("%1天").arg(time.days) : QString();
    const QString hours = time.hours > 0 ? QStringLiteral("%1小时").arg(time.hours) : QString();
    return days + hours + QStringLiteral("%1分").arg(time.minutes + 1);
}

QString navMapViewController::walkingSummary(const RoutePlan &plan)
{
    return QStringLiteral(" 步行方案\n 时间：%1 距离：%2米").arg(timeText(plan.time)).arg(plan.distance);
}

QString navMapViewController::drivingSummary(const RoutePlan &plan)
{
    return QStringLiteral(" 驾车方案（最短时间）\n 时间：%1 距离：%2米").arg(timeText(plan.time)).arg(plan.distance);
}

QString navMapViewController::transitSummary(const RoutePlan &plan)
{
    // A non-finite price becomes 0, and a finite one is clamped to ±1e9 so the int conversion
    // stays in range; it is then truncated, so 12.8 shows as 12.
    const double price = std::isfinite(plan.price) ? std::clamp(plan.price, -1e9, 1e9) : 0.0;
    return QStringLiteral(" 公交方案 时间:%1\n 距离:%2米 打车费用约%3元")
        .arg(timeText(plan.time))
        .arg(plan.distance)
        .arg(int(price));
}

// ---------------------------------------------------------------- results

void navMapViewController::clearMap()
{
    if (!m_mapView)
        return;
    // Every pin and line is taken off the map, but only those parented to this controller by
    // addPin and showRoute are deleted.
    const QList<MapAnnotation *> pins = m_mapView->annotations();
    m_mapView->removeAnnotations(pins);
    for (MapAnnotation *a : pins) {
        if (a->parent() == this)
            a->deleteLater();
    }
    const QList<MapOverlay *> lines = m_mapView->overlays();
    m_mapView->removeOverlays(lines);
    for (MapOverlay *o : lines) {
        if (o->parent() == this)
            o->deleteLater();
    }
}

void navMapViewController::fail(const QString &toast)
{
    clearMap();
    Toast::show(toast);
}

RouteAnnotation *navMapViewController::addPin(int type, const MapCoordinate &at, const QString &title, int degree)
{
    // Parented to this controller so that clearMap deletes it later.
    auto *pin = new RouteAnnotation(this);
    pin->type = type;
    pin->degree = degree;
    pin->setCoordinate(at);
    pin->setTitle(title);
    if (m_mapView)
        m_mapView->addAnnotation(pin);
    return pin;
}

void navMapViewController::showRoute(const RouteResult &result, const QString &summary, bool driving)
{
    // Callers pass only results with at least one plan whose first plan has at least one route.
    const RoutePlan &plan = result.plans.first();
    const MapRoute &route = plan.routes.first();
    addPin(RouteAnnotation::Start, result.startNode.pt, startTitle());
    if (m_bottomLabel)
        m_bottomLabel->setText(summary);
    const QList<MapCoordinate> points = joined(route.points);
    for (const RouteStep &step : route.steps)
        addPin(RouteAnnotation::Step, step.pt, step.content, step.direction * 30);
    addPin(RouteAnnotation::End, result.endNode.pt, QStringLiteral("终点:%1").arg(m_netBar.name));
    // Way points are pinned only for driving routes.
    if (driving) {
        for (const PlanNode &way : result.wayNodes)
            addPin(RouteAnnotation::WayPoint, way.pt, way.name, 0);
    }
    if (m_mapView) {
        // One polyline carries every point of the route, parented here so that clearMap deletes
        // it.
        m_mapView->addOverlay(new MapPolyline(points, this));
        m_mapView->setCenterCoordinate(result.startNode.pt, true);
    }
}

void navMapViewController::onGetWalkingRouteResult(RouteSearch *, const RouteResult *result, int error)
{
    clearMap();
    // A success without a plan or a route is a failure too.
    if (error != 0 || !result || result->plans.isEmpty() || result->plans.first().routes.isEmpty())
        fail(QStringLiteral("步行路线检索失败"));
    else
        showRoute(*result, walkingSummary(result->plans.first()), false);
    hideOverlay();
}

void navMapViewController::onGetDrivingRouteResult(RouteSearch *, const RouteResult *result, int error)
{
    // A null driving result only hides the overlay: the earlier route stays on the map and no
    // toast is shown.
    if (!result) {
        hideOverlay();
        return;
    }
    clearMap();
    if (error != 0 || result->plans.isEmpty() || result->plans.first().routes.isEmpty())
        fail(QStringLiteral("驾车路线检索失败"));
    else
        showRoute(*result, drivingSummary(result->plans.first()), true);
    hideOverlay();
}

void navMapViewController::onGetTransitRouteResult(RouteSearch *, const RouteResult *result, int error)
{
    clearMap();
    // Transit needs one walking route more than it has lines: route i leads to line i and route n
    // follows the last line, so 2 lines need 3 routes.
    if (error != 0 || !result || result->plans.isEmpty()
        || result->plans.first().routes.size() < result->plans.first().lines.size() + 1) {
        fail(QStringLiteral("公交检索失败"));
        hideOverlay();
        return;
    }
    const RoutePlan &plan = result->plans.first();
    if (m_bottomLabel)
        m_bottomLabel->setText(transitSummary(plan));
    addPin(RouteAnnotation::Start, plan.startPt, startTitle());
    addPin(RouteAnnotation::End, plan.endPt, QStringLiteral("终点:%1").arg(m_netBar.name));
    QList<MapCoordinate> points;
    const int n = int(plan.lines.size());
    for (int i = 0; i < n; ++i) {
        const TransitLine &line = plan.lines.at(i);
        // Points run as walk i, then ride i, with the final walk added after the loop.
        points.append(joined(plan.routes.at(i).points));
        points.append(line.points);
        const int type = line.kind == 0 ? RouteAnnotation::BusStop : RouteAnnotation::RailStop;
        addPin(type, line.getOnStop.pt, line.text);
        // The get-off pin is titled with the text of the walk that follows it.
        addPin(type, line.getOffStop.pt, plan.routes.at(i + 1).text);
    }
    // With no lines, nothing is appended and the polyline gets no points.
    if (n > 0)
        points.append(joined(plan.routes.at(n).points));
    if (m_mapView) {
        m_mapView->addOverlay(new MapPolyline(points, this));
        m_mapView->setCenterCoordinate(result->startNode.pt, true);
    }
    hideOverlay();
}

// ---------------------------------------------------------------- pins and line

MapAnnotationView *navMapViewController::mapViewViewForAnnotation(MapView *mapView, MapAnnotation *annotation)
{
    // Only route pins get a view; any other annotation gets null.
    if (auto *route = qobject_cast<RouteAnnotation *>(annotation))
        return getRouteAnnotationView(mapView, route);
    return nullptr;
}

MapAnnotationView *navMapViewController::getRouteAnnotationView(MapView *mapView, RouteAnnotation *annotation)
{
    // A type outside the table gets no view.
    if (annotation->type < 0 || annotation->type > 5)
        return nullptr;
    const PinLook &look = kLooks[annotation->type];
    const QString reuseId = QString::fromLatin1(look.reuseId);
    MapAnnotationView *view = mapView->dequeueReusableAnnotationViewWithIdentifier(reuseId);
    // A reused start, end or stop view is kept as it is, while rotated looks always get a newly
    // rotated picture, because each pin has its own degree.
    if (!view || look.rotated) {
        if (!view)
            view = new MapAnnotationView(annotation, reuseId);
        QPixmap picture = bundlePicture(QString::fromLatin1(look.picture));
        if (look.rotated && !picture.isNull()) {
            // The ratio is set again after rotation, so the rotated picture keeps the screen
            // scale.
            const qreal scale = picture.devicePixelRatio();
            picture = InternalMethod::imageRotatedByDegrees(picture, annotation->degree);
            picture.setDevicePixelRatio(scale);
        }
        view->setImage(picture);
        // Standing pins move up by half their height, putting the picture's bottom centre on the
        // point. Standing looks are never rotated, so a reused view keeps its offset.
        if (look.standing)
            view->setCenterOffset(QPointF(0, -view->size().height() / 2.0));
    }
    view->setCanShowCallout(true);
    view->setAnnotation(annotation);
    return view;
}

MapOverlayView *navMapViewController::mapViewViewForOverlay(MapView *, MapOverlay *overlay)
{
    auto *polyline = qobject_cast<MapPolyline *>(overlay);
    if (!polyline)
        return nullptr;
    // A new view for each polyline: opaque cyan fill, blue stroke at 70% opacity, 3 wide.
    auto *view = new MapPolylineView(polyline);
    QColor fill(Qt::cyan);
    fill.setAlphaF(1.0);
    QColor stroke(Qt::blue);
    stroke.setAlphaF(0.7);
    view->setFillColor(fill);
    view->setStrokeColor(stroke);
    view->setLineWidth(3.0);
    return view;
}

void navMapViewController::nextBtnAction()
{
    if (!m_mapView)
        return;
    const QList<MapAnnotation *> pins = m_mapView->annotations();
    if (pins.isEmpty())
        return;
    // The index wraps to 0 after the last pin, and also when fewer pins are on the map than
    // before.
    ++m_pinIndex;
    if (m_pinIndex >= pins.size() || m_pinIndex < 0)
        m_pinIndex = 0;
    if (m_bottomLabel)
        m_bottomLabel->setText(pins.at(m_pinIndex)->title());
}
