/*
 * Shows a map around a centre coordinate at a scale in metres per point, projected flat with
 * longitude scaled by the cosine of the centre's latitude. Every change of centre, scale or size
 * goes through moved(), which places the open callout, schedules a street-layer fetch and
 * repaints. Street data arrives per grid area of kAreaDegrees from the maps service, is parsed off
 * the GUI thread and is merged into m_streets. Overlays, the user's location, annotation views and
 * a scale bar are painted over the streets in that order. Annotations get a view from the delegate
 * or a default pin, and removed views with a reuse identifier wait in per-identifier queues.
 */
#include "MapView.h"

#include <QEasingCurve>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtConcurrent>

#include <cmath>

#include "Environment.h"
#include "HttpRequest.h"
#include "MapAnnotation.h"
#include "MapAnnotationView.h"
#include "MapManager.h"
#include "MapOverlay.h"
#include "MapReplies.h"

namespace {

// Metres per degree of latitude, taken as constant. A degree of longitude is this times the cosine
// of the centre's latitude.
constexpr double kMetresPerDegreeLat = 111320.0;
// The scale range that clampSpan enforces: from 0.5 metres per point zoomed in to 400 zoomed out.
constexpr double kMinMetresPerPoint = 0.5;
constexpr double kMaxMetresPerPoint = 400.0;
// Each zoom step divides or multiplies the scale by 1.25. From 400 metres per point, the thirtieth
// zoom-in gives about 0.495, which is clamped to 0.5.
constexpr double kZoomStep = 1.25;
// A press must move at least this many points, in Manhattan length, before it becomes a drag.
// Shorter moves still end as a tap.
constexpr int kDragThreshold = 4;
// Views kept for reuse per identifier; more are let go.
constexpr int kMaxReusableViews = 64;
// Above this many areas on show the layer is not asked for (zoomed far out).
constexpr int kMaxAreasOnShow = 24;

const QColor kGround(242, 239, 233);
const QColor kStreetCasing(208, 200, 186);
const QColor kStreetFill(255, 255, 255);
const QColor kWaterFill(170, 211, 223);
const QColor kWaterLine(120, 170, 200);
const QColor kMetroLine(226, 0, 26);
const QColor kLabel(90, 84, 76);

// A NaN or infinite scale falls back to the default span spread over 320 points. Finite values are
// clamped to the range.
double clampSpan(double m)
{
    if (!std::isfinite(m))
        return MapView::kDefaultSpanMetres / 320.0;
    return std::clamp(m, kMinMetresPerPoint, kMaxMetresPerPoint);
}

// Grid cell of a coordinate: x from longitude, y from latitude. Flooring rather than truncating
// puts a small negative latitude in row -1, not row 0.
QPoint areaOf(double lat, double lng)
{
    return {int(std::floor(lng / MapView::kAreaDegrees)), int(std::floor(lat / MapView::kAreaDegrees))};
}

// A callout: the title and the annotation view's right accessory.
class Callout : public QWidget
{
public:
    // Takes the accessory into its own layout while shown. The title is plain text, elided at 200
    // pixels, so a long title cannot widen the callout past that.
    Callout(const QString &title, QWidget *accessory, QWidget *parent) : QWidget(parent), m_accessory(accessory)
    {
        setObjectName(QStringLiteral("mapCallout"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 6, 12);
        row->setSpacing(6);
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("calloutTitle"));
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: #222; font-size: 13px;"));
        label->setText(label->fontMetrics().elidedText(title, Qt::ElideRight, 200));
        row->addWidget(label);
        if (accessory) {
            // The callout becomes the accessory's parent only while it is shown. The destructor
            // hands the accessory back.
            accessory->setParent(this);
            accessory->show();
            row->addWidget(accessory);
        }
        adjustSize();
    }
    ~Callout() override
    {
        // The accessory stays with its annotation view.
        if (m_accessory) {
            m_accessory->hide();
            // This must happen in the destructor body, because QWidget's destructor would
            // otherwise delete the accessory along with the callout's other children.
            m_accessory->setParent(nullptr);
        }
    }

protected:
    // The bottom 6 points are left for the tail, whose tip sits at the bottom centre. simplified()
    // merges the rounded body and the tail into one outline, so no seam is stroked between them.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -6.5);
        QPainterPath path;
        path.addRoundedRect(body, 6, 6);
        QPolygonF tail;
        tail << QPointF(width() / 2.0 - 6, body.bottom()) << QPointF(width() / 2.0, height() - 0.5)
             << QPointF(width() / 2.0 + 6, body.bottom());
        path.addPolygon(tail);
        path = path.simplified();
        p.setPen(QPen(QColor(0, 0, 0, 90), 1));
        p.setBrush(Qt::white);
        p.drawPath(path);
    }

private:
    QPointer<QWidget> m_accessory;
};

} // namespace

// Opaque painting is declared because render fills the whole rectangle with the ground colour
// before drawing anything else.
MapView::MapView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mapView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_userLocation = new MapUserLocation(this);
}

// Each area request still in flight is cancelled through clearDelegatesAndCancel before the view
// goes.
MapView::~MapView()
{
    delete m_callout;
    for (auto it = m_areas.begin(); it != m_areas.end(); ++it) {
        if (it->request)
            it->request->clearDelegatesAndCancel();
    }
}

// When the delegate is also a QObject, a guarded pointer to it is kept too, so delegate() returns
// null once that object is destroyed. A delegate that is not a QObject must outlive the view.
void MapView::setDelegate(MapViewDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

MapViewDelegate *MapView::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

// Street fetching runs only between viewWillAppear and viewWillDisappear. Appearing schedules a
// fetch at once.
void MapView::viewWillAppear()
{
    m_appeared = true;
    scheduleStreets();
}

void MapView::viewWillDisappear()
{
    m_appeared = false;
}

// ---------------------------------------------------------------- centre and zoom

void MapView::setCenterCoordinate(const MapCoordinate &center, bool animated)
{
    // An invalid centre is ignored, and any running animation is left untouched.
    if (!center.isValid())
        return;
    if (m_centerAnimation) {
        m_centerAnimation->stop();
        m_centerAnimation->deleteLater();
        m_centerAnimation = nullptr;
    }
    // Without animation, or when the environment turns animations off, the centre jumps at once.
    // Any earlier animation has already been dropped, so only the newest target counts.
    if (!animated || !Environment::instance().animationsEnabled()) {
        m_center = center;
        moved();
        return;
    }
    const MapCoordinate from = m_center;
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Interpolates linearly in degrees from the centre at the start. For example, going from
    // latitude 30 to 31, an eased t of 0.5 gives 30.5.
    connect(animation, &QVariantAnimation::valueChanged, this, [this, from, center](const QVariant &v) {
        const double t = v.toDouble();
        m_center = {from.latitude + (center.latitude - from.latitude) * t,
                    from.longitude + (center.longitude - from.longitude) * t};
        moved();
    });
    // The end sets the exact target, so the last frame cannot leave the centre short of it. The
    // pointer is cleared only if no newer animation has replaced this one.
    connect(animation, &QVariantAnimation::finished, this, [this, animation, center] {
        m_center = center;
        moved();
        if (m_centerAnimation == animation)
            m_centerAnimation = nullptr;
        animation->deleteLater();
    });
    m_centerAnimation = animation;
    animation->start();
}

void MapView::setMetresPerPoint(double metres)
{
    m_metresPerPoint = clampSpan(metres);
    moved();
}

void MapView::zoomIn()
{
    setMetresPerPoint(m_metresPerPoint / kZoomStep);
}

void MapView::zoomOut()
{
    setMetresPerPoint(m_metresPerPoint * kZoomStep);
}

// The single path after any change of centre, scale or size. The callout is placed first so it
// follows its annotation, then a deferred street fetch is scheduled, then the map repaints.
void MapView::moved()
{
    placeCallout();
    scheduleStreets();
    update();
}

QPointF MapView::pointForCoordinate(const MapCoordinate &c) const
{
    const double metresPerDegreeLng = kMetresPerDegreeLat * std::cos(m_center.latitude * M_PI / 180.0);
    const double x = (c.longitude - m_center.longitude) * metresPerDegreeLng / m_metresPerPoint;
    const double y = -(c.latitude - m_center.latitude) * kMetresPerDegreeLat / m_metresPerPoint;
    return {width() / 2.0 + x, height() / 2.0 + y};
}

// Inverse of pointForCoordinate. When the longitude scale is not positive, the longitude offset is
// dropped instead of dividing by it.
MapCoordinate MapView::coordinateForPoint(const QPointF &p) const
{
    const double metresPerDegreeLng = kMetresPerDegreeLat * std::cos(m_center.latitude * M_PI / 180.0);
    const double dx = (p.x() - width() / 2.0) * m_metresPerPoint;
    const double dy = (p.y() - height() / 2.0) * m_metresPerPoint;
    return {m_center.latitude - dy / kMetresPerDegreeLat,
            m_center.longitude + (metresPerDegreeLng > 0 ? dx / metresPerDegreeLng : 0)};
}

// ---------------------------------------------------------------- user location

void MapView::setShowsUserLocation(bool on)
{
    // Setting the same value again returns early, so the delegate hears start and stop only on
    // real changes. The location manager is made once, on the first enable, and reused after that.
    if (on == m_showsUserLocation)
        return;
    m_showsUserLocation = on;
    m_userLocation->setUpdating(on);
    if (on) {
        if (!m_locationManager) {
            m_locationManager = new LocationManager(this);
            connect(m_locationManager, &LocationManager::locationUpdated, this, &MapView::userLocationDidUpdate);
            // The delegate is looked up again on each failure, so a delegate destroyed in the
            // meantime is skipped.
            connect(m_locationManager, &LocationManager::failed, this, [this](int error) {
                if (MapViewDelegate *d = delegate())
                    d->mapViewDidFailToLocateUserWithError(this, error);
            });
        }
        if (MapViewDelegate *d = delegate())
            d->mapViewWillStartLocatingUser(this);
        m_locationManager->startUpdatingLocation();
    } else {
        if (m_locationManager)
            m_locationManager->stopUpdatingLocation();
        if (MapViewDelegate *d = delegate())
            d->mapViewDidStopLocatingUser(this);
    }
    update();
}

// Reports are dropped while showing is off or when the coordinate is invalid. Any tracking mode
// other than 0 recentres the map, without animation, on each update.
void MapView::userLocationDidUpdate(const Location &location)
{
    if (!m_showsUserLocation || !location.coordinate.isValid())
        return;
    m_userLocation->setLocation(location);
    if (m_trackingMode != 0)
        setCenterCoordinate(m_userLocation->coordinate(), false);
    update();
    if (MapViewDelegate *d = delegate())
        d->mapViewDidUpdateUserLocation(this, m_userLocation);
}

// ---------------------------------------------------------------- annotations

QList<MapAnnotation *> MapView::annotations() const
{
    QList<MapAnnotation *> out;
    out.reserve(m_annotations.size());
    for (const auto &a : m_annotations) {
        if (a)
            out.append(a);
    }
    return out;
}

// The delegate may return a new view or one from the reuse queue. With no delegate, or a null
// answer, a pin with no reuse identifier is made, and such a pin is deleted rather than queued
// when removed. Reparenting makes the map the owner of every view it shows.
MapAnnotationView *MapView::makeView(MapAnnotation *annotation)
{
    MapAnnotationView *view = nullptr;
    if (MapViewDelegate *d = delegate())
        view = d->mapViewViewForAnnotation(this, annotation);
    if (!view)
        view = new PinAnnotationView(annotation, QString());
    view->setParent(this);
    view->setAnnotation(annotation);
    // A view the delegate took from the reuse queue is no longer waiting there.
    for (auto &queue : m_reuseQueue)
        queue.removeAll(view);
    return view;
}

void MapView::addAnnotation(MapAnnotation *annotation)
{
    addAnnotations({annotation});
}

// Null and already shown annotations are skipped, so adding twice is harmless. destroyed is
// connected uniquely, so forget runs once per object. Pins that want a drop are collected and
// started together.
void MapView::addAnnotations(const QList<MapAnnotation *> &annotations)
{
    QList<MapAnnotationView *> drops;
    for (MapAnnotation *a : annotations) {
        if (!a || m_views.contains(a))
            continue;
        m_annotations.append(a);
        connect(a, &QObject::destroyed, this, &MapView::forget, Qt::UniqueConnection);
        MapAnnotationView *view = makeView(a);
        m_views.insert(a, view);
        if (auto *pin = qobject_cast<PinAnnotationView *>(view); pin && pin->animatesDrop())
            drops.append(pin);
    }
    startDrops(drops);
    update();
}

// With animations off nothing is lifted, so pins simply appear resting. Otherwise all dropping
// pins share one animation, and restarting it from full lift sends any pins still dropping from an
// earlier batch back to the top with the new ones.
void MapView::startDrops(const QList<MapAnnotationView *> &views)
{
    if (views.isEmpty() || !Environment::instance().animationsEnabled())
        return;
    for (MapAnnotationView *v : views) {
        // The cast holds because addAnnotations passes only PinAnnotationView instances.
        static_cast<PinAnnotationView *>(v)->setDropLift(1.0);
        m_dropping.append(v);
    }
    if (!m_dropAnimation) {
        m_dropAnimation = new QVariantAnimation(this);
        m_dropAnimation->setDuration(400);
        m_dropAnimation->setStartValue(1.0);
        m_dropAnimation->setEndValue(0.0);
        m_dropAnimation->setEasingCurve(QEasingCurve::OutBounce);
        // m_dropping holds guarded pointers, so a view deleted mid-drop is skipped rather than
        // touched.
        connect(m_dropAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            for (const auto &view : std::as_const(m_dropping)) {
                if (view)
                    static_cast<PinAnnotationView *>(view.data())->setDropLift(v.toDouble());
            }
            update();
        });
        // On finish, every surviving pin rests at lift 0 and the list empties, ready for the next
        // batch.
        connect(m_dropAnimation, &QVariantAnimation::finished, this, [this] {
            for (const auto &view : std::as_const(m_dropping)) {
                if (view)
                    static_cast<PinAnnotationView *>(view.data())->setDropLift(0);
            }
            m_dropping.clear();
            update();
        });
    }
    m_dropAnimation->stop();
    m_dropAnimation->start();
}

void MapView::removeAnnotation(MapAnnotation *annotation)
{
    removeAnnotations({annotation});
}

// Closes the callout if the removed annotation is selected and stops watching its destruction. Its
// view then waits under its reuse identifier, up to kMaxReusableViews per identifier. Views
// without an identifier, or beyond the cap, are deleted later.
void MapView::removeAnnotations(const QList<MapAnnotation *> &annotations)
{
    for (MapAnnotation *a : annotations) {
        if (!a)
            continue;
        if (m_selected == a)
            selectAnnotation(nullptr);
        disconnect(a, &QObject::destroyed, this, &MapView::forget);
        m_annotations.removeAll(QPointer<MapAnnotation>(a));
        MapAnnotationView *view = m_views.take(a);
        if (!view)
            continue;
        view->setAnnotation(nullptr);
        // operator[] creates an empty queue the first time an identifier is seen.
        QList<MapAnnotationView *> *queue =
            view->reuseIdentifier().isEmpty() ? nullptr : &m_reuseQueue[view->reuseIdentifier()];
        if (queue && queue->size() < kMaxReusableViews)
            queue->append(view);
        else
            view->deleteLater();
    }
    update();
}

// Runs when an annotation object is destroyed; by then QPointers to it read null. A null
// m_selected with an open callout therefore means the selected annotation is the one going. The
// raw pointer is used only as a hash key and is never dereferenced.
void MapView::forget(QObject *annotation)
{
    auto *a = static_cast<MapAnnotation *>(annotation);
    if (m_selected.isNull() && m_callout)
        selectAnnotation(nullptr);
    // The list holds QPointers, so the destroyed entry is found by being null rather than by its
    // address.
    m_annotations.removeIf([](const QPointer<MapAnnotation> &p) { return p.isNull(); });
    if (MapAnnotationView *view = m_views.take(a)) {
        view->setAnnotation(nullptr);
        // Views of destroyed annotations are never queued for reuse.
        view->deleteLater();
    }
    update();
}

MapAnnotationView *MapView::viewForAnnotation(MapAnnotation *annotation) const
{
    return m_views.value(annotation);
}

// Takes the oldest queued view and lets it reset itself, or returns null when none is waiting.
// makeView later removes it from every queue again, which does nothing since it is already out.
MapAnnotationView *MapView::dequeueReusableAnnotationViewWithIdentifier(const QString &identifier)
{
    auto it = m_reuseQueue.find(identifier);
    if (it == m_reuseQueue.end() || it->isEmpty())
        return nullptr;
    MapAnnotationView *view = it->takeFirst();
    view->prepareForReuse();
    return view;
}

// The current callout always closes first. A new one opens only for an annotation on this map
// whose view allows callouts, so selecting null or an unknown annotation just deselects.
void MapView::selectAnnotation(MapAnnotation *annotation)
{
    delete m_callout;
    m_selected = nullptr;
    MapAnnotationView *view = annotation ? m_views.value(annotation) : nullptr;
    if (view && view->canShowCallout()) {
        m_selected = annotation;
        // The callout borrows the view's accessory and hands it back when deleted.
        m_callout = new Callout(annotation->title(), view->rightCalloutAccessoryView(), this);
        placeCallout();
        m_callout->show();
        m_callout->raise();
    }
    update();
}

// If the selected annotation has lost its view, the callout is closed instead of placed. The
// callout's size grows to its hint but never shrinks.
void MapView::placeCallout()
{
    if (!m_callout)
        return;
    MapAnnotationView *view = m_selected ? m_views.value(m_selected) : nullptr;
    if (!view) {
        delete m_callout;
        return;
    }
    const QRectF frame = view->frameAt(pointForCoordinate(m_selected->coordinate()));
    const QSize s = m_callout->sizeHint().expandedTo(m_callout->size());
    m_callout->resize(s);
    // The tail's tip is at the callout's bottom centre, so centring horizontally on the frame and
    // putting the bottom edge at the frame's top points the tail at the view.
    m_callout->move(int(std::lround(frame.center().x() - s.width() / 2.0)), int(std::lround(frame.top() - s.height())));
}

// ---------------------------------------------------------------- overlays

QList<MapOverlay *> MapView::overlays() const
{
    QList<MapOverlay *> out;
    for (const auto &o : m_overlays) {
        if (o)
            out.append(o);
    }
    return out;
}

// Duplicates are checked against both the view map and the list, because an overlay without a view
// is only in the list. An overlay for which the delegate gives no view is kept but never drawn.
void MapView::addOverlay(MapOverlay *overlay)
{
    if (!overlay || m_overlayViews.contains(overlay))
        return;
    for (const auto &o : std::as_const(m_overlays)) {
        if (o == overlay)
            return;
    }
    m_overlays.append(overlay);
    // Destruction removes the overlay's view and any null entries, then repaints.
    connect(overlay, &QObject::destroyed, this, [this](QObject *o) {
        if (MapOverlayView *v = m_overlayViews.take(static_cast<MapOverlay *>(o)))
            v->deleteLater();
        m_overlays.removeIf([](const QPointer<MapOverlay> &p) { return p.isNull(); });
        update();
    });
    MapOverlayView *view = nullptr;
    if (MapViewDelegate *d = delegate())
        view = d->mapViewViewForOverlay(this, overlay);
    if (view) {
        view->setParent(this);
        m_overlayViews.insert(overlay, view);
    }
    update();
}

void MapView::removeOverlay(MapOverlay *overlay)
{
    removeOverlays({overlay});
}

void MapView::removeOverlays(const QList<MapOverlay *> &overlays)
{
    for (MapOverlay *o : overlays) {
        if (!o)
            continue;
        // Drops every connection from the overlay's destroyed signal to this map, including the
        // lambda from addOverlay.
        disconnect(o, &QObject::destroyed, this, nullptr);
        m_overlays.removeAll(QPointer<MapOverlay>(o));
        if (MapOverlayView *v = m_overlayViews.take(o))
            v->deleteLater();
    }
    update();
}

// ---------------------------------------------------------------- street layer

void MapView::scheduleStreets()
{
    // Many moves in one event-loop turn, such as the steps of a drag, collapse into one fetch on
    // the next turn. Nothing is scheduled while the map has not appeared.
    if (m_streetsScheduled || !m_appeared)
        return;
    m_streetsScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_streetsScheduled = false;
        fetchStreets();
    });
}

void MapView::fetchStreets()
{
    // A hidden or empty widget has no visible area to cover.
    if (!m_appeared || !isVisible() || width() <= 0 || height() <= 0)
        return;
    const MapCoordinate nw = coordinateForPoint(QPointF(0, 0));
    const MapCoordinate se = coordinateForPoint(QPointF(width(), height()));
    if (!nw.isValid() || !se.isValid())
        return;
    const QPoint a = areaOf(se.latitude, nw.longitude);
    const QPoint b = areaOf(nw.latitude, se.longitude);
    // The grid cells come from the north-west and south-east corners. For example, cells x 10..13
    // and y 5..9 make 4×5 = 20, under the cap of 24; one more column makes 25 and nothing is
    // fetched. The product is computed in qint64, so a huge span cannot overflow.
    if (qint64(b.x() - a.x() + 1) * (b.y() - a.y() + 1) > kMaxAreasOnShow)
        return;
    for (int y = a.y(); y <= b.y(); ++y) {
        for (int x = a.x(); x <= b.x(); ++x) {
            const QPoint key(x, y);
            // operator[] inserts a fresh area. A failed request removes it again, so the next
            // fetch retries that area.
            Area &area = m_areas[key];
            if (area.loaded || area.request)
                continue;
            const double south = y * kAreaDegrees;
            const double west = x * kAreaDegrees;
            QUrl url(MapManager::serviceUrl() + QStringLiteral("/map/streets"));
            // The bbox is sent as south, west, north, east with six decimals.
            url.setQuery(QStringLiteral("bbox=%1,%2,%3,%4")
                             .arg(south, 0, 'f', 6)
                             .arg(west, 0, 'f', 6)
                             .arg(south + kAreaDegrees, 0, 'f', 6)
                             .arg(west + kAreaDegrees, 0, 'f', 6));
            auto *request = new HttpRequest(url, this);
            area.request = request;
            connect(request, &HttpRequest::finished, this, [this, key](HttpRequest *r) {
                const QByteArray body = r->responseData();
                r->deleteLater();
                // The area counts as loaded from its reply on: a move while the reply is read
                // (the request is gone by then) does not ask for it again.
                m_areas[key].loaded = true;
                // Parsing runs on the thread pool through the static parseStreets, which touches
                // no member. The watcher delivers the result back on this object's thread.
                auto *watcher = new QFutureWatcher<QList<MapStreet>>(this);
                connect(watcher, &QFutureWatcher<QList<MapStreet>>::finished, this, [this, watcher] {
                    const QList<MapStreet> streets = watcher->result();
                    watcher->deleteLater();
                    streetsArrived(streets);
                });
                watcher->setFuture(QtConcurrent::run(&MapView::parseStreets, body));
            });
            connect(request, &HttpRequest::failed, this, [this, key](HttpRequest *r) {
                r->deleteLater();
                // Asked for again when the map next moves.
                m_areas.remove(key);
            });
            request->startAsynchronous();
        }
    }
}

// Streets are keyed by kind and name. A later street with the same kind and name, from any area,
// replaces the earlier one, and all unnamed streets of one kind share a single entry.
void MapView::streetsArrived(const QList<MapStreet> &streets)
{
    for (const MapStreet &s : streets)
        m_streets.insert(QString::number(int(s.kind)) + QLatin1Char('|') + s.name, s);
    update();
}

QList<MapStreet> MapView::parseStreets(const QByteArray &body)
{
    return MapReplies::streets(body);
}

// ---------------------------------------------------------------- drawing

void MapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    render(painter);
}

// The painting order sets the stacking, with the scale bar on top. The callout is a child widget,
// so it lies above all of it.
void MapView::render(QPainter &painter)
{
    painter.fillRect(rect(), kGround);
    painter.setRenderHint(QPainter::Antialiasing);
    drawStreets(painter);
    drawOverlays(painter);
    drawUserLocation(painter);
    drawAnnotations(painter);
    drawScaleBar(painter);
}

void MapView::drawStreets(QPainter &painter) const
{
    if (m_streets.isEmpty())
        return;
    // Streets are culled by bounding box against the widget grown by 50 points, so lines just
    // outside still draw their caps into view.
    const QRectF bounds = QRectF(rect()).adjusted(-50, -50, 50, 50);
    // Street width in points follows the scale: 20 metres wide, held between 2 and 12 points. At 5
    // metres per point it is 4 points; at 1 metre it would be 20 and is held at 12.
    const double streetWidth = std::clamp(20.0 / m_metresPerPoint, 2.0, 12.0);
    struct Line
    {
        // These pointers into m_streets stay valid because nothing changes the hash while
        // painting.
        const MapStreet *street;
        QPolygonF polygon;
    };
    QList<Line> lines;
    for (const MapStreet &s : m_streets) {
        QPolygonF poly;
        poly.reserve(s.points.size());
        for (const MapCoordinate &c : s.points)
            poly.append(pointForCoordinate(c));
        // A straight street has a bounding box without width or height.
        if (!poly.boundingRect().adjusted(-1, -1, 1, 1).intersects(bounds))
            continue;
        lines.append({&s, poly});
    }
    // Water first, then the streets' casings and fills, then metro lines, then names.
    for (const Line &l : lines) {
        if (l.street->kind != MapStreet::Water)
            continue;
        // A closed water line, with its first point equal to its last, is a filled area. An open
        // one is drawn as a river 1.6 times the street width.
        if (l.polygon.isClosed()) {
            painter.setPen(QPen(kWaterLine, 1));
            painter.setBrush(kWaterFill);
            painter.drawPolygon(l.polygon);
        } else {
            painter.setPen(QPen(kWaterFill, streetWidth * 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(l.polygon);
        }
    }
    painter.setBrush(Qt::NoBrush);
    // All casings are drawn before any fill, so crossing streets merge instead of one casing
    // cutting across another street.
    for (const Line &l : lines) {
        if (l.street->kind == MapStreet::Street) {
            painter.setPen(QPen(kStreetCasing, streetWidth + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(l.polygon);
        }
    }
    for (const Line &l : lines) {
        if (l.street->kind == MapStreet::Street) {
            painter.setPen(QPen(kStreetFill, streetWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(l.polygon);
        }
    }
    for (const Line &l : lines) {
        if (l.street->kind == MapStreet::Metro) {
            painter.setPen(QPen(kMetroLine, 2.5, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin));
            painter.drawPolyline(l.polygon);
        }
    }
    // Each name once, on the longest piece of its line inside the map, along it.
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QRectF inside = QRectF(rect()).adjusted(20, 20, -20, -20);
    for (const Line &l : lines) {
        if (l.street->name.isEmpty())
            continue;
        int best = -1;
        double bestLength = 0;
        // Only segments whose midpoint lies at least 20 points inside the edges are candidates.
        // The longest wins, and the name is skipped if that segment is shorter than the text plus
        // 8.
        for (int i = 0; i + 1 < l.polygon.size(); ++i) {
            const QPointF mid = (l.polygon[i] + l.polygon[i + 1]) / 2;
            if (!inside.contains(mid))
                continue;
            const double len = QLineF(l.polygon[i], l.polygon[i + 1]).length();
            if (len > bestLength) {
                bestLength = len;
                best = i;
            }
        }
        const double textWidth = painter.fontMetrics().horizontalAdvance(l.street->name);
        if (best < 0 || bestLength < textWidth + 8)
            continue;
        const QLineF seg(l.polygon[best], l.polygon[best + 1]);
        // QLineF::angle counts counter-clockwise with y up, so it is negated for the painter's
        // rotation. It is then folded into (-90, 90] so names never read upside down; for example,
        // a segment at 120 degrees gives -120, and adding 180 gives 60.
        double angle = -seg.angle();
        if (angle < -90)
            angle += 180;
        else if (angle > 90)
            angle -= 180;
        if (angle <= -90 + 1e-9)
            angle += 180;
        painter.save();
        painter.translate(seg.center());
        painter.rotate(angle);
        // The box is centred on the segment's middle, 16 points tall, with 2 points of margin each
        // side of the text.
        const QRectF box(-textWidth / 2 - 2, -8, textWidth + 4, 16);
        painter.setPen(l.street->kind == MapStreet::Metro ? kMetroLine
                       : l.street->kind == MapStreet::Water ? kWaterLine.darker(130)
                                                            : kLabel);
        painter.drawText(box, Qt::AlignCenter, l.street->name);
        painter.restore();
    }
}

// Only polylines with a view and at least two points are drawn. Each gets a stroke two points
// wider than lineWidth and, when the fill colour is not fully transparent, a core one point
// narrower but at least 1 point; with the default width of 1 that is 3 and 1.
void MapView::drawOverlays(QPainter &painter) const
{
    for (const auto &o : m_overlays) {
        if (!o)
            continue;
        auto *polyline = qobject_cast<MapPolyline *>(o.data());
        MapOverlayView *view = m_overlayViews.value(o.data());
        if (!polyline || !view || polyline->points().size() < 2)
            continue;
        QPolygonF poly;
        poly.reserve(polyline->points().size());
        for (const MapCoordinate &c : polyline->points())
            poly.append(pointForCoordinate(c));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(view->strokeColor(), view->lineWidth() + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(poly);
        if (view->fillColor().alpha() > 0) {
            painter.setPen(QPen(view->fillColor(), std::max(1.0, view->lineWidth() - 1), Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(poly);
        }
    }
}

// The accuracy circle's radius is the horizontal accuracy in metres over the scale, so 50 metres
// at 5 metres per point gives 10 points. Zero or negative accuracy draws only the dot.
void MapView::drawUserLocation(QPainter &painter) const
{
    if (!m_showsUserLocation || !m_userLocation->location().isValid())
        return;
    const QPointF p = pointForCoordinate(m_userLocation->coordinate());
    const double accuracy = m_userLocation->location().horizontalAccuracy;
    if (accuracy > 0) {
        const double r = accuracy / m_metresPerPoint;
        painter.setPen(QPen(QColor(30, 120, 230, 90), 1));
        painter.setBrush(QColor(30, 120, 230, 40));
        painter.drawEllipse(p, r, r);
    }
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(30, 120, 230));
    painter.drawEllipse(p, 6, 6);
}

// Annotations are drawn in insertion order, so later ones lie on top; this matches annotationAt,
// which tests from the last. Anchors more than 64 points outside the widget are skipped.
void MapView::drawAnnotations(QPainter &painter) const
{
    const QRectF bounds = QRectF(rect()).adjusted(-64, -64, 64, 64);
    for (const auto &a : m_annotations) {
        if (!a)
            continue;
        const MapAnnotationView *view = m_views.value(a.data());
        if (!view)
            continue;
        const QPointF anchor = pointForCoordinate(a->coordinate());
        if (!bounds.contains(anchor))
            continue;
        view->draw(painter, anchor);
    }
}

// Example: at 3 metres per point, 200 metres is 66.7 points and 500 would be 166.7, so the bar
// shows 200 metres. At the 400 limit it shows 20000 metres, 50 points long.
void MapView::drawScaleBar(QPainter &painter) const
{
    // The longest round length that fits in 80 points.
    static const double steps[] = {5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};
    double metres = steps[0];
    for (double s : steps) {
        if (s / m_metresPerPoint <= 80)
            metres = s;
    }
    const double length = metres / m_metresPerPoint;
    // Top left: a map taller than its screen keeps its bottom out of sight.
    const QPointF origin(10, 22);
    painter.setPen(QPen(QColor(60, 60, 60), 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(origin, origin + QPointF(length, 0));
    painter.drawLine(origin, origin + QPointF(0, -5));
    painter.drawLine(origin + QPointF(length, 0), origin + QPointF(length, -5));
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    // Lengths of 1000 metres or more are labelled in kilometres, shorter ones in metres.
    const QString text = metres >= 1000 ? QStringLiteral("%1公里").arg(metres / 1000) : QStringLiteral("%1米").arg(metres);
    painter.drawText(QPointF(origin.x() + 2, origin.y() - 6), text);
}

// ---------------------------------------------------------------- touches

MapAnnotation *MapView::annotationAt(const QPoint &pos) const
{
    // Searches from the last added annotation, which is drawn on top, so overlapping annotations
    // resolve to the visible one. A view with an empty frame gets a 16-point square around its
    // point, and every frame is widened by 4 points each side to make taps easier.
    for (int i = int(m_annotations.size()) - 1; i >= 0; --i) {
        MapAnnotation *a = m_annotations.at(i);
        const MapAnnotationView *view = a ? m_views.value(a) : nullptr;
        if (!view)
            continue;
        QRectF frame = view->frameAt(pointForCoordinate(a->coordinate()));
        if (frame.isEmpty())
            frame = QRectF(pointForCoordinate(a->coordinate()) - QPointF(8, 8), QSizeF(16, 16));
        if (frame.adjusted(-4, -4, 4, 4).contains(pos))
            return a;
    }
    return nullptr;
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragging = false;
    // The centre at press time is the base of the drag, so the map follows the pointer without
    // drift building up over many moves.
    m_pressPos = event->position().toPoint();
    m_pressCenter = m_center;
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint delta = event->position().toPoint() - m_pressPos;
    if (!m_dragging && delta.manhattanLength() < kDragThreshold)
        return;
    m_dragging = true;
    const double metresPerDegreeLng = kMetresPerDegreeLat * std::cos(m_pressCenter.latitude * M_PI / 180.0);
    // Moving the pointer down moves the centre north, and moving it right moves the centre west,
    // so the ground under the pointer follows it. At 10 metres per point, 50 points down is 500
    // metres, about 0.0045 degrees of latitude.
    m_center = {m_pressCenter.latitude + delta.y() * m_metresPerPoint / kMetresPerDegreeLat,
                m_pressCenter.longitude - delta.x() * m_metresPerPoint / metresPerDegreeLng};
    moved();
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // A drag never selects anything. A press that stayed under the threshold is a tap: it selects
    // what is under it or, on empty map, closes the callout.
    if (m_dragging)
        return;
    selectAnnotation(annotationAt(event->position().toPoint()));
}

void MapView::wheelEvent(QWheelEvent *event)
{
    // One wheel event zooms one step, whatever the size of its delta. Purely horizontal scrolling
    // does nothing but is still accepted.
    const int delta = event->angleDelta().y();
    if (delta > 0)
        zoomIn();
    else if (delta < 0)
        zoomOut();
    event->accept();
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The centre stays at the widget's middle, so a resize has to re-place the callout and may
    // bring new areas into view.
    moved();
}

void MapView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Covers a map that becomes visible after it appeared, since fetchStreets skips invisible
    // widgets.
    scheduleStreets();
}
