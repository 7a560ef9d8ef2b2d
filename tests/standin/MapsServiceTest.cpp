/*
 * Tests the maps service's HTTP answers for walking, driving and transit routes, reverse geocoding
 * and the street layer, including the statuses it gives to bad questions. Points travel as
 * [latitude, longitude] arrays, so the helpers below pull each part out and measure legs with
 * gps2m. The fixture's get prefixes the maps base URL, and route builds the origin and destination
 * query and checks for HTTP 200 before handing back the parsed body.
 */
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

#include "GlobalFunctions.h"
#include "MapsService.h"
#include "StandinTestHttp.h"

namespace {

// The same point as kTrack in numbers, used where the reply echoes the start back as a JSON array.
constexpr double kTrackLat = 30.27415;
constexpr double kTrackLng = 120.15515;
// 星海网络会所 is 150 m away; 王者网咖 about 5 km.
const QString kTrack = QStringLiteral("30.274150,120.155150");
const QString kNearCafe = QStringLiteral("30.280527,120.142358"); // 龙腾网络会所, about 1.4 km
const QString kFarCafe = QStringLiteral("30.317298,120.178459");  // 王者网咖

// A short or missing array gives an undefined QJsonValue, which reads as 0 here.
double lat(const QJsonValue &p) { return p.toArray().at(0).toDouble(); }
double lng(const QJsonValue &p) { return p.toArray().at(1).toDouble(); }
// Argument order is latitude then longitude for both ends, as gps2m takes them.
double metres(const QJsonValue &a, const QJsonValue &b) { return gps2m(lat(a), lng(a), lat(b), lng(b)); }

} // namespace

class MapsServiceTest : public StandinFixture
{
protected:
    Fetched get(const QString &pathAndQuery) { return fetch(url(StandinServer::Maps) + pathAndQuery); }
    // extra is appended verbatim, so callers pass it with its leading "&", e.g.
    // "&waypoints=30.266000,120.166000"; a failed status check is recorded but the body is still
    // returned.
    QJsonObject route(const QString &mode, const QString &origin, const QString &destination, const QString &extra = {})
    {
        const Fetched f = get(QStringLiteral("/route/%1?origin=%2&destination=%3%4").arg(mode, origin, destination, extra));
        EXPECT_EQ(f.status, 200);
        return f.json();
    }
};

TEST_F(MapsServiceTest, WalksKeepToTheStreetsWithAPointEveryFewDozenMetresAndOneStepPerTurn)
{
    const QJsonObject reply = route("walking", kTrack, kNearCafe);
    ASSERT_EQ(reply.value("status").toInt(), 0);
    const QJsonObject result = reply.value("result").toObject();
    const QJsonObject plan = result.value("plans").toArray().at(0).toObject();
    const QJsonObject r = plan.value("routes").toArray().at(0).toObject();
    // "points" holds one polyline per straight stretch, not a flat list of points.
    const QJsonArray legs = r.value("points").toArray();
    const QJsonArray steps = r.value("steps").toArray();
    ASSERT_GE(legs.size(), 2);
    EXPECT_EQ(steps.size(), legs.size()) << "one step per straight stretch";
    double length = 0;
    for (const QJsonValue &leg : legs) {
        const QJsonArray pts = leg.toArray();
        ASSERT_GE(pts.size(), 2);
        for (int i = 1; i < pts.size(); ++i) {
            const double d = metres(pts[i - 1], pts[i]);
            length += d;
            // Consecutive points may lie at most 50 m apart, so a 120 m stretch needs at least
            // four points.
            EXPECT_LE(d, 50.0);
            // Each stretch runs north-south or east-west.
            EXPECT_TRUE(std::abs(lat(pts[i]) - lat(pts[i - 1])) < 1e-6 || std::abs(lng(pts[i]) - lng(pts[i - 1])) < 1e-6);
        }
        // Only legs with intermediate points are checked for a first gap of at least 20 m; a
        // two-point leg may be shorter.
        if (pts.size() > 2)
            EXPECT_GE(metres(pts[0], pts[1]), 20.0);
    }
    // The reported distance is an integer, so it may differ from the summed leg lengths by
    // rounding; 2 m of slack covers that.
    EXPECT_NEAR(plan.value("distance").toInt(), length, 2.0);
    // The first step sets off along a named street; later ones turn into one.
    EXPECT_TRUE(QRegularExpression("^向[北东南西]出发，(沿\\S+路)?步行约\\d+0米$").match(steps[0]["text"].toString()).hasMatch())
        << steps[0]["text"].toString().toStdString();
    for (int i = 1; i < steps.size(); ++i)
        EXPECT_TRUE(QRegularExpression("^[左右]转(进入\\S+路)?，步行约\\d+0米$").match(steps[i]["text"].toString()).hasMatch())
            << steps[i]["text"].toString().toStdString();
    // Collects the distinct direction codes; only the four values 0, 3, 6 and 9 are accepted.
    QSet<int> directions;
    for (const QJsonValue &s : steps)
        directions.insert(s["direction"].toInt());
    for (int d : directions)
        EXPECT_TRUE(d == 0 || d == 3 || d == 6 || d == 9) << d;
    // 4.5 km/h.
    const QJsonObject time = plan.value("duration").toObject();
    // 4.5 km/h is 75 m a minute, truncated: a 1500 m walk gives 20 minutes, and 1540 m also gives
    // 20.
    EXPECT_EQ(time["hours"].toInt() * 60 + time["minutes"].toInt(), int(length / 75.0));
    // The same question gets the same answer.
    EXPECT_EQ(route("walking", kTrack, kNearCafe), reply);
}

// The drive follows the same streets as the walk, so both distances must match exactly.
TEST_F(MapsServiceTest, DrivesTakeTwentyFiveKilometresAnHourPlusTwoMinutesAndNameOnlyTheWayPointsAsked)
{
    const QJsonObject walk = route("walking", kTrack, kFarCafe).value("result").toObject();
    const QJsonObject drive = route("driving", kTrack, kFarCafe).value("result").toObject();
    const QJsonObject plan = drive["plans"].toArray().at(0).toObject();
    EXPECT_EQ(plan["distance"], walk["plans"].toArray().at(0).toObject()["distance"]);
    const QJsonObject time = plan["duration"].toObject();
    // 25 km/h is about 416.67 m a minute; 5000 m gives int(12.0) = 12, plus 2, so 14 minutes.
    EXPECT_EQ(time["hours"].toInt() * 60 + time["minutes"].toInt(), int(plan["distance"].toInt() / (25000.0 / 60)) + 2);
    EXPECT_TRUE(plan["routes"].toArray().at(0).toObject()["steps"].toArray().at(0).toObject()["text"].toString().contains("行驶"));
    // With no waypoints asked, the result must not carry a waypoints key at all.
    EXPECT_FALSE(drive.contains("waypoints"));

    const QJsonObject via = route("driving", kTrack, kFarCafe, "&waypoints=30.266000,120.166000").value("result").toObject();
    const QJsonArray ways = via["waypoints"].toArray();
    ASSERT_EQ(ways.size(), 1);
    EXPECT_TRUE(ways[0]["name"].toString().endsWith("号"));
    EXPECT_NEAR(lat(ways[0]["location"]), 30.266, 1e-9);
}

// Transit needs a city; the near destination lies within 3 km and gets a single line with a walk
// before and after.
TEST_F(MapsServiceTest, TransitRidesOneLineNearbyAndTwoBeyondThreeKilometres)
{
    const QJsonObject near = get("/route/transit?city=杭州市&origin=" + kTrack + "&destination=30.250000,120.161000").json();
    ASSERT_EQ(near["status"].toInt(), 0);
    QJsonObject plan = near.value("result").toObject().value("plans").toArray().at(0).toObject();
    ASSERT_EQ(plan["lines"].toArray().size(), 1);
    ASSERT_EQ(plan["routes"].toArray().size(), 2);
    const QJsonObject line = plan["lines"].toArray().at(0).toObject();
    EXPECT_TRUE(QRegularExpression("^在\\S+上车，乘坐\\S+，经过\\d+站$").match(line["text"].toString()).hasMatch())
        << line["text"].toString().toStdString();
    EXPECT_TRUE(line["kind"].toInt() == 0 || line["kind"].toInt() == 1);
    EXPECT_TRUE(QRegularExpression("^步行约\\d+0米，到达终点$").match(plan["routes"].toArray().at(1)["text"].toString()).hasMatch());
    const double km = plan["distance"].toInt() / 1000.0;
    // Fare is 11 plus 2.5 for each kilometre past 3; a 4.2 km ride costs 11 + 1.2 × 2.5 = 14, with
    // 0.06 of slack for rounding.
    EXPECT_NEAR(plan["price"].toDouble(), 11 + std::max(0.0, km - 3) * 2.5, 0.06);

    const QJsonObject far = get("/route/transit?city=杭州市&origin=" + kTrack + "&destination=" + kFarCafe).json();
    plan = far.value("result").toObject().value("plans").toArray().at(0).toObject();
    // Beyond 3 km the plan changes lines once, so there are two lines and three walks.
    EXPECT_EQ(plan["lines"].toArray().size(), 2);
    EXPECT_EQ(plan["routes"].toArray().size(), 3);
    EXPECT_EQ(plan["start"], QJsonArray({kTrackLat, kTrackLng}));
}

// Each case pairs a request with the status the reply must carry; driving to the same far point
// that walking refuses as TooFar succeeds with 0.
TEST_F(MapsServiceTest, BadQuestionsGetErrorStatuses)
{
    const struct
    {
        QString path;
        int status;
    } cases[] = {
        {"/route/walking?origin=0,0&destination=" + kNearCafe, MapsService::OutOfArea},
        {"/route/walking?origin=" + kTrack + "&destination=31.0,120.15", MapsService::OutOfArea},
        {"/route/walking?origin=" + kTrack + "&destination=30.55,120.15515", MapsService::TooFar},
        {"/route/driving?origin=" + kTrack + "&destination=30.55,120.15515", 0},
        {"/route/walking?origin=north&destination=" + kNearCafe, MapsService::BadParameter},
        {"/route/driving?origin=" + kTrack + "&destination=" + kNearCafe + "&waypoints=1,2|x", MapsService::BadParameter},
        {"/route/transit?origin=" + kTrack + "&destination=" + kNearCafe, MapsService::NoCity},
        {"/route/transit?city=杭州市&origin=" + kTrack + "&destination=30.275501,120.155719", MapsService::TooClose},
        {"/geocoder/reverse?location=0,0", MapsService::OutOfArea},
        {"/map/streets?bbox=30.3,120.1,30.2,120.2", MapsService::BadParameter},
    };
    // toInt(-1) makes a reply without any status fail, instead of reading as the success value 0.
    for (const auto &c : cases)
        EXPECT_EQ(get(c.path).json()["status"].toInt(-1), c.status) << c.path.toStdString();
}

TEST_F(MapsServiceTest, AddressesAndTheStreetLayerOfTheArea)
{
    const QJsonObject reply = get("/geocoder/reverse?location=" + kTrack).json();
    ASSERT_EQ(reply["status"].toInt(), 0);
    const QString address = reply.value("result").toObject().value("address").toString();
    EXPECT_TRUE(QRegularExpression("^浙江省杭州市(下城区|上城区|西湖区)\\S+路\\d+号$").match(address).hasMatch())
        << address.toStdString();

    // The box is given as two latitude,longitude corners, lower one first; the reversed box in the
    // error cases is refused.
    const QJsonObject layer = get("/map/streets?bbox=30.26,120.14,30.29,120.17").json();
    QStringList names;
    QSet<QString> kinds;
    for (const QJsonValue &s : layer.value("result").toObject().value("streets").toArray()) {
        names << s["name"].toString();
        kinds.insert(s["kind"].toString());
    }
    for (const char *name : {"延安路", "武林路", "体育场路", "凤起路", "环城北路", "地铁1号线", "西湖"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    // Exactly these three kinds may appear, none missing and none extra.
    EXPECT_EQ(kinds, QSet<QString>({"street", "metro", "water"}));
    // Far away: nothing.
    EXPECT_TRUE(get("/map/streets?bbox=40,100,40.1,100.1").json().value("result").toObject().value("streets").toArray().isEmpty());
}
