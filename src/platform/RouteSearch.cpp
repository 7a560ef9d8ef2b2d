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

namespace {

constexpr int kMaxPoints = 200000;
constexpr int kMaxSteps = 2000;
constexpr int kMaxPlans = 20;
constexpr int kMaxLines = 20;
const char kKindKey[] = "kind";

QString coordinateText(const MapCoordinate &c)
{
    return QString::number(c.latitude, 'f', 6) + QLatin1Char(',') + QString::number(c.longitude, 'f', 6);
}

// Reads the reply's parts; any missing or wrongly typed field throws this.
struct Bad
{
};

struct Reader
{
    int points = 0;

    QJsonObject object(const QJsonObject &o, const char *key) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isObject())
            throw Bad{};
        return v.toObject();
    }
    QJsonArray array(const QJsonObject &o, const char *key) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isArray())
            throw Bad{};
        return v.toArray();
    }
    double number(const QJsonObject &o, const char *key) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            throw Bad{};
        return v.toDouble();
    }
    int whole(const QJsonObject &o, const char *key) const
    {
        const double d = number(o, key);
        if (d < -1e9 || d > 1e9)
            throw Bad{};
        return int(d);
    }
    QString text(const QJsonObject &o, const char *key) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            throw Bad{};
        return v.toString();
    }
    MapCoordinate point(const QJsonValue &v)
    {
        const QJsonArray a = v.toArray();
        if (!v.isArray() || a.size() != 2 || !a.at(0).isDouble() || !a.at(1).isDouble())
            throw Bad{};
        const MapCoordinate c{a.at(0).toDouble(), a.at(1).toDouble()};
        if (!c.isValid() || ++points > kMaxPoints)
            throw Bad{};
        return c;
    }
    MapCoordinate point(const QJsonObject &o, const char *key) { return point(o.value(QLatin1String(key))); }
    QList<MapCoordinate> line(const QJsonValue &v)
    {
        if (!v.isArray())
            throw Bad{};
        QList<MapCoordinate> out;
        for (const QJsonValue &p : v.toArray())
            out.append(point(p));
        return out;
    }
    PlanNode node(const QJsonObject &o, const char *key)
    {
        const QJsonObject n = object(o, key);
        PlanNode out;
        out.pt = point(n, "location");
        out.name = n.value(QStringLiteral("name")).toString();
        return out;
    }
    RouteTime time(const QJsonObject &plan) const
    {
        const QJsonObject d = object(plan, "duration");
        RouteTime t;
        t.days = whole(d, "days");
        t.hours = whole(d, "hours");
        t.minutes = whole(d, "minutes");
        return t;
    }
    MapRoute route(const QJsonObject &o, bool transit)
    {
        MapRoute r;
        for (const QJsonValue &leg : array(o, "points"))
            r.points.append(line(leg));
        r.distance = o.contains(QStringLiteral("distance")) ? whole(o, "distance") : 0;
        if (transit) {
            r.text = text(o, "text");
            return r;
        }
        const QJsonArray steps = array(o, "steps");
        if (steps.size() > kMaxSteps)
            throw Bad{};
        for (const QJsonValue &v : steps) {
            if (!v.isObject())
                throw Bad{};
            const QJsonObject s = v.toObject();
            RouteStep step;
            step.pt = point(s, "location");
            step.content = text(s, "text");
            step.direction = whole(s, "direction");
            r.steps.append(step);
        }
        return r;
    }
    TransitLine transitLine(const QJsonObject &o)
    {
        TransitLine l;
        l.points = line(o.value(QStringLiteral("points")));
        l.getOnStop = node(o, "on");
        l.getOffStop = node(o, "off");
        l.text = text(o, "text");
        l.kind = whole(o, "kind");
        l.name = o.value(QStringLiteral("name")).toString();
        l.stops = o.value(QStringLiteral("stops")).toInt();
        return l;
    }
};

// The status of a reply, and its result object when the status is 0.
bool readEnvelope(const QByteArray &body, int *error, QJsonObject *result)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = RouteSearch::BadReply;
        return false;
    }
    const QJsonValue status = doc.object().value(QStringLiteral("status"));
    if (!status.isDouble() || status.toDouble() != std::floor(status.toDouble())) {
        *error = RouteSearch::BadReply;
        return false;
    }
    const int code = status.toInt();
    if (code != 0) {
        // The service's own codes are positive; anything else is not the service's answer.
        *error = code > 0 ? code : RouteSearch::BadReply;
        return false;
    }
    const QJsonValue r = doc.object().value(QStringLiteral("result"));
    if (!r.isObject()) {
        *error = RouteSearch::BadReply;
        return false;
    }
    *result = r.toObject();
    *error = 0;
    return true;
}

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
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

RouteSearchDelegate *RouteSearch::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

bool RouteSearch::walkingSearch(const QString &, const PlanNode &start, const QString &, const PlanNode &end)
{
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
    case Geocoding:
        break;
    }
}

void RouteSearch::deliverAddress(const AddressResult &result, int error)
{
    if (RouteSearchDelegate *d = delegate())
        d->onGetAddrResult(this, error == 0 ? &result : nullptr, error);
}

RouteResult RouteSearch::parseRoute(const QByteArray &body, Kind kind, int *error)
{
    RouteResult out;
    QJsonObject result;
    if (!readEnvelope(body, error, &result))
        return {};
    try {
        Reader r;
        out.startNode = r.node(result, "start");
        out.endNode = r.node(result, "end");
        const QJsonArray plans = r.array(result, "plans");
        if (plans.size() > kMaxPlans)
            throw Bad{};
        for (const QJsonValue &v : plans) {
            if (!v.isObject())
                throw Bad{};
            const QJsonObject p = v.toObject();
            RoutePlan plan;
            plan.time = r.time(p);
            plan.distance = r.whole(p, "distance");
            const bool transit = kind == Transit;
            if (transit) {
                plan.startPt = r.point(p, "start");
                plan.endPt = r.point(p, "end");
                plan.price = r.number(p, "price");
                const QJsonArray lines = r.array(p, "lines");
                if (lines.size() > kMaxLines)
                    throw Bad{};
                for (const QJsonValue &l : lines) {
                    if (!l.isObject())
                        throw Bad{};
                    plan.lines.append(r.transitLine(l.toObject()));
                }
            } else {
                plan.startPt = out.startNode.pt;
                plan.endPt = out.endNode.pt;
            }
            for (const QJsonValue &route : r.array(p, "routes")) {
                if (!route.isObject())
                    throw Bad{};
                plan.routes.append(r.route(route.toObject(), transit));
            }
            out.plans.append(plan);
        }
        if (kind == Driving && result.contains(QStringLiteral("waypoints"))) {
            for (const QJsonValue &w : r.array(result, "waypoints")) {
                if (!w.isObject())
                    throw Bad{};
                PlanNode node;
                node.pt = r.point(w.toObject(), "location");
                node.name = r.text(w.toObject(), "name");
                out.wayNodes.append(node);
            }
        }
    } catch (const Bad &) {
        *error = BadReply;
        return {};
    }
    *error = 0;
    return out;
}

AddressResult RouteSearch::parseAddress(const QByteArray &body, int *error)
{
    QJsonObject result;
    if (!readEnvelope(body, error, &result))
        return {};
    try {
        Reader r;
        AddressResult out;
        out.address = r.text(result, "address");
        out.location = r.point(result, "location");
        *error = 0;
        return out;
    } catch (const Bad &) {
        *error = BadReply;
        return {};
    }
}
