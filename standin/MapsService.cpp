/*
 * Serves the maps endpoints from one fixture loaded at construction, answering every request by
 * dispatch on the request key to a const builder. The builder returns a status-wrapped JSON
 * object. Walking and driving share streetRoute, which asks streetLegs for up to four straight
 * legs between each pair of consecutive points. streetLegs in turn picks its streets with
 * nearestStreet. Transit picks one or two rides on the loaded lines and joins them with
 * grid-shaped walks from walkRoute. Every distance is a flat-earth approximation in metres, scaled
 * per degree and by the cosine of latitude for longitude.
 */
#include "MapsService.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

#include "FixtureStore.h"
#include "StandinHttpService.h"
#include "StandinServer.h"

namespace {

const QString kFixture = QStringLiteral("maps/area.json");
// Metres in one degree of latitude; longitude degrees are scaled down by cos(lat) in metresLng.
constexpr double kMetresPerDegree = 111320.0;
// Points farther than this from the fixture's centre get OutOfArea.
constexpr double kAreaRadius = 50000.0;
constexpr double kMaxWalk = 30000.0;
// Transit below this straight-line distance answers TooClose.
constexpr double kMinTransit = 500.0;
// Only beyond this straight-line distance does transit try two rides with a transfer.
constexpr double kSecondLineBeyond = 3000.0;
// Upper bound on the gap between consecutive output points; stretch divides each straight leg by
// it.
constexpr double kPointSpacing = 40.0;
constexpr double kWalkKmh = 4.5;
constexpr double kDriveKmh = 25.0;
constexpr double kBusKmh = 20.0;
constexpr double kMetroKmh = 35.0;
// Added once per ride to the transit time.
constexpr int kWaitMinutes = 3;

using Point = MapsService::Point;

double metresLat(double dLat) { return dLat * kMetresPerDegree; }
// At latitude 30, 0.001 degree of longitude is about 111.32 × 0.866 ≈ 96.4 m.
double metresLng(double dLng, double lat) { return dLng * kMetresPerDegree * std::cos(lat * M_PI / 180.0); }

double distance(const Point &a, const Point &b)
{
    const double y = metresLat(b.lat - a.lat);
    const double x = metresLng(b.lng - a.lng, (a.lat + b.lat) / 2);
    return std::sqrt(x * x + y * y);
}

// Along the streets' grid: north-south, then east-west.
double gridDistance(const Point &a, const Point &b)
{
    // Sum of the two axis distances, so 300 m north and 400 m east give 700 m, where distance
    // gives 500 m.
    return std::abs(metresLat(b.lat - a.lat)) + std::abs(metresLng(b.lng - a.lng, (a.lat + b.lat) / 2));
}

// Rounds to the nearest ten metres: 47 m gives lround(4.7) = 5, so 50; 4 m gives 0, which the step
// texts lift to 10.
int roundTen(double m) { return int(std::lround(m / 10.0)) * 10; }

QJsonArray pointJson(const Point &p)
{
    // Six decimals: a tenth of a metre.
    return {std::round(p.lat * 1e6) / 1e6, std::round(p.lng * 1e6) / 1e6};
}

// Points from a to b, at most kPointSpacing apart, both ends included.
QJsonArray stretch(const Point &a, const Point &b)
{
    // For 100 m, n = ceil(2.5) = 3, giving four points about 33 m apart; a zero-length leg still
    // yields two identical points because n is at least 1.
    const int n = std::max(1, int(std::ceil(distance(a, b) / kPointSpacing)));
    QJsonArray out;
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        out.append(pointJson({a.lat + (b.lat - a.lat) * t, a.lng + (b.lng - a.lng) * t}));
    }
    return out;
}

// Clock hours of a straight stretch: 0 north, 3 east, 6 south, 9 west.
int heading(const Point &a, const Point &b)
{
    // Only the larger axis counts, so a diagonal leg is rounded to one of four headings; equal
    // magnitudes go to north or south.
    const double y = metresLat(b.lat - a.lat);
    const double x = metresLng(b.lng - a.lng, a.lat);
    if (std::abs(y) >= std::abs(x))
        return y >= 0 ? 0 : 6;
    return x >= 0 ? 3 : 9;
}

QString headingName(int h)
{
    switch (h) {
    case 0:
        return QStringLiteral("北");
    case 3:
        return QStringLiteral("东");
    case 6:
        return QStringLiteral("南");
    default:
        return QStringLiteral("西");
    }
}

QString turnName(int from, int to)
{
    // The clockwise difference in clock hours: north (0) to east (3) is 3, a right turn; east to
    // north is 9, a left turn; 6 is a U-turn; anything else reads as straight on.
    switch ((to - from + 12) % 12) {
    case 3:
        return QStringLiteral("右转");
    case 9:
        return QStringLiteral("左转");
    case 6:
        return QStringLiteral("掉头");
    default:
        return QStringLiteral("直行");
    }
}

QJsonObject duration(int totalMinutes)
{
    // Splits minutes into whole units: 1500 gives 1 day, (1500 % 1440) / 60 = 1 hour and 0
    // minutes.
    return {{"days", totalMinutes / 1440}, {"hours", (totalMinutes % 1440) / 60}, {"minutes", totalMinutes % 60}};
}

int minutesAt(double metres, double kmh)
{
    // Truncates: at 4.5 km/h a minute covers 75 m, so 1000 m gives 13 minutes.
    return int(metres / (kmh * 1000.0 / 60.0));
}

QJsonObject status(int code)
{
    return {{"status", code}, {"result", QJsonObject()}};
}

QJsonObject ok(const QJsonObject &result)
{
    return {{"status", 0}, {"result", result}};
}

QJsonObject node(const Point &p, const QString &name = {})
{
    return {{"name", name}, {"location", pointJson(p)}};
}

// Accepts "LAT,LNG" only, with optional spaces around each number; extra commas, non-numbers,
// infinities or NaN fail and leave out untouched.
bool parsePoint(const QString &text, Point *out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    bool okLat = false;
    bool okLng = false;
    const double lat = parts[0].trimmed().toDouble(&okLat);
    const double lng = parts[1].trimmed().toDouble(&okLng);
    if (!okLat || !okLng || !std::isfinite(lat) || !std::isfinite(lng))
        return false;
    *out = {lat, lng};
    return true;
}

} // namespace

MapsService::MapsService(StandinServer *server) : QObject(server), m_server(server)
{
    setObjectName(QStringLiteral("MapsService"));
    load();
    StandinHttpService *http = server->http(StandinServer::Maps);
    // Every path goes to the same answer(), which tells them apart by the request key; load() has
    // already filled the data the handlers read.
    for (const QString &path : {QStringLiteral("/map/streets"), QStringLiteral("/route/walking"),
                                QStringLiteral("/route/driving"), QStringLiteral("/route/transit"),
                                QStringLiteral("/geocoder/reverse")})
        http->route(path, [this](const StandinRequest &r) { return answer(r); });
}

void MapsService::load()
{
    // Missing keys leave zero or empty values, so a street without "at" lies at 0 and a line
    // without "kind" counts as kind 0.
    const QJsonObject area = QJsonDocument::fromJson(m_server->fixtures()->raw(kFixture)).object();
    const QJsonArray centre = area.value(QStringLiteral("centre")).toArray();
    m_centre = {centre.at(0).toDouble(), centre.at(1).toDouble()};
    m_province = area.value(QStringLiteral("province")).toString();
    m_city = area.value(QStringLiteral("city")).toString();
    for (const QJsonValue &v : area.value(QStringLiteral("streets")).toArray()) {
        const QJsonObject o = v.toObject();
        // Any axis other than "ns" makes an east-west street; "at", "from" and "to" are then
        // latitude, longitude and longitude.
        m_streets.append({o.value(QStringLiteral("name")).toString(),
                          o.value(QStringLiteral("axis")).toString() == QLatin1String("ns"),
                          o.value(QStringLiteral("at")).toDouble(), o.value(QStringLiteral("from")).toDouble(),
                          o.value(QStringLiteral("to")).toDouble()});
    }
    m_water = area.value(QStringLiteral("water")).toArray();
    for (const QJsonValue &v : area.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject o = v.toObject();
        // Stops keep their fixture order, which transit relies on both for counting stops and for
        // drawing a ride between them.
        Line line{o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("kind")).toInt(), {}};
        for (const QJsonValue &s : o.value(QStringLiteral("stops")).toArray()) {
            const QJsonArray loc = s.toObject().value(QStringLiteral("location")).toArray();
            line.stops.append({s.toObject().value(QStringLiteral("name")).toString(),
                               {loc.at(0).toDouble(), loc.at(1).toDouble()}});
        }
        m_lines.append(line);
    }
}

StandinReply MapsService::answer(const StandinRequest &request)
{
    QJsonObject reply;
    const QString key = request.key;
    if (key == QLatin1String("map/streets")) {
        const QStringList box = request.queryValue(QStringLiteral("bbox")).split(QLatin1Char(','));
        double v[4] = {};
        bool good = box.size() == 4;
        for (int i = 0; good && i < 4; ++i)
            v[i] = box[i].toDouble(&good);
        reply = good ? streets(v[0], v[1], v[2], v[3]) : status(BadParameter);
    } else if (key == QLatin1String("geocoder/reverse")) {
        Point p;
        reply = parsePoint(request.queryValue(QStringLiteral("location")), &p) ? reverseGeocode(p) : status(BadParameter);
    } else {
        Point origin;
        Point destination;
        if (!parsePoint(request.queryValue(QStringLiteral("origin")), &origin)
            || !parsePoint(request.queryValue(QStringLiteral("destination")), &destination)) {
            reply = status(BadParameter);
        } else if (key == QLatin1String("route/walking")) {
            reply = walking(origin, destination);
        } else if (key == QLatin1String("route/driving")) {
            QList<Point> ways;
            const QString text = request.queryValue(QStringLiteral("waypoints"));
            bool good = true;
            // An empty waypoints value means none; otherwise each '|'-separated part must parse,
            // and one bad part turns the whole reply into BadParameter.
            if (!text.isEmpty()) {
                for (const QString &part : text.split(QLatin1Char('|'))) {
                    Point w;
                    good = good && parsePoint(part, &w);
                    ways.append(w);
                }
            }
            reply = good ? driving(origin, destination, ways) : status(BadParameter);
        } else {
            reply = transit(request.queryValue(QStringLiteral("city")), origin, destination);
        }
    }
    return StandinReply::json(QJsonDocument(reply));
}

int MapsService::checkPoint(const Point &p) const
{
    // Exactly 0,0 counts as a missing fix, so it is rejected even though it is a valid coordinate.
    if ((p.lat == 0 && p.lng == 0) || std::abs(p.lat) > 90 || std::abs(p.lng) > 180
        || distance(p, m_centre) > kAreaRadius)
        return OutOfArea;
    return Ok;
}

// ---------------------------------------------------------------- street layer

QJsonObject MapsService::streets(double south, double west, double north, double east) const
{
    // Written as negations so that a NaN bound also fails, and a zero-height or zero-width box is
    // refused.
    if (!(south < north) || !(west < east))
        return status(BadParameter);
    // Inclusive overlap of two boxes, so a street ending exactly on the box edge is included.
    const auto touches = [&](double s, double w, double n, double e) {
        return s <= north && n >= south && w <= east && e >= west;
    };
    QJsonArray out;
    for (const Street &s : m_streets) {
        const Point a = s.northSouth ? Point{s.from, s.at} : Point{s.at, s.from};
        const Point b = s.northSouth ? Point{s.to, s.at} : Point{s.at, s.to};
        if (!touches(std::min(a.lat, b.lat), std::min(a.lng, b.lng), std::max(a.lat, b.lat), std::max(a.lng, b.lng)))
            continue;
        out.append(QJsonObject{{"name", s.name}, {"kind", "street"}, {"points", QJsonArray{pointJson(a), pointJson(b)}}});
    }
    for (const Line &l : m_lines) {
        // Only lines of kind 1 are drawn, each as its stops joined in order; other lines appear
        // only in transit answers.
        if (l.kind != 1 || l.stops.isEmpty())
            continue;
        QJsonArray points;
        double s = 90, w = 180, n = -90, e = -180;
        for (const Stop &stop : l.stops) {
            points.append(pointJson(stop.pt));
            s = std::min(s, stop.pt.lat), n = std::max(n, stop.pt.lat);
            w = std::min(w, stop.pt.lng), e = std::max(e, stop.pt.lng);
        }
        if (touches(s, w, n, e))
            out.append(QJsonObject{{"name", l.name}, {"kind", "metro"}, {"points", points}});
    }
    // Water entries are passed on unchanged, tested by the box of their points; one without points
    // keeps the inverted start box and fails the test.
    for (const QJsonValue &v : m_water) {
        double s = 90, w = 180, n = -90, e = -180;
        for (const QJsonValue &p : v.toObject().value(QStringLiteral("points")).toArray()) {
            const double lat = p.toArray().at(0).toDouble();
            const double lng = p.toArray().at(1).toDouble();
            s = std::min(s, lat), n = std::max(n, lat), w = std::min(w, lng), e = std::max(e, lng);
        }
        if (touches(s, w, n, e))
            out.append(v);
    }
    return ok({{"streets", out}});
}

// ---------------------------------------------------------------- walking and driving

const MapsService::Street *MapsService::nearestStreet(bool northSouth, double at, double spanFrom, double spanTo) const
{
    // The span may be given in either order; a street qualifies as covering it only when its
    // from..to encloses lo..hi, which assumes from is not above to.
    const double lo = std::min(spanFrom, spanTo);
    const double hi = std::max(spanFrom, spanTo);
    const Street *best = nullptr;
    const Street *bestAny = nullptr;
    for (const Street &s : m_streets) {
        if (s.northSouth != northSouth)
            continue;
        if (!bestAny || std::abs(s.at - at) < std::abs(bestAny->at - at))
            bestAny = &s;
        // The 1e-9 slack lets a street that ends exactly where the span ends still count as
        // covering it.
        if (s.from <= lo + 1e-9 && s.to >= hi - 1e-9 && (!best || std::abs(s.at - at) < std::abs(best->at - at)))
            best = &s;
    }
    // A covering street is preferred; failing that, the nearest street of that axis whatever its
    // span; null only when the fixture has no street of that axis.
    return best ? best : bestAny;
}

QList<MapsService::Leg> MapsService::streetLegs(const Point &o, const Point &d) const
{
    // Either along a north-south street near the start and then an east-west one near the
    // end, or the other way round; the one with the shorter unnamed stretches.
    QList<Leg> best;
    double bestCost = std::numeric_limits<double>::infinity();
    // Pattern 0 goes north-south first, pattern 1 east-west first; on equal cost the first one
    // found is kept because of the >= test below.
    for (int pattern = 0; pattern < 2; ++pattern) {
        const bool nsFirst = pattern == 0;
        // The second street is chosen first, near the destination, and its position then fixes how
        // far the first street must reach.
        const Street *second = nsFirst ? nearestStreet(false, d.lat, o.lng, d.lng) : nearestStreet(true, d.lng, o.lat, d.lat);
        if (!second)
            continue;
        const Street *first = nsFirst ? nearestStreet(true, o.lng, o.lat, second->at)
                                      : nearestStreet(false, o.lat, o.lng, second->at);
        if (!first)
            continue;
        Point a, b, c;
        if (nsFirst) {
            a = {o.lat, first->at};
            b = {second->at, first->at};
            c = {second->at, d.lng};
        } else {
            a = {first->at, o.lng};
            b = {first->at, second->at};
            c = {d.lat, second->at};
        }
        // Only the unnamed walks to and from the streets are scored, not the length along them.
        const double cost = distance(o, a) + distance(c, d);
        if (cost >= bestCost)
            continue;
        bestCost = cost;
        best.clear();
        // Legs under a metre are dropped, so a start already on the street gives no empty step; if
        // neither pattern found streets the list is empty and the route has no steps.
        for (const Leg &leg : {Leg{o, a, QString()}, Leg{a, b, first->name}, Leg{b, c, second->name}, Leg{c, d, QString()}}) {
            if (distance(leg.from, leg.to) >= 1.0)
                best.append(leg);
        }
    }
    return best;
}

QJsonObject MapsService::streetRoute(const QList<Point> &via, bool drive, double *metres) const
{
    const QString move = drive ? QStringLiteral("行驶") : QStringLiteral("步行");
    QJsonArray points;
    QJsonArray steps;
    double total = 0;
    // Kept across consecutive via pairs, so a driving waypoint produces a turn step rather than a
    // second departure.
    int lastHeading = -1;
    for (int i = 0; i + 1 < via.size(); ++i) {
        for (const Leg &leg : streetLegs(via[i], via[i + 1])) {
            const double length = distance(leg.from, leg.to);
            const int h = heading(leg.from, leg.to);
            // Shown lengths are rounded to tens and never below 10, while the total keeps exact
            // metres.
            const int shown = std::max(10, roundTen(length));
            QString text;
            if (lastHeading < 0) {
                text = leg.street.isEmpty()
                    ? QStringLiteral("向%1出发，%2约%3米").arg(headingName(h), move).arg(shown)
                    : QStringLiteral("向%1出发，沿%2%3约%4米").arg(headingName(h), leg.street, move).arg(shown);
            } else {
                const QString turn = turnName(lastHeading, h);
                text = leg.street.isEmpty() ? QStringLiteral("%1，%2约%3米").arg(turn, move).arg(shown)
                                            : QStringLiteral("%1进入%2，%3约%4米").arg(turn, leg.street, move).arg(shown);
            }
            // Each leg's points go in as one nested array, so "points" holds one array per
            // straight stretch.
            points.append(stretch(leg.from, leg.to));
            steps.append(QJsonObject{{"location", pointJson(leg.from)}, {"text", text}, {"direction", h}});
            lastHeading = h;
            total += length;
        }
    }
    *metres = total;
    return {{"distance", int(std::lround(total))}, {"points", points}, {"steps", steps}};
}

QJsonObject MapsService::walking(const Point &origin, const Point &destination) const
{
    if (checkPoint(origin) != Ok || checkPoint(destination) != Ok)
        return status(OutOfArea);
    double metres = 0;
    const QJsonObject route = streetRoute({origin, destination}, false, &metres);
    // The limit applies to the route along the streets, which is usually longer than the straight
    // line.
    if (metres > kMaxWalk)
        return status(TooFar);
    const QJsonObject plan{{"duration", duration(minutesAt(metres, kWalkKmh))},
                           {"distance", int(std::lround(metres))},
                           {"routes", QJsonArray{route}}};
    return ok({{"start", node(origin)}, {"end", node(destination)}, {"plans", QJsonArray{plan}}});
}

QJsonObject MapsService::driving(const Point &origin, const Point &destination, const QList<Point> &waypoints) const
{
    QList<Point> via{origin};
    via.append(waypoints);
    via.append(destination);
    for (const Point &p : via) {
        if (checkPoint(p) != Ok)
            return status(OutOfArea);
    }
    double metres = 0;
    const QJsonObject route = streetRoute(via, true, &metres);
    // Driving adds a fixed two minutes to the travel time; waypoints are checked for the area like
    // the ends.
    const QJsonObject plan{{"duration", duration(minutesAt(metres, kDriveKmh) + 2)},
                           {"distance", int(std::lround(metres))},
                           {"routes", QJsonArray{route}}};
    QJsonObject result{{"start", node(origin)}, {"end", node(destination)}, {"plans", QJsonArray{plan}}};
    if (!waypoints.isEmpty()) {
        QJsonArray nodes;
        // Waypoints are named by street and house number only, without province, city or district.
        for (const Point &w : waypoints)
            nodes.append(node(w, addressOf(w, false)));
        result.insert(QStringLiteral("waypoints"), nodes);
    }
    return ok(result);
}

// ---------------------------------------------------------------- transit

namespace {

struct Ride
{
    // An index into m_lines and the indices of the boarding and alighting stops on it; -1 until
    // set.
    int line = -1;
    int on = -1;
    int off = -1;
};

// A walk from a to b, north-south first; its text names where it ends.
QJsonObject walkRoute(const Point &a, const Point &b, const QString &to, double *metres)
{
    // The corner shares the end's latitude and the start's longitude, so the walk goes north-south
    // and then east-west.
    const Point corner{b.lat, a.lng};
    QJsonArray points;
    if (distance(a, corner) >= 1.0)
        points.append(stretch(a, corner));
    if (distance(corner, b) >= 1.0)
        points.append(stretch(corner, b));
    *metres = gridDistance(a, b);
    return {{"distance", int(std::lround(*metres))},
            {"points", points},
            {"text", QStringLiteral("步行约%1米，到达%2").arg(std::max(10, roundTen(*metres))).arg(to)}};
}

} // namespace

QJsonObject MapsService::transit(const QString &city, const Point &origin, const Point &destination) const
{
    // Any non-blank city is accepted; its value is not used further.
    if (city.trimmed().isEmpty())
        return status(NoCity);
    if (checkPoint(origin) != Ok || checkPoint(destination) != Ok)
        return status(OutOfArea);
    const double straight = distance(origin, destination);
    if (straight < kMinTransit)
        return status(TooClose);

    // Index of the stop closest in straight-line distance; on ties the earlier stop wins, and the
    // line must have at least one stop.
    const auto nearestStop = [this](int line, const Point &p) {
        int best = 0;
        for (int i = 1; i < m_lines[line].stops.size(); ++i) {
            if (distance(m_lines[line].stops[i].pt, p) < distance(m_lines[line].stops[best].pt, p))
                best = i;
        }
        return best;
    };
    const auto stopOf = [this](const Ride &r, bool on) { return m_lines[r.line].stops[on ? r.on : r.off]; };

    QList<Ride> rides;
    double bestCost = std::numeric_limits<double>::infinity();
    // Every ordered pair of distinct lines is tried: board at l1's stop nearest the origin, alight
    // at l2's stop nearest the destination, with the transfer at the closest pair of stops by grid
    // distance.
    if (straight > kSecondLineBeyond) {
        for (int l1 = 0; l1 < m_lines.size(); ++l1) {
            for (int l2 = 0; l2 < m_lines.size(); ++l2) {
                if (l1 == l2 || m_lines[l1].stops.isEmpty() || m_lines[l2].stops.isEmpty())
                    continue;
                const int on1 = nearestStop(l1, origin);
                const int off2 = nearestStop(l2, destination);
                int off1 = -1;
                int on2 = -1;
                double transfer = std::numeric_limits<double>::infinity();
                for (int i = 0; i < m_lines[l1].stops.size(); ++i) {
                    for (int j = 0; j < m_lines[l2].stops.size(); ++j) {
                        const double w = gridDistance(m_lines[l1].stops[i].pt, m_lines[l2].stops[j].pt);
                        // Excluding on1 and off2 guarantees each ride moves at least one stop.
                        if (i != on1 && j != off2 && w < transfer) {
                            transfer = w;
                            off1 = i;
                            on2 = j;
                        }
                    }
                }
                // No transfer pair exists when a line has only its boarding or alighting stop, so
                // this pair is skipped.
                if (off1 < 0)
                    continue;
                // The cost counts only the walks, not the riding distance.
                const double cost = gridDistance(origin, m_lines[l1].stops[on1].pt) + transfer
                    + gridDistance(m_lines[l2].stops[off2].pt, destination);
                if (cost < bestCost) {
                    bestCost = cost;
                    rides = {Ride{l1, on1, off1}, Ride{l2, on2, off2}};
                }
            }
        }
    }
    // Also reached when two rides were never tried or none qualified; then a single ride is tried.
    if (rides.isEmpty()) {
        // A single ride must beat walking the whole way by grid distance; if none does, rides stay
        // empty and the answer is one walk with no lines.
        bestCost = gridDistance(origin, destination);
        for (int l = 0; l < m_lines.size(); ++l) {
            if (m_lines[l].stops.isEmpty())
                continue;
            const Ride r{l, nearestStop(l, origin), nearestStop(l, destination)};
            if (r.on == r.off)
                continue;
            const double cost = gridDistance(origin, stopOf(r, true).pt) + gridDistance(stopOf(r, false).pt, destination);
            if (cost < bestCost) {
                bestCost = cost;
                rides = {r};
            }
        }
    }

    QJsonArray routes;
    QJsonArray lines;
    double total = 0;
    double minutes = 0;
    Point here = origin;
    for (const Ride &r : rides) {
        const Line &line = m_lines[r.line];
        const Stop on = stopOf(r, true);
        const Stop off = stopOf(r, false);
        double walked = 0;
        // Each ride starts with a walk from where the previous part ended, the origin first and
        // then the last alighting stop.
        routes.append(walkRoute(here, on.pt, on.name, &walked));
        total += walked;
        minutes += walked / (kWalkKmh * 1000.0 / 60.0);
        QJsonArray points;
        double ridden = 0;
        // Rides may run against the fixture's stop order; the loop then walks the indices
        // downwards.
        const int step = r.off > r.on ? 1 : -1;
        for (int i = r.on; i != r.off; i += step) {
            const QJsonArray part = stretch(line.stops[i].pt, line.stops[i + step].pt);
            // After the first stop-to-stop piece, each piece's first point repeats the previous
            // piece's last one and is skipped.
            for (int k = points.isEmpty() ? 0 : 1; k < part.size(); ++k)
                points.append(part[k]);
            ridden += distance(line.stops[i].pt, line.stops[i + step].pt);
        }
        const int stops = std::abs(r.off - r.on);
        total += ridden;
        // Kind 0 rides at bus speed; every other kind at metro speed.
        minutes += kWaitMinutes + ridden / ((line.kind == 0 ? kBusKmh : kMetroKmh) * 1000.0 / 60.0);
        lines.append(QJsonObject{{"name", line.name},
                                 {"kind", line.kind},
                                 {"stops", stops},
                                 {"text", QStringLiteral("在%1上车，乘坐%2，经过%3站").arg(on.name, line.name).arg(stops)},
                                 {"on", node(on.pt, on.name)},
                                 {"off", node(off.pt, off.name)},
                                 {"points", points}});
        here = off.pt;
    }
    double walked = 0;
    routes.append(walkRoute(here, destination, QStringLiteral("终点"), &walked));
    total += walked;
    minutes += walked / (kWalkKmh * 1000.0 / 60.0);

    const double km = total / 1000.0;
    // The fare covers all metres, walks included: 7400 m gives 11 + 4.4 × 2.5 = 22.0, and anything
    // up to 3 km gives 11.
    const double price = 11.0 + std::max(0.0, km - 3.0) * 2.5;
    const QJsonObject plan{{"duration", duration(int(minutes))},
                           {"distance", int(std::lround(total))},
                           {"price", std::round(price * 10) / 10},
                           {"start", pointJson(origin)},
                           {"end", pointJson(destination)},
                           {"lines", lines},
                           {"routes", routes}};
    return ok({{"start", node(origin)}, {"end", node(destination)}, {"plans", QJsonArray{plan}}});
}

// ---------------------------------------------------------------- reverse geocoding

QString MapsService::addressOf(const Point &p, bool withRegion) const
{
    const Street *nearest = nullptr;
    double nearestMetres = std::numeric_limits<double>::infinity();
    for (const Street &s : m_streets) {
        // Projects the point onto the street's segment, clamped to its ends, so the distance is to
        // the nearest point of that stretch.
        const double along = s.northSouth ? std::clamp(p.lat, s.from, s.to) : std::clamp(p.lng, s.from, s.to);
        const Point foot = s.northSouth ? Point{along, s.at} : Point{s.at, along};
        const double m = distance(p, foot);
        if (m < nearestMetres) {
            nearestMetres = m;
            nearest = &s;
        }
    }
    if (!nearest)
        return {};
    // House numbers every 12 m from the street's south or west end, odd on one side.
    const double along = nearest->northSouth ? metresLat(std::max(0.0, p.lat - nearest->from))
                                             : metresLng(std::max(0.0, p.lng - nearest->from), p.lat);
    const bool farSide = nearest->northSouth ? p.lng > nearest->at : p.lat > nearest->at;
    // Each 24 m holds one pair of numbers: 50 m along gives 2 × 2 = 4, then 5 on the near side or
    // 6 on the far side (east of a north-south street, north of an east-west one).
    const int number = 2 * int(along / 24.0) + (farSide ? 2 : 1);
    QString address = nearest->name + QString::number(number) + QStringLiteral("号");
    if (!withRegion)
        return address;
    // The district is the default unless the longitude test or, failing that, the latitude test
    // picks another; the longitude test wins when both hold.
    QString district = QStringLiteral("下城区");
    if (p.lng < 120.1500)
        district = QStringLiteral("西湖区");
    else if (p.lat < 30.2630)
        district = QStringLiteral("上城区");
    return m_province + m_city + district + address;
}

QJsonObject MapsService::reverseGeocode(const Point &location) const
{
    // Only the area check applies here; addressOf itself accepts any point.
    if (checkPoint(location) != Ok)
        return status(OutOfArea);
    return ok({{"location", pointJson(location)}, {"address", addressOf(location, true)}});
}
