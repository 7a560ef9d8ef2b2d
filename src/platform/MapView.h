#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "LocationManager.h"
#include "MapAnnotation.h"
#include "MapReplies.h"
#include "MapTypes.h"

class HttpRequest;
class MapAnnotationView;
class MapOverlay;
class MapOverlayView;
class MapView;
class QVariantAnimation;

// What a map view asks of and tells the screen that shows it.
class MapViewDelegate
{
public:
    virtual ~MapViewDelegate() = default;
    // The view for an annotation as it joins the map; nullptr for the map's own (a red pin
    // with a callout). The map view owns what it gets.
    virtual MapAnnotationView *mapViewViewForAnnotation(MapView *mapView, MapAnnotation *annotation)
    {
        return nullptr;
    }
    // The look of an overlay; nullptr draws nothing for it. The map view owns what it gets.
    virtual MapOverlayView *mapViewViewForOverlay(MapView *mapView, MapOverlay *overlay) { return nullptr; }
    virtual void mapViewDidUpdateUserLocation(MapView *mapView, MapUserLocation *userLocation) {}
    virtual void mapViewWillStartLocatingUser(MapView *mapView) {}
    virtual void mapViewDidStopLocatingUser(MapView *mapView) {}
    virtual void mapViewDidFailToLocateUserWithError(MapView *mapView, int error) {}
};

// A map drawn without picture tiles: a plain ground with the street layer the maps service
// serves for the area on show (streets, metro lines and water, with their names), the
// overlays, the user's position and the annotations in the order they joined, and a scale
// bar. Dragging moves it, the wheel zooms; a tap on an annotation's view opens its callout.
// By default about 2 km lie across its width.
//
// The street layer is asked for once per area (GET MapManager::serviceUrl()/map/streets?bbox=
// south,west,north,east, for cells of kAreaDegrees) while the map is shown between
// viewWillAppear() and viewWillDisappear(), decoded off the main thread and kept for the
// map's life; an area that fails is asked for again the next time the map moves.
//
// Annotations are the caller's: the map never deletes one, and forgets one that is deleted.
// Views and overlay views are the map's. Views with a reuse identifier go to the reuse queue
// when their annotation is removed; dequeueReusableAnnotationViewWithIdentifier hands them out.
class MapView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kDefaultSpanMetres = 2000.0;
    static constexpr double kAreaDegrees = 0.02;

    explicit MapView(QWidget *parent = nullptr);
    ~MapView() override;

    void setDelegate(MapViewDelegate *delegate);
    MapViewDelegate *delegate() const;

    void viewWillAppear();
    void viewWillDisappear();
    bool isAppeared() const { return m_appeared; }

    MapCoordinate centerCoordinate() const { return m_center; }
    // Animated: a 0.3 s glide (at once with animations off).
    void setCenterCoordinate(const MapCoordinate &center, bool animated);
    double metresPerPoint() const { return m_metresPerPoint; }
    void setMetresPerPoint(double metres);
    void zoomIn();
    void zoomOut();

    // The user's position from a location manager of the map's own while on.
    bool showsUserLocation() const { return m_showsUserLocation; }
    void setShowsUserLocation(bool on);
    MapUserLocation *userLocation() const { return m_userLocation; }
    LocationManager *locationManager() const { return m_locationManager; }
    // 0 none, 1 follow (the map keeps the user's position in its centre).
    int userTrackingMode() const { return m_trackingMode; }
    void setUserTrackingMode(int mode) { m_trackingMode = mode; }
    // What the location manager delivers while the user's position is shown.
    void userLocationDidUpdate(const Location &location);

    // --- annotations ---
    QList<MapAnnotation *> annotations() const;
    void addAnnotation(MapAnnotation *annotation);
    void addAnnotations(const QList<MapAnnotation *> &annotations);
    void removeAnnotation(MapAnnotation *annotation);
    void removeAnnotations(const QList<MapAnnotation *> &annotations);
    MapAnnotationView *viewForAnnotation(MapAnnotation *annotation) const;
    MapAnnotationView *dequeueReusableAnnotationViewWithIdentifier(const QString &identifier);
    // Opens the annotation's callout (when its view shows one); nullptr closes it.
    void selectAnnotation(MapAnnotation *annotation);
    MapAnnotation *selectedAnnotation() const { return m_selected; }
    // The open callout, or nullptr.
    QWidget *calloutView() const { return m_callout; }

    // --- overlays ---
    QList<MapOverlay *> overlays() const;
    void addOverlay(MapOverlay *overlay);
    void removeOverlay(MapOverlay *overlay);
    void removeOverlays(const QList<MapOverlay *> &overlays);
    MapOverlayView *viewForOverlay(MapOverlay *overlay) const { return m_overlayViews.value(overlay); }

    // --- projection ---
    QPointF pointForCoordinate(const MapCoordinate &c) const;
    MapCoordinate coordinateForPoint(const QPointF &p) const;

    // --- the street layer ---
    const QHash<QString, MapStreet> &streets() const { return m_streets; }
    // The areas asked for so far (tests).
    int requestedAreaCount() const { return int(m_areas.size()); }
    // Decodes a street-layer reply; empty for anything but {"status": 0, "result": {"streets": [...]}}.
    static QList<MapStreet> parseStreets(const QByteArray &body);

    // Draws everything the map shows (the widget's paint, and benchmarks).
    void render(QPainter &painter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Area
    {
        bool loaded = false;
        QPointer<HttpRequest> request;
    };

    void moved();
    void scheduleStreets();
    void fetchStreets();
    void streetsArrived(const QList<MapStreet> &streets);
    MapAnnotationView *makeView(MapAnnotation *annotation);
    void forget(QObject *annotation);
    void placeCallout();
    void drawStreets(QPainter &painter) const;
    void drawOverlays(QPainter &painter) const;
    void drawUserLocation(QPainter &painter) const;
    void drawAnnotations(QPainter &painter) const;
    void drawScaleBar(QPainter &painter) const;
    MapAnnotation *annotationAt(const QPoint &pos) const;
    void startDrops(const QList<MapAnnotationView *> &views);

    MapViewDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;

    bool m_appeared = false;
    MapCoordinate m_center;
    double m_metresPerPoint = kDefaultSpanMetres / 320.0;
    QVariantAnimation *m_centerAnimation = nullptr;

    bool m_showsUserLocation = false;
    MapUserLocation *m_userLocation = nullptr;
    LocationManager *m_locationManager = nullptr;
    int m_trackingMode = 0;

    QList<QPointer<MapAnnotation>> m_annotations;
    QHash<MapAnnotation *, MapAnnotationView *> m_views;
    QHash<QString, QList<MapAnnotationView *>> m_reuseQueue;
    QPointer<MapAnnotation> m_selected;
    QPointer<QWidget> m_callout;
    QVariantAnimation *m_dropAnimation = nullptr;
    QList<QPointer<MapAnnotationView>> m_dropping;

    QList<QPointer<MapOverlay>> m_overlays;
    QHash<MapOverlay *, MapOverlayView *> m_overlayViews;

    QHash<QPoint, Area> m_areas;
    QHash<QString, MapStreet> m_streets;
    bool m_streetsScheduled = false;

    QPoint m_pressPos;
    MapCoordinate m_pressCenter;
    bool m_dragging = false;
    bool m_pressed = false;
};
