/*
 * Exercises MapView through a Recorder delegate that serves reusable pin views with a tappable
 * accessory button and red polyline views, and logs every view request, accessory tap and
 * user-location update it receives. The fixture builds a 320x416 map centred on fixed coordinates,
 * with animations off, no location track and a street service that nothing answers, so each test
 * starts from a known state and feeds the map its own fixes, taps, drags and wheel events. The
 * tests cover annotation order and removal, reuse of queued views, callout selection, drawing of
 * overlays and pins, projection and zoom, and the street layer's requests and parsing. TearDown
 * destroys the map and only then flushes deferred deletes, so whatever the map scheduled for
 * deletion is gone before the next test.
 */
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "Button.h"
#include "Environment.h"
#include "LocalHttpServer.h"
#include "MapAnnotation.h"
#include "MapAnnotationView.h"
#include "MapManager.h"
#include "MapOverlay.h"
#include "MapView.h"

namespace {

// Every test map is centred here, and pins and lines are placed as small degree offsets from it.
constexpr double kLat = 30.27415;
constexpr double kLng = 120.15515;

// Runs pending deleteLater deletions at once, so a QPointer checked right afterwards shows whether
// the object was really destroyed.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A delegate that hands out views with reuse ids and records what the map tells it.
class Recorder : public QObject, public MapViewDelegate
{
public:
    // Logs every annotation it is asked about. The title "default" gets nullptr, which makes the
    // map supply its own view. Otherwise a view waiting in the "pin" reuse queue is returned and
    // counted in reused. If the queue is empty, a new PinAnnotationView is built with a 29x29
    // button named "accessory" as its right callout accessory, and a click on that button logs a
    // title.
    MapAnnotationView *mapViewViewForAnnotation(MapView *map, MapAnnotation *annotation) override
    {
        asked.append(annotation->title());
        if (annotation->title() == QLatin1String("default"))
            return nullptr;
        MapAnnotationView *view = map->dequeueReusableAnnotationViewWithIdentifier(QStringLiteral("pin"));
        if (view) {
            ++reused;
            return view;
        }
        auto *pin = new PinAnnotationView(annotation, QStringLiteral("pin"));
        auto *button = new Button;
        button->setObjectName(QStringLiteral("accessory"));
        button->setFixedSize(29, 29);
        connect(button, &QAbstractButton::clicked, this, [this, annotation] { tapped.append(annotation->title()); });
        pin->setRightCalloutAccessoryView(button);
        return pin;
    }
    // Only MapPolyline overlays get a view, 6 wide and pure red, which is what the drawing test
    // looks for in the pixels. Any other overlay gets nullptr.
    MapOverlayView *mapViewViewForOverlay(MapView *, MapOverlay *overlay) override
    {
        auto *line = qobject_cast<MapPolyline *>(overlay);
        if (!line)
            return nullptr;
        auto *view = new MapPolylineView(line);
        view->setStrokeColor(QColor(255, 0, 0));
        view->setLineWidth(6);
        return view;
    }
    void mapViewDidUpdateUserLocation(MapView *, MapUserLocation *user) override { updates.append(user->coordinate()); }

    QStringList asked;
    QStringList tapped;
    QList<MapCoordinate> updates;
    // Counts views that were taken from the reuse queue rather than newly built.
    int reused = 0;
};

class MapViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Animations are off, so state read right after a call should already be final.
        Environment::instance().setAnimationsEnabled(false);
        // No positioning: the tests hand the map its fixes.
        Environment::instance().setLocationTrack(QStringLiteral("/nonexistent/track.nmea"));
        // Nothing answers on this address: the street layer stays away.
        MapManager::setServiceUrl(QStringLiteral("http://127.0.0.1:9"));
        // The 320x416 size is what the projection test relies on: 320 points wide for the span
        // check, and (160, 208) as the middle.
        map = std::make_unique<MapView>();
        map->resize(320, 416);
        // The delegate is set before any annotation is added, so every annotation passes through
        // mapViewViewForAnnotation.
        map->setDelegate(&recorder);
        map->setCenterCoordinate({kLat, kLng}, false);
    }
    void TearDown() override
    {
        // The map goes first, and the flush then deletes anything it queued with deleteLater.
        map.reset();
        flushDeletes();
        Environment::instance().setLocationTrack(QString());
    }
    // Annotations are parented to owner, not to the map, so they live on after removal. The
    // offsets are in degrees from the centre.
    PointAnnotation *pin(const QString &title, double dLat = 0, double dLng = 0)
    {
        auto *p = new PointAnnotation(&owner);
        p->setTitle(title);
        p->setCoordinate({kLat + dLat, kLng + dLng});
        return p;
    }
    // The point is rounded to whole pixels, because QTest clicks take a QPoint.
    void tapAt(const QPointF &p)
    {
        QTest::mouseClick(map.get(), Qt::LeftButton, {}, p.toPoint());
    }

    // Parents the test's annotations and polylines. It is declared first, so it is destroyed after
    // recorder and map.
    QObject owner;
    Recorder recorder;
    std::unique_ptr<MapView> map;
};

} // namespace

TEST_F(MapViewTest, AnnotationsKeepTheirOrderAndTheUserIsNotAmongThem)
{
    // The fix arrives before any annotation is added. Exactly one update reaches the delegate, and
    // the user location never shows up in annotations().
    map->setShowsUserLocation(true);
    Location fix;
    fix.coordinate = QGeoCoordinate(kLat, kLng);
    fix.timestamp = QDateTime::currentDateTimeUtc();
    map->userLocationDidUpdate(fix);
    map->addAnnotations({pin("a"), pin("b")});
    map->addAnnotation(pin("c"));
    QStringList order;
    for (MapAnnotation *a : map->annotations())
        order << a->title();
    EXPECT_EQ(order, QStringList({"a", "b", "c"}));
    EXPECT_EQ(recorder.asked, QStringList({"a", "b", "c"}));
    ASSERT_EQ(recorder.updates.size(), 1);
    EXPECT_DOUBLE_EQ(recorder.updates[0].latitude, kLat);

    // Removing one keeps the others' order; a deleted annotation leaves the map.
    map->removeAnnotation(map->annotations()[1]);
    // Deleting an annotation object, rather than removing it, must also take it off the map. After
    // b is removed and a is deleted, only c is left.
    delete map->annotations()[0];
    ASSERT_EQ(map->annotations().size(), 1);
    EXPECT_EQ(map->annotations()[0]->title(), "c");

    // Updates stop with the user's position.
    map->setShowsUserLocation(false);
    // With showsUserLocation off, the same fix is ignored and the update count stays at 1.
    map->userLocationDidUpdate(fix);
    EXPECT_EQ(recorder.updates.size(), 1);
}

TEST_F(MapViewTest, ViewsOfRemovedAnnotationsAreReusedAndTheDefaultViewIsAPin)
{
    PointAnnotation *a = pin("a");
    map->addAnnotation(a);
    QPointer<MapAnnotationView> first = map->viewForAnnotation(a);
    ASSERT_TRUE(first);
    map->removeAnnotation(a);
    // Deferred deletes are flushed before the check, so a view that survives was really kept in
    // the reuse queue and not just awaiting deletion.
    flushDeletes();
    ASSERT_TRUE(first) << "a view with a reuse id waits in the queue";
    PointAnnotation *b = pin("b");
    map->addAnnotation(b);
    // Adding b takes the queued view: reused goes from 0 to 1, and that same view now carries b as
    // its annotation.
    EXPECT_EQ(recorder.reused, 1);
    EXPECT_EQ(map->viewForAnnotation(b), first.data());
    EXPECT_EQ(first->annotation(), b);

    // The title "default" makes the delegate return nullptr, so the map falls back to its own pin
    // view, which can show a callout.
    PointAnnotation *d = pin("default", 0.001);
    map->addAnnotation(d);
    EXPECT_TRUE(qobject_cast<PinAnnotationView *>(map->viewForAnnotation(d)));
    EXPECT_TRUE(map->viewForAnnotation(d)->canShowCallout());
}

TEST_F(MapViewTest, ATapOpensTheCalloutWhoseAccessoryAnswers)
{
    PointAnnotation *a = pin("星海网络会所", 0.002, 0.002);
    // A title with markup tags, used to check below that the callout shows it literally.
    PointAnnotation *b = pin("<b>蓝鲸</b>", -0.002, -0.002);
    map->addAnnotations({a, b});
    map->show();
    // The pin stands on its point: tap its head, a little above.
    tapAt(map->pointForCoordinate(b->coordinate()) + QPointF(0, -20));
    ASSERT_EQ(map->selectedAnnotation(), b);
    ASSERT_TRUE(map->calloutView());
    auto *title = map->calloutView()->findChild<QLabel *>(QStringLiteral("calloutTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "<b>蓝鲸</b>");
    // PlainText format keeps the tags in the title as visible characters instead of bold text.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    auto *accessory = map->calloutView()->findChild<Button *>(QStringLiteral("accessory"));
    ASSERT_TRUE(accessory);
    // The callout hosts b's accessory button, so clicking it logs b's title through the Recorder's
    // connection.
    QTest::mouseClick(accessory, Qt::LeftButton);
    EXPECT_EQ(recorder.tapped, QStringList({"<b>蓝鲸</b>"}));

    // Another pin moves the callout; the first accessory goes back to its view.
    tapAt(map->pointForCoordinate(a->coordinate()) + QPointF(0, -20));
    EXPECT_EQ(map->selectedAnnotation(), a);
    // Selecting a moves the callout, and b's view must get its accessory back rather than lose it
    // with the old callout.
    ASSERT_TRUE(map->viewForAnnotation(b)->rightCalloutAccessoryView());
    // A tap on empty ground closes it.
    tapAt(QPointF(5, 5));
    EXPECT_FALSE(map->selectedAnnotation());
    EXPECT_FALSE(map->calloutView());
}

TEST_F(MapViewTest, PolylinesAndPinsAreDrawnWhereTheyBelong)
{
    // The line runs 0.003 degrees north and south of the centre along its meridian, so the point
    // 0.001 north of the centre lies on it.
    auto *line = new MapPolyline({{kLat - 0.003, kLng}, {kLat + 0.003, kLng}}, &owner);
    map->addOverlay(line);
    ASSERT_TRUE(map->viewForOverlay(line));
    map->addAnnotation(pin("a", 0, 0.004));
    QImage picture(map->size(), QImage::Format_ARGB32);
    QPainter painter(&picture);
    // Draws the whole map into an offscreen image, so the test can read pixels without a visible
    // window.
    map->render(painter);
    painter.end();
    // The red line runs north-south through the centre.
    const QPointF mid = map->pointForCoordinate({kLat + 0.001, kLng});
    const QColor onLine = picture.pixelColor(mid.toPoint());
    // A strong red with little green is what the delegate's pure red stroke gives.
    EXPECT_GT(onLine.red(), 200);
    EXPECT_LT(onLine.green(), 80);
    // The pin (green-less red head) stands above its point.
    const QPointF pinPoint = map->pointForCoordinate({kLat, kLng + 0.004});
    // The pin's head sits about 22 points above its coordinate, and it must read red-ish rather
    // than blue.
    const QColor head = picture.pixelColor((pinPoint + QPointF(0, -22)).toPoint());
    EXPECT_GT(head.red(), 150);
    EXPECT_LT(head.blue(), 120);
    // Overlays go when removed.
    map->removeOverlays(map->overlays());
    EXPECT_TRUE(map->overlays().isEmpty());
}

TEST_F(MapViewTest, ProjectionRoundTripsAndZoomKeepsTheCentre)
{
    // By default the 320-point width spans kDefaultSpanMetres, within a metre.
    EXPECT_NEAR(map->metresPerPoint() * 320, MapView::kDefaultSpanMetres, 1);
    const MapCoordinate c{kLat + 0.004, kLng - 0.003};
    // Point to coordinate and back must return the same coordinate within 1e-9 degrees.
    const MapCoordinate back = map->coordinateForPoint(map->pointForCoordinate(c));
    EXPECT_NEAR(back.latitude, c.latitude, 1e-9);
    EXPECT_NEAR(back.longitude, c.longitude, 1e-9);
    map->zoomIn();
    EXPECT_LT(map->metresPerPoint() * 320, MapView::kDefaultSpanMetres);
    // Zooming keeps the centre coordinate at (160, 208), the middle of the 320x416 view.
    const QPointF centre = map->pointForCoordinate({kLat, kLng});
    EXPECT_NEAR(centre.x(), 160, 1e-6);
    EXPECT_NEAR(centre.y(), 208, 1e-6);
    // An invalid centre is ignored.
    map->setCenterCoordinate({100, 0}, false);
    EXPECT_DOUBLE_EQ(map->centerCoordinate().latitude, kLat);

    // A finger dragged down and right brings the north-west in: the point that was under it
    // stays under it. The wheel zooms out again.
    map->show();
    // The drag moves the finger by (30, 40). The coordinate that was under (100, 100) must end up
    // under (130, 140), within 1e-7 degrees.
    const QPoint from(100, 100);
    const MapCoordinate under = map->coordinateForPoint(from);
    QTest::mousePress(map.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(map.get(), from + QPoint(30, 40));
    QTest::mouseRelease(map.get(), Qt::LeftButton, {}, from + QPoint(30, 40));
    const MapCoordinate now = map->coordinateForPoint(from + QPoint(30, 40));
    EXPECT_NEAR(now.latitude, under.latitude, 1e-7);
    EXPECT_NEAR(now.longitude, under.longitude, 1e-7);
    // A drag is not a tap, so nothing gets selected.
    EXPECT_FALSE(map->selectedAnnotation());
    const double span = map->metresPerPoint();
    // A vertical angle delta of -120 is one wheel notch toward the user, and it must zoom out, so
    // metresPerPoint grows.
    QWheelEvent wheel(QPointF(160, 200), map->mapToGlobal(QPointF(160, 200)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(map.get(), &wheel);
    EXPECT_GT(map->metresPerPoint(), span);
}

TEST_F(MapViewTest, TheStreetLayerIsAskedForOncePerAreaAndReadsOnlyWellFormedReplies)
{
    LocalHttpServer server;
    // The third street has a point with only one number, so only the first two are kept. That is
    // why the wait below is for exactly 2 streets.
    server.route("/map/streets", {200, R"({"status":0,"result":{"streets":[
        {"name":"延安路","kind":"street","points":[[30.26,120.161],[30.29,120.161]]},
        {"name":"地铁1号线","kind":"metro","points":[[30.2745,120.161],[30.25,120.161]]},
        {"name":"bad","kind":"street","points":[[30.26]]}]}})"});
    // Points the map at the local server, replacing the unreachable address set in SetUp.
    MapManager::setServiceUrl(server.base());
    map->show();
    map->viewWillAppear();
    // The street request is asynchronous, so the test waits up to 5 seconds for the parsed result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->streets().size() == 2; }, 5000));
    // Counts the requests made so far, so the next step can show that nothing new is asked for.
    const int asked = int(server.received().size());
    EXPECT_GE(asked, 1);
    // Moving within the areas already asked for asks nothing more.
    map->setCenterCoordinate({kLat + 0.0005, kLng + 0.0005}, false);
    QTest::qWait(50);
    EXPECT_EQ(server.received().size(), asked);

    // Each case is a raw reply body and the number of streets parseStreets must keep from it. An
    // empty body, non-JSON, a nonzero status or a streets object instead of an array all give 0. A
    // street with one point whose latitude is a string still counts as 1. A latitude of 91 yields
    // no street.
    const struct
    {
        const char *body;
        int streets;
    } cases[] = {
        {"", 0},
        {"<html>", 0},
        {R"({"status":1,"result":{"streets":[]}})", 0},
        {R"({"status":0,"result":{"streets":{}}})", 0},
        {R"({"status":0,"result":{"streets":[{"name":"a","points":[[1,2],[3,"x"],[4,5]]}]}})", 1},
        {R"({"status":0,"result":{"streets":[{"name":"a","points":[[91,2],[3,4]]}]}})", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapView::parseStreets(c.body).size(), c.streets) << c.body;
}
