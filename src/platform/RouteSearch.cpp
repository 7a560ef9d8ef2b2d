/*
 * Runs route searches and reverse geocoding as HTTP GET requests to the maps service and hands the
 * decoded answers to a weakly held delegate. start() builds the URL, cancels the search of the
 * same family (route or geocoding) and tags each HttpRequest with its Kind in userInfo; finished()
 * and failed() read the tag back to route the reply. Successful bodies are decoded on a thread
 * pool. Each family keeps a generation counter, bumped on every start and cancel, so a decoding
 * that ends after a newer search or a cancel delivers nothing. deliverRoute() and deliverAddress()
 * pick the delegate callback.
 */
#include "RouteSearch.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent>

#include "HttpRequest.h"
#include "MapManager.h"
#include "MapReplies.h"

namespace {

const char kKindKey[] = "kind";

// Six decimals, comma-separated: latitude 39.9 and longitude 116.4 become "39.900000,116.400000".
QString coordinateText(const MapCoordinate &c)
{
    return QString::number(c.latitude, 'f', 6) + QLatin1Char(',') + QString::number(c.longitude, 'f', 6);
}

// The result of a background decoding: only the member for the request's kind is filled, and error
// holds 0, BadReply or the service's status.
struct Decoded
{
    RouteResult route;
    AddressResult address;
    int error = 0;
};

} // namespace

RouteSearch::RouteSearch(QObject *parent) : QObject(parent) {}

RouteSearch::~RouteSearch()
{
    cancel();
}

void RouteSearch::setDelegate(RouteSearchDelegate *delegate)
{
    m_delegate = delegate;
}

RouteSearchDelegate *RouteSearch::delegate() const
{
    return m_delegate.get();
}

bool RouteSearch::walkingSearch(const QString &, const PlanNode &start, const QString &, const PlanNode &end)
{
    // Rejected before any request is made, so a search under way is not cancelled.
    if (!start.pt.isValid() || !end.pt.isValid())
        return false;
    return this->start(Walking, QStringLiteral("/route/walking"),
                       {{QStringLiteral("origin"), coordinateText(start.pt)},
                        {QStringLiteral("destination"), coordinateText(end.pt)}});
}

bool RouteSearch::drivingSearch(const QString &, const PlanNode &start, const QString &, const PlanNode &end,
                                const QList<PlanNode> &wayPoints)
{
    if (!start.pt.isValid() || !end.pt.isValid())
        return false;
    QList<QPair<QString, QString>> query{{QStringLiteral("origin"), coordinateText(start.pt)},
                                         {QStringLiteral("destination"), coordinateText(end.pt)}};
    QStringList ways;
    // One invalid way point rejects the whole search; two valid ones become
    // "waypoints=LAT,LNG|LAT,LNG".
    for (const PlanNode &w : wayPoints) {
        if (!w.pt.isValid())
            return false;
        ways.append(coordinateText(w.pt));
    }
    if (!ways.isEmpty())
        query.append({QStringLiteral("waypoints"), ways.join(QLatin1Char('|'))});
    return this->start(Driving, QStringLiteral("/route/driving"), query);
}

bool RouteSearch::transitSearch(const QString &city, const PlanNode &start, const PlanNode &end)
{
    if (city.trimmed().isEmpty() || !start.pt.isValid() || !end.pt.isValid())
        return false;
    return this->start(Transit, QStringLiteral("/route/transit"),
                       {{QStringLiteral("city"), city},
                        {QStringLiteral("origin"), coordinateText(start.pt)},
                        {QStringLiteral("destination"), coordinateText(end.pt)}});
}

bool RouteSearch::reverseGeocode(const MapCoordinate &coordinate)
{
    if (!coordinate.isValid())
        return false;
    return start(Geocoding, QStringLiteral("/geocoder/reverse"), {{QStringLiteral("location"), coordinateText(coordinate)}});
}

bool RouteSearch::start(Kind kind, const QString &path, const QList<QPair<QString, QString>> &query)
{
    QUrl url(MapManager::serviceUrl() + path);
    // Checked before the cancels below, so a bad service URL leaves the search under way running.
    if (!url.isValid())
        return false;
    QUrlQuery q;
    for (const auto &item : query)
        q.addQueryItem(item.first, QString::fromLatin1(QUrl::toPercentEncoding(item.second, ",|")));
    url.setQuery(q);
    if (kind == Geocoding)
        cancelGeocoding();
    else
        cancelRouteSearch();
    auto *request = new HttpRequest(url, this);
    // The kind travels with the request, so one pair of finished/failed slots serves all four
    // kinds.
    request->setUserInfo({{QString::fromLatin1(kKindKey), int(kind)}});
    connect(request, &HttpRequest::finished, this, &RouteSearch::finished);
    connect(request, &HttpRequest::failed, this, &RouteSearch::failed);
    (kind == Geocoding ? m_geocoding : m_route) = request;
    request->startAsynchronous();
    return true;
}

void RouteSearch::cancel()
{
    cancelRouteSearch();
    cancelGeocoding();
}

void RouteSearch::cancelRouteSearch()
{
    // Bumping the generation drops a decoding already running for the old request;
    // clearDelegatesAndCancel stops one still waiting for its reply.
    ++m_routeGeneration;
    if (m_route) {
        m_route->clearDelegatesAndCancel();
        m_route->deleteLater();
    }
    m_route = nullptr;
}

void RouteSearch::cancelGeocoding()
{
    ++m_geoGeneration;
    if (m_geocoding) {
        m_geocoding->clearDelegatesAndCancel();
        m_geocoding->deleteLater();
    }
    m_geocoding = nullptr;
}

bool RouteSearch::isSearching() const
{
    return !m_route.isNull();
}

bool RouteSearch::isGeocoding() const
{
    return !m_geocoding.isNull();
}

void RouteSearch::failed(HttpRequest *request)
{
    // HttpRequest errors map onto Error; anything not listed, such as a reset connection, becomes
    // NetworkError.
    const Kind kind = Kind(request->userInfo().value(QString::fromLatin1(kKindKey)).toInt());
    int error = NetworkError;
    switch (request->error()) {
    case HttpRequest::Error::TimedOut:
        error = TimedOut;
        break;
    case HttpRequest::Error::HttpStatus:
        error = HttpStatus;
        break;
    case HttpRequest::Error::Decode:
    case HttpRequest::Error::TooLarge:
    case HttpRequest::Error::EmptyBody:
        error = BadReply;
        break;
    default:
        break;
    }
    request->deleteLater();
    if (kind == Geocoding) {
        m_geocoding = nullptr;
        deliverAddress({}, error);
    } else {
        m_route = nullptr;
        deliverRoute(kind, {}, error);
    }
}

void RouteSearch::finished(HttpRequest *request)
{
    const Kind kind = Kind(request->userInfo().value(QString::fromLatin1(kKindKey)).toInt());
    const QByteArray body = request->responseData();
    request->deleteLater();
    // The request stays "running" until its reply is decoded.
    const quint64 generation = kind == Geocoding ? m_geoGeneration : m_routeGeneration;
    auto *watcher = new QFutureWatcher<Decoded>(this);
    connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher, kind, generation] {
        const Decoded d = watcher->result();
        watcher->deleteLater();
        if (kind == Geocoding) {
            if (generation != m_geoGeneration)
                return;
            m_geocoding = nullptr;
            deliverAddress(d.address, d.error);
        } else {
            if (generation != m_routeGeneration)
                return;
            m_route = nullptr;
            deliverRoute(kind, d.route, d.error);
        }
    });
    // The body is copied into the task and the static parsers use no member, so the decoding
    // thread shares no state with this object.
    watcher->setFuture(QtConcurrent::run([body, kind] {
        Decoded d;
        if (kind == Geocoding)
            d.address = parseAddress(body, &d.error);
        else
            d.route = parseRoute(body, kind, &d.error);
        return d;
    }));
}

void RouteSearch::deliverRoute(Kind kind, const RouteResult &result, int error)
{
    RouteSearchDelegate *d = delegate();
    if (!d)
        return;
    // Driving gets a pointer to the (empty) result even on an error; walking and transit get null
    // then.
    const RouteResult *r = error == 0 || kind == Driving ? &result : nullptr;
    switch (kind) {
    case Walking:
        d->onGetWalkingRouteResult(this, r, error);
        break;
    case Driving:
        d->onGetDrivingRouteResult(this, r, error);
        break;
    case Transit:
        d->onGetTransitRouteResult(this, r, error);
        break;
    // Geocoding answers go through deliverAddress(), never through here.
    case Geocoding:
        break;
    }
}

void RouteSearch::deliverAddress(const AddressResult &result, int error)
{
    if (RouteSearchDelegate *d = delegate())
        d->onGetAddrResult(this, error == 0 ? &result : nullptr, error);
}

// The cast keeps the kind's number, so Walking, Driving and Transit must have the same values in
// MapReplies::Kind.
RouteResult RouteSearch::parseRoute(const QByteArray &body, Kind kind, int *error)
{
    return MapReplies::route(body, MapReplies::Kind(kind), error);
}

AddressResult RouteSearch::parseAddress(const QByteArray &body, int *error)
{
    return MapReplies::address(body, error);
}
