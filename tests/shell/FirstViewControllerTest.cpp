/*
 * Drives the home screen controller through its public members against a local server fixture,
 * checking the banner carousel and its timer, banner picture fetching and caching, the red dots,
 * which links open, the once-a-day activities pop-up, when the update offer appears, location
 * fixes, search and the menu's click records. Each test shows a fresh home screen as the root of a
 * new Window via showHome, waits on server replies with waitFor, then reads the controller's
 * members and the stored user defaults. SetUp resets stored state, fixes the clock and registers
 * factories so every screen the home screen opens by name is an OpenedScreen that keeps what it
 * was given. TearDown destroys the window before it unregisters those factories.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "../platform/LocalHttpServer.h"
#include "ActivityReply.h"
#include "ClickRecords.h"
#include "Button.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "ActivityIndicator.h"
#include "AlertView.h"
#include "CatalogueUpdater.h"
#include "Endpoints.h"
#include "InAppBrowserController.h"
#include "NavigationController.h"
#include "FirstViewController.h"
#include "ImageView.h"
#include "PageControl.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "StandinFixture.h"
#include "Timer.h"
#include "Toast.h"
#include "UserDefaults.h"
#include "Window.h"

// A screen that stands in for the ones the home screen opens: it keeps what it was given.
class OpenedScreen : public ViewController
{
    Q_OBJECT
public:
    using ViewController::ViewController;
    // Q_INVOKABLE makes these setters callable through Qt's meta-object system, so a caller that
    // only holds the screen as a ViewController can still set these values by name.
    Q_INVOKABLE void setLasttime(const QString &time) { lasttime = time; }
    Q_INVOKABLE void setKeyString(const QString &text) { keyString = text; }
    Q_INVOKABLE void setActArray(const QList<activityRule> &list) { actArray = list; }

    // Plain public fields that the tests read back through opened() to check what the home screen
    // handed over.
    QString lasttime;
    QString keyString;
    QList<activityRule> actArray;
};

namespace {

// The registry names SetUp maps to OpenedScreen and TearDown unregisters; a name the home screen
// asks for that is not here is not turned into an OpenedScreen.
const QStringList kOpenedNames = {QStringLiteral("newsViewController"), QStringLiteral("activityViewController"),
                                  QStringLiteral("ThirdViewController"), QStringLiteral("todayActViewController")};

// Builds a banner reply with ids counting up from 301, so a count of 3 gives ids 301, 302 and 303
// and votes 10, 11 and 12, all under a "code" of 1.
QByteArray activitiesReply(int count, const QString &contentBase, const QString &picture = QString())
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(301 + i);
        // With no picture given, each activity points at its own file, such as banner_302.png
        // under contentBase; a given picture is used for every activity.
        const QString image = picture.isEmpty() ? QStringLiteral("%1/images/banner_%2.png").arg(contentBase, id) : picture;
        list.append(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("title"), QStringLiteral("活动%1").arg(id)},
                                {QStringLiteral("content"), QStringLiteral("内容")},
                                {QStringLiteral("link"), contentBase + QStringLiteral("/pages/activity.html")},
                                {QStringLiteral("imageurl"), image},
                                {QStringLiteral("vote"), 10 + i}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 1}, {QStringLiteral("activities"), list}}).toJson();
}

// Builds a notification reply in which each pair becomes one entry, its first member the id and
// its second the time string.
QByteArray newinfoReply(const QList<QPair<QString, QString>> &entries)
{
    QJsonArray list;
    for (const auto &e : entries)
        list.append(QJsonObject{{QStringLiteral("id"), e.first}, {QStringLiteral("time"), e.second}});
    return QJsonDocument(QJsonObject{{QStringLiteral("newinfo"), list}}).toJson();
}

// Tags of the requests the screen has started and not yet seen answered.
QList<int> runningTags(QObject *home)
{
    QList<int> tags;
    // findChildren searches recursively, so requests parented anywhere under the screen count, and
    // requests parented elsewhere do not.
    for (HttpRequest *r : home->findChildren<HttpRequest *>())
        if (!r->isFinished())
            tags << r->tag();
    return tags;
}

// Counts only timers owned by owner (directly or further down) that still report isValid, so an
// invalidated but undeleted timer adds nothing.
int validTimers(QObject *owner)
{
    int n = 0;
    for (Timer *t : owner->findChildren<Timer *>())
        n += t->isValid() ? 1 : 0;
    return n;
}

// Every test runs against this fixture; each test builds its own window, so nothing shown carries
// over from one test to the next.
class FirstViewControllerTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        // The tests present and dismiss with animation off and check results right after, with at
        // most a processEvents in between.
        Environment::instance().setAnimationsEnabled(false);
        // 480 matches showHome's default height.
        Environment::instance().setScreenHeight(480);
        // A track without fixes: updates run, nothing arrives unless a test delivers it.
        QFile track(m_tmp.filePath(QStringLiteral("empty.nmea")));
        // ASSERT_TRUE in SetUp returns from SetUp on failure, leaving the rest of the setup
        // undone.
        ASSERT_TRUE(track.open(QIODevice::WriteOnly));
        track.close();
        Environment::instance().setLocationTrack(track.fileName());
        // The clock is pinned to ten o'clock on one day; every stored day flag the tests compare
        // with is that day's date string.
        Clock::set(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));

        UserDefaults &defaults = UserDefaults::standard();
        // Removing these keys starts each test with no seen times, no stored fix and no record of
        // shown activities or update checks.
        for (const char *key : {"todayActivityShowFlag", "news_lastTime", "act_lastTime", "checkFlagToday",
                                "lastcheckupdateTime", "KEY_PREFERENCE_LOCATION_LATITUDE",
                                "KEY_PREFERENCE_LOCATION_LONGITUDE"})
            defaults.remove(QString::fromLatin1(key));
        // Today's activities were shown already, unless a test says otherwise.
        defaults.setString(QStringLiteral("todayActivityShowFlag"), QStringLiteral("2026-12-14"));
        // Storing the client's own version as the beginner version lets requests proceed; the
        // first-appearance test clears it to show that neither request is made then.
        defaults.setString(QStringLiteral("KEY_CURRENT_BEGINNER_VERSION"), CommonUtil::getClientVersion());
        // Stored click records are read and deleted so that clicks() in each test lists only that
        // test's clicks; an empty list skips the deletion.
        QList<qint64> rows;
        DBOperator::getClickRecord(&rows);
        if (!rows.isEmpty())
            DBOperator::deleteStatisticData(rows);
        // Removing the cached pictures makes each test fetch them again; the large-picture test
        // writes its cached file after this.
        QDir(CommonUtil::getAppImageDirectory()).removeRecursively();

        // Each factory call makes a new OpenedScreen named after its key and records it; m_opened
        // holds QPointers, so entries of destroyed screens become null.
        for (const QString &name : kOpenedNames)
            ScreenRegistry::registerFactory(name, [this, name] {
                auto *screen = new OpenedScreen;
                screen->setObjectName(name);
                m_opened.append(screen);
                return screen;
            });
    }

    void TearDown() override
    {
        // The window, and with it the home screen and anything it opened, goes first, before the
        // factories and the environment settings it may still use are undone.
        m_window.reset();
        for (const QString &name : kOpenedNames)
            ScreenRegistry::unregister(name);
        Environment::instance().setLocationTrack(QString());
        Environment::instance().setAnimationsEnabled(true);
        Clock::reset();
        StandinFixture::TearDown();
    }

    // The home screen as the window's root, shown; waits for the banner reply.
    FirstViewController *showHome(int screenHeight = 480)
    {
        // The height is set before the window is built; the gallery test expects the home view to
        // be 20 less than this height.
        Environment::instance().setScreenHeight(screenHeight);
        m_window = std::make_unique<Window>();
        auto *home = new FirstViewController;
        m_window->setRootViewController(home);
        m_window->makeKeyAndVisible();
        return home;
    }

    // Both conditions must hold: the expected number of pages parsed, and the loading indicator
    // hidden once the reply is handled.
    bool waitForBanner(FirstViewController *home, int pages)
    {
        return waitFor([&] { return home->activityArray.size() == pages && home->actIndicateView->isHidden(); });
    }

    // Covers the home screen with another screen and uncovers it again.
    void coverAndReturn(FirstViewController *home)
    {
        // Presenting and dismissing without animation makes the home screen appear again, which
        // runs its per-appearance work; processEvents lets queued work from that appearance run.
        home->presentViewController(new ViewController, false);
        home->dismissViewControllerAnimated(false);
        QCoreApplication::processEvents();
    }

    // Returns the first recorded screen with that name that still exists, or null when none was
    // opened or it has been destroyed.
    OpenedScreen *opened(const QString &name) const
    {
        for (OpenedScreen *s : m_opened)
            if (s && s->objectName() == name)
                return s;
        return nullptr;
    }

    QTemporaryDir m_tmp;
    std::unique_ptr<Window> m_window;
    // Cleared by tests that build a second window, so opened() cannot find a screen from an
    // earlier window.
    QList<QPointer<OpenedScreen>> m_opened;
};

} // namespace

// With 2 pages the banner goes 1, 0, 1, 0; with 3 pages it goes 1, 2, 1, 0, 1, 2: it turns at each
// end instead of wrapping.
TEST_F(FirstViewControllerTest, BannerSwingsBetweenItsEndsOneMoveEveryThirdTick)
{
    struct Case { int pages; QList<int> moves; };
    const Case cases[] = {
        {2, {1, 0, 1, 0}},
        {3, {1, 2, 1, 0, 1, 2}},
    };
    for (const Case &c : cases) {
        standin().setReply(QStringLiteral("get_actives_show_in_homepage"), activitiesReply(c.pages, url(StandinServer::Content)));
        FirstViewController *home = showHome();
        ASSERT_TRUE(waitForBanner(home, c.pages));
        ASSERT_TRUE(home->myTimer);
        // Moving the fire date out of reach stops the timer from firing on its own, so each fire()
        // call below is exactly one tick.
        home->myTimer->setFireDate(Timer::distantFuture()); // the test drives the ticks
        // The tick counter, the page and the direction flag are reset so every case starts from
        // page 0 moving forward.
        home->TimeNum = 0;
        home->pageControl->setCurrentPage(0);
        home->Tend = false;

        QList<int> seen;
        // Three ticks per expected move; for 2 pages that is 12 ticks, and the page changes only
        // on ticks 0, 3, 6 and 9.
        for (int tick = 0; tick < c.moves.size() * 3; ++tick) {
            const int before = home->pageControl->currentPage();
            home->myTimer->fire();
            if (tick % 3 == 0)
                seen << home->pageControl->currentPage();
            else
                EXPECT_EQ(home->pageControl->currentPage(), before) << "tick " << tick;
            // After every tick, moving or not, the scroll offset is the current page times the
            // 304-pixel page width.
            EXPECT_EQ(home->actScrollView->contentOffset(), QPoint(home->pageControl->currentPage() * 304, 0));
        }
        EXPECT_EQ(seen, c.moves) << c.pages << " pages";
    }
}

// A single page builds one page view and no running timer; after rebuilding with three pages there
// is exactly one valid timer, even after a further rebuild.
TEST_F(FirstViewControllerTest, ExactlyOneBannerTimerAcrossRebuilds)
{
    const QString content = url(StandinServer::Content);
    standin().setReply(QStringLiteral("get_actives_show_in_homepage"), activitiesReply(1, content));
    FirstViewController *home = showHome();
    ASSERT_TRUE(waitForBanner(home, 1));
    // The activities request must be over before timers are counted, so a rebuild still to come
    // cannot add one later.
    ASSERT_TRUE(waitFor([&] { return !runningTags(home).contains(FirstViewController::TagActivities); }));
    EXPECT_EQ(home->actScrollView->subviews().size(), 1);
    EXPECT_EQ(validTimers(home), 0);

    standin().setReply(QStringLiteral("get_actives_show_in_homepage"), activitiesReply(3, content));
    home->tryAgainBtnAction();
    ASSERT_TRUE(waitForBanner(home, 3));
    // Three pages of 304 by 160 give a content size of 912 by 160.
    EXPECT_EQ(home->pageControl->numberOfPages(), 3);
    EXPECT_EQ(home->actScrollView->contentSize(), QSize(912, 160));
    // Each picture that arrives rebuilds the banner.
    ASSERT_TRUE(waitFor([&] {
        for (const activityRule &a : home->activityArray)
            if (a.actImage.isNull())
                return false;
        return true;
    }));
    // One more explicit rebuild after every picture has arrived must still leave a single valid
    // timer.
    home->initActScrollView();
    EXPECT_EQ(validTimers(home), 1);
    EXPECT_EQ(home->actScrollView->subviews().size(), 3);
    // Each fetched picture is kept in the app's image directory under the file name from its
    // address.
    for (const char *name : {"banner_301.png", "banner_302.png", "banner_303.png"})
        EXPECT_TRUE(QFile::exists(CommonUtil::getAppImageDirectory() + QLatin1Char('/') + QLatin1String(name)));
}

// A picture shared by two activities is fetched once; a failed fetch stores nothing and is tried
// again at the next appearance; an address that names no file is not fetched.
TEST_F(FirstViewControllerTest, BannerPicturesAreFetchedSafelyAndRetriedAtTheNextAppearance)
{
    const QString content = url(StandinServer::Content);
    // Two activities share one picture; a third names no plain file.
    QJsonArray list;
    // All three activities carry the same id; the first two share one picture address and the
    // third ends in a slash.
    for (const QString &image : {content + QStringLiteral("/images/banner_301.png"),
                                 content + QStringLiteral("/images/banner_301.png"),
                                 content + QStringLiteral("/images/")})
        list.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("imageurl"), image}});
    standin().setReply(QStringLiteral("get_actives_show_in_homepage"),
                       QJsonDocument(QJsonObject{{QStringLiteral("activities"), list}}).toJson());
    // The first fetch of the shared picture fails, so it can be checked that nothing is cached and
    // nothing is set.
    standin().setMethodFault(QStringLiteral("images/banner_301.png"), StandinFault::Fail);

    FirstViewController *home = showHome();
    ASSERT_TRUE(waitForBanner(home, 3));
    // downloadingUrls being empty means no picture fetch is still running.
    ASSERT_TRUE(waitFor([&] { return home->downloadingUrls().isEmpty(); }));
    // One request for two activities with the same picture address.
    EXPECT_EQ(standin().requestsFor(QStringLiteral("images/banner_301.png")).size(), 1);
    EXPECT_FALSE(QFile::exists(CommonUtil::getAppImageDirectory() + QStringLiteral("/banner_301.png")));
    EXPECT_TRUE(home->activityArray.at(0).actImage.isNull());

    standin().clearFaults();
    // Once the server answers again, the next appearance retries the shared picture and both
    // activities that use it get it.
    coverAndReturn(home);
    ASSERT_TRUE(waitFor([&] { return !home->activityArray.at(1).actImage.isNull(); }));
    EXPECT_EQ(standin().requestsFor(QStringLiteral("images/banner_301.png")).size(), 2);
    EXPECT_FALSE(home->activityArray.at(0).actImage.isNull());
    // The activity whose address ends in a slash still has no picture after the retry.
    EXPECT_TRUE(home->activityArray.at(2).actImage.isNull());
}

// A picture larger than a banner page is scaled to the page size, whether it is read from the
// cache or fetched.
TEST_F(FirstViewControllerTest, LargeBannerPicturesAreKeptAtThePageSize)
{
    // The largest pictures the download accepts: one cached, one fetched.
    QImage large(4096, 2048, QImage::Format_RGB32);
    large.fill(QColor(120, 60, 40));
    QByteArray png;
    // The buffer writes the encoded PNG straight into png, which is then used both for the cached
    // file and for the server's reply.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(large.save(&buffer, "PNG"));
    // Written after SetUp cleared the image directory, so this picture is already cached when the
    // home screen starts.
    QFile cached(CommonUtil::getAppImageDirectory() + QStringLiteral("/banner_large_1.png"));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write(png);
    cached.close();
    LocalHttpServer pictures;
    // Only the second picture is served; the first must come from the cache.
    pictures.route("/banner_large_2.png", {200, png, {{"Content-Type", "image/png"}}});
    QJsonArray list;
    for (const QString &name : {QStringLiteral("banner_large_1.png"), QStringLiteral("banner_large_2.png")})
        list.append(QJsonObject{{QStringLiteral("id"), name}, {QStringLiteral("imageurl"), pictures.base() + "/" + name}});
    standin().setReply(QStringLiteral("get_actives_show_in_homepage"),
                       QJsonDocument(QJsonObject{{QStringLiteral("activities"), list}}).toJson());

    FirstViewController *home = showHome();
    ASSERT_TRUE(waitForBanner(home, 2));
    ASSERT_TRUE(waitFor([&] {
        return !home->activityArray.at(0).actImage.isNull() && !home->activityArray.at(1).actImage.isNull();
    }));
    // A 304 x 160 page at the screen's scale.
    EXPECT_EQ(FirstViewController::bannerPictureSize(), QSize(608, 320));
    // Both activities hold pictures at 608 by 320, the 304 by 160 page doubled.
    for (const activityRule &a : std::as_const(home->activityArray))
        EXPECT_EQ(a.actImage.size(), QSize(608, 320)) << a.actId.toStdString();
    const QList<QWidget *> pages = home->actScrollView->subviews();
    ASSERT_EQ(pages.size(), 2);
    for (QWidget *page : pages)
        EXPECT_EQ(qobject_cast<ImageView *>(page)->image().size(), QSize(608, 320));
    EXPECT_EQ(pictures.received().size(), 1) << "only the missing picture is fetched";
}

// A dot shows only when the newest time for its list is later than the time that list last saw;
// N001 carries the news time and N002 the activities time.
TEST_F(FirstViewControllerTest, RedDotsCompareTheNewestTimesWithWhatTheListsSaw)
{
    struct Case { const char *seenNews; const char *seenAct; QList<QPair<QString, QString>> reply; bool newsShown; bool actShown; };
    // First case: N001 equals the seen time, so news stays hidden, and N002 is one later, so
    // activities shows; second case: an empty seen time shows news, and an older time hides
    // activities.
    const Case cases[] = {
        {"1700000000", "1700000000", {{"N001", "1700000000"}, {"N002", "1700000001"}}, false, true},
        {"", "1700000500", {{"N001", "1700000000"}, {"N002", "1600000000"}}, true, false},
        // Other ids are not read: the dots keep what they showed.
        {"1900000000", "1900000000", {{"N003", "1800000000"}, {"n001", "1800000000"}}, true, true},
    };
    FirstViewController *home = showHome();
    ASSERT_TRUE(waitForBanner(home, 3));
    for (const Case &c : cases) {
        UserDefaults::standard().setString(QStringLiteral("news_lastTime"), QString::fromLatin1(c.seenNews));
        UserDefaults::standard().setString(QStringLiteral("act_lastTime"), QString::fromLatin1(c.seenAct));
        // Both dots start shown, so a reply that hides a dot it should not is seen.
        home->newsNumBg->show();
        home->actNumBg->show();
        standin().setReply(QStringLiteral("get_last_activity_news"), newinfoReply(c.reply));
        home->getNotifyFlag();
        // Held as a QPointer because the request may be deleted once it ends; the wait below
        // accepts either a null pointer or a finished request.
        QPointer<HttpRequest> request = home->httpRequest;
        ASSERT_TRUE(waitFor([&] { return !request || request->isFinished(); }));
        // The reply is handled after the request ends, so queued work runs before the dots are
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(home->newsNumBg->isVisibleTo(home->view()), c.newsShown) << c.reply.first().second.toStdString();
        EXPECT_EQ(home->actNumBg->isVisibleTo(home->view()), c.actShown) << c.reply.first().second.toStdString();
    }

    // Back from the news list, which stored the newest time: the dot goes.
    standin().setReply(QStringLiteral("get_last_activity_news"), newinfoReply({{"N001", "1900000000"}}));
    home->getNotifyFlag();
    ASSERT_TRUE(waitFor([&] { return home->newsNumBg->isVisibleTo(home->view()); }));
    // The dot is checked right after the return, with no wait for a reply, so the appearance
    // itself compares the stored time again.
    UserDefaults::standard().setString(QStringLiteral("news_lastTime"), QStringLiteral("1900000000"));
    coverAndReturn(home);
    EXPECT_FALSE(home->newsNumBg->isVisibleTo(home->view()));

    // A failed reply hides both.
    home->newsNumBg->show();
    home->actNumBg->show();
    // After a failed reply both dots end up hidden.
    standin().setMethodFault(QStringLiteral("get_last_activity_news"), StandinFault::Fail);
    home->getNotifyFlag();
    EXPECT_TRUE(waitFor([&] { return home->newsNumBg->isHidden() && home->actNumBg->isHidden(); }));
}

// Only an http or https address with a host opens; it opens in the in-app browser inside a
// navigation stack, keeps its exact text and has no share button.
TEST_F(FirstViewControllerTest, BannerPagesOpenOnlyWebLinks)
{
    const QString content = url(StandinServer::Content);
    // Of these five links only the third is a web address with a host; the others are a file
    // address, a script address, an empty string and an address with no host.
    const QStringList links = {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(document.cookie)"),
                               content + QStringLiteral("/pages/activity.html"), QString(),
                               QStringLiteral("http:///no-host")};
    QJsonArray list;
    for (int i = 0; i < links.size(); ++i)
        list.append(QJsonObject{{QStringLiteral("id"), QString::number(401 + i)},
                                {QStringLiteral("title"), QStringLiteral("活动")},
                                {QStringLiteral("link"), links.at(i)},
                                {QStringLiteral("imageurl"), QString()}});
    standin().setReply(QStringLiteral("get_actives_show_in_homepage"),
                       QJsonDocument(QJsonObject{{QStringLiteral("activities"), list}}).toJson());
    FirstViewController *home = showHome();
    ASSERT_TRUE(waitForBanner(home, int(links.size())));
    const QList<QWidget *> pages = home->actScrollView->subviews();
    ASSERT_EQ(pages.size(), links.size());
    for (int i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(links.at(i).toStdString());
        QTest::mouseClick(pages.at(i), Qt::LeftButton);
        auto *stack = qobject_cast<NavigationController *>(home->presentedViewController());
        auto *browser = stack ? qobject_cast<InAppBrowserController *>(stack->topViewController()) : nullptr;
        // Index 2 is the only link expected to open the browser.
        const bool web = i == 2;
        EXPECT_EQ(browser != nullptr, web);
        if (browser) {
            EXPECT_EQ(browser->url().toString(), links.at(i));
            EXPECT_EQ(browser->shareButton(), nullptr);
        }
        // Dismissing whatever was presented lets each click start from the bare home screen.
        if (home->presentedViewController())
            home->dismissViewControllerAnimated(false);
    }
}

// Today's activities that arrive while another screen is on top are stored but not shown; the
// pop-up opens when the home screen is back, and only once.
TEST_F(FirstViewControllerTest, TodaysActivitiesArrivingUnderAnotherScreenWaitForTheReturn)
{
    UserDefaults::standard().remove(QStringLiteral("todayActivityShowFlag"));
    FirstViewController *home = showHome();
    // Checked with no wait, so the request is already running when showHome returns.
    ASSERT_TRUE(runningTags(home).contains(FirstViewController::TagDayActivities));
    // The user opens a feature screen before the reply comes.
    auto *feature = new ViewController;
    home->presentViewController(feature, false);
    // The stored day flag shows the reply was handled even though no pop-up opened.
    ASSERT_TRUE(waitFor([&] {
        return UserDefaults::standard().stringValue(QStringLiteral("todayActivityShowFlag")) == QLatin1String("2026-12-14");
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(opened(QStringLiteral("todayActViewController")), nullptr);
    EXPECT_EQ(home->presentedViewController(), feature);
    EXPECT_EQ(feature->presentedViewController(), nullptr) << "nothing opens over the feature screen";
    EXPECT_EQ(m_window->topViewController(), feature);

    // Back on the home screen, the pop-up comes.
    home->dismissViewControllerAnimated(false);
    // Dismissing the feature screen alone opens the pop-up, with the two activities from the
    // server's default reply.
    ASSERT_TRUE(opened(QStringLiteral("todayActViewController")));
    EXPECT_EQ(home->presentedViewController(), opened(QStringLiteral("todayActViewController")));
    EXPECT_EQ(opened(QStringLiteral("todayActViewController"))->actArray.size(), 2);
    // And only once.
    home->dismissViewControllerAnimated(false);
    // A later appearance after the pop-up was closed opens nothing again.
    coverAndReturn(home);
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

// The friends and flash sale buttons only show a toast and record nothing; news, activities, the
// map, the forum and the update log each record their own click code.
TEST_F(FirstViewControllerTest, MenuRecordsItsClicksAndOpensWhatIsThere)
{
    standin().setReply(QStringLiteral("get_last_activity_news"), newinfoReply({{"N001", "1700000100"}, {"N002", "1700000200"}}));
    FirstViewController *home = showHome();
    // Waiting for the activities time from N002 ensures the notification reply has been read
    // before the lists are opened.
    ASSERT_TRUE(waitFor([&] { return home->actLastTime == QLatin1String("1700000200"); }));

    // Friends and flash sales are not open.
    for (Button *b : {home->friendBtn, home->flashSaleBtn}) {
        // Both buttons must show the same toast text and open nothing.
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(Toast::lastText(), QStringLiteral("暂未开放，尽请期待"));
        EXPECT_EQ(home->presentedViewController(), nullptr);
    }
    EXPECT_TRUE(clicks().isEmpty());

    QTest::mouseClick(home->newsBtn, Qt::LeftButton);
    ASSERT_TRUE(opened(QStringLiteral("newsViewController")));
    // The news list gets the N001 time and the activities list the N002 time as their last times.
    EXPECT_EQ(opened(QStringLiteral("newsViewController"))->lasttime, QStringLiteral("1700000100"));
    home->dismissViewControllerAnimated(false);

    QTest::mouseClick(home->activityBtn, Qt::LeftButton);
    ASSERT_TRUE(opened(QStringLiteral("activityViewController")));
    EXPECT_EQ(opened(QStringLiteral("activityViewController"))->lasttime, QStringLiteral("1700000200"));
    home->dismissViewControllerAnimated(false);

    // A screen that is not there yet: the click is recorded and nothing opens.
    QTest::mouseClick(home->mapBtn, Qt::LeftButton);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    // Codes in click order: news, activities, then the map, which is recorded although nothing
    // opens.
    EXPECT_EQ(clicks(), QStringList({QStringLiteral("S011"), QStringLiteral("S008"), QStringLiteral("S005")}));

    // The forum and the update log open in the in-app browser, in a stack, without sharing.
    const auto browserUrl = [&]() -> QString {
        // Returns the address of the presented in-app browser after dismissing it, or an empty
        // string when no browser is on top of a presented stack.
        auto *stack = qobject_cast<NavigationController *>(home->presentedViewController());
        auto *browser = stack ? qobject_cast<InAppBrowserController *>(stack->topViewController()) : nullptr;
        if (!browser)
            return QString();
        EXPECT_EQ(browser->shareButton(), nullptr);
        const QString address = browser->url().toString();
        home->dismissViewControllerAnimated(false);
        return address;
    };
    QTest::mouseClick(home->forumBtn, Qt::LeftButton);
    EXPECT_EQ(browserUrl(), Endpoints::forum() + QStringLiteral("/forum.php"));
    home->newVersiontips();
    EXPECT_EQ(browserUrl(), Endpoints::contentServer() + QStringLiteral("/index.php?/mobile_interface/get_update_log"));
    // mid(3) skips the three codes checked above, leaving the forum's and the update log's.
    EXPECT_EQ(clicks().mid(3), QStringList({QStringLiteral("S010"), QStringLiteral("S003")}));
}

// An empty field opens nothing and records nothing, whether Return is pressed or the search action
// is called; with text, Return opens the search screen with that text.
TEST_F(FirstViewControllerTest, SearchOpensOnlyWithText)
{
    FirstViewController *home = showHome();
    home->inputField->setFocus();
    QTest::keyClick(home->inputField, Qt::Key_Return);
    home->searchBtnAction();
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_TRUE(clicks().isEmpty());

    home->inputField->setText(QStringLiteral("赵云"));
    QTest::keyClick(home->inputField, Qt::Key_Return);
    ASSERT_TRUE(opened(QStringLiteral("ThirdViewController")));
    EXPECT_EQ(opened(QStringLiteral("ThirdViewController"))->keyString, QStringLiteral("赵云"));
    // After a search the field is emptied and loses focus.
    EXPECT_TRUE(home->inputField->text().isEmpty());
    EXPECT_FALSE(home->inputField->hasFocus());
    EXPECT_EQ(clicks(), QStringList{QStringLiteral("S001")});
}

// A fix is stored only when its accuracy is not negative and it is at most five seconds old;
// storing one stops the updates, and each appearance starts them again.
TEST_F(FirstViewControllerTest, OnlyFreshAccurateFixesAreStored)
{
    FirstViewController *home = showHome();
    ASSERT_TRUE(home->locationManager);
    ASSERT_TRUE(home->locationManager->isUpdatingLocation());
    struct Case { double accuracy; int ageSecs; bool stored; };
    // Accuracy -1 is rejected, 65 at six seconds old is rejected, and 65 at five seconds old is
    // stored.
    const Case cases[] = {{-1, 0, false}, {65, 6, false}, {65, 5, true}};
    for (const Case &c : cases) {
        Location fix;
        fix.coordinate = QGeoCoordinate(30.2741, 120.1551);
        fix.horizontalAccuracy = c.accuracy;
        // The fix's age is measured against the pinned clock.
        fix.timestamp = Clock::now().addSecs(-c.ageSecs);
        home->locationManagerDidUpdateToLocationFromLocation(home->locationManager, fix, Location());
        EXPECT_EQ(UserDefaults::standard().contains(QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE")), c.stored)
            << c.accuracy << " " << c.ageSecs;
        // Updates keep running after each rejected fix and stop after the stored one.
        EXPECT_EQ(home->locationManager->isUpdatingLocation(), !c.stored);
    }
    EXPECT_DOUBLE_EQ(UserDefaults::standard().doubleValue(QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE")), 30.2741);
    EXPECT_DOUBLE_EQ(UserDefaults::standard().doubleValue(QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE")), 120.1551);

    // Every appearance takes a new fix.
    coverAndReturn(home);
    EXPECT_TRUE(home->locationManager->isUpdatingLocation());
}

// With no day flag, the first appearance asks for today's activities and not for updates; a later
// appearance asks for updates and does not ask for today's activities again.
TEST_F(FirstViewControllerTest, FirstAppearanceAsksForTodaysActivitiesLaterOnesCheckForUpdates)
{
    UserDefaults::standard().remove(QStringLiteral("todayActivityShowFlag"));
    FirstViewController *home = showHome();
    EXPECT_TRUE(runningTags(home).contains(FirstViewController::TagDayActivities));
    // No update check runs on the first appearance.
    EXPECT_FALSE(runningTags(home).contains(CatalogueUpdater::TagCheckUpdate));
    ASSERT_TRUE(waitForRequests(QStringLiteral("get_active_the_day")));
    ASSERT_TRUE(waitFor([&] { return opened(QStringLiteral("todayActViewController")); }));
    EXPECT_EQ(opened(QStringLiteral("todayActViewController"))->actArray.size(), 2);
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("todayActivityShowFlag")), QStringLiteral("2026-12-14"));
    EXPECT_TRUE(standin().requestsFor(QStringLiteral("check_is_update")).isEmpty());

    home->dismissViewControllerAnimated(false);
    // Closing the pop-up is an appearance, and that one sends the update check.
    ASSERT_TRUE(waitForRequests(QStringLiteral("check_is_update")));
    // The check carries this fixed time value in its query.
    EXPECT_EQ(standin().requestsFor(QStringLiteral("check_is_update")).first().queryValue(QStringLiteral("time")),
              QStringLiteral("1387352218"));
    EXPECT_EQ(standin().requestsFor(QStringLiteral("get_active_the_day")).size(), 1);
    ASSERT_TRUE(waitFor([&] { return !runningTags(home).contains(CatalogueUpdater::TagCheckUpdate); }));

    // Before the guide is completed, neither is asked.
    UserDefaults::standard().setString(QStringLiteral("KEY_CURRENT_BEGINNER_VERSION"), QString());
    // With the beginner version cleared, another appearance starts no update check.
    coverAndReturn(home);
    // checkUpdateflag is expected to be set even though no check was sent.
    EXPECT_TRUE(home->checkUpdateflag);
    EXPECT_FALSE(runningTags(home).contains(CatalogueUpdater::TagCheckUpdate));
}

// Today's activities may come as megabytes: the reply is read on a worker, so nothing of it is
// used while its request ends. The pop-up then opens with the list; a home screen gone by then
// is left alone.
TEST_F(FirstViewControllerTest, TodaysActivitiesAreReadOffTheMainThread)
{
    // Runs twice with one large reply: once with the home screen kept, once with its window
    // destroyed as the request ends.
    const QString flag = QStringLiteral("todayActivityShowFlag");
    const QString content = QStringLiteral("“虎牢关”挑战赛报名开启，击败吕布领取奖励。").repeated(50000);
    const QJsonArray list{QJsonObject{{"id", "402"}, {"title", QStringLiteral("“虎牢关”挑战赛")}, {"content", content}},
                          QJsonObject{{"id", "403"}, {"title", QStringLiteral("晚间限时")}, {"content", "<p>积分双倍</p>"}}};
    const QByteArray body = QJsonDocument(QJsonObject{{"code", 1}, {"activities", list}}).toJson(QJsonDocument::Compact);
    // Repeating the content 50000 times gives a body above three million bytes.
    ASSERT_GT(body.size(), 3000000);
    standin().setReply(QStringLiteral("get_active_the_day"), body);
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "home gone" : "home shown");
        UserDefaults::standard().remove(flag);
        FirstViewController *home = showHome();
        HttpRequest *day = nullptr;
        // Picks the running request for today's activities that this home screen started.
        for (HttpRequest *r : home->findChildren<HttpRequest *>())
            if (r->tag() == FirstViewController::TagDayActivities && !r->isFinished())
                day = r;
        ASSERT_TRUE(day);
        bool ended = false;
        // home is the connection's context, so the lambda does not run once home has been
        // destroyed.
        QObject::connect(day, &HttpRequest::finished, home, [&] {
            ended = true;
            // When the request ends, the list is still empty and the day flag still unset, because
            // the reply is read later.
            EXPECT_TRUE(home->dayActArray.isEmpty()) << "nothing of the reply is read in the request's end";
            EXPECT_TRUE(UserDefaults::standard().stringValue(flag).isEmpty());
            // Destroying the window here removes the home screen before the read reply comes back.
            if (gone)
                m_window.reset();
        });
        ASSERT_TRUE(waitFor([&] { return ended; }));
        if (gone) {
            QObject probe;
            bool back = false;
            // An empty reply read for a separate object; its callback running is the sign, as the
            // message below says, that every earlier reply read has been handed back.
            ActivityReply::readLater(&probe, QByteArray(), [&back](const ActivityReply::Read &) { back = true; });
            ASSERT_TRUE(waitFor([&back] { return back; })) << "every reply read before is handed back";
            EXPECT_TRUE(UserDefaults::standard().stringValue(flag).isEmpty());
            EXPECT_FALSE(opened(QStringLiteral("todayActViewController")));
        } else {
            // With the home screen kept, the pop-up opens with both activities, the long content
            // intact, and the day flag is stored.
            ASSERT_TRUE(waitFor([&] { return opened(QStringLiteral("todayActViewController")); }));
            const QList<activityRule> shown = opened(QStringLiteral("todayActViewController"))->actArray;
            ASSERT_EQ(shown.size(), 2);
            EXPECT_EQ(shown.at(0).content, content);
            EXPECT_EQ(UserDefaults::standard().stringValue(flag), QStringLiteral("2026-12-14"));
            // Resetting the window here lets the second pass build its own home screen.
            m_window.reset();
        }
    }
}

// A day flag from another day makes the first appearance ask; an empty list stores today's flag
// and opens nothing; a new home screen the same day does not ask.
TEST_F(FirstViewControllerTest, TodaysActivitiesOnceADay)
{
    // Shown yesterday: today's first appearance asks again; an empty list stores the day.
    UserDefaults::standard().setString(QStringLiteral("todayActivityShowFlag"), QStringLiteral("2026-12-13"));
    // Code 1 with an empty activities list.
    standin().setReply(QStringLiteral("get_active_the_day"), QByteArray(R"({"code":1,"activities":[]})"));
    FirstViewController *home = showHome();
    ASSERT_TRUE(waitFor([&] {
        return UserDefaults::standard().stringValue(QStringLiteral("todayActivityShowFlag")) == QLatin1String("2026-12-14");
    }));
    EXPECT_TRUE(home->dayActArray.isEmpty());
    EXPECT_EQ(home->presentedViewController(), nullptr);

    // Already fetched today: a new run does not ask.
    m_window.reset();
    // A new home screen stands for a new run; the stored flag alone keeps it from asking.
    home = showHome();
    // jumpDayActFlag is expected to stay false when no request is made.
    EXPECT_FALSE(home->jumpDayActFlag);
    EXPECT_FALSE(runningTags(home).contains(FirstViewController::TagDayActivities));
}

// An update reply that comes while another screen is on top is kept, shown as an offer on the
// return without a second check, and not shown again that day once declined.
TEST_F(FirstViewControllerTest, TheUpdateOfferWaitsForTheHomeScreen)
{
    const QString check = QStringLiteral("check_is_update");
    FirstViewController *home = showHome();
    // The check of the next appearance answers while another screen is on top.
    standin().setMethodFault(check, StandinFault::Delay, 300);
    // The 300 ms delay keeps the check running long enough to cover the home screen before it
    // answers.
    coverAndReturn(home);
    ASSERT_TRUE(runningTags(home).contains(CatalogueUpdater::TagCheckUpdate));
    auto *other = new ViewController;
    home->presentViewController(other, false);
    ASSERT_TRUE(waitFor([&] { return !runningTags(home).contains(CatalogueUpdater::TagCheckUpdate); }));
    QCoreApplication::processEvents();
    // processEvents lets the reply's queued work run before checking that no offer is visible.
    EXPECT_EQ(AlertView::visibleAlert(), nullptr) << "no offer over another screen";

    // Back on the home screen the offer shows, without a second check.
    home->dismissViewControllerAnimated(false);
    QCoreApplication::processEvents();
    // The offer appears on the return itself, before any new request could answer.
    AlertView *offer = AlertView::visibleAlert();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->buttonTitleAtIndex(1), QStringLiteral("开始下载"));
    // The offer came from the first check's reply; no second check was sent.
    EXPECT_EQ(standin().requestsFor(check).size(), 1);
    // Tapping button 0 declines, and the day is stored as checked.
    offer->tapButton(0);
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("checkFlagToday")), QStringLiteral("2026-12-14"));
    coverAndReturn(home);
    // After declining, the next appearance shows no offer and sends no check.
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(standin().requestsFor(check).size(), 1);
}

// The offer and the pop-up never show together: whichever is on screen first makes the other wait
// until it is closed.
TEST_F(FirstViewControllerTest, TheUpdateOfferAndTodaysActivitiesComeOneAtATime)
{
    const QString check = QStringLiteral("check_is_update");
    const QString today = QStringLiteral("get_active_the_day");
    // Returns the visible alert only when its second button reads like the offer's, so other
    // alerts are not counted.
    const auto offer = [] {
        AlertView *alert = AlertView::visibleAlert();
        return alert && alert->buttonTitleAtIndex(1) == QStringLiteral("开始下载") ? alert : nullptr;
    };

    // Both answer while another screen is on top: back home, the offer comes alone and the
    // pop-up follows once it is answered.
    {
        // Only this first block relies on SetUp having cleared checkFlagToday; the later blocks
        // clear it themselves.
        UserDefaults::standard().remove(QStringLiteral("todayActivityShowFlag"));
        // The check answers at 150 ms and today's activities at 400 ms, both after the other
        // screen is up.
        standin().setMethodFault(today, StandinFault::Delay, 400);
        standin().setMethodFault(check, StandinFault::Delay, 150);
        FirstViewController *home = showHome();
        coverAndReturn(home);
        ASSERT_TRUE(runningTags(home).contains(CatalogueUpdater::TagCheckUpdate));
        auto *other = new ViewController;
        home->presentViewController(other, false);
        ASSERT_TRUE(waitFor([&] {
            return !runningTags(home).contains(CatalogueUpdater::TagCheckUpdate)
                && !runningTags(home).contains(FirstViewController::TagDayActivities);
        }));
        QCoreApplication::processEvents();
        home->dismissViewControllerAnimated(false);
        QCoreApplication::processEvents();
        // With both replies waiting, the offer comes first and nothing is presented under it.
        ASSERT_TRUE(offer());
        EXPECT_EQ(home->presentedViewController(), nullptr) << "no pop-up under the offer";
        // Declining the offer is what lets the pop-up open.
        offer()->tapButton(0);
        ASSERT_TRUE(waitFor([&] { return opened(QStringLiteral("todayActViewController")); }));
        EXPECT_EQ(home->presentedViewController(), opened(QStringLiteral("todayActViewController")));
        EXPECT_EQ(offer(), nullptr);
        // Each block ends by dropping the window, the recorded screens and the server faults so
        // the next block starts fresh.
        m_window.reset();
        m_opened.clear();
        standin().clearFaults();
    }

    // The offer is on screen when today's activities answer: the pop-up waits for it.
    {
        UserDefaults::standard().remove(QStringLiteral("todayActivityShowFlag"));
        UserDefaults::standard().remove(QStringLiteral("checkFlagToday"));
        // The day reply is held for a second so the offer is visible before the activities arrive.
        standin().setMethodFault(today, StandinFault::Delay, 1000);
        FirstViewController *home = showHome();
        coverAndReturn(home);
        ASSERT_TRUE(waitFor([&] { return offer() != nullptr; }));
        // The activities are parsed while the offer is up, but no pop-up opens under it.
        ASSERT_TRUE(waitFor([&] { return home->dayActArray.size() == 2; }));
        // The short wait gives any queued presentation time to happen before the check.
        QTest::qWait(50);
        EXPECT_EQ(home->presentedViewController(), nullptr) << "no pop-up under the offer";
        offer()->tapButton(0);
        ASSERT_TRUE(waitFor([&] { return opened(QStringLiteral("todayActViewController")); }));
        EXPECT_EQ(offer(), nullptr);
        m_window.reset();
        m_opened.clear();
        standin().clearFaults();
    }

    // The pop-up is on screen when the offer answers: the offer waits until it is closed.
    {
        // Here the pop-up comes at 200 ms and the check at 1200 ms, so the offer's reply arrives
        // while the pop-up is on screen.
        UserDefaults::standard().remove(QStringLiteral("todayActivityShowFlag"));
        UserDefaults::standard().remove(QStringLiteral("checkFlagToday"));
        standin().setMethodFault(today, StandinFault::Delay, 200);
        standin().setMethodFault(check, StandinFault::Delay, 1200);
        FirstViewController *home = showHome();
        coverAndReturn(home);
        ASSERT_TRUE(waitFor([&] { return opened(QStringLiteral("todayActViewController")); }));
        ASSERT_TRUE(waitFor([&] { return !runningTags(home).contains(CatalogueUpdater::TagCheckUpdate); }));
        QCoreApplication::processEvents();
        // The offer is held while the pop-up is shown.
        EXPECT_EQ(offer(), nullptr) << "no offer over the pop-up";
        // Closing the pop-up shows the held offer with nothing presented.
        home->dismissViewControllerAnimated(false);
        QCoreApplication::processEvents();
        EXPECT_TRUE(offer());
        EXPECT_EQ(home->presentedViewController(), nullptr);
        standin().clearFaults();
    }
}

// Saves a picture of the home screen for each screen height, once the banner, its first picture
// and the news dot are in place.
TEST_F(FirstViewControllerTest, HomeScreenInTheGallery)
{
    for (int height : {480, 568}) {
        // A seen news time of 1 is older than the server's news time, so the news dot shows in the
        // picture.
        UserDefaults::standard().setString(QStringLiteral("news_lastTime"), QStringLiteral("1"));
        FirstViewController *home = showHome(height);
        ASSERT_TRUE(waitForBanner(home, 3));
        ASSERT_TRUE(waitFor([&] { return !home->activityArray.at(0).actImage.isNull(); }));
        ASSERT_TRUE(waitFor([&] { return home->newsNumBg->isVisibleTo(home->view()); }));
        QCoreApplication::processEvents();
        // The home view is 20 less than the screen height at both sizes.
        EXPECT_EQ(home->view()->height(), height - 20);
        // A non-empty return from save is taken as the picture having been written.
        EXPECT_FALSE(ScreenGallery::save(m_window.get(), QStringLiteral("FirstViewController_%1").arg(height)).isEmpty());
        // Dropping the window and the recorded screens lets the next height start fresh.
        m_window.reset();
        m_opened.clear();
    }
}

#include "FirstViewControllerTest.moc"
