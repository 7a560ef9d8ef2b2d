/*
 * Tests for LocationManager driven by NMEA tracks: each test writes a track into a temporary file
 * and points Environment at it, and the manager reads the track through a position source it
 * creates as a child. sentence() and fix() build valid RMC and GGA sentences so the tests can
 * control coordinates and HDOP. The Clock is pinned so delivered timestamps can be compared with
 * Clock::now(). Tests cover accuracy, distance filtering, cached fixes on restart, and the errors
 * reported when there is no track or no fix.
 */
#include <QGeoPositionInfoSource>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "Clock.h"
#include "Environment.h"
#include "LocationManager.h"

namespace {

// Frames an NMEA body as $body*CS with CR LF after it. CS is the XOR of every body byte as two
// upper-case hex digits. A sum of 0x0A gives "a", which is padded to "0a" and then upper-cased to
// "0A".
QByteArray sentence(const QByteArray &body)
{
    quint8 sum = 0;
    for (char c : body)
        sum ^= quint8(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// One fix: RMC and GGA at hh:mm:ss.cc with the given position (minutes) and HDOP.
QByteArray fix(const char *time, const char *lat, const char *lon, const char *hdop)
{
    // The RMC sentence carries a valid status and the position. The GGA sentence repeats the time
    // and position and adds the HDOP that becomes the fix's accuracy.
    return sentence(QByteArray("GPRMC,") + time + ",A," + lat + ",N," + lon + ",E,0.0,0.0,141226,,,A")
        + sentence(QByteArray("GPGGA,") + time + "," + lat + ",N," + lon + ",E,1,08," + hdop + ",10.0,M,0.0,M,,");
}

// The log's player hands out a fix once it has read the next one: a track of one fix
// ends with a copy of it a moment later.
QByteArray single(const char *lat, const char *lon, const char *hdop)
{
    return fix("083000.00", lat, lon, hdop) + fix("083000.01", lat, lon, hdop);
}

class LocationManagerTest : public ::testing::Test
{
protected:
    // A fixed clock makes timestamp comparisons exact and lets tests move time forward on purpose.
    void SetUp() override { Clock::set(QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC)); }
    void TearDown() override
    {
        // Resetting the clock and clearing the track keeps one test's settings from reaching the
        // next.
        Clock::reset();
        Environment::instance().setLocationTrack(QString());
    }

    // The file lives in the fixture's temporary directory, so each test starts from a fresh track.
    // Calling this again rewrites that same file.
    void useTrack(const QByteArray &nmea)
    {
        QFile f(dir.filePath(QStringLiteral("track.nmea")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(nmea);
        f.close();
        Environment::instance().setLocationTrack(f.fileName());
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(LocationManagerTest, FixesCarryTheTimeOfDeliveryAndTheirAccuracy)
{
    useTrack(single("3016.4490", "12009.3090", "1.2"));
    LocationManager manager;
    QSignalSpy spy(&manager, &LocationManager::locationUpdated);
    manager.startUpdatingLocation();
    ASSERT_TRUE(spy.wait(3000));
    const Location got = manager.location();
    // Positions are degrees plus minutes: 3016.4490 is 30 + 16.4490/60 = 30.27415, and 12009.3090
    // is 120 + 9.3090/60 = 120.15515.
    EXPECT_NEAR(got.coordinate.latitude(), 30.27415, 1e-5);
    EXPECT_NEAR(got.coordinate.longitude(), 120.15515, 1e-5);
    EXPECT_DOUBLE_EQ(got.horizontalAccuracy, 12.0); // 2 x HDOP 1.2 x 5 m
    // The timestamp is the delivery time from Clock, not the time written in the NMEA sentences.
    EXPECT_EQ(got.timestamp, Clock::now());
}

TEST_F(LocationManagerTest, DistanceFilterDropsFixesCloseToTheLastOne)
{
    // About 1.8 m, 3.7 m, then some 180 m north of the first fix.
    useTrack(fix("083000.00", "3016.4490", "12009.3090", "1.0") + fix("083000.01", "3016.4491", "12009.3090", "1.0")
             + fix("083000.02", "3016.4492", "12009.3090", "1.0") + fix("083000.03", "3016.5490", "12009.3090", "1.0"));
    LocationManager manager;
    // With a 10 m filter, the 1.8 m and 3.7 m fixes are dropped and only the first and the far one
    // arrive.
    manager.setDistanceFilter(10);
    QList<Location> delivered;
    QObject::connect(&manager, &LocationManager::locationUpdated, [&](const Location &l) { delivered << l; });
    manager.startUpdatingLocation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() == 2; }, 3000));
    EXPECT_NEAR(delivered[0].coordinate.latitude(), 30.27415, 1e-5);
    // 3016.5490 is 30 + 16.5490/60, about 30.27582.
    EXPECT_NEAR(delivered[1].coordinate.latitude(), 30.27582, 1e-5);
}

TEST_F(LocationManagerTest, RestartHandsOutTheLastFixWithItsOldTime)
{
    useTrack(single("3016.4490", "12009.3090", "1.0"));
    LocationManager manager;
    QSignalSpy spy(&manager, &LocationManager::locationUpdated);
    manager.startUpdatingLocation();
    ASSERT_TRUE(spy.wait(3000));
    const QDateTime first = Clock::now();
    manager.stopUpdatingLocation();

    // Moving the clock a minute ahead makes the check below tell the cached fix's old time apart
    // from a fresh delivery time.
    Clock::advance(60 * 1000);
    manager.startUpdatingLocation();
    ASSERT_TRUE(spy.wait(3000));
    // The second emission is the cached fix, which keeps the timestamp it was first delivered
    // with.
    EXPECT_EQ(spy.at(1).at(0).value<Location>().timestamp, first);
}

TEST_F(LocationManagerTest, NoTrackMeansDenied)
{
    Environment::instance().setLocationTrack(dir.filePath(QStringLiteral("missing.nmea")));
    struct Delegate : LocationManagerDelegate
    {
        QList<int> errors;
        void locationManagerDidFailWithError(LocationManager *, int error) override { errors << error; }
    } delegate;
    LocationManager manager;
    manager.setDelegate(&delegate);
    manager.startUpdatingLocation();
    // The error must come later from the event loop, not inside startUpdatingLocation().
    EXPECT_TRUE(delegate.errors.isEmpty()); // reported after the call returns
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.errors.isEmpty(); }, 1000));
    EXPECT_EQ(delegate.errors, QList<int>{LocationManager::Denied});
    EXPECT_FALSE(manager.isUpdatingLocation());
}

TEST_F(LocationManagerTest, StartingAfterAnErrorStartsAnew)
{
    // A track without fixes: the source gives up ("location unknown") once it has waited
    // two update intervals.
    useTrack(QByteArray());
    struct Delegate : LocationManagerDelegate
    {
        QList<int> errors;
        QList<bool> updatingWhenHeard;
        QList<Location> fixes;
        void locationManagerDidFailWithError(LocationManager *manager, int error) override
        {
            errors << error;
            // Records the manager's state at the moment of the callback, to show updating had
            // already stopped by then.
            updatingWhenHeard << manager->isUpdatingLocation();
        }
        void locationManagerDidUpdateToLocationFromLocation(LocationManager *, const Location &l, const Location &) override
        {
            fixes << l;
        }
    } delegate;
    LocationManager manager;
    manager.setDelegate(&delegate);
    manager.startUpdatingLocation();
    ASSERT_TRUE(manager.isUpdatingLocation());
    // The manager's position source is its child, which lets the test shorten its interval.
    auto *source = manager.findChild<QGeoPositionInfoSource *>();
    ASSERT_TRUE(source);
    // A 20 ms interval makes the give-up after two intervals come in about 40 ms.
    source->setUpdateInterval(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.errors.isEmpty(); }, 3000));
    EXPECT_EQ(delegate.errors.first(), LocationManager::LocationUnknown);
    EXPECT_EQ(delegate.updatingWhenHeard.first(), false) << "an error ends the updates";
    EXPECT_FALSE(manager.isUpdatingLocation());

    // A fix can be had now; starting again reads the track from a fresh source.
    useTrack(single("3016.4490", "12009.3090", "1.0"));
    // The earlier source has given up, so a fix here shows the restart created a new source that
    // read the rewritten track.
    manager.startUpdatingLocation();
    EXPECT_TRUE(manager.isUpdatingLocation());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.fixes.isEmpty(); }, 3000));
    EXPECT_NEAR(delegate.fixes.first().coordinate.latitude(), 30.27415, 1e-5);
}
