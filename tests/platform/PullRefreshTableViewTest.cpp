/*
 * Tests PullRefreshTableView: the fixed texts for its states and last-updated lines, the times it
 * stores in UserDefaults, and the refresh header and load-more footer as driven by real drags.
 * Rows acts as both data source and delegate, serving a set number of reusable "Cell" rows and
 * recording selections. The fixture fixes Clock at one moment and removes both stored time keys,
 * so every table starts with no stored lines and predictable texts. makeTable wires handlers that
 * only count calls. drag moves a finger in eight steps and runs a check before letting go, so
 * intermediate states can be seen.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "Clock.h"
#include "Environment.h"
#include "Label.h"
#include "Layout.h"
#include "PullRefreshTableView.h"
#include "ScreenGallery.h"
#include "TableViewCell.h"
#include "UserDefaults.h"

namespace {

class Rows : public TableViewDataSource, public TableViewDelegate
{
public:
    int count = 3;
    QList<int> selected;
    int numberOfRows(TableView *, int) override { return count; }
    // Reuses a queued "Cell" when one exists. Each cell is labelled with its one-based row number.
    TableViewCell *cellForRow(TableView *table, const IndexPath &p) override
    {
        TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("Cell"));
        if (!cell)
            cell = new TableViewCell(TableViewCell::StyleDefault, QStringLiteral("Cell"));
        cell->textLabel()->setText(QStringLiteral("第%1条").arg(p.row + 1));
        return cell;
    }
    // Lets tests prove that a pull never counts as a tap on a row.
    void didSelectRow(TableView *, const IndexPath &p) override { selected.append(p.row); }
};

class PullRefreshTableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Environment::instance().setAnimationsEnabled(false);
        // A fixed clock makes the stored time lines exact strings the tests can compare.
        Clock::set(QDateTime(QDate(2014, 1, 6), QTime(15, 4)));
        // Lines stored by earlier tests or runs are removed, so makeTable must create them afresh.
        UserDefaults::standard().remove(PullRefreshTableView::RefreshTimeKey);
        UserDefaults::standard().remove(PullRefreshTableView::LoadMoreTimeKey);
    }
    void TearDown() override { Clock::reset(); }

    // A table of `rows` rows of 44 points in a 320x400 window, with counting handlers.
    PullRefreshTableView *makeTable(int rows)
    {
        // The count is set before reloadData, so the table sees the right number of rows. Each row
        // is 44 points high.
        data.count = rows;
        table = new PullRefreshTableView(&window);
        table->setGeometry(0, 0, 320, 400);
        table->setDataSource(&data);
        table->setDelegate(&data);
        // The handlers only count calls. The tests end loading themselves with refreshFinished and
        // loadMoreFinished.
        table->setRefreshHandler([this] { ++refreshes; });
        table->setLoadMoreHandler([this] { ++loads; });
        table->reloadData();
        window.resize(320, 400);
        window.show();
        return table;
    }

    // A drag from the middle of the table by dy in small steps; check runs before letting go.
    void drag(int dy, const std::function<void()> &check = {})
    {
        // On the first row when it is in view (a pull must not tap it), else on the table.
        QWidget *target = table->contentOffset().y() == 0 ? table->cellForRow(IndexPath::forRow(0, 0)) : nullptr;
        // The first row is not in view, or the lookup found no cell, so the press goes to the
        // table itself.
        if (!target)
            target = table;
        // The table is pressed at its centre, (160, 200) of 320x400. A row is pressed at its own
        // centre.
        const QPoint start = target == table ? QPoint(160, 200) : target->rect().center();
        QTest::mousePress(target, Qt::LeftButton, {}, start);
        // Eight integer steps, the last landing exactly on dy, so the table passes through its
        // intermediate states.
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(target, start + QPoint(0, dy * i / 8));
        // Runs while the button is still down, when Pulling or ReadyToLoad can still be seen.
        if (check)
            check();
        QTest::mouseRelease(target, Qt::LeftButton, {}, start + QPoint(0, dy));
    }

    QWidget window;
    Rows data;
    PullRefreshTableView *table = nullptr;
    int refreshes = 0;
    int loads = 0;
};

} // namespace

// An hour of 0 shows as 12 in the first half-day, and 12:00 belongs to the second half-day, so
// hours always fall between 1 and 12.
TEST(PullRefreshTableViewTexts, TimeLineUsesTheChineseHalfDayAndATwelveHourClock)
{
    const struct
    {
        QTime time;
        const char *text;
    } cases[] = {
        {QTime(9, 5), "上次更新时间:2014年01月06日 上午 09:05"},
        {QTime(0, 10), "上次更新时间:2014年01月06日 上午 12:10"},
        {QTime(12, 0), "上次更新时间:2014年01月06日 下午 12:00"},
        {QTime(23, 59), "上次更新时间:2014年01月06日 下午 11:59"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PullRefreshTableView::lastUpdatedText(QDateTime(QDate(2014, 1, 6), c.time)), QString::fromUtf8(c.text));
    // Each of the four states has a fixed text.
    EXPECT_EQ(PullRefreshTableView::stateText(PullRefreshTableView::Normal), QStringLiteral("加载完成!"));
    EXPECT_EQ(PullRefreshTableView::stateText(PullRefreshTableView::Pulling), QStringLiteral("继续拉可以更新"));
    EXPECT_EQ(PullRefreshTableView::stateText(PullRefreshTableView::ReadyToLoad), QStringLiteral("松开即可更新"));
    EXPECT_EQ(PullRefreshTableView::stateText(PullRefreshTableView::Loading), QStringLiteral("正在加载..."));
}

TEST_F(PullRefreshTableViewTest, TimeLinesAreStoredAtSetUpWhenEmptyAndRenewedWhenALoadStarts)
{
    UserDefaults &defaults = UserDefaults::standard();
    // A load-more line already in UserDefaults must survive makeTable. The refresh line is
    // missing, so it is written from Clock, 15:04 shown as 03:04.
    defaults.setString(PullRefreshTableView::LoadMoreTimeKey, QStringLiteral("上次更新时间:2013年12月01日 上午 08:00"));
    makeTable(3);
    const QString now = QStringLiteral("上次更新时间:2014年01月06日 下午 03:04");
    EXPECT_EQ(defaults.stringValue(PullRefreshTableView::RefreshTimeKey), now);
    EXPECT_EQ(table->refreshTimeText(), now);
    EXPECT_EQ(table->loadMoreTimeText(), QStringLiteral("上次更新时间:2013年12月01日 上午 08:00")) << "a stored line is kept";

    // Two hours is 7,200,000 ms, so the load that starts stores 05:04 in the afternoon as the
    // load-more line.
    Clock::advance(2 * 3600 * 1000);
    table->triggerLoadMore();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(table->loadMoreState(), PullRefreshTableView::Loading);
    EXPECT_EQ(table->loadMoreStateText(), QStringLiteral("正在加载..."));
    EXPECT_EQ(defaults.stringValue(PullRefreshTableView::LoadMoreTimeKey), QStringLiteral("上次更新时间:2014年01月06日 下午 05:04"));
    EXPECT_EQ(defaults.stringValue(PullRefreshTableView::RefreshTimeKey), now) << "only the part that loads";

    // While loading, a second trigger is ignored and the handler is not called again.
    table->triggerLoadMore();
    EXPECT_EQ(loads, 1) << "no second load while loading";
    table->loadMoreFinished();
    EXPECT_EQ(table->loadMoreState(), PullRefreshTableView::Normal);
    EXPECT_EQ(table->loadMoreStateText(), QStringLiteral("加载完成!"));

    // A hidden footer ignores triggers altogether.
    table->setLoadMoreHidden(true);
    table->triggerLoadMore();
    EXPECT_EQ(loads, 1) << "a hidden load-more does not load";
}

TEST_F(PullRefreshTableViewTest, PullingDownFarEnoughRefreshesAndAShortPullSpringsBack)
{
    // Three rows of 44 points take 132 of the 400, so the table cannot scroll and any drag is a
    // pull.
    makeTable(3); // the rows do not fill the view
    // A 60-point pull only reaches Pulling. On release the table springs back to offset 0 without
    // refreshing.
    drag(60, [this] {
        EXPECT_EQ(table->refreshState(), PullRefreshTableView::Pulling);
        EXPECT_EQ(table->refreshStateText(), QStringLiteral("继续拉可以更新"));
        EXPECT_LT(table->contentOffset().y(), 0) << "the rows follow the pull";
    });
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(table->refreshState(), PullRefreshTableView::Normal);
    EXPECT_EQ(table->contentOffset(), QPoint(0, 0));
    EXPECT_TRUE(data.selected.isEmpty()) << "the pull is no tap on the row under the finger";

    // This pull goes past the trigger, so release starts loading, and the header stays in view at
    // -kPartHeight until refreshFinished.
    drag(2 * PullRefreshTableView::kTriggerDistance + 20, [this] {
        EXPECT_EQ(table->refreshState(), PullRefreshTableView::ReadyToLoad);
        EXPECT_EQ(table->refreshStateText(), QStringLiteral("松开即可更新"));
        ScreenGallery::save(&window, QStringLiteral("PullRefreshTableView_ready"));
    });
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(table->refreshState(), PullRefreshTableView::Loading);
    EXPECT_EQ(table->contentOffset(), QPoint(0, -PullRefreshTableView::kPartHeight)) << "the header stays while loading";
    ScreenGallery::save(&window, QStringLiteral("PullRefreshTableView_loading"));

    // A pull while loading does not call the handler again.
    drag(2 * PullRefreshTableView::kTriggerDistance + 20);
    EXPECT_EQ(refreshes, 1) << "no second refresh while one is loading";

    table->refreshFinished();
    EXPECT_EQ(table->refreshState(), PullRefreshTableView::Normal);
    EXPECT_EQ(table->contentOffset(), QPoint(0, 0));
    EXPECT_EQ(loads, 0);
}

TEST_F(PullRefreshTableViewTest, PullingUpPastTheEndLoadsMoreUnlessHidden)
{
    // Thirty rows of 44 points are 1320 points, more than the 400-point view, so the table can
    // scroll to max.
    makeTable(30); // 1320 points of rows
    const int max = table->maximumContentOffset().y();
    table->setContentOffset(QPoint(0, max));

    // Pulling up from the bottom moves the offset beyond max and readies the footer. Release holds
    // it at max + kPartHeight until loadMoreFinished.
    drag(-(2 * PullRefreshTableView::kTriggerDistance + 20), [this, max] {
        EXPECT_EQ(table->loadMoreState(), PullRefreshTableView::ReadyToLoad);
        EXPECT_GT(table->contentOffset().y(), max);
    });
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(table->loadMoreState(), PullRefreshTableView::Loading);
    EXPECT_EQ(table->contentOffset().y(), max + PullRefreshTableView::kPartHeight);
    table->loadMoreFinished();
    EXPECT_EQ(table->contentOffset().y(), max);

    table->setLoadMoreHidden(true);
    // With the footer hidden, the offset stops at max, so there is nothing to pull past and no
    // load.
    drag(-(2 * PullRefreshTableView::kTriggerDistance + 20), [this, max] {
        EXPECT_EQ(table->contentOffset().y(), max) << "a hidden footer is no end to pull past";
    });
    EXPECT_EQ(loads, 1);

    // Rows that fill the view are pulled past their top just the same.
    table->setContentOffset(QPoint(0, 0));
    drag(2 * PullRefreshTableView::kTriggerDistance + 20);
    EXPECT_EQ(refreshes, 1);
    table->refreshFinished();
    EXPECT_EQ(table->contentOffset(), QPoint(0, 0));
    EXPECT_TRUE(data.selected.isEmpty());

    // A drag inside the rows only scrolls.
    table->setContentOffset(QPoint(0, 400));
    drag(100);
    EXPECT_LE(table->contentOffset().y(), 300);
    EXPECT_GE(table->contentOffset().y(), 0);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(table->refreshState(), PullRefreshTableView::Normal);
}

TEST_F(PullRefreshTableViewTest, LayoutsCanNameTheClass)
{
    QWidget *made = nullptr;
    {
        // Loads a layout by name. Its "theTableView" entry must come out as a
        // PullRefreshTableView, so the class can be named in layouts.
        Layout *layout = Layout::load(QStringLiteral("newsViewController"), &window);
        ASSERT_TRUE(layout && layout->isLoaded());
        made = layout->find(QStringLiteral("theTableView"));
    }
    EXPECT_TRUE(qobject_cast<PullRefreshTableView *>(made));
}
