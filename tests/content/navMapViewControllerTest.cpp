#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "Button.h"
#include "Environment.h"
#include "InternalMethod.h"
#include "MapAnnotationView.h"
#include "MapOverlay.h"
#include "MapView.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "ProgressOverlay.h"
#include "RouteAnnotation.h"
#include "ScreenGallery.h"
#include "StandinFixture.h"
#include "Toast.h"
#include "Transition.h"
#include "UserDefaults.h"
#include "Window.h"
#include "navMapViewController.h"

namespace {

// Objects released with deleteLater wait for the event loop; sending the posted DeferredDelete
// events destroys them now, so QPointer checks and window replacement see them gone.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The user's stored position. SetUp writes the map keys as floats, so the start that goes out
// loses precision: 120.15515 prints as 120.155151, which is why coordinates are compared with a
// 2e-6 tolerance.
constexpr double kTrackLat = 30.27415;
constexpr double kTrackLng = 120.15515;

// The default destination. Its coordinates become the walk query's "destination" value
// "30.280527,120.142358", and its city is sent as the transit query's "city".
netBarRule cafe()
{
    netBarRule n;
    n.name = QStringLiteral("龙腾网络会所");
    n.city = QStringLiteral("杭州市");
    n.latitude = 30.280527;
    n.longitude = 120.142358;
    return n;
}

// Locations in the replies are two-element arrays in [latitude, longitude] order.
QJsonArray pt(double lat, double lng) { return {lat, lng}; }
QJsonObject node(double lat, double lng, const QString &name = {}) { return {{"name", name}, {"location", pt(lat, lng)}}; }
QJsonObject duration(int d, int h, int m) { return {{"days", d}, {"hours", h}, {"minutes", m}}; }

// A transit reply with n lines (kinds as given) and routes routes.
QByteArray transitReply(const QList<int> &kinds, int routes)
{
    // Line i runs along latitude 30.1 + i from longitude 120.0 to 120.5, so each line has its own
    // latitude and can be told apart in the joined polyline.
    QJsonArray lines;
    for (int i = 0; i < kinds.size(); ++i) {
        lines.append(QJsonObject{{"name", QStringLiteral("L%1").arg(i)},
                                 {"kind", kinds[i]},
                                 {"text", QStringLiteral("line %1").arg(i)},
                                 {"points", QJsonArray{pt(30.1 + i, 120.0), pt(30.1 + i, 120.5)}},
                                 {"on", node(30.1 + i, 120.0, "on")},
                                 {"off", node(30.1 + i, 120.5, "off")}});
    }
    QJsonArray walks;
    for (int i = 0; i < routes; ++i) {
        walks.append(QJsonObject{{"text", QStringLiteral("walk %1").arg(i)},
                                 {"points", QJsonArray{QJsonArray{pt(30.0 + i, 121.0), pt(30.0 + i, 121.5)}}}});
    }
    // A single plan of 20 minutes, 4200 metres and price 13.9. The page shows it as 21 minutes and
    // 13 yuan: one minute is added and the price is cut to a whole number.
    const QJsonObject plan{{"duration", duration(0, 0, 20)}, {"distance", 4200}, {"price", 13.9},
                           {"start", pt(kTrackLat, kTrackLng)}, {"end", pt(30.28, 120.14)},
                           {"lines", lines}, {"routes", walks}};
    return QJsonDocument(QJsonObject{{"status", 0},
                                     {"result", QJsonObject{{"start", node(kTrackLat, kTrackLng)},
                                                            {"end", node(30.28, 120.14)},
                                                            {"plans", QJsonArray{plan}}}}})
        .toJson();
}

// One pin as the tests see it. The type is the RouteAnnotation type, or -1 when the annotation is
// not a RouteAnnotation.
struct Pin
{
    int type;
    QString title;
};

class NavMapTest : public StandinFixture
{
protected:
    // Stores the same track point under both the float map keys and the double keys, and points
    // the location track at a path that does not exist.
    void SetUp() override
    {
        StandinFixture::SetUp();
        Environment::instance().setAnimationsEnabled(false);
        Environment::instance().setLocationTrack(QStringLiteral("/nonexistent/track.nmea"));
        UserDefaults &d = UserDefaults::standard();
        d.setFloat(navMapViewController::MapLatitudeKey, float(kTrackLat));
        d.setFloat(navMapViewController::MapLongitudeKey, float(kTrackLng));
        d.setDouble(navMapViewController::LatitudeKey, kTrackLat);
        d.setDouble(navMapViewController::LongitudeKey, kTrackLng);
        Toast::fireTimer();
        makeWindow();
    }
    // Dismisses the page while the window still exists, then restores the screen height, HTTP
    // timeout scale and track, which individual tests change.
    void TearDown() override
    {
        if (home && home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        window.reset();
        flushDeletes();
        Environment::instance().setScreenHeight(480);
        Environment::instance().setHttpTimeoutScale(1.0);
        Environment::instance().setLocationTrack(QString());
        StandinFixture::TearDown();
    }
    // The old window and its controllers are destroyed before the new window is built; home is a
    // QPointer, so it goes null rather than dangling in between.
    void makeWindow()
    {
        window.reset();
        flushDeletes();
        window = std::make_unique<Window>();
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
    }
    // Opens the page for the café; it searches for a walk at once.
    navMapViewController *open(const netBarRule &netBar = cafe())
    {
        // The navigation controller presented on home holds the page; callers keep only the raw
        // pointer, and TearDown's dismissal ends its life.
        auto *page = new navMapViewController;
        page->setNetBar(netBar);
        home->presentViewController(new NavigationController(page), false);
        return page;
    }
    // Waits until no search is running and the search overlay is gone, returning false if that
    // never happens. Callers assert on it, so a hung search fails the test instead of letting
    // stale pins be read.
    static bool idle(navMapViewController *page)
    {
        return waitFor([page] { return !page->search()->isSearching() && !page->searchOverlay(); });
    }
    // Lists the pins in the order the map view holds them, which is the order the page added them.
    static QList<Pin> pins(navMapViewController *page)
    {
        QList<Pin> out;
        for (MapAnnotation *a : page->mapView()->annotations()) {
            auto *r = qobject_cast<RouteAnnotation *>(a);
            out.append({r ? r->type : -1, a->title()});
        }
        return out;
    }
    // Returns no points unless there is exactly one overlay, so a map showing zero or several
    // lines compares as empty.
    static QList<MapCoordinate> line(navMapViewController *page)
    {
        const QList<MapOverlay *> overlays = page->mapView()->overlays();
        if (overlays.size() != 1)
            return {};
        return qobject_cast<MapPolyline *>(overlays[0])->points();
    }
    // Mode buttons are tagged 0 for walking, 1 for driving and 2 for transit; a click starts that
    // mode's search.
    void tap(navMapViewController *page, int tag)
    {
        QTest::mouseClick(page->modeButton(tag), Qt::LeftButton);
    }

    std::unique_ptr<Window> window;
    QPointer<ViewController> home;
};

} // namespace

TEST(NavMapTexts, TimesAndSummaries)
{
    // Each minute count is shown one higher (14 becomes 15, 0 becomes 1), and leading zero parts
    // are dropped. {2,0,59} shows as "2天60分": zero hours are omitted, and the extra minute is not
    // carried into hours.
    const struct
    {
        RouteTime time;
        const char *text;
    } times[] = {
        {{0, 0, 14}, "15分"}, {{0, 1, 0}, "1小时1分"}, {{1, 2, 3}, "1天2小时4分"}, {{2, 0, 59}, "2天60分"}, {{0, 0, 0}, "1分"},
    };
    for (const auto &t : times)
        EXPECT_EQ(navMapViewController::timeText(t.time), QString::fromUtf8(t.text)) << t.text;

    RoutePlan plan;
    plan.time = {0, 0, 14};
    plan.distance = 1234;
    plan.price = 12.9;
    // Walking and driving share a layout. Transit cuts the price to a whole number, so 12.9 is
    // shown as 12.
    EXPECT_EQ(navMapViewController::walkingSummary(plan), QStringLiteral(" 步行方案\n 时间：15分 距离：1234米"));
    EXPECT_EQ(navMapViewController::drivingSummary(plan), QStringLiteral(" 驾车方案（最短时间）\n 时间：15分 距离：1234米"));
    EXPECT_EQ(navMapViewController::transitSummary(plan), QStringLiteral(" 公交方案 时间:15分\n 距离:1234米 打车费用约12元"));
}

TEST(NavMapTexts, RotationTurnsClockwiseAndKeepsThePixelSize)
{
    // A transparent 40 x 40 picture. The red spot sits 13 to 14 pixels right of the centre (20,
    // 20), so a clockwise quarter turn moves it to about (20, 33).
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // A marked spot of 2 x 2 pixels right of the centre (20, 20).
    for (int x : {33, 34})
        for (int y : {19, 20})
            picture.setPixelColor(x, y, Qt::red);
    const QImage turned = InternalMethod::imageRotatedByDegrees(picture, 90);
    EXPECT_EQ(turned.size(), picture.size());
    // A clockwise quarter turn takes what lay right of the centre below it.
    const QColor below = turned.pixelColor(20, 33);
    EXPECT_GT(below.red(), 100);
    EXPECT_GT(below.alpha(), 100);
    // After the turn, the spot's old place and the left side are both empty.
    EXPECT_EQ(turned.pixelColor(33, 20).alpha(), 0);
    EXPECT_EQ(turned.pixelColor(6, 20).alpha(), 0) << "not anticlockwise";

    // The north arrow turned by a step's direction 3 (90 degrees) points east.
    QPixmap arrow(navMapViewController::getMyBundlePath1("images/icon_direction.png"));
    ASSERT_FALSE(arrow.isNull());
    // A step direction counts in steps of 30 degrees, so direction 3 is a 90 degree turn.
    const QImage east = InternalMethod::imageRotatedByDegrees(arrow, 3 * 30).toImage();
    const QImage north = arrow.toImage();
    // The arrow's white tip: near the top in the picture, near the right once turned.
    EXPECT_GT(qGray(north.pixel(20, 8)), 200);
    EXPECT_GT(qGray(east.pixel(31, 20)), 200);
    EXPECT_LT(qGray(east.pixel(20, 8)), 200);
}

TEST_F(NavMapTest, AWalkComesFirstWithItsPinsLineAndSummaryThenDrivingNamesTheStart)
{
    // The address answers after the walk: the walk's start is still "起点".
    standin().setMethodFault("geocoder/reverse", StandinFault::Delay, 300);
    navMapViewController *page = open();
    ASSERT_TRUE(page->searchOverlay()) << "the overlay shows while the walk is searched";
    EXPECT_EQ(page->searchOverlay()->labelText(), QStringLiteral("正在检索"));
    EXPECT_EQ(page->navigationItem()->titleView(), page->topNavTypeView());
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(page->modeButton(0)->backgroundImageName(), "walkclick");
    EXPECT_EQ(page->modeButton(1)->backgroundImageName(), "drive");

    // Opening the page alone sends exactly one walk request.
    const QList<StandinRequest> walks = standin().requestsFor("route/walking");
    ASSERT_EQ(walks.size(), 1);
    EXPECT_EQ(walks[0].queryValue("destination"), "30.280527,120.142358");
    const QList<Pin> walked = pins(page);
    // At least a start, an end and two steps. Every pin between the first and the last must be a
    // step.
    ASSERT_GE(walked.size(), 4);
    EXPECT_EQ(walked.first().type, RouteAnnotation::Start);
    EXPECT_EQ(walked.first().title, QStringLiteral("起点"));
    EXPECT_EQ(walked.last().type, RouteAnnotation::End);
    EXPECT_EQ(walked.last().title, QStringLiteral("终点:龙腾网络会所"));
    for (int i = 1; i + 1 < walked.size(); ++i)
        EXPECT_EQ(walked[i].type, RouteAnnotation::Step) << i;
    // Step pins carry the step's direction in degrees; the line joins the route's arrays.
    const QList<MapAnnotation *> annotations = page->mapView()->annotations();
    const auto *firstStep = qobject_cast<RouteAnnotation *>(annotations[1]);
    EXPECT_TRUE(QStringList({"0", "90", "180", "270"}).contains(QString::number(firstStep->degree)));
    const QList<MapCoordinate> walkLine = line(page);
    ASSERT_GT(walkLine.size(), 10);
    // The start went out as a float.
    EXPECT_NEAR(walkLine.first().latitude, kTrackLat, 2e-6);
    EXPECT_NEAR(walkLine.last().longitude, 120.142358, 1e-6);
    EXPECT_NEAR(page->mapView()->centerCoordinate().latitude, kTrackLat, 2e-6);
    EXPECT_TRUE(page->bottomLabel()->text().startsWith(QStringLiteral(" 步行方案\n 时间：")));
    // Pictures: the start stands on its point, steps are centred.
    MapAnnotationView *startView = page->mapView()->viewForAnnotation(annotations[0]);
    EXPECT_EQ(startView->reuseIdentifier(), "start_node");
    EXPECT_FALSE(startView->image().isNull());
    EXPECT_DOUBLE_EQ(startView->centerOffset().y(), -startView->size().height() / 2);
    EXPECT_EQ(page->mapView()->viewForAnnotation(annotations[1])->reuseIdentifier(), "route_node");
    // Route lines are drawn 3 pixels wide in blue at 0.7 alpha, with a cyan fill.
    MapOverlayView *look = page->mapView()->viewForOverlay(page->mapView()->overlays()[0]);
    EXPECT_EQ(look->strokeColor().rgb(), QColor(Qt::blue).rgb());
    EXPECT_NEAR(look->strokeColor().alphaF(), 0.7, 1e-3);
    EXPECT_EQ(look->fillColor(), QColor(Qt::cyan));
    EXPECT_DOUBLE_EQ(look->lineWidth(), 3.0);

    // Driving starts only once the address is known, so its start pin can show the address.
    ASSERT_TRUE(waitFor([page] { return !page->startAddress().isEmpty(); }));
    tap(page, 1);
    ASSERT_TRUE(idle(page));
    // Two searches, yet only one reverse geocode request: the address found for the walk is
    // reused.
    EXPECT_EQ(standin().requestsFor("geocoder/reverse").size(), 1) << "the address, once known, is kept";
    const QList<Pin> driven = pins(page);
    EXPECT_EQ(driven.first().title, QStringLiteral("您的位置:") + page->startAddress());
    EXPECT_TRUE(page->startAddress().startsWith(QStringLiteral("浙江省杭州市")));
    EXPECT_EQ(driven.last().type, RouteAnnotation::End) << "no way points asked, none shown";
    EXPECT_TRUE(page->bottomLabel()->text().startsWith(QStringLiteral(" 驾车方案（最短时间）\n")));
    EXPECT_EQ(page->modeButton(0)->backgroundImageName(), "walk");
    EXPECT_EQ(page->modeButton(1)->backgroundImageName(), "driveclick");
    ScreenGallery::save(window.get(), QStringLiteral("navMapViewController_driving_480"));
}

TEST_F(NavMapTest, DrivingWayNodesComeAfterTheEndPin)
{
    // One driving plan with one route holding a single step of direction 3, plus two named way
    // points in the result.
    const QJsonObject plan{{"duration", duration(0, 0, 7)},
                           {"distance", 2100},
                           {"routes", QJsonArray{QJsonObject{
                                          {"points", QJsonArray{QJsonArray{pt(30.27, 120.15), pt(30.28, 120.15)}}},
                                          {"steps", QJsonArray{QJsonObject{{"location", pt(30.27, 120.15)}, {"text", "<b>向北</b>"}, {"direction", 3}}}}}}}};
    const QJsonObject result{{"start", node(30.27, 120.15)}, {"end", node(30.28, 120.15)}, {"plans", QJsonArray{plan}},
                             {"waypoints", QJsonArray{node(30.275, 120.15, "体育场路218号"), node(30.276, 120.15, "凤起路3号")}}};
    standin().setReply("route/driving", QJsonDocument(QJsonObject{{"status", 0}, {"result", result}}).toJson());
    navMapViewController *page = open();
    ASSERT_TRUE(idle(page));
    tap(page, 1);
    ASSERT_TRUE(idle(page));
    const QList<Pin> got = pins(page);
    // Start, step, end, then the two way points: five pins in all, with the way points after the
    // end pin.
    ASSERT_EQ(got.size(), 5);
    EXPECT_EQ(got[1].type, RouteAnnotation::Step);
    // The step text is used as the title as it arrives, tags included.
    EXPECT_EQ(got[1].title, "<b>向北</b>");
    EXPECT_EQ(got[2].type, RouteAnnotation::End);
    EXPECT_EQ(got[3].type, RouteAnnotation::WayPoint);
    EXPECT_EQ(got[3].title, QStringLiteral("体育场路218号"));
    EXPECT_EQ(got[4].title, QStringLiteral("凤起路3号"));
    const auto annotations = page->mapView()->annotations();
    // Direction 3 becomes 90 degrees on the step pin; way points keep degree 0.
    EXPECT_EQ(qobject_cast<RouteAnnotation *>(annotations[1])->degree, 90);
    EXPECT_EQ(qobject_cast<RouteAnnotation *>(annotations[3])->degree, 0);
    EXPECT_EQ(page->mapView()->viewForAnnotation(annotations[3])->reuseIdentifier(), "waypoint_node");
    // Seven minutes are shown as eight.
    EXPECT_EQ(page->bottomLabel()->text(), QStringLiteral(" 驾车方案（最短时间）\n 时间：8分 距离：2100米"));
}

TEST_F(NavMapTest, TransitPinsAndLineFollowTheLinesInOrder)
{
    navMapViewController *page = open();
    ASSERT_TRUE(idle(page));
    // Each case sends one more route than lines. Pins: 0 is the start and 1 the end. Each line's
    // pin, and the pin of the walk that follows it, take type 2 for kind 0 and type 3 for kind 1.
    // The first walk gets no pin, and with no lines the expected line is empty.
    const struct
    {
        QList<int> kinds;
        QList<Pin> pins;
        QList<double> lineLats; // the first latitude of each stretch joined, in order
    } cases[] = {
        {{}, {{0, ""}, {1, ""}}, {}},
        {{1}, {{0, ""}, {1, ""}, {3, "line 0"}, {3, "walk 1"}}, {30.0, 30.1, 31.0}},
        {{0, 1}, {{0, ""}, {1, ""}, {2, "line 0"}, {2, "walk 1"}, {3, "line 1"}, {3, "walk 2"}}, {30.0, 30.1, 31.0, 31.1, 32.0}},
    };
    for (const auto &c : cases) {
        // The same page is reused, so each tap replaces the previous transit result.
        standin().setReply("route/transit", transitReply(c.kinds, int(c.kinds.size()) + 1));
        tap(page, 2);
        ASSERT_TRUE(idle(page));
        const QList<Pin> got = pins(page);
        ASSERT_EQ(got.size(), c.pins.size()) << c.kinds.size();
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, c.pins[i].type) << c.kinds.size() << " " << i;
            if (!c.pins[i].title.isEmpty())
                EXPECT_EQ(got[i].title, c.pins[i].title) << c.kinds.size() << " " << i;
        }
        // The end pin comes second, right after the start and before any line pins.
        EXPECT_EQ(got[1].title, QStringLiteral("终点:龙腾网络会所"));
        QList<double> lats;
        const QList<MapCoordinate> points = line(page);
        // Every stretch has exactly two points, so every second point is the first point of a new
        // stretch.
        for (int i = 0; i < points.size(); i += 2)
            lats.append(points[i].latitude);
        EXPECT_EQ(lats, c.lineLats) << c.kinds.size();
        EXPECT_EQ(page->bottomLabel()->text(), QStringLiteral(" 公交方案 时间:21分\n 距离:4200米 打车费用约13元"));
        EXPECT_EQ(page->modeButton(2)->backgroundImageName(), "busBtnclick");
    }
    EXPECT_EQ(standin().requestsFor("route/transit").last().queryValue("city"), QStringLiteral("杭州市"));
}

TEST_F(NavMapTest, EveryFailureEndsInItsToastWithTheMapEmptyAndTheOverlayGone)
{
    navMapViewController *page = open();
    ASSERT_TRUE(idle(page));
    // Shrinks HTTP timeouts so the stalled cases time out quickly; TearDown restores the scale.
    Environment::instance().setHttpTimeoutScale(0.02);
    // One reply has no plan; the other has a plan with no routes. Both are valid JSON with status
    // 0, yet each must count as a failure.
    const QByteArray noPlan = R"({"status":0,"result":{"start":{"location":[30.27,120.15]},"end":{"location":[30.28,120.14]},"plans":[]}})";
    const QByteArray noRoute = R"({"status":0,"result":{"start":{"location":[30.27,120.15]},"end":{"location":[30.28,120.14]},
        "plans":[{"duration":{"days":0,"hours":0,"minutes":3},"distance":10,"routes":[]}]}})";
    const struct
    {
        const char *name;
        int tag;
        QString key;
        StandinFault::Kind fault;
        QByteArray reply;
        QString toast;
    } cases[] = {
        {"walk status", 0, "route/walking", StandinFault::None, R"({"status":3,"result":{}})", "步行路线检索失败"},
        {"walk 500", 0, "route/walking", StandinFault::Fail, {}, "步行路线检索失败"},
        {"walk stalled", 0, "route/walking", StandinFault::Stall, {}, "步行路线检索失败"},
        {"walk not json", 0, "route/walking", StandinFault::NonJson, {}, "步行路线检索失败"},
        {"walk no plan", 0, "route/walking", StandinFault::None, noPlan, "步行路线检索失败"},
        {"walk no route", 0, "route/walking", StandinFault::None, noRoute, "步行路线检索失败"},
        {"drive dropped", 1, "route/driving", StandinFault::Drop, {}, "驾车路线检索失败"},
        {"drive empty", 1, "route/driving", StandinFault::Empty, {}, "驾车路线检索失败"},
        {"drive no plan", 1, "route/driving", StandinFault::None, noPlan, "驾车路线检索失败"},
        {"transit status", 2, "route/transit", StandinFault::None, R"({"status":5,"result":{}})", "公交检索失败"},
        {"transit short", 2, "route/transit", StandinFault::None, transitReply({0, 0}, 2), "公交检索失败"},
        {"transit wrong types", 2, "route/transit", StandinFault::None, R"({"status":0,"result":{"plans":"x"}})", "公交检索失败"},
    };
    for (const auto &c : cases) {
        // A good walk first, so there is something to empty.
        standin().clearFaults();
        standin().clearReplies();
        tap(page, 0);
        ASSERT_TRUE(idle(page)) << c.name;
        ASSERT_FALSE(page->mapView()->annotations().isEmpty()) << c.name;
        if (c.fault != StandinFault::None)
            standin().setMethodFault(c.key, c.fault);
        else
            standin().setReply(c.key, c.reply);
        // Settles the toast before the tap, so the toast checked below comes from this case's
        // search.
        Toast::fireTimer();
        tap(page, c.tag);
        ASSERT_TRUE(idle(page)) << c.name;
        EXPECT_TRUE(Toast::isShowing()) << c.name;
        EXPECT_EQ(Toast::lastText(), c.toast) << c.name;
        EXPECT_TRUE(page->mapView()->annotations().isEmpty()) << c.name;
        EXPECT_TRUE(page->mapView()->overlays().isEmpty()) << c.name;
        EXPECT_FALSE(ProgressOverlay::visibleOverlay()) << c.name;
    }

    // A search that cannot start: a café without a city has no transit.
    standin().clearFaults();
    standin().clearReplies();
    Toast::fireTimer();
    // A café without a city cannot start a transit search. The toast appears at once, without an
    // overlay being shown.
    netBarRule nowhere = cafe();
    nowhere.city.clear();
    page->setNetBar(nowhere);
    tap(page, 2);
    EXPECT_EQ(Toast::lastText(), QStringLiteral("检索失败,请稍候重试!"));
    EXPECT_FALSE(page->searchOverlay());
    EXPECT_FALSE(ProgressOverlay::visibleOverlay());
}

TEST_F(NavMapTest, AFailedAddressKeepsTheStartPlainAndNoStoredPositionAsksFromZero)
{
    standin().setMethodFault("geocoder/reverse", StandinFault::Fail);
    // With the map latitude removed, the origin latitude is sent as 0, giving
    // "0.000000,120.155151"; the longitude still carries its float rounding.
    UserDefaults::standard().remove(navMapViewController::MapLatitudeKey);
    navMapViewController *page = open();
    ASSERT_TRUE(idle(page));
    // The failing geocode must have been tried before the start title is judged.
    ASSERT_TRUE(waitFor([this] { return !standin().requestsFor("geocoder/reverse").isEmpty(); }));
    EXPECT_EQ(standin().requestsFor("route/walking").first().queryValue("origin"), "0.000000,120.155151");
    EXPECT_EQ(Toast::lastText(), QStringLiteral("步行路线检索失败"));
    // Restores the latitude so the retried walk succeeds while the address stays unknown.
    UserDefaults::standard().setFloat(navMapViewController::MapLatitudeKey, float(kTrackLat));
    tap(page, 0);
    ASSERT_TRUE(idle(page));
    // Gives any late address reply time to arrive; the start pin still keeps the plain title.
    QTest::qWait(50);
    EXPECT_EQ(pins(page).first().title, QStringLiteral("起点"));
    EXPECT_TRUE(page->startAddress().isEmpty());
}

TEST_F(NavMapTest, TheNextButtonStepsThroughThePinsAndWraps)
{
    standin().setMethodFault("route/walking", StandinFault::Fail);
    navMapViewController *page = open();
    ASSERT_TRUE(idle(page));
    // The walk fails, so the map is empty; the next button must leave the index at -1 and the
    // label unchanged.
    const QString failed = page->bottomLabel()->text();
    QTest::mouseClick(page->nextButton(), Qt::LeftButton);
    EXPECT_EQ(page->pinIndex(), -1) << "nothing to step through on an empty map";
    EXPECT_EQ(page->bottomLabel()->text(), failed);

    standin().clearFaults();
    standin().setReply("route/transit", transitReply({0}, 2));
    tap(page, 2);
    ASSERT_TRUE(idle(page));
    QStringList seen;
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(page->nextButton(), Qt::LeftButton);
        seen << page->bottomLabel()->text();
    }
    const QString start = QStringLiteral("您的位置:") + page->startAddress();
    EXPECT_EQ(seen, QStringList({start, "终点:龙腾网络会所", "line 0", "walk 1", start, "终点:龙腾网络会所"}));
    // A new search keeps the index; past the end it wraps to the first.
    standin().setReply("route/transit", transitReply({}, 1));
    tap(page, 2);
    ASSERT_TRUE(idle(page));
    QTest::mouseClick(page->nextButton(), Qt::LeftButton);
    EXPECT_EQ(page->pinIndex(), 0);
    EXPECT_EQ(page->bottomLabel()->text(), start);
}

TEST_F(NavMapTest, LeavingThePageCancelsItsSearchAndHidesItsOverlay)
{
    // The walk stalls, so the overlay stays up while the request hangs.
    standin().setMethodFault("route/walking", StandinFault::Stall);
    QPointer<navMapViewController> page = open();
    ASSERT_TRUE(waitFor([this] { return !standin().requestsFor("route/walking").isEmpty(); }));
    ASSERT_TRUE(page->searchOverlay());
    // A second search replaces the first, and its overlay.
    QPointer<ProgressOverlay> first = page->searchOverlay();
    // Starting a drive replaces the stalled walk. The old overlay is deleted once the deferred
    // deletes run, and a new one is shown.
    tap(page, 1);
    flushDeletes();
    EXPECT_FALSE(first);
    EXPECT_NE(page->searchOverlay(), nullptr);
    standin().setMethodFault("route/driving", StandinFault::Stall);
    // Leaving hides the overlay at once. The page is destroyed after the deferred deletes, and the
    // cancelled search shows no toast.
    page->goBack();
    EXPECT_FALSE(ProgressOverlay::visibleOverlay());
    flushDeletes();
    QTest::qWait(50);
    EXPECT_FALSE(page) << "the page is gone";
    EXPECT_FALSE(Toast::isShowing());
}

TEST_F(NavMapTest, GalleryOfTheThreeModes)
{
    // Runs at two screen heights with a fresh window each time. TearDown puts the height back to
    // 480.
    for (int height : {480, 568}) {
        Environment::instance().setScreenHeight(height);
        makeWindow();
        navMapViewController *page = open();
        ASSERT_TRUE(idle(page));
        // The map spans the full 320 width and the screen height minus 64; the bottom view ends on
        // the page's last row and is drawn above the map.
        EXPECT_EQ(page->mapView()->geometry(), QRect(0, 0, 320, height - 64));
        EXPECT_EQ(page->bottomView()->geometry().bottom(), page->view()->height() - 1);
        EXPECT_TRUE(Transition::isAbove(page->bottomView(), page->mapView()));
        // Waits for street data, plus a short pause, so the saved picture shows the map drawn.
        ASSERT_TRUE(waitFor([page] { return !page->mapView()->streets().isEmpty(); }));
        QTest::qWait(20);
        ScreenGallery::save(window.get(), QStringLiteral("navMapViewController_walking_%1").arg(height));
        tap(page, 1);
        ASSERT_TRUE(idle(page));
        ScreenGallery::save(window.get(), QStringLiteral("navMapViewController_driving_%1").arg(height));
        tap(page, 2);
        ASSERT_TRUE(idle(page));
        EXPECT_GE(pins(page).size(), 4);
        ScreenGallery::save(window.get(), QStringLiteral("navMapViewController_transit_%1").arg(height));
        // Dismisses the page and runs the deferred deletes before the next height builds a new
        // window.
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}
