/*
 * Tests the news list screen through the ContentListTest helpers, which open a screen by registry
 * name, answer get_news_lists with canned replies or faults, and record each page asked. Every
 * test opens a newsViewController over home and waits for its first page. It then drives
 * load-more, refresh, row taps or the back button and checks the rows, the paging state and the
 * read list kept under NewsReadedKey. That read list is a comma-led string of ids. It is pruned to
 * the ids on page 1 whenever a page 1 with a list arrives, and grows by one ",id" on each tap of a
 * page 1 row. Two tests also save screenshots at window heights 480 and 568.
 */
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "BottomSheet.h"
#include "Button.h"
#include "ContentScreens.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "InAppBrowserController.h"
#include "Label.h"
#include "NavigationController.h"
#include "NewsService.h"
#include "ProgressOverlay.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "ContentListTest.h"
#include "TableViewCell.h"
#include "UserDefaults.h"
#include "Window.h"
#include "newsViewController.h"
#include "shareViewController.h"

namespace {

// Method name of the list request; pages asked, replies and faults are all keyed by it, so
// requests of other methods never count here.
const QString kMethod = QStringLiteral("get_news_lists");

// A reply of n entries with ids first, first+1, ... and web links of the stand-in.
QByteArray newsReply(int n, int first = 1)
{
    // Ids are strings counted up from first, so newsReply(3, 11) gives ids 11, 12 and 13; with n
    // of 0 the entries array stays empty but is still wrapped as a full reply.
    QJsonArray entries;
    for (int i = 0; i < n; ++i) {
        const QString id = QString::number(first + i);
        entries.append(QJsonObject{{"id", id},
                                   {"title", QStringLiteral("测试资讯%1").arg(id)},
                                   {"type", QStringLiteral("新闻")},
                                   {"date", "2014-01-06"},
                                   {"time", "1388995200"},
                                   {"link", QStringLiteral("http://127.0.0.1:9/pages/news_%1.html").arg(id)}});
    }
    // The entries go under the "information" key and the last argument is the download base, which
    // the screen keeps as downloadLink for share text.
    return ContentListTest::listReply(QStringLiteral("information"), entries, QStringLiteral("http://127.0.0.1:9/download/"));
}

// Fixture for the news screen, with shortcuts that read rows, read marks and the stored read list
// of the open screen.
class NewsListTest : public ContentListTest
{
protected:
    // Opens the list and waits for its first page (or its failure).
    newsViewController *open(const QString &lasttime = QStringLiteral("1388995200"), bool waitForPage = true)
    {
        // With waitForPage false the call returns as soon as the screen is presented, before any
        // reply, which the back-button test needs while its request stalls.
        return openList<newsViewController>(QStringLiteral("newsViewController"), lasttime, waitForPage);
    }
    // The "page" query values of the recorded list requests, oldest first, failed ones included.
    QStringList pagesAsked() { return ContentListTest::pagesAsked(kMethod); }
    // Ids in row order, so two lists compare equal only with the same ids in the same order.
    static QStringList ids(newsViewController *news) { return idsOf(news->newsArray(), &newsRule::newsid); }
    static Label *rowLabel(newsViewController *news, int row)
    {
        // rowCell can give null, and then the label is null too.
        TableViewCell *cell = rowCell(news->tableView(), row);
        return cell ? cell->textLabel() : nullptr;
    }
    static bool shownAsRead(newsViewController *news, int row)
    {
        Label *label = rowLabel(news, row);
        // A row counts as read when its text colour is anything but black; a missing label counts
        // as unread.
        return label && label->palette().color(QPalette::WindowText) != QColor(Qt::black);
    }
    static void tapRow(newsViewController *news, int row) { ContentListTest::tapRow(news->tableView(), row); }
    // Gives an empty QString when the key was never set or was emptied.
    static QString readList() { return UserDefaults::standard().stringValue(newsViewController::NewsReadedKey); }
};

} // namespace

TEST_F(NewsListTest, OpensByNameStoresTheNewsTimeAndListsThePageWithReadMarks)
{
    // 999 is not among the page 1 ids, so it should be dropped once page 1 arrives.
    UserDefaults::standard().setString(newsViewController::NewsReadedKey, QStringLiteral(",1125,999,1120"));
    newsViewController *news = open(QStringLiteral("1388995200"));
    ASSERT_TRUE(news);
    EXPECT_EQ(news->title(), QStringLiteral("资讯公告"));
    // A non-empty lasttime from the caller is written to NewsLastTimeKey on open.
    EXPECT_EQ(UserDefaults::standard().stringValue(newsViewController::NewsLastTimeKey), QStringLiteral("1388995200"));

    const QList<StandinRequest> asked = standin().requestsFor(kMethod);
    ASSERT_EQ(asked.size(), 1);
    // The first request of a fresh screen always asks page 1.
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("page")), QStringLiteral("1"));
    EXPECT_EQ(news->httpRequest()->tag(), 2);

    // The default reply of page 1 holds ten entries, one full page.
    ASSERT_EQ(news->newsArray().size(), 10);
    EXPECT_EQ(news->tableView()->numberOfRows(0), 10);
    EXPECT_FALSE(news->tableView()->isLoadMoreHidden()) << "a full page offers more";
    EXPECT_FALSE(news->paging()->reloadView()->isVisible());
    EXPECT_EQ(rowLabel(news, 0)->text(), QStringLiteral("[公告] 1月7日停服维护公告"));
    // The download link is the content server base followed by "/download/", as read from the
    // reply.
    EXPECT_EQ(news->downloadLink(), url(StandinServer::Content) + "/download/");

    // The link written with escaped slashes loses its backslashes.
    const newsRule escaped = news->newsArray().at(2);
    // Row 2 holds id 1123 because page 1 counts down from 1125.
    EXPECT_EQ(escaped.newsid, QStringLiteral("1123"));
    EXPECT_EQ(escaped.link, url(StandinServer::Content) + "/pages/news_1123.html");

    // Read marks: only the ids still on page 1 stay, each once.
    EXPECT_TRUE(news->newsArray().at(0).readedflag);
    // Rows 0 and 5 hold 1125 and 1120, the two seeded ids found on page 1.
    EXPECT_TRUE(news->newsArray().at(5).readedflag);
    EXPECT_FALSE(news->newsArray().at(1).readedflag);
    EXPECT_TRUE(shownAsRead(news, 0));
    EXPECT_FALSE(shownAsRead(news, 1));
    // 999 is gone while the order and the leading comma of the remaining ids stay.
    EXPECT_EQ(readList(), QStringLiteral(",1125,1120"));

    // Screenshot of the 480-high window for the gallery.
    ScreenGallery::save(window.get(), QStringLiteral("newsViewController_480"));
}

TEST_F(NewsListTest, AnEmptyNewsTimeKeepsTheStoredOne)
{
    // Without a time from the home screen the news already seen stays seen.
    UserDefaults::standard().setString(newsViewController::NewsLastTimeKey, QStringLiteral("1300000000"));
    // An empty QString as lasttime must not overwrite the stored value.
    ASSERT_TRUE(open(QString()));
    EXPECT_EQ(UserDefaults::standard().stringValue(newsViewController::NewsLastTimeKey), QStringLiteral("1300000000"));
}

TEST_F(NewsListTest, PagesFollowUntilAShortPageAndARefreshStartsAgainFromPageOne)
{
    newsViewController *news = open();
    ASSERT_TRUE(news);
    // The second page; loadMore returns once that request has settled.
    ASSERT_TRUE(loadMore(news));
    // Load-more ends after a 1000 ms timer, while a refresh uses 2000 ms.
    EXPECT_EQ(news->paging()->loadMoreFinishTimer()->interval(), 1000);
    ASSERT_TRUE(loadMore(news));
    EXPECT_EQ(pagesAsked(), QStringList({"1", "2", "3"}));
    const int total = standin().part<NewsService>()->entryCount();
    // 25 entries arrive as pages of 10, 10 and 5.
    ASSERT_EQ(total, 25) << "the fixture holds two full pages and a short one";
    EXPECT_EQ(news->newsArray().size(), total);
    EXPECT_EQ(news->paging()->page(), 3);
    // Load-more hides once the row count is no multiple of 10: 25 % 10 is 5.
    EXPECT_TRUE(news->tableView()->isLoadMoreHidden()) << "25 is no multiple of 10";
    // Rows from index 10 on come from pages 2 and later.
    for (int row = 10; row < total; ++row)
        EXPECT_TRUE(news->newsArray().at(row).readedflag) << "later pages always show as read: " << row;
    EXPECT_TRUE(shownAsRead(news, 24));
    EXPECT_EQ(news->tableView()->loadMoreState(), PullRefreshTableView::Normal);

    ASSERT_TRUE(refresh(news));
    EXPECT_EQ(news->paging()->refreshFinishTimer()->interval(), 2000);
    EXPECT_EQ(pagesAsked().last(), QStringLiteral("1"));
    EXPECT_EQ(news->paging()->page(), 1);
    // A refresh asks page 1 again and the reply replaces all 25 rows with 10.
    EXPECT_EQ(news->newsArray().size(), 10) << "page 1 replaces the list";
    EXPECT_FALSE(news->tableView()->isLoadMoreHidden());
    EXPECT_EQ(news->tableView()->refreshState(), PullRefreshTableView::Normal);
}

TEST_F(NewsListTest, LoadMoreFollowsTheCountOfTheWholeList)
{
    const struct
    {
        int firstPage;
        bool hidden;
    } cases[] = {{10, false}, {9, true}, {0, false}};
    for (const auto &c : cases) {
        standin().setReply(kMethod, newsReply(c.firstPage));
        newsViewController *news = open();
        ASSERT_TRUE(news);
        EXPECT_EQ(news->newsArray().size(), c.firstPage);
        EXPECT_EQ(news->tableView()->isLoadMoreHidden(), c.hidden) << c.firstPage;
        // Closing the screen and flushing deletes lets the next case open a fresh screen.
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }

    // An empty page 1 empties a list that was there.
    standin().setReply(kMethod, newsReply(10));
    newsViewController *news = open();
    ASSERT_EQ(news->newsArray().size(), 10);
    // A refresh whose page 1 reply is an empty list.
    standin().setReply(kMethod, newsReply(0));
    ASSERT_TRUE(refresh(news));
    EXPECT_TRUE(news->newsArray().isEmpty());
    EXPECT_FALSE(news->tableView()->isLoadMoreHidden());
    // With no ids on page 1 the read list is pruned to nothing.
    EXPECT_EQ(readList(), QString());
}

TEST_F(NewsListTest, ATapMarksTheRowReadAndOpensThePageWithItsShareText)
{
    newsViewController *news = open();
    ASSERT_TRUE(news);
    EXPECT_EQ(readList(), QString());
    tapRow(news, 3);
    const newsRule tapped = news->newsArray().at(3);
    EXPECT_TRUE(tapped.readedflag);
    // A tap appends a comma and the tapped id to the stored list.
    EXPECT_EQ(readList(), "," + tapped.newsid);

    // The browser is pushed onto the stack that holds the list.
    auto *browser = qobject_cast<InAppBrowserController *>(news->navigationController()->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->url(), QUrl(tapped.link));
    ASSERT_TRUE(browser->shareButton()) << "the browser shows its share button";
    browser->shareButton()->click();
    ASSERT_EQ(BottomSheet::visibleSheets().size(), 1);
    auto *sheet = qobject_cast<shareViewController *>(BottomSheet::visibleSheets().first()->controller());
    ASSERT_TRUE(sheet);
    // The share text is built from the "news_share" key, the row's title and link and the list's
    // download link.
    EXPECT_EQ(sheet->sendMessage(), InAppBrowserController::shareText(QStringLiteral("news_share"), tapped.title,
                                                                      tapped.link, news->downloadLink()));
    BottomSheet::visibleSheets().first()->dismiss();
    // The read mark of row 3 is checked only after returning to the list.
    news->navigationController()->popViewControllerAnimated(false);
    flushDeletes();
    EXPECT_TRUE(shownAsRead(news, 3));

    // Tapped again, the id stands twice until page 1 is loaded again.
    tapRow(news, 3);
    news->navigationController()->popViewControllerAnimated(false);
    // A tap appends without checking, so the same id is stored twice.
    EXPECT_EQ(readList(), "," + tapped.newsid + "," + tapped.newsid);
    ASSERT_TRUE(refresh(news));
    // Pruning on page 1 leaves each id once.
    EXPECT_EQ(readList(), "," + tapped.newsid);
    EXPECT_TRUE(news->newsArray().at(3).readedflag);

    // Rows of later pages store nothing.
    ASSERT_TRUE(loadMore(news));
    // Row 12 lies on page 2; it already shows as read and its tap stores nothing.
    tapRow(news, 12);
    news->navigationController()->popViewControllerAnimated(false);
    EXPECT_EQ(readList(), "," + tapped.newsid);
}

TEST_F(NewsListTest, RowsWithoutALinkDoNothingAndOtherLinksAreReadButNotOpened)
{
    QJsonArray entries;
    // An empty link, a file link, a javascript link and text that is no URL.
    const QStringList links = {QString(), QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                               QStringLiteral("not a link")};
    for (int i = 0; i < links.size(); ++i)
        entries.append(QJsonObject{{"id", QString::number(i + 1)}, {"title", "t"}, {"type", "x"}, {"link", links[i]}});
    standin().setReply(kMethod, listReply(QStringLiteral("information"), entries));
    newsViewController *news = open();
    ASSERT_EQ(news->newsArray().size(), links.size());
    for (int row = 0; row < links.size(); ++row) {
        tapRow(news, row);
        // The stack keeps only the list, so no row opened a browser.
        EXPECT_EQ(news->navigationController()->viewControllers().size(), 1) << links[row].toStdString();
        // Only row 0, with the empty link, stays unread; every other tapped row becomes read.
        EXPECT_EQ(news->newsArray().at(row).readedflag, row > 0) << links[row].toStdString();
        EXPECT_EQ(shownAsRead(news, row), row > 0) << links[row].toStdString();
    }
    // The ids of the three rows that had a link, in tap order.
    EXPECT_EQ(readList(), QStringLiteral(",2,3,4"));
}

TEST_F(NewsListTest, ReadMarksMatchWholeIds)
{
    // Page 1 of the fixture holds 1125 and 1120, never 11250, 112 or 125.
    UserDefaults::standard().setString(newsViewController::NewsReadedKey, QStringLiteral(",11250,112,125,1120"));
    newsViewController *news = open();
    ASSERT_TRUE(news);
    ASSERT_EQ(news->newsArray().first().newsid, QStringLiteral("1125"));
    for (int row = 0; row < news->newsArray().size(); ++row) {
        const newsRule &n = news->newsArray().at(row);
        // Only 1120 matches a whole stored id; 1125 is not marked even though "11250" and "125"
        // contain it.
        EXPECT_EQ(n.readedflag, n.newsid == QLatin1String("1120")) << n.newsid.toStdString();
    }
    // The ids that match no row on page 1 are dropped from the stored list.
    EXPECT_EQ(readList(), QStringLiteral(",1120"));
}

TEST_F(NewsListTest, AFailedRefreshOnALaterPageShowsTheReloadView)
{
    newsViewController *news = open();
    ASSERT_TRUE(news);
    ASSERT_TRUE(loadMore(news));
    ASSERT_EQ(news->paging()->page(), 2);
    ASSERT_EQ(news->newsArray().size(), 20);

    // From here on every list request fails until faults are cleared.
    standin().setMethodFault(kMethod, StandinFault::Fail);
    ASSERT_TRUE(refresh(news));
    EXPECT_EQ(pagesAsked().last(), QStringLiteral("1"));
    // A failed page 1 sets the page count to 0, even over a list that had reached page 2.
    EXPECT_EQ(news->paging()->page(), 0);
    EXPECT_TRUE(news->paging()->reloadView()->isVisible());
    EXPECT_TRUE(news->tableView()->isLoadMoreHidden());
    // No progress overlay remains after the failure.
    EXPECT_FALSE(news->progressOverlay());

    // The reload asks for page 1 and the list starts again from it.
    standin().clearFaults();
    // The reload button asks page 1 again.
    news->paging()->reloadButton()->click();
    ASSERT_TRUE(settled(news));
    EXPECT_EQ(pagesAsked().last(), QStringLiteral("1"));
    EXPECT_EQ(news->paging()->page(), 1);
    EXPECT_EQ(news->newsArray().size(), 10);
    EXPECT_FALSE(news->paging()->reloadView()->isVisible());
    EXPECT_FALSE(news->tableView()->isLoadMoreHidden());
}

TEST_F(NewsListTest, AFailedFirstPageShowsTheReloadViewAndItsButtonTriesAgain)
{
    standin().setMethodFault(kMethod, StandinFault::Fail);
    newsViewController *news = open();
    ASSERT_TRUE(news);
    // Checks that the failed first page showed the reload view and that its button loaded page 1.
    expectReloadAfterAFailedFirstPage(news, true);
    EXPECT_EQ(news->newsArray().size(), 10);
    EXPECT_EQ(news->paging()->page(), 1);

    // A failed later page leaves the list; the next load-more asks for it again.
    standin().setMethodFault(kMethod, StandinFault::Fail);
    ASSERT_TRUE(loadMore(news));
    EXPECT_EQ(news->paging()->page(), 1);
    EXPECT_EQ(news->newsArray().size(), 10);
    EXPECT_FALSE(news->paging()->reloadView()->isVisible());
    EXPECT_FALSE(news->tableView()->isLoadMoreHidden());
    standin().clearFaults();
    ASSERT_TRUE(loadMore(news));
    // The failed first page and its reload, then the failed page 2 and its retry.
    EXPECT_EQ(pagesAsked(), QStringList({"1", "1", "2", "2"}));
    EXPECT_EQ(news->newsArray().size(), 20);
}

TEST_F(NewsListTest, RepliesWithoutAListChangeNothingButCountAsAsked)
{
    UserDefaults::standard().setString(newsViewController::NewsReadedKey, QStringLiteral(",1125"));
    newsViewController *news = open();
    ASSERT_TRUE(news);
    const QStringList before = ids(news);
    // An HTML page, an empty body, an empty object, an error object, a non-array "information" and
    // a top-level array.
    const QList<QByteArray> bodies = {"<html>busy</html>", "", "{}", R"({"code":0,"msg":"系统繁忙"})",
                                      R"({"information":"none"})", "[1,2]"};
    int page = 1;
    for (const QByteArray &body : bodies) {
        standin().setReply(kMethod, body);
        ASSERT_TRUE(loadMore(news));
        ++page;
        // The page count still advances on each reply, although the rows stay as they were.
        EXPECT_EQ(news->paging()->page(), page) << body.toStdString();
        EXPECT_EQ(ids(news), before) << body.toStdString();
    }
    // Not even on page 1: the read marks stay too.
    standin().setReply(kMethod, R"({"code":0,"msg":"系统繁忙"})");
    // Not even a page 1 reply of this kind empties the list or prunes the read list.
    ASSERT_TRUE(refresh(news));
    EXPECT_EQ(ids(news), before);
    EXPECT_EQ(readList(), QStringLiteral(",1125"));
    EXPECT_FALSE(news->paging()->reloadView()->isVisible());
}

TEST_F(NewsListTest, ARefreshSupersedesAPageStillUnderWay)
{
    UserDefaults::standard().setString(newsViewController::NewsReadedKey, QStringLiteral(",1125"));
    newsViewController *news = open();
    ASSERT_TRUE(news);

    // Starts a load-more that answers slowly and refreshes over it.
    refreshOverASlowLoadMore(news, kMethod);
    EXPECT_EQ(news->newsArray().size(), 10);
    EXPECT_EQ(news->newsArray().first().newsid, QStringLiteral("1125"));
    // The late page 2 reply neither adds rows nor alters the read list.
    EXPECT_EQ(readList(), QStringLiteral(",1125")) << "the read marks of page 1 are kept";
    EXPECT_EQ(news->paging()->page(), 1);
}

TEST_F(NewsListTest, TheBackButtonCancelsThePageAndClosesTheScreen)
{
    // The request stays open with no reply.
    standin().setMethodFault(kMethod, StandinFault::Stall);
    newsViewController *news = open(QStringLiteral("1388995200"), false);
    ASSERT_TRUE(news);
    ASSERT_TRUE(waitForRequests(kMethod));
    QPointer<HttpRequest> request = news->httpRequest();
    // A refresh is also under way, so closing must cancel it too.
    news->tableView()->triggerRefresh();
    QPointer<newsViewController> alive = news;
    news->backButton()->click();
    EXPECT_FALSE(home->presentedViewController());
    // The request is either gone already or marked cancelled.
    EXPECT_TRUE(!request || request->isCancelled());
    flushDeletes();
    // A second pass runs the deletes queued during the first.
    flushDeletes();
    EXPECT_TRUE(alive.isNull()) << "the screen is released";
    EXPECT_FALSE(ProgressOverlay::visibleOverlay());
}

TEST_F(NewsListTest, TallScreen)
{
    // 568-high window for the tall layout.
    makeWindow(568);
    UserDefaults::standard().setString(newsViewController::NewsReadedKey, QStringLiteral(",1124,1121"));
    newsViewController *news = open();
    ASSERT_TRUE(news);
    ASSERT_TRUE(loadMore(news));
    // Scrolled to the top so the screenshot starts at row 0.
    news->tableView()->scrollToRow(IndexPath::forRow(0, 0), TableView::ScrollPositionTop, false);
    EXPECT_EQ(news->tableView()->height(), news->view()->height()) << "the list fills the tall screen";
    // Taller than the 416 a 480-high window leaves for the list.
    EXPECT_GT(news->view()->height(), 416);
    ScreenGallery::save(window.get(), QStringLiteral("newsViewController_568"));
}
