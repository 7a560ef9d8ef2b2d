/*
 * Tests the pop-up of today's activities and the ways into it and into the activity centre from
 * home. TodayPopupTest creates the pop-up by registry name and hands it activities through
 * setActArray before presenting it. Its tests check layout at both window heights, sizing of the
 * expanded row, picture caching, votes sent through active_support and the browser that a picture
 * tap opens. HomeWaysInTest builds a real FirstViewController with an empty location track, a
 * fixed clock and the beginner version key set. Home then presents the pop-up itself once a day
 * and opens the centre from its activity button.
 */
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ActivityPictures.h"
#include "ActivityVotes.h"
#include "BottomSheet.h"
#include "Button.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "ContentScreens.h"
#include "DBOperator.h"
#include "DownloadQueue.h"
#include "Environment.h"
#include "FirstViewController.h"
#include "HttpRequest.h"
#include "ImageView.h"
#include "InAppBrowserController.h"
#include "Label.h"
#include "NavigationController.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "ContentListTest.h"
#include "Toast.h"
#include "UserDefaults.h"
#include "ViewCorners.h"
#include "Window.h"
#include "activityCell.h"
#include "activityViewController.h"
#include "shareViewController.h"
#include "todayActViewController.h"

namespace {

// Method name of a vote request.
const QString kSupport = QStringLiteral("active_support");
// Key the activity centre uses for its read marks; the pop-up must not write it.
const QString kReadedKey = QStringLiteral("activity_readed");

class TodayPopupTest : public ContentListTest
{
protected:
    // Today's activities as the home screen reads them: the first with a long description.
    QList<activityRule> dayActivities() const
    {
        const QString base = url(StandinServer::Content);
        // The first activity has a description long enough to make its expanded row taller.
        activityRule first;
        first.actId = QStringLiteral("402");
        first.title = QStringLiteral("“虎牢关”挑战赛报名开启");
        first.content = QStringLiteral("<p>今日起五人组队挑战吕布，最快通关的前十支队伍获得“飞将”称号与限定头像框。</p>"
                                       "<p>报名时间：1月15日至1月20日，每支队伍限报一次，比赛期间可替换一名队员。</p>");
        first.link = base + "/pages/activity_402.html";
        first.imageUrl = base + "/images/activity_402.png";
        first.voteNum = 734;
        // -1 is the value the votes test reads for an activity with no vote stored; 1 marks a
        // vote.
        first.supported = -1;
        activityRule second;
        second.actId = QStringLiteral("312");
        second.title = QStringLiteral("晚间限时：战场积分双倍");
        second.content = QStringLiteral("今晚参与战场，积分双倍。");
        second.link = base + "/pages/activity_312.html";
        second.imageUrl = base + "/images/dayact_312.png";
        second.voteNum = 45;
        second.supported = -1;
        return {first, second};
    }

    todayActViewController *open(const QList<activityRule> &activities)
    {
        // Created by registry name, as home creates it.
        auto *popup = qobject_cast<todayActViewController *>(ScreenRegistry::create(QStringLiteral("todayActViewController")));
        EXPECT_TRUE(popup);
        if (!popup)
            return nullptr;
        // setActArray is reached through the meta-object, so it must be invokable; the check fails
        // when it is not.
        EXPECT_TRUE(QMetaObject::invokeMethod(popup, "setActArray", Q_ARG(QList<activityRule>, activities)));
        home->presentViewController(popup, true);
        return popup;
    }
    static bool picturesDone(todayActViewController *popup)
    {
        // Waits until the picture loader has no work left.
        return waitFor([popup] { return popup->rows()->pictures()->isBusy() == false; });
    }
};

} // namespace

TEST_F(TodayPopupTest, OpensOverItsBackdropWithTheFirstRowExpanded)
{
    for (int height : {480, 568}) {
        // A fresh window for each height.
        makeWindow(height);
        todayActViewController *popup = open(dayActivities());
        ASSERT_TRUE(popup);
        EXPECT_EQ(window->topViewController(), popup);
        EXPECT_FALSE(popup->navigationController()) << "no navigation bar";
        // The backdrop image is picked by window height.
        EXPECT_EQ(popup->bgImageView()->imageName(), height == 568 ? QStringLiteral("todayAct_568.jpg")
                                                                   : QStringLiteral("todayAct.jpg"));
        EXPECT_FALSE(popup->bgImageView()->image().isNull());
        // The pop-up fills the window except for less than 30 points of status bar.
        EXPECT_GT(popup->view()->height(), height - 30) << "full screen below the status bar";
        EXPECT_LE(popup->tableView()->geometry().bottom(), popup->view()->height());

        // The long description is far above the fold, the short one far below.
        const QList<activityRule> list = popup->actArray();
        // Height of the first description as laid out in the cell.
        const int h = activityCell::descriptionHeight(activityCell::description(list.at(0)));
        ASSERT_GT(h, 90);
        ASSERT_LT(activityCell::descriptionHeight(activityCell::description(list.at(1))), 40);
        EXPECT_EQ(popup->rows()->selectedRow(), 0);
        // An expanded row is its description plus 60, so h of 100 gives 160; collapsed rows are
        // 110.
        EXPECT_EQ(popup->tableView()->rectForRow(IndexPath::forRow(0, 0)).height(), h + 60);
        EXPECT_EQ(popup->tableView()->rectForRow(IndexPath::forRow(1, 0)).height(), 110);
        activityCell *first = popup->rows()->cellAt(0);
        ASSERT_TRUE(first);
        // The background is inset 3 points, 314 wide and 6 points shorter than the row: h + 54.
        EXPECT_EQ(first->backgImageView()->geometry(), QRect(3, 0, 314, h + 54));
        EXPECT_EQ(first->actDesLabel()->height(), h);
        ASSERT_TRUE(ViewCorners::of(first->backgImageView()));
        EXPECT_EQ(ViewCorners::of(first->backgImageView())->radius(), 3);
        EXPECT_EQ(first->actDesLabel()->palette().color(QPalette::WindowText), QColor(96, 72, 52))
            << "the layout's colour: no read marks here";
        EXPECT_EQ(first->titleLabel()->text(), list.at(0).title);

        // Both pictures must be in place before the screenshot.
        ASSERT_TRUE(picturesDone(popup));
        EXPECT_FALSE(popup->rows()->cellAt(0)->picture().isNull());
        EXPECT_FALSE(popup->rows()->cellAt(1)->picture().isNull());
        ScreenGallery::save(window.get(), QStringLiteral("todayActViewController_%1").arg(height));

        // A tap on the expanded row collapses it.
        popup->tableView()->cellTapped(popup->rows()->cellAt(0));
        // A tap on the selected row leaves no row selected.
        EXPECT_EQ(popup->rows()->selectedRow(), -1);
        EXPECT_EQ(popup->tableView()->rectForRow(IndexPath::forRow(0, 0)).height(), 110);
        // Collapsed background of 108 is the 110 row less the same 2-point gap.
        EXPECT_EQ(popup->rows()->cellAt(0)->backgImageView()->geometry(), QRect(3, 0, 314, 108));

        popup->dismissButton()->click();
        EXPECT_EQ(window->topViewController(), home.data());
    }
}

TEST_F(TodayPopupTest, CachedPicturesAreNotFetchedAgain)
{
    todayActViewController *popup = open(dayActivities());
    ASSERT_TRUE(picturesDone(popup));
    popup->dismissButton()->click();
    flushDeletes();
    // Only requests made from here on are recorded.
    standin().clearRequests();
    popup = open(dayActivities());
    ASSERT_TRUE(picturesDone(popup));
    // The picture comes back from the cache of the first opening.
    EXPECT_FALSE(popup->actArray().at(0).actImage.isNull());
    // A short wait gives a late fetch time to show up.
    QTest::qWait(50);
    EXPECT_TRUE(standin().requests(StandinServer::Content).isEmpty());
}

TEST_F(TodayPopupTest, VotesAsInTheCentreAndClosingStopsThem)
{
    QList<activityRule> list = dayActivities();
    // Marked as voted before the pop-up opens.
    list[1].supported = 1; // voted in the centre or on the banner
    todayActViewController *popup = open(list);
    ASSERT_TRUE(popup);
    activityCell *voted = popup->rows()->cellAt(1);
    ASSERT_TRUE(voted);
    // A voted activity shows the vote image on its button.
    EXPECT_EQ(voted->supportBtn()->image().toImage(), QPixmap(":/images/vote.png").toImage());
    voted->supportBtn()->click();
    // A second vote is refused with a toast and sends nothing.
    EXPECT_EQ(Toast::lastText(), QStringLiteral("一个活动只能支持一次"));

    // A vote that fails is taken back; one that goes through is recorded.
    standin().setMethodFault(kSupport, StandinFault::NonJson);
    popup->rows()->cellAt(0)->supportBtn()->click();
    // The count goes up at once, before any reply.
    EXPECT_EQ(popup->rows()->cellAt(0)->voteLabel()->text(), QStringLiteral("735"));
    ASSERT_TRUE(waitFor([popup] { return popup->rows()->votes()->pendingRequests().isEmpty(); }));
    // The failed vote takes the count back and stores nothing.
    EXPECT_EQ(popup->rows()->cellAt(0)->voteLabel()->text(), QStringLiteral("734"));
    EXPECT_EQ(DBOperator::querySupportNum(QStringLiteral("402"), 0), -1);
    standin().clearFaults();
    popup->rows()->cellAt(0)->supportBtn()->click();
    ASSERT_TRUE(waitFor([popup] { return popup->rows()->votes()->pendingRequests().isEmpty(); }));
    EXPECT_EQ(popup->rows()->cellAt(0)->voteLabel()->text(), QStringLiteral("735"));
    // The vote that succeeded is stored as 1.
    EXPECT_EQ(DBOperator::querySupportNum(QStringLiteral("402"), 0), 1);
    // The failed and the successful vote of activity 402.
    EXPECT_EQ(standin().requestsFor(kSupport).size(), 2) << "the voted activity sent nothing";
    popup->dismissButton()->click();
    flushDeletes();

    // Closed while a vote is out: the request is stopped and nothing is recorded.
    QFile::remove(DBOperator::workingPath(QStringLiteral("chatdata.db")));
    standin().setMethodFault(kSupport, StandinFault::Stall);
    popup = open(dayActivities());
    popup->rows()->cellAt(0)->supportBtn()->click();
    // The third vote request is out and stalled.
    ASSERT_TRUE(waitForRequests(kSupport, 3));
    QPointer<HttpRequest> out = popup->rows()->votes()->pendingRequests().value(0);
    ASSERT_TRUE(out);
    popup->dismissButton()->click();
    // Closing either deletes the request or marks it cancelled.
    EXPECT_TRUE(!out || out->isCancelled());
    EXPECT_FALSE(home->presentedViewController());
    flushDeletes();
    // No vote is stored for a request stopped before its reply.
    EXPECT_EQ(DBOperator::querySupportNum(QStringLiteral("402"), 0), -1);
}

TEST_F(TodayPopupTest, APictureTapOpensThePageInANewStackOverThePopup)
{
    QList<activityRule> list = dayActivities();
    // The second activity has no link.
    list[1].link.clear();
    todayActViewController *popup = open(list);
    ASSERT_TRUE(popup);
    popup->rows()->cellAt(1)->actImageBtn()->click();
    EXPECT_FALSE(popup->presentedViewController()) << "an empty link opens nothing";

    popup->rows()->cellAt(0)->actImageBtn()->click();
    // The page opens in a new stack presented over the pop-up, not in a push.
    auto *stack = qobject_cast<NavigationController *>(popup->presentedViewController());
    ASSERT_TRUE(stack);
    auto *browser = qobject_cast<InAppBrowserController *>(stack->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(stack->viewControllers().size(), 1);
    EXPECT_EQ(browser->url(), QUrl(list.at(0).link));
    ASSERT_TRUE(browser->shareButton());
    browser->shareButton()->click();
    ASSERT_EQ(BottomSheet::visibleSheets().size(), 1);
    auto *sheet = qobject_cast<shareViewController *>(BottomSheet::visibleSheets().first()->controller());
    ASSERT_TRUE(sheet);
    // Activity share text uses the "activity_share" key and an empty download link.
    EXPECT_EQ(sheet->sendMessage(), InAppBrowserController::shareText(QStringLiteral("activity_share"), list.at(0).title,
                                                                      list.at(0).link, QString()));
    BottomSheet::visibleSheets().first()->dismiss();
    EXPECT_FALSE(UserDefaults::standard().contains(kReadedKey)) << "the pop-up marks nothing read";

    // The browser's back button returns to the pop-up.
    browser->backButton()->click();
    EXPECT_EQ(window->topViewController(), popup);
}

// ---------------------------------------------------------------- the ways in from home

namespace {

class HomeWaysInTest : public TodayPopupTest
{
protected:
    void SetUp() override
    {
        TodayPopupTest::SetUp();
        // An empty track file, so location gives no fixes.
        QFile track(m_tmp.filePath(QStringLiteral("empty.nmea")));
        ASSERT_TRUE(track.open(QIODevice::WriteOnly));
        track.close();
        Environment::instance().setLocationTrack(track.fileName());
        // A fixed clock makes the day that home compares against known.
        Clock::set(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        UserDefaults &defaults = UserDefaults::standard();
        // Stores the current client version under the beginner version key.
        defaults.setString(QStringLiteral("KEY_CURRENT_BEGINNER_VERSION"), CommonUtil::getClientVersion());
        // The centre test then sees act_lastTime written by the centre itself.
        defaults.remove(QStringLiteral("act_lastTime"));
        // The base fixture's window is dropped and flushed before a new one is made.
        window.reset();
        flushDeletes();
        window = std::make_unique<Window>();
    }
    // The window goes before the location track and clock are reset, so home is torn down while
    // they still hold.
    void TearDown() override
    {
        window.reset();
        flushDeletes();
        Environment::instance().setLocationTrack(QString());
        Clock::reset();
        TodayPopupTest::TearDown();
    }
    FirstViewController *showHome()
    {
        auto *first = new FirstViewController;
        // home is pointed at the real home screen for the base fixture's helpers.
        home = first;
        window->setRootViewController(first);
        window->makeKeyAndVisible();
        return first;
    }
    // Holds the track file and is removed with the fixture.
    QTemporaryDir m_tmp;
};

} // namespace

TEST_F(HomeWaysInTest, TheFirstAppearanceOfADayPresentsTodaysActivities)
{
    // The stored show flag is the day before the clock, so home shows today's activities.
    UserDefaults::standard().setString(QStringLiteral("todayActivityShowFlag"), QStringLiteral("2026-12-13"));
    FirstViewController *first = showHome();
    ASSERT_TRUE(waitFor([this] { return qobject_cast<todayActViewController *>(window->topViewController()); }));
    auto *popup = qobject_cast<todayActViewController *>(window->topViewController());
    ASSERT_EQ(popup->actArray().size(), 2);
    EXPECT_EQ(popup->actArray().at(0).actId, QStringLiteral("402"));
    EXPECT_EQ(popup->rows()->selectedRow(), 0);
    EXPECT_GT(popup->tableView()->rectForRow(IndexPath::forRow(0, 0)).height(), 110);
    // Showing the pop-up stores the clock's day as the new flag.
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("todayActivityShowFlag")), QStringLiteral("2026-12-14"));

    popup->dismissButton()->click();
    EXPECT_EQ(window->topViewController(), first);
    EXPECT_FALSE(first->presentedViewController());
}

TEST_F(HomeWaysInTest, EntriesThatAreNoObjectsGiveNoRows)
{
    UserDefaults::standard().setString(QStringLiteral("todayActivityShowFlag"), QStringLiteral("2026-12-13"));
    const QJsonObject only{{"id", "402"}, {"title", QStringLiteral("“虎牢关”挑战赛")}, {"content", "<p>报名</p>"}};
    // Of a number, a string, a null, one object and an array, only the object is read as an
    // activity.
    standin().setReply(QStringLiteral("get_active_the_day"),
                       listReply(QStringLiteral("activities"), {1, "x", QJsonValue(), only, QJsonArray{}}));
    showHome();
    ASSERT_TRUE(waitFor([this] { return qobject_cast<todayActViewController *>(window->topViewController()); }));
    auto *popup = qobject_cast<todayActViewController *>(window->topViewController());
    ASSERT_EQ(popup->actArray().size(), 1);
    EXPECT_EQ(popup->actArray().at(0).actId, QStringLiteral("402"));
    EXPECT_EQ(popup->tableView()->numberOfRows(0), 1);
}

TEST_F(HomeWaysInTest, MenuFiveOpensTheCentreWithTheActivityTime)
{
    // The flag already holds the clock's day, so home presents no pop-up.
    UserDefaults::standard().setString(QStringLiteral("todayActivityShowFlag"), QStringLiteral("2026-12-14"));
    FirstViewController *first = showHome();
    // Waits until home has read the activity time.
    ASSERT_TRUE(waitFor([first] { return !first->actLastTime.isEmpty(); }));
    QTest::mouseClick(first->activityBtn, Qt::LeftButton);
    auto *stack = qobject_cast<NavigationController *>(first->presentedViewController());
    ASSERT_TRUE(stack);
    auto *centre = qobject_cast<activityViewController *>(stack->topViewController());
    ASSERT_TRUE(centre);
    // The centre gets home's activity time and stores it under act_lastTime.
    EXPECT_EQ(centre->lasttime(), QStringLiteral("1389081600"));
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("act_lastTime")), QStringLiteral("1389081600"));
    ASSERT_TRUE(waitFor([centre] { return centre->activityArray().size() == 10; }));

    centre->backButton()->click();
    EXPECT_EQ(window->topViewController(), first);
    ASSERT_TRUE(first->actNumBg);
    EXPECT_TRUE(first->actNumBg->isHidden()) << "the seen time hides the red dot";
}
