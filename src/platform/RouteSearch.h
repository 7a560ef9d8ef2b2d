#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "MapTypes.h"
#include "WeakDelegate.h"

class HttpRequest;
class RouteSearch;

class RouteSearchDelegate
{
public:
    virtual ~RouteSearchDelegate() = default;
    // result is null when error is not 0 (walking, transit) ...
    virtual void onGetWalkingRouteResult(RouteSearch *search, const RouteResult *result, int error) {}
    // ... while driving always gets a result (empty on an error).
    virtual void onGetDrivingRouteResult(RouteSearch *search, const RouteResult *result, int error) {}
    virtual void onGetTransitRouteResult(RouteSearch *search, const RouteResult *result, int error) {}
    virtual void onGetAddrResult(RouteSearch *search, const AddressResult *result, int error) {}
};

// Route search (walking, driving with way points, transit in a city) and reverse geocoding,
// answered by the maps service over HTTP (MapManager::serviceUrl()):
//   GET /route/walking?origin=LAT,LNG&destination=LAT,LNG
//   GET /route/driving?origin=...&destination=...[&waypoints=LAT,LNG|LAT,LNG]
//   GET /route/transit?city=CITY&origin=...&destination=...
//   GET /geocoder/reverse?location=LAT,LNG
// each answering {"status": code, "result": {...}}.
//
// Each call answers at once whether the search started: not for an invalid coordinate, nor
// a transit search without a city. A started search ends in exactly one callback on the main
// thread: error 0 with the result, the service's non-zero status, or one of Error for a
// time-out (the HTTP client's default), a transport error, a non-2xx reply, a body that is
// not JSON or lacks a field. Replies are decoded off the main thread.
//
// One route search and one geocoding run at a time: starting a route search cancels the route
// search under way, a geocoding the geocoding under way, and cancelled searches answer
// nothing. cancel() stops both.
class RouteSearch : public QObject
{
    Q_OBJECT
public:
    enum Error {
        NoError = 0,
        NetworkError = -1, // no connection, reset, dropped
        TimedOut = -2,
        HttpStatus = -3,   // a reply that is not 2xx
        BadReply = -4,     // not JSON, a missing or wrongly typed field, over a bound
    };
    enum Kind { Walking, Driving, Transit, Geocoding };

    explicit RouteSearch(QObject *parent = nullptr);
    ~RouteSearch() override;

    void setDelegate(RouteSearchDelegate *delegate);
    RouteSearchDelegate *delegate() const;

    bool walkingSearch(const QString &startCity, const PlanNode &start, const QString &endCity, const PlanNode &end);
    bool drivingSearch(const QString &startCity, const PlanNode &start, const QString &endCity, const PlanNode &end,
                       const QList<PlanNode> &wayPoints = {});
    bool transitSearch(const QString &city, const PlanNode &start, const PlanNode &end);
    bool reverseGeocode(const MapCoordinate &coordinate);

    void cancel();
    void cancelRouteSearch();
    void cancelGeocoding();
    bool isSearching() const;
    bool isGeocoding() const;

    // Decoding of the service's replies (any thread). error is 0 or BadReply, or the status.
    static RouteResult parseRoute(const QByteArray &body, Kind kind, int *error);
    static AddressResult parseAddress(const QByteArray &body, int *error);

private:
    bool start(Kind kind, const QString &path, const QList<QPair<QString, QString>> &query);
    void deliverRoute(Kind kind, const RouteResult &result, int error);
    void deliverAddress(const AddressResult &result, int error);
    void finished(HttpRequest *request);
    void failed(HttpRequest *request);

    WeakDelegate<RouteSearchDelegate> m_delegate;
    QPointer<HttpRequest> m_route;
    QPointer<HttpRequest> m_geocoding;
    // Bumped by every start and cancel, so a decoding that ends after either is dropped.
    quint64 m_routeGeneration = 0;
    quint64 m_geoGeneration = 0;
};
