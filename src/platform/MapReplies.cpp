/*
 * Turns the maps service's JSON replies into route, address and street-layer values. route and
 * address first pass the body through readEnvelope, which gives the status as the error and hands
 * over the result object. A Reader then walks that object and throws Bad on any missing, wrongly
 * typed or out-of-bounds field; the catch turns this into BadReply with an empty result. The
 * Reader counts every coordinate it reads, so one reply keeps at most kMaxPoints. streets is
 * lenient instead: it skips bad points and short lines and stops at fixed limits rather than
 * failing.
 */
#include "MapReplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Caps on one route reply: coordinates across the whole reply, steps per route, plans, and transit
// lines per plan. Going over any of them throws Bad, and the whole reply then fails.
constexpr int kMaxPoints = 200000;
constexpr int kMaxSteps = 2000;
constexpr int kMaxPlans = 20;
constexpr int kMaxLines = 20;

// Reads the reply's parts; any missing or wrongly typed field throws this.
struct Bad
{
};

struct Reader
{
    // Coordinates read so far by this Reader. One Reader serves a whole reply, so the kMaxPoints
    // cap applies to the reply, not to each line.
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
    // Values outside ±1e9 are rejected before converting, so int(d) cannot overflow. Fractions are
    // truncated toward zero: 12.9 becomes 12 and -3.7 becomes -3.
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
    // Reads a two-number array as latitude then longitude. The coordinate must pass isValid, and
    // each accepted point raises the count, so the 200001st point of a reply throws.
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
    // The node's location is required, but its name is optional: a missing or non-string name
    // becomes an empty string.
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
    // A transit route is a walk between stops and needs only its text. Walking and driving routes
    // need a steps list instead. Distance is optional and defaults to 0.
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
        // The step count is checked before any step is read, so an over-long list fails without
        // parsing its entries.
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
    // points, on, off, text and kind are required. name and stops fall back to an empty string and
    // 0 when absent or of another type.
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
    // Anything that is not a JSON object at the top level is BadReply.
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = MapReplies::BadReply;
        return false;
    }
    const QJsonValue status = doc.object().value(QStringLiteral("status"));
    // The status must be a whole number. A fractional status such as 1.5 is BadReply rather than
    // being truncated to 1.
    if (!status.isDouble() || status.toDouble() != std::floor(status.toDouble())) {
        *error = MapReplies::BadReply;
        return false;
    }
    const int code = status.toInt();
    if (code != 0) {
        // The service's own codes are positive; anything else is not the service's answer.
        *error = code > 0 ? code : MapReplies::BadReply;
        return false;
    }
    // A zero status without a result object is also BadReply, so a true return always comes with
    // result filled.
    const QJsonValue r = doc.object().value(QStringLiteral("result"));
    if (!r.isObject()) {
        *error = MapReplies::BadReply;
        return false;
    }
    *result = r.toObject();
    *error = 0;
    return true;
}


// Limits for the street layer. Unlike the route caps, these cut the list short instead of failing
// the reply.
constexpr int kMaxStreets = 2000;
constexpr int kMaxStreetPoints = 20000;

// Point reader for the street layer. It reports false on a malformed or invalid pair instead of
// throwing, and leaves out untouched in that case.
bool readPoint(const QJsonValue &v, MapCoordinate *out)
{
    const QJsonArray a = v.toArray();
    if (a.size() != 2 || !a.at(0).isDouble() || !a.at(1).isDouble())
        return false;
    MapCoordinate c{a.at(0).toDouble(), a.at(1).toDouble()};
    if (!c.isValid())
        return false;
    *out = c;
    return true;
}

} // namespace

// Nodes are read before plans, so each walking or driving plan copies its start and end points
// from the start and end nodes. Transit plans carry their own start, end, price and lines. On any
// Bad the partly filled result is dropped and an empty one is returned.
RouteResult MapReplies::route(const QByteArray &body, Kind kind, int *error)
{
    RouteResult out;
    QJsonObject result;
    // readEnvelope has already set error, passing a positive service status through unchanged.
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
            // Every plan, of any kind, needs a routes array. The number of routes is not capped,
            // but their points and steps still count toward the caps.
            for (const QJsonValue &route : r.array(p, "routes")) {
                if (!route.isObject())
                    throw Bad{};
                plan.routes.append(r.route(route.toObject(), transit));
            }
            out.plans.append(plan);
        }
        // Waypoints are optional and read only for driving. For the other kinds they are ignored
        // even when present.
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

// Both address and location are required. A nonzero status returns an empty AddressResult, with
// the status as the error.
AddressResult MapReplies::address(const QByteArray &body, int *error)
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

// Has no error output: a body that is not JSON, a missing or non-numeric status, or a missing
// streets list all yield an empty list.
QList<MapStreet> MapReplies::streets(const QByteArray &body)
{
    QList<MapStreet> out;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonObject root = doc.object();
    const QJsonValue status = root.value(QStringLiteral("status"));
    if (!status.isDouble() || status.toInt() != 0)
        return out;
    const QJsonArray list = root.value(QStringLiteral("result")).toObject().value(QStringLiteral("streets")).toArray();
    // Points are counted across all streets. Once kMaxStreetPoints are kept, every later street
    // gets none and is dropped by the two-point check.
    int points = 0;
    for (const QJsonValue &v : list) {
        if (out.size() >= kMaxStreets)
            break;
        const QJsonObject o = v.toObject();
        MapStreet s;
        s.name = o.value(QStringLiteral("name")).toString();
        const QString kind = o.value(QStringLiteral("kind")).toString();
        // Any kind other than metro or water, including a missing kind, is drawn as a street.
        s.kind = kind == QLatin1String("metro") ? MapStreet::Metro
            : kind == QLatin1String("water")    ? MapStreet::Water
                                                : MapStreet::Street;
        for (const QJsonValue &p : o.value(QStringLiteral("points")).toArray()) {
            MapCoordinate c;
            if (points >= kMaxStreetPoints)
                break;
            // A bad point is skipped without failing its street, and it does not count toward the
            // limit.
            if (readPoint(p, &c)) {
                s.points.append(c);
                ++points;
            }
        }
        // A line needs two points to be drawn, so streets left with fewer after skipping are
        // dropped.
        if (s.points.size() >= 2)
            out.append(s);
    }
    return out;
}

