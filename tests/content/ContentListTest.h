#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "AlertView.h"
#include "CommonUtil.h"
#include "ContentScreens.h"
#include "DBOperator.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "NavigationController.h"
#include "PagedRequest.h"
#include "ProgressOverlay.h"
#include "Button.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "StandinFixture.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "TextMeasure.h"
#include "UserDefaults.h"
#include "Window.h"

// What the content screens' tests share: a plain home screen in a window that presents the
// screen under test as the home menu does, the stand-in servers, and the paged lists' steps
// (a page asked for and answered, a pull up or down, the pages the server was asked for).
class ContentListTest : public StandinFixture
{
public:
    // A page reply: the entries under the list's key, and the download link when given.
    static QByteArray listReply(const QString &listKey, const QJsonArray &entries, const QString &downurl = QString())
    {
        QJsonObject reply{{listKey, entries}};
        if (!downurl.isNull())
            reply.insert(QStringLiteral("downurl"), downurl);
        return QJsonDocument(reply).toJson();
    }

protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        Environment::instance().setAnimationsEnabled(false);
        registerContentScreens();
        // No seen times, read marks, votes or pictures from earlier tests.
        for (const char *key : {"news_lastTime", "news_readed", "act_lastTime", "activity_readed"})
            UserDefaults::standard().remove(QString::fromLatin1(key));
        QFile::remove(DBOperator::workingPath(QStringLiteral("chatdata.db")));
        QDir(CommonUtil::getAppImageDirectory()).removeRecursively();
        makeWindow(480);
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        if (home && home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        window.reset();
        flushDeletes();
        setHeight(480);
        TextMeasure::setOverride({});
        Environment::instance().setHttpTimeoutScale(1.0);
        ScreenRegistry::restoreAppScreens();
        StandinFixture::TearDown();
    }

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    static void setHeight(int height)
    {
        Environment::instance().setScreenHeight(height);
        CommonUtil::setScreensize(height);
    }
    // A new window of the given height with a plain home screen.
    void makeWindow(int height = 480)
    {
        window.reset();
        flushDeletes();
        setHeight(height);
        window = std::make_unique<Window>();
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
    }

    // A paged list as the home menu opens it: made by name, handed the red-dot time when
    // there is one, and presented as the root of a navigation stack; then its first page.
    template <class Screen>
    Screen *openList(const QString &name, const std::optional<QString> &lasttime, bool waitForPage = true)
    {
        standin().clearRequests();
        auto *screen = qobject_cast<Screen *>(ScreenRegistry::create(name));
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        if (lasttime) {
            EXPECT_TRUE(QMetaObject::invokeMethod(screen, "setLasttime", Q_ARG(QString, *lasttime)));
        }
        home->presentViewController(new NavigationController(screen), true);
        EXPECT_TRUE(screen->progressOverlay()) << "the first page loads under the overlay";
        if (waitForPage) {
            EXPECT_TRUE(settled(screen));
        }
        return screen;
    }
    // Waits until the list's page request has ended, its reply has been read and the overlay
    // is gone.
    template <class Screen>
    static bool settled(Screen *screen)
    {
        PagedRequest *paging = screen->paging();
        return waitFor([paging] { return !paging->pageRequest() || paging->pageRequest()->isFinished(); })
            && waitFor([paging] { return !paging->isReading(); })
            && waitFor([screen] { return !screen->progressOverlay(); });
    }
    // A pull up (load-more) or down (refresh) as the user's, its reply, and the pull's
    // finish call without its delay.
    template <class Screen>
    static bool loadMore(Screen *screen)
    {
        screen->tableView()->triggerLoadMore();
        const bool ok = settled(screen);
        screen->paging()->dataDidLoad();
        return ok;
    }
    template <class Screen>
    static bool refresh(Screen *screen)
    {
        screen->tableView()->triggerRefresh();
        const bool ok = settled(screen);
        screen->paging()->dataDidRefresh();
        return ok;
    }
    // The "page" of every request of a list method, in order.
    QStringList pagesAsked(const QString &method)
    {
        QStringList pages;
        for (const StandinRequest &r : standin().requestsFor(method))
            pages << r.queryValue(QStringLiteral("page"));
        return pages;
    }
    // Page 1 failed: the reload view shows, load-more hides and no page counts (with shot,
    // the gallery keeps the screen as "CLASS_reload_480"). The reload button asks again under
    // the overlay, and the reply hides the reload view.
    template <class Screen>
    void expectReloadAfterAFailedFirstPage(Screen *screen, bool shot = false)
    {
        PagedRequest *paging = screen->paging();
        EXPECT_TRUE(paging->reloadView()->isVisible());
        EXPECT_TRUE(screen->tableView()->isLoadMoreHidden());
        EXPECT_EQ(paging->page(), 0);
        if (shot)
            ScreenGallery::save(window.get(), QString::fromLatin1(screen->metaObject()->className()) + "_reload_480");

        standin().clearFaults();
        paging->reloadButton()->click();
        EXPECT_TRUE(screen->progressOverlay());
        ASSERT_TRUE(settled(screen));
        EXPECT_FALSE(paging->reloadView()->isVisible());
    }
    // Page 2 answers slowly: a second load-more meanwhile waits for it, and a refresh stops
    // it. Page 1 then counts, and the slow page is never read.
    template <class Screen>
    void refreshOverASlowLoadMore(Screen *screen, const QString &method)
    {
        standin().setMethodFault(method, StandinFault::Delay, 400);
        screen->tableView()->triggerLoadMore();
        QPointer<HttpRequest> slow = screen->paging()->pageRequest();
        ASSERT_TRUE(waitForRequests(method, 2));
        screen->paging()->dataDidLoad();
        screen->tableView()->triggerLoadMore();
        EXPECT_EQ(screen->paging()->pageRequest(), slow.data()) << "a load-more waits for the page under way";
        EXPECT_EQ(screen->paging()->page(), 2);

        standin().clearFaults();
        ASSERT_TRUE(refresh(screen));
        EXPECT_TRUE(!slow || slow->isCancelled()) << "the refresh stops the page it supersedes";
        QTest::qWait(500); // past the slow page's answer
        EXPECT_EQ(screen->paging()->page(), 1);
    }

    // The ids of a list's records, in order.
    template <class Record>
    static QStringList idsOf(const QList<Record> &records, QString Record::*id)
    {
        QStringList list;
        for (const Record &record : records)
            list << record.*id;
        return list;
    }

    // A row of a table, scrolled into view; a tap on it.
    static TableViewCell *rowCell(TableView *table, int row)
    {
        table->scrollToRow(IndexPath::forRow(row, 0), TableView::ScrollPositionNone, false);
        return table->cellForRow(IndexPath::forRow(row, 0));
    }
    static void tapRow(TableView *table, int row)
    {
        TableViewCell *cell = rowCell(table, row);
        ASSERT_TRUE(cell) << row;
        table->cellTapped(cell);
    }

    std::unique_ptr<Window> window;
    QPointer<ViewController> home;
};
