/*
 * Exercises the cafe list screen's map mode through the ContentListTest fixture. The tests flip
 * between list and map with the right navigation button, and check that pins follow loaded pages
 * and sort order. They check that tapping a pin's callout pushes a route page for that exact cafe,
 * how position fixes and map updates are stored in UserDefaults, and how the map kit start and
 * user-position tracking respond to settings, backgrounding and leaving. SetUp gives each test an
 * unreadable location track so no fixes arrive. It also removes the map keys and seeds the stored
 * position, and TearDown clears the track and map key setting again.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ClickRecords.h"
#include "Button.h"
#include "ContentScreens.h"
#include "DBOperator.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "MapAnnotationView.h"
#include "MapManager.h"
#include "MapView.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PullRefreshTableView.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "ContentListTest.h"
#include "Transition.h"
#include "UserDefaults.h"
#include "Window.h"
#include "navMapViewController.h"
#include "netBarListController.h"

namespace {

// Seeded as the stored position in SetUp. With no fixes arriving, the first test expects the map
// to center here.
constexpr double kTrackLat = 30.27415;
constexpr double kTrackLng = 120.15515;

// Builds a fake fix with 10 m accuracy and the current UTC time, to be fed straight into the
// location callbacks.
Location fix(double lat, double lng)
{
    Location l;
    l.coordinate = QGeoCoordinate(lat, lng);
    l.horizontalAccuracy = 10;
    l.timestamp = QDateTime::currentDateTimeUtc();
    return l;
}

class NetBarMapTest : public ContentListTest
{
protected:
    void SetUp() override
    {
        ContentListTest::SetUp();
        // No positioning unless a test plays a track of its own.
        Environment::instance().setLocationTrack(QStringLiteral("/nonexistent/track.nmea"));
        // The map keys are removed so only writes made during a test can satisfy the string and
        // float checks. The plain keys get the reference position.
        UserDefaults &d = UserDefaults::standard();
        for (const QString &key : {netBarListController::MapLatitudeKey, netBarListController::MapLongitudeKey})
            d.remove(key);
        d.setDouble(netBarListController::LatitudeKey, kTrackLat);
        d.setDouble(netBarListController::LongitudeKey, kTrackLng);
        // Each test starts with an empty click record.
        clearClicks();
    }
    void TearDown() override
    {
        // Undoes any track or map key a test set, before the base teardown runs.
        Environment::instance().setLocationTrack(QString());
        Environment::instance().setSetting(netBarListController::MapKeySetting, QString());
        ContentListTest::TearDown();
    }
    netBarListController *open()
    {
        // Opens the screen by its registry name with no argument. It may return null, which every
        // test asserts against.
        return openList<netBarListController>(QStringLiteral("netBarListController"), std::nullopt);
    }
    // Titles are collected in the map view's annotation order so they can be compared with the
    // order of netBarArray.
    static QStringList pinTitles(netBarListController *list)
    {
        QStringList out;
        for (MapAnnotation *a : list->mapView()->annotations())
            out << a->title();
        return out;
    }
    static Button *accessory(netBarListController *list, int pin)
    {
        // value() yields null for an out-of-range index, so this returns null for a bad index, a
        // pin without a view, or an accessory that is not a Button.
        MapAnnotation *a = list->mapView()->annotations().value(pin);
        MapAnnotationView *view = a ? list->mapView()->viewForAnnotation(a) : nullptr;
        return view ? qobject_cast<Button *>(view->rightCalloutAccessoryView()) : nullptr;
    }
    // Opens pin's callout and taps its button; the route page it pushed, if any.
    navMapViewController *openRoute(netBarListController *list, int pin)
    {
        list->mapView()->selectAnnotation(list->mapView()->annotations().value(pin));
        Button *button = list->mapView()->calloutView()
            ? list->mapView()->calloutView()->findChild<Button *>(QStringLiteral("showDetailsBtn"))
            : nullptr;
        // A missing callout or button fails the test, tagged with the pin index, and returns null
        // instead of tapping.
        EXPECT_TRUE(button) << pin;
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        // Null if the tap pushed nothing or pushed a page of another type.
        return qobject_cast<navMapViewController *>(list->navigationController()->topViewController());
    }

};

} // namespace

TEST_F(NetBarMapTest, TheRightButtonFlipsListAndMapAndCountsEachLookAtTheMap)
{
    netBarListController *list = open();
    ASSERT_TRUE(list);
    Button *right = list->rightButton();
    ASSERT_TRUE(right);
    EXPECT_EQ(right->title(), QStringLiteral("地图"));
    EXPECT_EQ(right->size(), QSize(60, 30));
    EXPECT_EQ(right->backgroundImageName(), "rightBtnBG");
    // Two layers: the list above the hidden map, which is as high as the screen.
    ASSERT_TRUE(waitFor([list] { return !list->progressOverlay(); }));
    // Deferred deletions are processed so the removed overlay is no longer counted among the
    // view's child widgets.
    flushDeletes();
    QList<QWidget *> layers;
    for (QObject *o : list->view()->children())
        if (o->isWidgetType())
            layers << static_cast<QWidget *>(o);
    // Qt stacks children in creation order, so the map listed first lies below the list.
    EXPECT_EQ(layers, QList<QWidget *>({list->mapView(), list->listView()}));
    EXPECT_EQ(list->mapView()->geometry(), QRect(0, 0, 320, 480));
    EXPECT_FALSE(list->mapView()->isVisible());
    EXPECT_EQ(list->paging()->reloadView()->parentWidget(), list->listView()) << "the reload view stays with the list";

    // Cleared so only the three taps below are counted.
    clearClicks();
    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_TRUE(list->isMapShown());
    EXPECT_TRUE(list->mapView()->isVisible());
    EXPECT_EQ(right->title(), QStringLiteral("列表"));
    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_FALSE(list->isMapShown());
    EXPECT_FALSE(list->mapView()->isVisible());
    EXPECT_EQ(right->title(), QStringLiteral("地图"));
    QTest::mouseClick(right, Qt::LeftButton);
    // Three taps give two records: the first and third taps, which show the map, each log one
    // click.
    EXPECT_EQ(clicks(), QStringList({"S044", "S044"}));
    // With no fixes, the map centers on the position seeded in SetUp.
    EXPECT_NEAR(list->mapView()->centerCoordinate().latitude, kTrackLat, 1e-5);
    EXPECT_NEAR(list->mapView()->centerCoordinate().longitude, kTrackLng, 1e-5);

    // The map stays on top through a refresh.
    list->tableView()->triggerRefresh();
    ASSERT_TRUE(waitFor([list] { return list->paging()->pageRequest()->isFinished(); }));
    EXPECT_TRUE(list->isMapShown());
}

TEST_F(NetBarMapTest, PinsFollowPagesAndSortsAndOpenTheirOwnCafesRoute)
{
    netBarListController *list = open();
    ASSERT_TRUE(list);
    QStringList names;
    for (const netBarRule &n : list->netBarArray())
        names << n.name;
    // The first page holds 10 cafes, and the pins must match them one for one in the same order.
    ASSERT_EQ(names.size(), 10);
    EXPECT_EQ(pinTitles(list), names);
    auto *first = qobject_cast<PinAnnotationView *>(list->mapView()->viewForAnnotation(list->mapView()->annotations()[0]));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reuseIdentifier(), "myAnnotation");
    EXPECT_EQ(first->pinColor(), 1);
    EXPECT_TRUE(first->animatesDrop());
    // The pin's latitude equals the cafe's to 1e-12, so the stored value is used unchanged.
    EXPECT_NEAR(list->mapView()->annotations()[3]->coordinate().latitude, list->netBarArray()[3].latitude, 1e-12);

    // The second page must add its 10 pins, for 20 in all.
    list->tableView()->triggerLoadMore();
    ASSERT_TRUE(waitFor([list] { return list->netBarArray().size() == 20; }));
    EXPECT_EQ(list->mapView()->annotations().size(), 20);

    list->sortBtnAction(1);
    names.clear();
    for (const netBarRule &n : list->netBarArray())
        names << n.name;
    EXPECT_EQ(pinTitles(list), names) << "sorting rebuilds the pins in the new order";
    // Each accessory's tag is its pin index in the re-sorted array, which the route check below
    // depends on.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(accessory(list, i)->tag(), i);

    QTest::mouseClick(list->rightButton(), Qt::LeftButton);
    // The cafe at index 7 after the re-sort is the one whose route must open.
    const netBarRule chosen = list->netBarArray()[7];
    navMapViewController *page = openRoute(list, 7);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->netBar().netId, chosen.netId);
    ASSERT_TRUE(waitFor([this] { return !standin().requestsFor("route/walking").isEmpty(); }));
    // The destination is latitude,longitude with six decimals each, e.g. 30.278150,120.155150.
    EXPECT_EQ(standin().requestsFor("route/walking").last().queryValue("destination"),
              QStringLiteral("%1,%2").arg(chosen.latitude, 0, 'f', 6).arg(chosen.longitude, 0, 'f', 6));
    // Back on the list the map is still up.
    page->goBack();
    ASSERT_TRUE(waitFor([list] { return list->navigationController()->topViewController() == list; }));
    EXPECT_TRUE(list->isMapShown());
}

TEST_F(NetBarMapTest, CafesSharingANameOpenTheirOwnRoutes)
{
    // Three cafes with ids 500 to 502, the first two sharing a name, each 0.004 degrees further
    // north than the last.
    QJsonArray entries;
    for (int i = 0; i < 3; ++i) {
        entries.append(QJsonObject{{"id", QString::number(500 + i)},
                                   {"name", i < 2 ? QStringLiteral("极光网咖") : QStringLiteral("星海网络会所")},
                                   {"city", QStringLiteral("杭州市")},
                                   {"latitude", kTrackLat + 0.004 * (i + 1)},
                                   {"longitude", kTrackLng}});
    }
    // The stubbed list reply carries only these three entries.
    standin().setReply("get_wangba_lists", QJsonDocument(QJsonObject{{"internetcafe", entries}}).toJson());
    netBarListController *list = open();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->netBarArray().size(), 3);
    QTest::mouseClick(list->rightButton(), Qt::LeftButton);
    navMapViewController *page = openRoute(list, 1);
    ASSERT_TRUE(page);
    // Pin 1 must open id 501, not 500, the first cafe with that name, so the route page is chosen
    // by position rather than by name.
    EXPECT_EQ(page->netBar().netId, "501");
}

TEST_F(NetBarMapTest, TheFirstFixIsStoredOnceAndEveryMapUpdateAsFloats)
{
    // A track of one fix, away from the stored position.
    QTemporaryDir dir;
    QFile track(dir.filePath("track.nmea"));
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    // The player hands out a fix once it has read the next: the fix, then a copy of it.
    track.write("$GPRMC,083000.00,A,3016.5600,N,12009.6000,E,0.0,0.0,141226,,,A*5C\r\n"
                "$GPGGA,083000.00,3016.5600,N,12009.6000,E,1,08,1.2,12.5,M,7.1,M,,*67\r\n"
                "$GPRMC,083000.01,A,3016.5600,N,12009.6000,E,0.0,0.0,141226,,,A*5D\r\n"
                "$GPGGA,083000.01,3016.5600,N,12009.6000,E,1,08,1.2,12.5,M,7.1,M,,*66\r\n");
    track.close();
    Environment::instance().setLocationTrack(track.fileName());
    netBarListController *list = open();
    ASSERT_TRUE(list);
    UserDefaults &d = UserDefaults::standard();
    // NMEA gives degrees then minutes. 3016.5600 N is 30 + 16.56/60 = 30.276, and 12009.6000 E is
    // 120 + 9.6/60 = 120.16.
    ASSERT_TRUE(waitFor([&] { return std::abs(d.doubleValue(netBarListController::LatitudeKey) - 30.276) < 1e-6; }));
    EXPECT_NEAR(d.doubleValue(netBarListController::LongitudeKey), 120.16, 1e-6);
    EXPECT_FALSE(list->userLocationService()->isRunning()) << "the first fix stops the source";
    // Later fixes of that source do not reach the keys.
    list->userLocationService()->didUpdateLocation(fix(30.3, 120.2));
    EXPECT_NEAR(d.doubleValue(netBarListController::LatitudeKey), 30.276, 1e-6);

    // The map's user position is written at every update, as the float's shortest text.
    ASSERT_TRUE(list->mapView()->showsUserLocation());
    list->mapView()->userLocationDidUpdate(fix(30.2745, 120.1618));
    // Stored as the float's shortest text: 30.2745 as a float prints as "30.2745", with no long
    // double rounding tail.
    EXPECT_EQ(d.stringValue(netBarListController::MapLatitudeKey), "30.2745");
    EXPECT_EQ(d.stringValue(netBarListController::MapLongitudeKey), "120.1618");
    list->mapView()->userLocationDidUpdate(fix(30.27415, 120.15515));
    // The value read back as a float must equal the float literal exactly.
    EXPECT_EQ(d.floatValue(netBarListController::MapLatitudeKey), 30.27415f);
    EXPECT_EQ(d.stringValue(netBarListController::MapLongitudeKey), "120.15515");
}

TEST_F(NetBarMapTest, TheMapKitStartsWithTheKeySettingAtEveryOpening)
{
    // Zeroing the counter makes the count below cover only the two openings in this test.
    MapManager::resetStartCount();
    Environment::instance().setSetting(netBarListController::MapKeySetting, QStringLiteral("0123456789abcdef0123456789abcdef"));
    netBarListController *list = open();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->mapManager()->isStarted());
    list->goBack();
    flushDeletes();
    // The second opening happens with an empty key.
    Environment::instance().setSetting(netBarListController::MapKeySetting, QString());
    list = open();
    ASSERT_TRUE(list);
    // A start is attempted at each opening, keyed or not. Without a key, the manager then reports
    // not started.
    EXPECT_EQ(MapManager::startCount(), 2);
    EXPECT_FALSE(list->mapManager()->isStarted()) << "no key, no start; the map works all the same";
    QTest::mouseClick(list->rightButton(), Qt::LeftButton);
    // Pins still appear without a started map kit: the 10 from the first page.
    EXPECT_EQ(list->mapView()->annotations().size(), 10);
}

TEST_F(NetBarMapTest, BackgroundAndLeavingStopTheUsersPosition)
{
    netBarListController *list = open();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->mapView()->showsUserLocation());
    ASSERT_TRUE(list->userLocationService()->isRunning());
    // The background notification turns off both the map's user position and the location service
    // at once.
    NotificationCenter::defaultCenter().post(QStringLiteral("GO_BACKGROUND"));
    EXPECT_FALSE(list->mapView()->showsUserLocation());
    EXPECT_FALSE(list->userLocationService()->isRunning());
    // Calling the appearance callbacks directly simulates coming back. Only the map's user
    // position resumes, and the service stays stopped.
    list->viewWillAppear(false);
    list->viewDidAppear(false);
    EXPECT_TRUE(list->mapView()->showsUserLocation()) << "the next appearance turns it on again";
    EXPECT_FALSE(list->userLocationService()->isRunning());

    // Held through a QPointer because leaving may destroy the map. Either it is gone or its user
    // position is off.
    QPointer<MapView> map = list->mapView();
    list->goBack();
    EXPECT_TRUE(!map || !map->showsUserLocation());
    // Leaving also clears the controller's service pointer.
    EXPECT_FALSE(list->userLocationService());
}

TEST_F(NetBarMapTest, GalleryCafeMapWithAnOpenCallout)
{
    // One screenshot per screen height, each in a fresh window.
    for (int height : {480, 568}) {
        makeWindow(height);
        netBarListController *list = open();
        ASSERT_TRUE(list);
        QTest::mouseClick(list->rightButton(), Qt::LeftButton);
        // Waits until more than four streets are drawn so the screenshot shows map content.
        ASSERT_TRUE(waitFor([list] { return list->mapView()->streets().size() > 4; }));
        list->mapView()->selectAnnotation(list->mapView()->annotations()[0]);
        ASSERT_TRUE(list->mapView()->calloutView());
        EXPECT_TRUE(list->mapView()->calloutView()->isVisible());
        // A short wait lets pending paint events run before the capture.
        QTest::qWait(20);
        ScreenGallery::save(window.get(), QStringLiteral("netBarListController_map_%1").arg(height));
        // Dismissing and flushing deletions lets the next height open a fresh list.
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}
