#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "BaseViewController.h"
#include "MapView.h"
#include "Models.h"
#include "RouteSearch.h"

class Button;
class MapAnnotationView;
class ProgressOverlay;
class QLabel;
class RouteAnnotation;

// The way from the player's position to one café: walking, driving or transit, with the
// route's line, pins for the start, the end, every turn and every stop, and a two-line
// summary at the bottom whose next button steps through the pins' titles. The café map's
// callout pushes it after setNetBar().
//
// The page owns its searches: one route search and one progress overlay at a time (a new
// search cancels the one before), and leaving the page cancels its searches and hides its
// overlay, so no answer reaches a page that is gone.
class navMapViewController : public BaseViewController, public MapViewDelegate, public RouteSearchDelegate
{
    Q_OBJECT
public:
    static inline const QString MapLatitudeKey = QStringLiteral("BMKMAP_LATITUDE");
    static inline const QString MapLongitudeKey = QStringLiteral("BMKMAP_LONGITUDE");
    static inline const QString LatitudeKey = QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE");
    static inline const QString LongitudeKey = QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE");

    explicit navMapViewController(QObject *parent = nullptr);
    ~navMapViewController() override;

    void setNetBar(const netBarRule &netBar) { m_netBar = netBar; }
    const netBarRule &netBar() const { return m_netBar; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void goBack() override;

    // The mode button's tag: 0 walking, 1 driving, anything else transit.
    void searchTypeBtnAction(int tag);
    void nextBtnAction();

    void onGetWalkingRouteResult(RouteSearch *search, const RouteResult *result, int error) override;
    void onGetDrivingRouteResult(RouteSearch *search, const RouteResult *result, int error) override;
    void onGetTransitRouteResult(RouteSearch *search, const RouteResult *result, int error) override;
    void onGetAddrResult(RouteSearch *search, const AddressResult *result, int error) override;
    MapAnnotationView *mapViewViewForAnnotation(MapView *mapView, MapAnnotation *annotation) override;
    MapOverlayView *mapViewViewForOverlay(MapView *mapView, MapOverlay *overlay) override;
    MapAnnotationView *getRouteAnnotationView(MapView *mapView, RouteAnnotation *annotation);

    // The path of a file in the map pictures' bundle ("mapapi.bundle") of the app's resources.
    static QString getMyBundlePath1(const QString &fileName);
    // "1天2小时4分": days and hours when above 0, minutes + 1 always.
    static QString timeText(const RouteTime &time);
    static QString walkingSummary(const RoutePlan &plan);
    static QString drivingSummary(const RoutePlan &plan);
    static QString transitSummary(const RoutePlan &plan);

    // --- what tests read ---
    MapView *mapView() const { return m_mapView; }
    RouteSearch *search() const { return m_search; }
    QWidget *topNavTypeView() const { return m_topNavTypeView; }
    QWidget *bottomView() const { return m_bottomView; }
    QLabel *bottomLabel() const { return m_bottomLabel; }
    Button *modeButton(int tag) const;
    Button *nextButton() const { return m_nextBtn; }
    ProgressOverlay *searchOverlay() const { return m_hud; }
    int pinIndex() const { return m_pinIndex; }
    QString startAddress() const { return m_startAddress; }

private:
    void clearMap();
    void hideOverlay();
    void stopSearches();
    RouteAnnotation *addPin(int type, const MapCoordinate &at, const QString &title, int degree = 0);
    QString startTitle() const;
    void showRoute(const RouteResult &result, const QString &summary, bool driving);
    void fail(const QString &toast);

    netBarRule m_netBar;
    QPointer<MapView> m_mapView;
    RouteSearch *m_search = nullptr;
    QPointer<QWidget> m_topNavTypeView;
    QPointer<Button> walkBtn;
    QPointer<Button> driveBtn;
    QPointer<Button> busBtn;
    QPointer<QWidget> m_bottomView;
    QPointer<QLabel> m_bottomLabel;
    QPointer<Button> m_nextBtn;
    QPointer<ProgressOverlay> m_hud;
    QString m_startAddress;
    int m_pinIndex = -1;
};
