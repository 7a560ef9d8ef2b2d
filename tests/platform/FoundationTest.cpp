// User defaults, notifications, clock and timers.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Clock.h"
#include "Environment.h"
#include "NotificationCenter.h"
#include "Timer.h"
#include "UserDefaults.h"

namespace {
// Points Environment at a fresh home for one test and back afterwards.
class FreshHome : public ::testing::Test
{
protected:
    // The fixture's QTemporaryDir already exists when SetUp runs, because members are built with
    // the fixture. The old home is recorded before the ASSERT, so TearDown can put it back even
    // when switching to the fresh home fails.
    void SetUp() override
    {
        m_previous = Environment::instance().homeDir();
        ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));
    }
    // TearDown runs before the fixture and its QTemporaryDir are destroyed. Environment is a
    // process-wide instance, so without this every later test would still point at a folder that
    // is about to be removed.
    void TearDown() override { Environment::instance().setHomeDir(m_previous); }
    QTemporaryDir m_home;
    QString m_previous;
};
using UserDefaultsTest = FreshHome;
} // namespace

// UserDefaults::standard() is expected to follow Environment's current home. Its file lives under
// Library/Preferences of that home, and a change of home is seen by the next read without
// reopening anything.
TEST_F(UserDefaultsTest, TypedValuesSurviveAReopenInAnOwnerOnlyFile)
{
    auto &defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.filePath(), m_home.path() + "/Library/Preferences/com.shuanglan.pocket.ini");
    defaults.setString("KEY_CURRENT_BEGINNER_VERSION", "2.1.0");
    defaults.setString("friend_select_town", "霜岚 一区/二区");
    defaults.setInt("last_login_time", 1386000000);
    defaults.setDouble("BMKMAP_LATITUDE", 39.915);
    defaults.setBool("checkFlagToday", true);
    defaults.setValue("news_readed", QStringList{"12", "15"});
    defaults.setString("gone", "x");
    defaults.remove("gone");

    // Masking st_mode with 0777 drops the file-type bits, so the check is only that the owner
    // alone may read and write the preferences file.
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(defaults.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another home, then back: the values come from the file, not from memory.
    QTemporaryDir other;
    // The other home has no preferences file, so the key reads empty. Reading the first home's
    // value afterwards therefore proves it was stored in that home's file and not kept from the
    // earlier writes.
    ASSERT_TRUE(Environment::instance().setHomeDir(other.path()));
    EXPECT_EQ(defaults.stringValue("KEY_CURRENT_BEGINNER_VERSION"), "");
    ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));

    EXPECT_EQ(defaults.stringValue("KEY_CURRENT_BEGINNER_VERSION"), "2.1.0");
    EXPECT_EQ(defaults.stringValue("friend_select_town"), "霜岚 一区/二区");
    EXPECT_EQ(defaults.intValue("last_login_time"), 1386000000);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("BMKMAP_LATITUDE"), 39.915);
    EXPECT_TRUE(defaults.boolValue("checkFlagToday"));
    EXPECT_EQ(defaults.value("news_readed").toStringList(), (QStringList{"12", "15"}));
    EXPECT_FALSE(defaults.contains("gone"));
}

// Reads never fail. A missing key gives the type's empty value and an invalid QVariant. A string
// read as a number parses what it can: "3.7" gives int 3 and bool true, while "abc" gives 0 and
// false, and "0" is false.
TEST_F(UserDefaultsTest, MissingOrMistypedValuesReadEmpty)
{
    auto &defaults = UserDefaults::standard();
    defaults.setString("text", "abc");
    defaults.setString("fraction", "3.7");
    defaults.setString("zero", "0");
    EXPECT_EQ(defaults.stringValue("none"), "");
    EXPECT_EQ(defaults.intValue("none"), 0);
    EXPECT_EQ(defaults.intValue("text"), 0);
    EXPECT_EQ(defaults.intValue("fraction"), 3);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("text"), 0.0);
    EXPECT_FALSE(defaults.boolValue("none"));
    EXPECT_FALSE(defaults.boolValue("text"));
    EXPECT_FALSE(defaults.boolValue("zero"));
    EXPECT_TRUE(defaults.boolValue("fraction"));
    EXPECT_FALSE(defaults.value("none").isValid());
}

// Observers of one name are called in the order they were added, whatever object they belong to. A
// destroyed observer object (third) drops out without any call. removeObserver(object) drops all
// of that object's names, and removeObserver(object, name) drops only that name.
TEST(NotificationCenterTest, DeliversInRegistrationOrderUntilRemovedOrDestroyed)
{
    NotificationCenter center;
    QStringList heard;
    QObject first, second;
    auto *third = new QObject;
    QObject sender;
    center.addObserver(&second, "GO_BACKGROUND", [&](const Notification &n) { heard << "second:" + n.name; });
    center.addObserver(&first, "GO_BACKGROUND", [&](const Notification &n) {
        heard << "first:" + n.userInfo.value("why").toString();
    });
    center.addObserver(third, "GO_BACKGROUND", [&](const Notification &) { heard << "third"; });
    center.addObserver(&first, "GO_FORGROUND", [&](const Notification &) { heard << "first:fore"; });
    center.addObserver(&second, "reachability", [&](const Notification &) { heard << "from sender"; }, &sender);

    // The userInfo map reaches the handler. A later post without one makes value("why") an empty
    // string, which is why the second round hears "first:" with nothing after it.
    center.post("GO_BACKGROUND", nullptr, {{"why", "min"}});
    EXPECT_EQ(heard, (QStringList{"second:GO_BACKGROUND", "first:min", "third"}));

    heard.clear();
    delete third;
    center.removeObserver(&second);
    center.post("GO_BACKGROUND");
    center.post("GO_FORGROUND");
    center.post("reachability", &sender);
    // The sender-bound "reachability" observer belonged to second, so its removal also silences
    // the post from the sender.
    EXPECT_EQ(heard, (QStringList{"first:", "first:fore"}));

    heard.clear();
    center.removeObserver(&first, "GO_BACKGROUND");
    center.post("GO_BACKGROUND");
    center.post("GO_FORGROUND");
    EXPECT_EQ(heard, QStringList{"first:fore"});
}

// b is destroyed by a's handler while the same post is being delivered. c still runs and b's
// handler does not, so each observer has to be checked for being alive at its own turn, not only
// when delivery begins.
TEST(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalled)
{
    NotificationCenter center;
    QStringList heard;
    QObject a;
    auto *b = new QObject;
    QObject c;
    center.addObserver(&a, "n", [&](const Notification &) {
        heard << "a";
        delete b; // a screen closing another while handling the same notification
    });
    center.addObserver(b, "n", [&](const Notification &) { heard << "b"; });
    center.addObserver(&c, "n", [&](const Notification &) { heard << "c"; });
    center.post("n");
    EXPECT_EQ(heard, (QStringList{"a", "c"}));
}

// An observer bound to a sender hears only posts naming that exact object. A post with no object
// and a post from another object both miss it, leaving one call.
TEST(SenderMatchingTest, PostedWithoutObjectDoesNotReachSenderBoundObserver)
{
    NotificationCenter center;
    QObject observer, sender, other;
    int calls = 0;
    center.addObserver(&observer, "n", [&](const Notification &) { ++calls; }, &sender);
    center.post("n");
    center.post("n", &other);
    center.post("n", &sender);
    EXPECT_EQ(calls, 1);
}

namespace {
// The clock is pinned to a fixed local time, so fire dates can be compared for exact equality.
// TearDown puts the real clock back for other tests.
class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override { Clock::set(QDateTime(QDate(2013, 12, 5), QTime(9, 0), Qt::LocalTime)); }
    void TearDown() override { Clock::reset(); }
};
} // namespace

TEST_F(TimerTest, ClockIsSetAndAdvanced)
{
    const QDateTime start = Clock::now();
    EXPECT_EQ(start.toString("yyyy-MM-dd HH:mm:ss"), "2013-12-05 09:00:00");
    // 36 h is 129,600,000 ms. From 09:00 on the 5th that lands at 21:00 on the 6th, so advance
    // moves the pinned time by exactly the given milliseconds.
    Clock::advance(36 * 3600 * 1000);
    EXPECT_EQ(Clock::now().toString("yyyy-MM-dd HH:mm:ss"), "2013-12-06 21:00:00");
    Clock::reset();
    // After reset, now() follows the wall clock again, allowing 5 s of slack.
    EXPECT_LT(qAbs(Clock::now().msecsTo(QDateTime::currentDateTime())), 5000);
}

// A hand-made fire() runs the handler and moves a repeating timer's next date to now plus its
// interval; the pinned clock makes that exact. distantFuture is the pause marker: firing by hand
// still runs the handler but leaves the pause in place. After invalidate, neither fire() nor a new
// date runs the handler.
TEST_F(TimerTest, FireDatePausesAndResumes)
{
    QObject owner;
    int ticks = 0;
    Timer *timer = Timer::scheduled(5000, true, &owner, [&] { ++ticks; });
    EXPECT_EQ(timer->fireDate(), Clock::now().addMSecs(5000));
    EXPECT_TRUE(timer->isValid());

    timer->fire();
    timer->fire();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(timer->fireDate(), Clock::now().addMSecs(5000));

    timer->setFireDate(Timer::distantFuture());
    EXPECT_TRUE(timer->isPaused());
    timer->fire(); // fired by hand while paused: runs, stays paused
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(timer->isPaused());

    const QDateTime resume = Clock::now().addSecs(1);
    timer->setFireDate(resume);
    EXPECT_FALSE(timer->isPaused());
    EXPECT_EQ(timer->fireDate(), resume);

    timer->invalidate();
    timer->fire();
    timer->setFireDate(Clock::now());
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer->isValid());
}

// These timers are driven by the event loop, which qWaitFor keeps turning. A single-shot timer
// becomes invalid after its one firing.
TEST_F(TimerTest, FiresFromTheEventLoopAndSingleShotEnds)
{
    QObject owner;
    int ticks = 0;
    Timer *single = Timer::scheduled(1, false, &owner, [&] { ++ticks; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }, 5000));
    EXPECT_FALSE(single->isValid());

    // A due date in the past fires at once when the loop runs.
    int repeats = 0;
    Timer *repeating = Timer::scheduled(60000, true, &owner, [&] { ++repeats; });
    repeating->setFireDate(Clock::now().addSecs(-10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return repeats == 1; }, 5000));
    // After a firing that was due in the past, the next date is counted from now, which has not
    // moved, and not from the old due date.
    EXPECT_EQ(repeating->fireDate(), Clock::now().addMSecs(60000));
}

// The handler destroys the timer's owner, and the timer goes with it, which the QPointer shows.
// fire() must not touch the timer once its handler has returned in this state.
TEST_F(TimerTest, HandlerMayDeleteItsTimersOwner)
{
    auto *owner = new QObject;
    int ticks = 0;
    Timer *timer = Timer::scheduled(1000, true, owner, [&] {
        ++ticks;
        delete owner;
    });
    QPointer<Timer> guard(timer);
    timer->fire();
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(guard.isNull());
}
