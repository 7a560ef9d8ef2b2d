/*
 * Drives the activity centre screen end to end against the servers that standin() runs. Each test
 * opens the screen by name through ContentListTest::openList and feeds it pages built by page() or
 * pageOf(). It then checks paging, unusable and failed replies, read marks kept in UserDefaults,
 * votes recorded through DBOperator, the picture download and cache, and row heights. The heights
 * come from a TextMeasure override or real fonts. Work that ActivityRows and ActivityReply move to
 * a worker is either held with HeldWorker or awaited with repliesHandedBack, so each test can see
 * the state before and after the worker delivers. The fixture's SetUp clears read marks, the
 * database and the image directory before each test.
 */
#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "ActivityPictures.h"
#include "ActivityReply.h"
#include "ActivityRows.h"
#include "ActivityService.h"
#include "ActivityVotes.h"
#include "Button.h"
#include "CommonUtil.h"
#include "ContentScreens.h"
#include "DBOperator.h"
#include "DownloadQueue.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "InAppBrowserController.h"
#include "Label.h"
#include "NavigationController.h"
#include "ProgressOverlay.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "ContentListTest.h"
#include "TextMeasure.h"
#include "Toast.h"
#include "UserDefaults.h"
#include "ViewCorners.h"
#include "Window.h"
#include "activityCell.h"
#include "activityViewController.h"

#include "../guide/GuideTestSupport.h"
#include "../platform/LocalHttpServer.h"

namespace {

// The method name of the list request; pagesAsked(), setReply and method faults are all keyed by
// it.
const QString kList = QStringLiteral("get_active_lists");
// The method name of the vote request a support button sends.
const QString kSupport = QStringLiteral("active_support");

// A page of n activities with ids first, first+1, ...; content "short" unless given.
QByteArray page(int n, int first = 1, const QString &base = QStringLiteral("http://127.0.0.1:9"))
{
    // The ids are consecutive from first. For example, page(3, 11) gives ids 11, 12 and 13, each
    // with content "<p>说明11</p>" and so on, a link under base/pages/, and a vote count of 10.
    QJsonArray entries;
    for (int i = 0; i < n; ++i) {
        const QString id = QString::number(first + i);
        entries.append(QJsonObject{{"id", id},
                                   {"title", QStringLiteral("活动%1").arg(id)},
                                   {"content", QStringLiteral("<p>说明%1</p>").arg(id)},
                                   {"link", QStringLiteral("%1/pages/activity_%2.html").arg(base, id)},
                                   {"vote", 10}});
    }
    // Unlike pageOf(), this reply carries a download link, base + "/download/", which the first
    // test reads back through downloadLink().
    return ContentListTest::listReply(QStringLiteral("activities"), entries, base + "/download/");
}

QByteArray pageOf(const QJsonArray &entries)
{
    // Carries no download link, so these pages test only their entries.
    return ContentListTest::listReply(QStringLiteral("activities"), entries);
}

// A description of about 3 MB in a reply.
QString megabyteContent()
{
    // 19 characters repeated 55000 times gives 1,045,000 characters. In UTF-8, at three bytes
    // each, that is about 3.1 MB, which is what lets AMegabytePageIsReadOffTheMainThread assert a
    // body over 3,000,000 bytes.
    return QStringLiteral("长坂坡活动开启，参与即可获得赵云碎片。").repeated(55000);
}

// Until every reply handed to the reply worker so far has been handed back.
bool repliesHandedBack()
{
    // The probe gives the queued read a context object that lives for the whole wait. An empty
    // body is queued behind every earlier reply, and its callback running is taken as the sign
    // that those earlier replies are back.
    QObject probe;
    bool back = false;
    ActivityReply::readLater(&probe, QByteArray(), [&back](const ActivityReply::Read &) { back = true; });
    return StandinFixture::waitFor([&back] { return back; });
}

// Holds the worker that cleans and measures long contents, until release() or the end of the
// scope: what a row shows before the worker delivers can then be seen on any machine.
class HeldWorker
{
public:
    // Holding starts on construction and ends on destruction, so a failed ASSERT that leaves the
    // test early still releases the worker for later tests.
    HeldWorker() { ActivityRows::holdWorkerForTesting(true); }
    ~HeldWorker() { release(); }
    void release() { ActivityRows::holdWorkerForTesting(false); }
};

// Adds helpers for opening and closing the centre, reading its rows, and checking read marks,
// votes and pictures.
class ActivityCentreTest : public ContentListTest
{
protected:

    // With wait false the screen comes back while its first page is still under way, so a test can
    // hook the page request before it ends.
    activityViewController *open(const QString &lasttime = QStringLiteral("1389000000"), bool wait = true)
    {
        return openList<activityViewController>(QStringLiteral("activityViewController"), lasttime, wait);
    }
    // The flush deletes the screen, which was left with a deferred delete, before the next open
    // builds another.
    void close(activityViewController *centre)
    {
        centre->backButton()->click();
        flushDeletes();
    }
    QStringList pagesAsked() { return ContentListTest::pagesAsked(kList); }
    QStringList picturesAsked()
    {
        // Only requests to the content server whose path starts with "/images/" count. mid(8)
        // strips those eight characters and leaves the file name.
        QStringList names;
        for (const StandinRequest &r : standin().requests(StandinServer::Content)) {
            if (r.path.startsWith(QLatin1String("/images/")))
                names << r.path.mid(8);
        }
        return names;
    }
    // The ids of the rows in list order, used to check that a reply kept or replaced the list.
    static QStringList ids(activityViewController *centre) { return idsOf(centre->activityArray(), &activityRule::actId); }
    static activityCell *cell(activityViewController *centre, int row)
    {
        // rowCell scrolls the row into view first, so the cell exists. The cast gives null if the
        // row holds another cell type.
        return qobject_cast<activityCell *>(rowCell(centre->tableView(), row));
    }
    static bool shownAsRead(activityViewController *centre, int row)
    {
        activityCell *c = cell(centre, row);
        // A row shows as read by drawing its description in grey (170, 170, 170); a null cell
        // counts as unread.
        return c && c->actDesLabel()->palette().color(QPalette::WindowText) == QColor(170, 170, 170);
    }
    static QString readList()
    {
        return UserDefaults::standard().stringValue(activityViewController::ActivityReadedKey);
    }
    // Lets tests tap by row number without naming the table.
    static void tapRow(activityViewController *centre, int row) { ContentListTest::tapRow(centre->tableView(), row); }
    // Until the picture worker has delivered: no read or download under way, and every row on
    // screen whose activity has a picture address shows a picture.
    static bool picturesShown(activityViewController *centre)
    {
        // While the picture loader is still busy, nothing is taken as delivered yet.
        if (centre->rows()->pictures()->isBusy())
            return false;
        // Only rows whose cells are loaded are checked; a row with no picture address is never
        // waited on.
        for (int row = 0; row < centre->activityArray().size(); ++row) {
            activityCell *c = centre->rows()->cellAt(row);
            if (c && !centre->activityArray().at(row).imageUrl.isEmpty() && c->picture().isNull())
                return false;
        }
        return true;
    }
    static bool showsVote(activityCell *c)
    {
        // The button's image is compared pixel by pixel with the vote icon from resources.
        return c && c->supportBtn()->image().toImage() == QPixmap(QStringLiteral(":/images/vote.png")).toImage();
    }
};

} // namespace

// The service holds 23 entries, and the first page fills 10 rows, so load-more stays shown.
// Opening also stores the given time under ActLastTimeKey.
TEST_F(ActivityCentreTest, OpensByNameAndListsTheFirstPageWithPicturesAndVotes)
{
    ActivityService *service = standin().part<ActivityService>();
    ASSERT_TRUE(service);
    ASSERT_EQ(service->entryCount(), 23);
    activityViewController *centre = open(QStringLiteral("1389000000"));
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->title(), QStringLiteral("活动中心"));
    EXPECT_EQ(UserDefaults::standard().stringValue(activityViewController::ActLastTimeKey), QStringLiteral("1389000000"));
    EXPECT_EQ(pagesAsked(), QStringList{"1"});
    EXPECT_EQ(centre->httpRequest()->tag(), 10001);
    ASSERT_EQ(centre->activityArray().size(), 10);
    EXPECT_FALSE(centre->tableView()->isLoadMoreHidden());
    EXPECT_EQ(centre->downloadLink(), url(StandinServer::Content) + "/download/");

    // Markup and quotes of a title show as text; the description loses its tags.
    const activityRule &quoted = centre->activityArray().at(3);
    // The title keeps its quotes and tags as they came and is shown as plain text, so the tags
    // appear as characters rather than formatting.
    EXPECT_EQ(quoted.title, QStringLiteral("\"火烧赤壁\" <b>限时</b>副本开启"));
    activityCell *row3 = cell(centre, 3);
    ASSERT_TRUE(row3);
    EXPECT_EQ(row3->titleLabel()->text(), quoted.title);
    EXPECT_EQ(row3->titleLabel()->textFormat(), Qt::PlainText);
    // The description, unlike the title, is shown with its markup removed.
    EXPECT_EQ(row3->actDesLabel()->text(), QStringLiteral("今晚20:00 开启，通关即得东风令。"));
    EXPECT_EQ(row3->voteLabel()->text(), QStringLiteral("389"));
    EXPECT_FALSE(showsVote(row3));
    // Both buttons carry the row index as their tag, which is how a tap on them finds its
    // activity.
    EXPECT_EQ(row3->supportBtn()->tag(), 3);
    EXPECT_EQ(row3->actImageBtn()->tag(), 3);
    ASSERT_TRUE(ViewCorners::of(row3->backgImageView()));
    EXPECT_EQ(ViewCorners::of(row3->backgImageView())->radius(), 5);

    // Every listed picture is fetched once and fills its row; the one without an address
    // stays empty.
    ASSERT_TRUE(waitFor([centre] { return centre->rows()->pictures()->isBusy() == false; }));
    QStringList asked = picturesAsked();
    asked.sort();
    EXPECT_EQ(asked.size(), 9);
    EXPECT_EQ(asked.first(), QStringLiteral("activity_401.png"));
    for (int row = 0; row < 10; ++row) {
        const activityRule &a = centre->activityArray().at(row);
        EXPECT_EQ(a.actImage.isNull(), a.imageUrl.isEmpty()) << row;
        activityCell *c = cell(centre, row);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->picture().isNull(), a.imageUrl.isEmpty()) << row;
    }
    // A fetched picture is also written to the app's image directory, where a later open reads it
    // instead of fetching.
    EXPECT_TRUE(QFile::exists(CommonUtil::getAppImageDirectory() + "/activity_401.png"));

    // Row 1 expanded, for the gallery.
    tapRow(centre, 1);
    cell(centre, 0);
    EXPECT_EQ(centre->rows()->selectedRow(), 1);
    // An expanded row is taller than the 110 that every folded row has.
    EXPECT_GT(centre->tableView()->rectForRow(IndexPath::forRow(1, 0)).height(), 110);
    ASSERT_TRUE(waitFor([centre] { return picturesShown(centre); }));
    ScreenGallery::save(window.get(), QStringLiteral("activityViewController_480"));
}

// A full second page of 10 leaves load-more shown. A page of 9 hides it. An empty page hides it
// and shows the no-activities toast. In every case the page counter reaches 2 and the pull returns
// to Normal.
TEST_F(ActivityCentreTest, PagingFollowsTheSizeOfEachPage)
{
    const struct
    {
        int secondPage;
        bool hidden;
        bool toast;
    } cases[] = {{10, false, false}, {9, true, false}, {0, true, true}};
    for (const auto &c : cases) {
        standin().setReplySequence(kList, {page(10, 1), page(c.secondPage, 11)});
        activityViewController *centre = open();
        ASSERT_TRUE(centre);
        // Expires any earlier toast, so the check below sees only this load's toast.
        Toast::fireTimer();
        ASSERT_TRUE(loadMore(centre));
        EXPECT_EQ(centre->activityArray().size(), 10 + c.secondPage) << c.secondPage;
        EXPECT_EQ(centre->tableView()->isLoadMoreHidden(), c.hidden) << c.secondPage;
        EXPECT_EQ(Toast::isShowing() && Toast::lastText() == QStringLiteral("没有相关活动"), c.toast) << c.secondPage;
        EXPECT_EQ(centre->paging()->page(), 2);
        EXPECT_EQ(centre->tableView()->loadMoreState(), PullRefreshTableView::Normal);
        Toast::fireTimer();
        // Each case opens a new centre, so the reply sequence starts again from page 1.
        close(centre);
    }

    // A short page hides load-more; a refresh bringing ten shows it again.
    standin().setReplySequence(kList, {page(4), page(10)});
    activityViewController *centre = open();
    EXPECT_TRUE(centre->tableView()->isLoadMoreHidden());
    ASSERT_TRUE(refresh(centre));
    EXPECT_FALSE(centre->tableView()->isLoadMoreHidden());
    EXPECT_EQ(centre->activityArray().size(), 10);
}

TEST_F(ActivityCentreTest, EntriesThatAreNoObjectsGiveNoRows)
{
    // The entry array mixes a number, a string, null, an array and a bool with two objects. Only
    // the objects become rows, in their order.
    const QJsonObject first{{"id", "1"}, {"title", QStringLiteral("活动1")}, {"content", "<p>a</p>"}};
    const QJsonObject second{{"id", "2"}, {"title", QStringLiteral("活动2")}, {"content", "<p>b</p>"}};
    standin().setReply(kList, pageOf({1, first, "x", QJsonValue(), QJsonArray{}, second, true}));
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    EXPECT_EQ(ids(centre), QStringList({"1", "2"}));
    EXPECT_EQ(centre->tableView()->numberOfRows(0), 2);
    EXPECT_EQ(cell(centre, 1)->titleLabel()->text(), QStringLiteral("活动2"));
}

// Each of the 7 unusable bodies still counts as an asked page, taking the counter from 2 to 8.
// Each leaves the rows as they were, shows the toast and keeps load-more shown.
TEST_F(ActivityCentreTest, AnUnusablePageGivesTheToastKeepsTheListAndCountsAsAsked)
{
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    const QStringList before = ids(centre);
    const QList<QByteArray> bodies = {"<html>busy</html>", "", "null", "{}", R"({"code":0,"msg":"系统繁忙"})",
                                      R"({"activities":"none"})", "[1,2]"};
    int expected = 1;
    for (const QByteArray &body : bodies) {
        Toast::fireTimer();
        standin().setReply(kList, body);
        ASSERT_TRUE(loadMore(centre));
        ++expected;
        EXPECT_EQ(centre->paging()->page(), expected) << body.toStdString();
        EXPECT_EQ(ids(centre), before) << body.toStdString();
        EXPECT_TRUE(Toast::isShowing()) << body.toStdString();
        EXPECT_EQ(Toast::lastText(), QStringLiteral("没有相关活动"));
        EXPECT_FALSE(centre->tableView()->isLoadMoreHidden());
    }
    // The next load-more asks for the page after the unusable one.
    standin().clearReply(kList);
    ASSERT_TRUE(loadMore(centre));
    EXPECT_EQ(pagesAsked().last(), QString::number(expected + 1));
    Toast::fireTimer();

    // The faults of the stand-in: an empty body gives the toast, a drop fails the page.
    standin().setMethodFault(kList, StandinFault::Empty);
    ASSERT_TRUE(refresh(centre));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("没有相关活动"));
    EXPECT_EQ(ids(centre), before);
    standin().setMethodFault(kList, StandinFault::Drop);
    ASSERT_TRUE(refresh(centre));
    EXPECT_TRUE(centre->paging()->reloadView()->isVisible());
    EXPECT_EQ(ids(centre), before) << "a failed page keeps the list";
}

TEST_F(ActivityCentreTest, AFailedFirstPageShowsTheReloadViewAndAFailedLaterPageIsAskedAgain)
{
    // Scaling time-outs to 0.05 makes a Stall end as a time-out within the test's waits.
    Environment::instance().setHttpTimeoutScale(0.05);
    // Both faults fail page 1 and bring up the reload view; only the Fail run saves a gallery
    // shot. After the reload, 10 rows show.
    for (StandinFault::Kind fault : {StandinFault::Fail, StandinFault::Stall}) {
        standin().setMethodFault(kList, fault);
        activityViewController *centre = open();
        ASSERT_TRUE(centre);
        SCOPED_TRACE(fault);
        expectReloadAfterAFailedFirstPage(centre, fault == StandinFault::Fail);
        EXPECT_EQ(centre->activityArray().size(), 10);
        close(centre);
    }

    // A failed later page neither counts nor shows the reload view. The next load-more asks for
    // page 2 again, so the pages read 1, 2, 2 and the rows reach 20.
    activityViewController *centre = open();
    standin().setMethodFault(kList, StandinFault::Fail);
    ASSERT_TRUE(loadMore(centre));
    EXPECT_EQ(centre->paging()->page(), 1);
    EXPECT_FALSE(centre->paging()->reloadView()->isVisible());
    EXPECT_FALSE(centre->tableView()->isLoadMoreHidden());
    standin().clearFaults();
    ASSERT_TRUE(loadMore(centre));
    EXPECT_EQ(pagesAsked(), QStringList({"1", "2", "2"}));
    EXPECT_EQ(centre->activityArray().size(), 20);
}

TEST_F(ActivityCentreTest, ARefreshSupersedesALoadMoreUnderWay)
{
    // Mark 401 belongs to page 1, so it survives the refresh that refreshOverASlowLoadMore ends
    // with, and the slow page never touches it.
    UserDefaults::standard().setString(activityViewController::ActivityReadedKey, QStringLiteral(",401"));
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    refreshOverASlowLoadMore(centre, kList);
    EXPECT_EQ(centre->activityArray().size(), 10);
    EXPECT_EQ(readList(), QStringLiteral(",401"));
}

TEST_F(ActivityCentreTest, ReadMarksFollowTheFirstPageAndPictureTaps)
{
    // On open the stored marks are trimmed to ids on page 1, in page order. 999 is not on the
    // page, and 40 does not count even though "401" starts with it. So ",405,999,40,402" becomes
    // ",402,405".
    UserDefaults::standard().setString(activityViewController::ActivityReadedKey, QStringLiteral(",405,999,40,402"));
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    EXPECT_EQ(readList(), QStringLiteral(",402,405")) << "only ids still on page 1 stay, whole ids only";
    // Rows 1 and 4 hold ids 402 and 405; row 0, id 401, has no mark.
    EXPECT_TRUE(shownAsRead(centre, 1));
    EXPECT_TRUE(shownAsRead(centre, 4));
    EXPECT_FALSE(shownAsRead(centre, 0));

    // A picture tap on rows 0-9 marks the row and opens the page with its share text.
    cell(centre, 2)->actImageBtn()->click();
    EXPECT_TRUE(shownAsRead(centre, 2));
    EXPECT_EQ(readList(), QStringLiteral(",402,405,403"));
    auto *browser = qobject_cast<InAppBrowserController *>(centre->navigationController()->topViewController());
    ASSERT_TRUE(browser);
    const activityRule &tapped = centre->activityArray().at(2);
    EXPECT_EQ(browser->url(), QUrl(tapped.link));
    ASSERT_TRUE(browser->shareButton());
    // Popping and flushing returns the stack to the centre alone before the next tap.
    centre->navigationController()->popViewControllerAnimated(false);
    flushDeletes();

    // Rows of later pages show as read and store nothing.
    ASSERT_TRUE(loadMore(centre));
    EXPECT_TRUE(centre->activityArray().at(12).readedflag);
    EXPECT_TRUE(shownAsRead(centre, 12));
    cell(centre, 12)->actImageBtn()->click();
    centre->navigationController()->popViewControllerAnimated(false);
    EXPECT_EQ(readList(), QStringLiteral(",402,405,403"));

    // The row with an empty link does nothing.
    const int empty = int(ids(centre).indexOf(QStringLiteral("406")));
    cell(centre, empty)->actImageBtn()->click();
    EXPECT_EQ(centre->navigationController()->viewControllers().size(), 1);
    EXPECT_EQ(readList(), QStringLiteral(",402,405,403"));

    // A link that is no web page is marked but opens nothing.
    QJsonArray entries{QJsonObject{{"id", "77"}, {"title", "t"}, {"content", "c"}, {"link", "javascript:alert(1)"}},
                       QJsonObject{{"id", "78"}, {"title", "t"}, {"content", "c"}, {"link", "file:///etc/passwd"}}};
    standin().setReply(kList, pageOf(entries));
    ASSERT_TRUE(refresh(centre));
    for (int row = 0; row < 2; ++row) {
        cell(centre, row)->actImageBtn()->click();
        EXPECT_EQ(centre->navigationController()->viewControllers().size(), 1);
    }
    EXPECT_EQ(readList(), QStringLiteral(",77,78"));
}

TEST_F(ActivityCentreTest, AnEmptyActivityTimeKeepsTheStoredOne)
{
    // An empty time passed on open leaves this stored value in place instead of overwriting it.
    UserDefaults::standard().setString(activityViewController::ActLastTimeKey, QStringLiteral("1300000000"));
    activityViewController *centre = open(QString());
    ASSERT_TRUE(centre);
    EXPECT_EQ(UserDefaults::standard().stringValue(activityViewController::ActLastTimeKey), QStringLiteral("1300000000"));
}

TEST_F(ActivityCentreTest, AVoteIsRecordedOnlyAfterAUsableReply)
{
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    // Id 405 starts with a vote count of -1, shown as "-1".
    const int noVote = int(ids(centre).indexOf(QStringLiteral("405")));
    ASSERT_GE(noVote, 0);
    EXPECT_EQ(centre->activityArray().at(noVote).voteNum, -1);
    EXPECT_EQ(cell(centre, noVote)->voteLabel()->text(), QStringLiteral("-1"));

    // Shown at once, recorded on the reply.
    cell(centre, noVote)->supportBtn()->click();
    EXPECT_EQ(cell(centre, noVote)->voteLabel()->text(), QStringLiteral("0"));
    EXPECT_TRUE(showsVote(cell(centre, noVote)));
    ASSERT_TRUE(waitForRequests(kSupport));
    EXPECT_EQ(standin().requestsFor(kSupport).first().queryValue(QStringLiteral("id")), QStringLiteral("405"));
    ASSERT_TRUE(waitFor([centre] { return centre->rows()->votes()->pendingRequests().isEmpty(); }));
    EXPECT_EQ(DBOperator::querySupportNum(QStringLiteral("405"), 0), 1);
    EXPECT_EQ(standin().part<ActivityService>()->votesFor(QStringLiteral("405")), 1);

    // A second tap gives the toast and sends nothing.
    cell(centre, noVote)->supportBtn()->click();
    EXPECT_EQ(Toast::lastText(), QStringLiteral("一个活动只能支持一次"));
    QTest::qWait(50);
    EXPECT_EQ(standin().requestsFor(kSupport).size(), 1);
    EXPECT_EQ(centre->activityArray().at(noVote).voteNum, 0);

    // Reopened, the vote shows from the device's record.
    close(centre);
    centre = open();
    EXPECT_EQ(centre->activityArray().at(noVote).supported, 1);
    EXPECT_TRUE(showsVote(cell(centre, noVote)));
    ASSERT_TRUE(waitFor([centre] { return picturesShown(centre); }));
    ScreenGallery::save(window.get(), QStringLiteral("activityViewController_voted_480"));
}

TEST_F(ActivityCentreTest, AVoteThatDoesNotGoThroughIsTakenBack)
{
    // Time-outs are scaled down so that the Stall case ends within the wait.
    Environment::instance().setHttpTimeoutScale(0.05);
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    const struct
    {
        const char *name;
        StandinFault::Kind fault;
        QByteArray reply;
    } cases[] = {
        {"failure", StandinFault::Fail, {}},
        {"time-out", StandinFault::Stall, {}},
        {"drop", StandinFault::Drop, {}},
        {"non-JSON", StandinFault::NonJson, {}},
        {"empty body", StandinFault::Empty, {}},
        {"empty object", StandinFault::None, "{}"},
        {"JSON array", StandinFault::None, "[1]"},
    };
    // Each case votes on a different row, so an earlier case's state cannot hide a failure to
    // revert. Faults and replies are cleared first so only this case's applies.
    int row = 0;
    for (const auto &c : cases) {
        standin().clearFaults();
        standin().clearReplies();
        if (c.fault != StandinFault::None)
            standin().setMethodFault(kSupport, c.fault);
        if (!c.reply.isEmpty())
            standin().setReply(kSupport, c.reply);
        const activityRule before = centre->activityArray().at(row);
        cell(centre, row)->supportBtn()->click();
        // The count rises by one at once. Once the request is no longer pending, the count, the
        // supported flag of -1, the icon, the label and the device record are all back as before.
        EXPECT_EQ(centre->activityArray().at(row).voteNum, before.voteNum + 1) << c.name;
        ASSERT_TRUE(waitFor([centre] { return centre->rows()->votes()->pendingRequests().isEmpty(); })) << c.name;
        EXPECT_EQ(centre->activityArray().at(row).voteNum, before.voteNum) << c.name;
        EXPECT_EQ(centre->activityArray().at(row).supported, -1) << c.name;
        EXPECT_FALSE(showsVote(cell(centre, row))) << c.name;
        EXPECT_EQ(cell(centre, row)->voteLabel()->text(), QString::number(before.voteNum)) << c.name;
        EXPECT_EQ(DBOperator::querySupportNum(before.actId, 0), -1) << c.name;
        ++row;
    }
}

TEST_F(ActivityCentreTest, LeavingStopsThePageEveryVoteAndThePictures)
{
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    // Both votes and the load-more stall, so all three requests are still open when the screen is
    // left.
    standin().setMethodFault(kSupport, StandinFault::Stall);
    standin().setMethodFault(kList, StandinFault::Stall);
    cell(centre, 0)->supportBtn()->click();
    cell(centre, 1)->supportBtn()->click();
    ASSERT_TRUE(waitForRequests(kSupport, 2));
    const QList<HttpRequest *> votes = centre->rows()->votes()->pendingRequests();
    ASSERT_EQ(votes.size(), 2);
    // QPointer watches each request, so it can be checked even after deletion: either deleted or
    // cancelled both pass.
    QList<QPointer<HttpRequest>> watched;
    for (HttpRequest *r : votes)
        watched << r;
    centre->tableView()->triggerLoadMore();
    ASSERT_TRUE(waitForRequests(kList, 2));
    QPointer<HttpRequest> pageRequest = centre->httpRequest();

    QPointer<activityViewController> alive = centre;
    centre->backButton()->click();
    EXPECT_FALSE(home->presentedViewController());
    for (const QPointer<HttpRequest> &r : watched)
        EXPECT_TRUE(!r || r->isCancelled());
    EXPECT_TRUE(!pageRequest || pageRequest->isCancelled());
    // A second pass runs any deferred deletes posted while the first one ran.
    flushDeletes();
    flushDeletes();
    EXPECT_TRUE(alive.isNull()) << "the screen is released";
    // Neither stalled vote left a device record, and no overlay stays on screen.
    EXPECT_EQ(DBOperator::querySupportNum(QStringLiteral("401"), 0), -1);
    EXPECT_EQ(DBOperator::querySupportNum(QStringLiteral("402"), 0), -1);
    EXPECT_FALSE(ProgressOverlay::visibleOverlay());
}

TEST_F(ActivityCentreTest, PicturesComeOnlyThroughTheSafeDownload)
{
    // Cached pictures are read, not fetched: a page whose pictures are all cached starts
    // no download.
    activityViewController *centre = open();
    ASSERT_TRUE(waitFor([centre] { return centre->rows()->pictures()->isBusy() == false; }));
    close(centre);
    standin().clearRequests();
    centre = open();
    ASSERT_TRUE(waitFor([centre] { return centre->rows()->pictures()->isBusy() == false; }));
    QTest::qWait(50);
    EXPECT_TRUE(picturesAsked().isEmpty());
    EXPECT_FALSE(centre->activityArray().first().actImage.isNull());
    close(centre);

    // Hostile, missing and broken pictures stay missing; one address is fetched once for
    // every record that shows it.
    const QString base = url(StandinServer::Content);
    QJsonArray entries;
    const QStringList addresses = {
        base + "/images/..",           base + "/images/%2E%2E",    base + "/images/a%2Fb.png",
        "file:///etc/hosts",           base + "/images/none.png",   base + "/pages/activity.html",
        base + "/images/activity_409.png", base + "/images/activity_409.png",
    };
    for (int i = 0; i < addresses.size(); ++i)
        entries.append(QJsonObject{{"id", QString::number(900 + i)}, {"title", "t"}, {"content", "c"},
                                   {"imageurl", addresses[i]}});
    standin().setReply(kList, pageOf(entries));
    QDir(CommonUtil::getAppImageDirectory()).removeRecursively();
    standin().clearRequests();
    centre = open();
    ASSERT_TRUE(centre);
    ASSERT_TRUE(waitFor([centre] { return centre->rows()->pictures()->isBusy() == false; }));
    QStringList asked = picturesAsked();
    asked.sort();
    EXPECT_EQ(asked, QStringList({"activity_409.png", "none.png"})) << "hostile names and other schemes are never fetched";
    EXPECT_EQ(standin().requestsFor(QStringLiteral("pages/activity.html")).size(), 1) << "a page is no picture";
    const QList<activityRule> &list = centre->activityArray();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(list.at(i).actImage.isNull()) << addresses[i].toStdString();
    EXPECT_FALSE(list.at(6).actImage.isNull());
    EXPECT_FALSE(list.at(7).actImage.isNull());
    EXPECT_FALSE(cell(centre, 7)->picture().isNull());
    // Neither the page nor the missing picture left a file in the image directory.
    const QStringList files = QDir(CommonUtil::getAppImageDirectory()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    EXPECT_FALSE(files.contains(QStringLiteral("activity.html")));
    EXPECT_FALSE(files.contains(QStringLiteral("none.png")));
    close(centre);

    // Leaving cancels the queue.
    QDir(CommonUtil::getAppImageDirectory()).removeRecursively();
    standin().clearReplies();
    // The pictures are slow; the screen is left while they load.
    for (int id = 401; id <= 410; ++id)
        standin().setMethodFault(QStringLiteral("images/activity_%1.png").arg(id), StandinFault::Stall);
    centre = open();
    ASSERT_TRUE(centre);
    QPointer<DownloadQueue> queue = centre->rows()->pictures()->queue();
    ASSERT_TRUE(waitFor([this] { return picturesAsked().size() >= 4; }));
    ASSERT_GT(queue->operationCount(), 0);
    centre->backButton()->click();
    EXPECT_TRUE(queue.isNull() || queue->operationCount() == 0);
    flushDeletes();
    EXPECT_TRUE(QDir(CommonUtil::getAppImageDirectory()).entryList(QDir::Files).isEmpty());
}

TEST_F(ActivityCentreTest, LargePicturesAreKeptAtTheSizeTheRowShows)
{
    // The largest pictures the download accepts: one already cached, one fetched, and a
    // third record sharing the cached one's address.
    QImage large(4096, 2048, QImage::Format_RGB32);
    large.fill(QColor(190, 150, 90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(large.save(&buffer, "PNG"));
    QFile cached(CommonUtil::getAppImageDirectory() + "/large_cached.png");
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write(png);
    cached.close();
    LocalHttpServer pictures;
    pictures.route("/large_fetched.png", {200, png, {{"Content-Type", "image/png"}}});

    QJsonArray entries;
    for (const QString &address : {pictures.base() + "/large_cached.png", pictures.base() + "/large_fetched.png",
                                   pictures.base() + "/large_cached.png"})
        entries.append(QJsonObject{{"id", QString::number(entries.size() + 1)}, {"title", "t"}, {"content", "c"},
                                   {"imageurl", address}});
    standin().setReply(kList, pageOf(entries));
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    ASSERT_TRUE(waitFor([centre] { return centre->rows()->pictures()->isBusy() == false; }));

    // 92 x 69 points at the screen's scale, the picture's shape kept.
    const QSize shown(184, 92);
    EXPECT_EQ(ActivityPictures::shownBox(), QSize(184, 138));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(centre->activityArray().at(row).actImage.size(), shown) << row;
        activityCell *c = cell(centre, row);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->picture().size(), shown) << row;
    }
    // Only the picture not in the cache is fetched. The cached file is read once for both rows
    // that show it, and the fetched one once, which gives 2 reads.
    EXPECT_EQ(pictures.received().size(), 1) << "only the missing picture is fetched";
    EXPECT_EQ(centre->rows()->pictures()->reads(), 2) << "each file is read once for the list";
}

TEST_F(ActivityCentreTest, RowHeightsFollowTheMeasuredDescription)
{
    // Heights by text, so the rule does not depend on the machine's fonts.
    TextMeasure::setOverride([](const QString &text, const QFont &font, int width) {
        EXPECT_EQ(font.pixelSize(), 15);
        EXPECT_EQ(width, 200);
        return text.section(QLatin1Char('h'), 1).toInt();
    });
    QJsonArray entries;
    for (int h : {20, 51, 52, 140})
        entries.append(QJsonObject{{"id", QString::number(h)}, {"title", "t"}, {"content", QStringLiteral("<i>h%1</i>").arg(h)}});
    standin().setReply(kList, pageOf(entries));
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    const struct
    {
        int row;
        int expanded;
        int background;
    } cases[] = {{0, 110, 106}, {1, 110, 106}, {2, 112, 107}, {3, 200, 195}};
    for (const auto &c : cases) {
        EXPECT_EQ(centre->tableView()->rectForRow(IndexPath::forRow(c.row, 0)).height(), 110) << c.row;
        tapRow(centre, c.row);
        EXPECT_EQ(centre->rows()->selectedRow(), c.row);
        EXPECT_EQ(centre->tableView()->rectForRow(IndexPath::forRow(c.row, 0)).height(), c.expanded) << c.row;
        activityCell *expanded = cell(centre, c.row);
        EXPECT_EQ(expanded->backgImageView()->height(), c.background) << c.row;
        EXPECT_EQ(expanded->actDesLabel()->height(), qMax(51, c.expanded - 60)) << c.row;
    }
    // A second tap collapses the row.
    tapRow(centre, 3);
    EXPECT_EQ(centre->rows()->selectedRow(), -1);
    EXPECT_EQ(centre->tableView()->rectForRow(IndexPath::forRow(3, 0)).height(), 110);
    EXPECT_EQ(cell(centre, 3)->backgImageView()->height(), 106);
}

// A description of megabytes from the server would take the main thread seconds to measure:
// a long one is measured on a worker, its expanded row shows folded until then and grows
// when the height arrives; a short one expands at once.
TEST_F(ActivityCentreTest, ALongDescriptionIsMeasuredOffTheMainThread)
{
    // 19 characters repeated 1200 times gives 22,800 characters, enough to reach kMeasureAwayFrom,
    // so this text is measured on the worker. The short text below is measured at once.
    const QString longText = QStringLiteral("长坂坡活动开启，参与即可获得赵云碎片。").repeated(1200);
    ASSERT_GE(longText.size(), ActivityRows::kMeasureAwayFrom);
    const QString shortText = QStringLiteral("虎牢关限时挑战，击败吕布领取奖励，活动期间每日可挑战三次，胜利后还可抽取武将碎片。");
    QJsonArray entries;
    entries.append(QJsonObject{{"id", "1"}, {"title", "长坂坡"}, {"content", longText}});
    entries.append(QJsonObject{{"id", "2"}, {"title", "虎牢关"}, {"content", shortText}});
    standin().setReply(kList, pageOf(entries));
    HeldWorker held;
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    const QFont font = activityCell::descriptionFont();
    const int longHeight = TextMeasure::fontHeight(longText, font, activityCell::kDescriptionWidth);
    const int shortHeight = TextMeasure::fontHeight(shortText, font, activityCell::kDescriptionWidth);
    ASSERT_GT(longHeight, 1000);
    ASSERT_GT(shortHeight, activityCell::kDescriptionFold);
    auto rowHeight = [centre](int row) { return centre->tableView()->rectForRow(IndexPath::forRow(row, 0)).height(); };

    // The short row expands at once to its measured height plus 60.
    tapRow(centre, 1);
    EXPECT_EQ(rowHeight(1), shortHeight + 60);

    // With the worker held, the long row is selected but stays at 110 with a 51-high label. Once
    // released, the row grows to the measured height plus 60.
    tapRow(centre, 0);
    EXPECT_EQ(centre->rows()->selectedRow(), 0);
    EXPECT_EQ(rowHeight(0), 110) << "folded while the height is measured";
    EXPECT_EQ(cell(centre, 0)->actDesLabel()->height(), 51);
    held.release();
    ASSERT_TRUE(waitFor([&] { return rowHeight(0) == longHeight + 60; }));
    EXPECT_EQ(cell(centre, 0)->actDesLabel()->height(), longHeight);
    // Folding and expanding again takes the kept height at once.
    tapRow(centre, 0);
    EXPECT_EQ(rowHeight(0), 110);
    tapRow(centre, 0);
    EXPECT_EQ(rowHeight(0), longHeight + 60);
}

// A page of megabytes would hold the screen while it is read: it is read on a worker, so
// nothing of it is used while its request ends, and a page asked for meanwhile waits for it as
// for a page under way. It then shows as any page does.
TEST_F(ActivityCentreTest, AMegabytePageIsReadOffTheMainThread)
{
    const QString content = megabyteContent();
    QJsonArray entries;
    for (int i = 0; i < 10; ++i)
        entries.append(QJsonObject{{"id", QString::number(601 + i)},
                                   {"title", QStringLiteral("活动%1").arg(i)},
                                   {"content", i == 0 ? content : QStringLiteral("<p>说明</p>")}});
    const QByteArray body = pageOf(entries);
    // Over 3,000,000 bytes, mostly from the first entry's content.
    ASSERT_GT(body.size(), 3000000);
    standin().setReply(kList, body);
    Toast::fireTimer();
    // Opening without waiting lets the handler below be connected before the page request ends.
    activityViewController *centre = open(QStringLiteral("1389000000"), false);
    ASSERT_TRUE(centre);
    HttpRequest *first = centre->paging()->pageRequest();
    ASSERT_TRUE(first);
    bool ended = false;
    // In the request's finished signal the rows are still empty and the overlay up. Asking for
    // another page there leaves the same request as the current one, so the next page waits for
    // this read.
    QObject::connect(first, &HttpRequest::finished, centre, [&] {
        ended = true;
        EXPECT_TRUE(centre->activityArray().isEmpty()) << "nothing of the page is read in the request's end";
        EXPECT_TRUE(centre->progressOverlay());
        centre->getActivitys(false);
        EXPECT_EQ(centre->paging()->pageRequest(), first) << "the next page waits for the one being read";
    });
    ASSERT_TRUE(settled(centre));
    EXPECT_TRUE(ended);
    // Only page 1 was ever asked for. Its 10 rows keep the long content whole, load-more stays
    // shown, and no toast appears.
    EXPECT_EQ(pagesAsked(), QStringList{"1"});
    EXPECT_EQ(centre->paging()->page(), 1);
    ASSERT_EQ(centre->activityArray().size(), 10);
    EXPECT_EQ(centre->activityArray().first().content, content);
    EXPECT_FALSE(centre->tableView()->isLoadMoreHidden());
    EXPECT_FALSE(Toast::isShowing());
}

// A page still being read when the screen is left, or when a refresh supersedes it, changes
// nothing: neither its rows nor its read marks.
TEST_F(ActivityCentreTest, APageReadAfterTheScreenIsLeftOrRefreshedChangesNothing)
{
    const QByteArray body = pageOf({QJsonObject{{"id", "601"}, {"title", QStringLiteral("长坂坡")},
                                                {"content", megabyteContent()}}});
    for (const bool refreshed : {true, false}) {
        SCOPED_TRACE(refreshed ? "refreshed" : "left");
        // ",999" would be trimmed away if the page of id 601 were ever applied, so finding it
        // unchanged shows that the page was not.
        UserDefaults::standard().setString(activityViewController::ActivityReadedKey, QStringLiteral(",999"));
        standin().clearFaults();
        standin().setReply(kList, body);
        activityViewController *centre = open(QStringLiteral("1389000000"), false);
        ASSERT_TRUE(centre);
        QPointer<activityViewController> alive = centre;
        HttpRequest *first = centre->paging()->pageRequest();
        ASSERT_TRUE(first);
        bool ended = false;
        QObject::connect(first, &HttpRequest::finished, centre, [&] {
            ended = true;
            // The refresh is started in the slow page's finished signal. With a 400 ms delay, its
            // reply of ids 701 to 703 comes after the slow page has been read.
            if (refreshed) {
                // The refresh answers after the slow page has been read.
                standin().setReply(kList, page(3, 701));
                standin().setMethodFault(kList, StandinFault::Delay, 400);
                centre->tableView()->triggerRefresh();
            } else {
                centre->backButton()->click();
            }
        });
        ASSERT_TRUE(waitFor([&] { return ended; }));
        if (!refreshed)
            flushDeletes();
        // Waits until the slow page has been handed back by the worker before checking that it
        // changed nothing.
        ASSERT_TRUE(repliesHandedBack());
        if (refreshed) {
            // The slow page's row 601 is not applied, and after settling only the refresh's three
            // rows show.
            EXPECT_FALSE(ids(centre).contains(QStringLiteral("601")));
            ASSERT_TRUE(settled(centre));
            EXPECT_EQ(ids(centre), QStringList({"701", "702", "703"}));
            close(centre);
        } else {
            flushDeletes();
            EXPECT_TRUE(alive.isNull()) << "the screen is released";
            EXPECT_EQ(readList(), QStringLiteral(",999"));
        }
    }
}

TEST_F(ActivityCentreTest, ALongContentIsCleanedOffTheMainThread)
{
    // Markup of a shape whose cleaning is costly, around the words: the row shows without its
    // description until the worker brings the cleaned text, then with it.
    const QString words = QStringLiteral("长坂坡活动开启，参与即可获得赵云碎片。").repeated(400);
    // The content wraps the words in 8000 '<', then 8000 '>', then 8000 "<>" pairs. filterHTML
    // leaves 8000 '>' followed by the words, and the content is long enough to reach
    // kMeasureAwayFrom.
    const QString content = QStringLiteral("<p>") + QString(8000, '<') + QStringLiteral("<x>") + QString(8000, '>')
        + QStringLiteral("<x>") + words + QStringLiteral("<>").repeated(8000) + QStringLiteral("</p>");
    ASSERT_GE(content.size(), ActivityRows::kMeasureAwayFrom);
    QJsonArray entries;
    entries.append(QJsonObject{{"id", "1"}, {"title", "长坂坡"}, {"content", content}});
    standin().setReply(kList, pageOf(entries));
    HeldWorker held;
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    // While the worker is held, the row's description and its label are empty. After release both
    // equal the cleaned text, and the row expands past 110.
    EXPECT_TRUE(centre->rows()->description(0).isEmpty()) << "not cleaned on the main thread";
    EXPECT_TRUE(cell(centre, 0)->actDesLabel()->text().isEmpty());
    const QString cleaned = CommonUtil::filterHTML(content);
    ASSERT_EQ(cleaned, QString(8000, QLatin1Char('>')) + words);
    held.release();
    ASSERT_TRUE(waitFor([&] { return centre->rows()->description(0) == cleaned; }));
    EXPECT_EQ(cell(centre, 0)->actDesLabel()->text(), cleaned);
    tapRow(centre, 0);
    EXPECT_GT(centre->tableView()->rectForRow(IndexPath::forRow(0, 0)).height(), 110);
}

TEST_F(ActivityCentreTest, TallScreenInTheGallery)
{
    // A 568-high window gives a view taller than 416, which the table must fill.
    makeWindow(568);
    activityViewController *centre = open();
    ASSERT_TRUE(centre);
    ASSERT_TRUE(waitFor([centre] { return picturesShown(centre); }));
    centre->tableView()->scrollToRow(IndexPath::forRow(0, 0), TableView::ScrollPositionTop, false);
    // Processing events after the jump to the top loads the cells that scroll in, and the pictures
    // check is run again for them.
    QCoreApplication::processEvents();
    ASSERT_TRUE(picturesShown(centre));
    EXPECT_EQ(centre->tableView()->height(), centre->view()->height()) << "the list fills the tall screen";
    EXPECT_GT(centre->view()->height(), 416);
    // The shot shows the title and the first row's picture.
    const QString shot = ScreenGallery::save(window.get(), QStringLiteral("activityViewController_568"));
    EXPECT_TRUE(guidetest::shotHasBarTitle(shot, window.get()));
    activityCell *first = cell(centre, 0);
    ASSERT_TRUE(first && !first->picture().isNull());
    EXPECT_TRUE(guidetest::shotShows(shot, window.get(), first->actImageBtn()));
}
