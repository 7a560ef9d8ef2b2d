/*
 * Exercises TableView with the Rows fixture acting as both data source and delegate. The tests
 * cover header and row placement, cells made only for rows in view, reuse through
 * dequeueReusableCell, and reloads that drop a selection whose row no longer exists. They also
 * cover tap selection, selection cleared after returning from a pushed or presented screen, table
 * header and footer placement, and the object names cells receive. Each test fills rows.counts
 * before calling reloadData; the fixture has already sized the table to 320×416 and turned
 * animations off.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "Environment.h"
#include "Label.h"
#include "NavigationController.h"
#include "ViewController.h"
#include "Window.h"
#include "ScreenGallery.h"
#include "TableView.h"
#include "TableViewCell.h"

namespace {

// A table of sections of numbered rows; every section has a title.
class Rows : public TableViewDataSource, public TableViewDelegate
{
public:
    // Rows per section; the number of entries is the number of sections.
    QList<int> counts;
    // Rows without an entry return -1, which the table answers with its default height of 44.
    QHash<IndexPath, int> heights;
    // Counts only newly created cells, not dequeued ones, so tests can measure reuse.
    int cellsMade = 0;
    QList<IndexPath> selected;
    QHash<IndexPath, QString> ownNames; // names the data source gives its cells

    int numberOfSections(TableView *) override { return counts.size(); }
    int numberOfRows(TableView *, int section) override { return counts.at(section); }
    TableViewCell *cellForRow(TableView *table, const IndexPath &p) override
    {
        // The identifier matches the one given at construction, so pooled cells come back through
        // this call.
        TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("Cell"));
        if (!cell) {
            cell = new TableViewCell(TableViewCell::StyleValue1, QStringLiteral("Cell"));
            ++cellsMade;
        }
        // The text names the section and row, for example "第0组 第500行" for row 500 of section 0.
        cell->textLabel()->setText(QStringLiteral("第%1组 第%2行").arg(p.section).arg(p.row));
        // Without an entry, the name the table generates for the cell is left untouched.
        if (ownNames.contains(p))
            cell->setObjectName(ownNames.value(p));
        return cell;
    }
    // Section 2 gives 'A' + 2, which is "C".
    QString titleForHeader(TableView *, int section) override { return QString(QChar(u'A' + section)); }
    int heightForRow(TableView *, const IndexPath &p) override { return heights.value(p, -1); }
    void didSelectRow(TableView *, const IndexPath &p) override { selected.append(p); }
};

class TableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Environment::instance().setAnimationsEnabled(false);
        // The 416-point height is the viewport used in the scroll-to-bottom expectation.
        table.resize(320, 416);
        table.setDataSource(&rows);
        table.setDelegate(&rows);
    }
    QString textOf(const IndexPath &p)
    {
        TableViewCell *cell = table.cellForRow(p);
        // Rows without a cell, such as rows out of view, yield an empty string.
        return cell ? cell->textLabel()->text() : QString();
    }

    Rows rows;
    TableView table;
};

TEST_F(TableViewTest, RowsAndHeadersArePlacedInOrder)
{
    // Traced layout: header 0 at 0–22, rows at 22 and 66 (the second 80 tall, ending at 146),
    // empty section 1's header at 146–168, section 2's header at 168–190, then its rows at 190,
    // 234 and 278, ending at 322.
    rows.counts = {2, 0, 3};
    rows.heights.insert(IndexPath::forRow(1, 0), 80);
    table.reloadData();

    // Header 22, rows of 44 unless told otherwise; an empty section still shows its header.
    const struct
    {
        IndexPath path;
        QRect rect;
    } cases[] = {
        {IndexPath::forRow(0, 0), {0, 22, 320, 44}},
        {IndexPath::forRow(1, 0), {0, 66, 320, 80}},
        {IndexPath::forRow(0, 2), {0, 146 + 22 + 22, 320, 44}},
        {IndexPath::forRow(2, 2), {0, 190 + 88, 320, 44}},
        {IndexPath::forRow(3, 2), {}},
        {IndexPath::forRow(0, 1), {}},
    };
    // The last two cases are a row past the end of its section and a row in an empty section. Both
    // give an empty rect, so they are left out of the hit test.
    for (const auto &c : cases) {
        EXPECT_EQ(table.rectForRow(c.path), c.rect) << c.path.section << "/" << c.path.row;
        if (c.rect.isValid())
            EXPECT_EQ(table.indexPathForRowAt(c.rect.center()), c.path);
    }
    EXPECT_EQ(table.rectForHeader(1), QRect(0, 146, 320, 22));
    EXPECT_FALSE(table.indexPathForRowAt(QPoint(10, 150)).isValid()) << "a header is no row";
    EXPECT_EQ(table.contentSize().height(), 322);
    EXPECT_EQ(table.cellForRow(IndexPath::forRow(1, 0))->geometry(), QRect(0, 66, 320, 80));
    // Section headers here are Labels, so the cast reads their title.
    EXPECT_EQ(static_cast<Label *>(table.headerViewForSection(2))->text(), QStringLiteral("C"));
}

TEST_F(TableViewTest, OnlyRowsInViewHaveCellsAndScrolledAwayCellsAreReused)
{
    // 1000 rows of 44 points plus one header make content far taller than the 416-point view.
    rows.counts = {1000};
    table.reloadData();
    const QList<IndexPath> first = table.indexPathsForVisibleRows();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.first(), IndexPath::forRow(0, 0));
    // About 416 / 44 rows fit, so no more than 10 cells should exist.
    EXPECT_LE(first.size(), 10);
    const int made = rows.cellsMade;

    table.scrollToRow(IndexPath::forRow(500, 0), TableView::ScrollPositionTop, false);
    // Row 500 sits just below the section's header, which stays at the top of the view.
    EXPECT_EQ(table.contentOffset().y(), table.rectForRow(IndexPath::forRow(500, 0)).top() - 22);
    EXPECT_EQ(table.headerViewForSection(0)->y(), table.contentOffset().y());
    EXPECT_EQ(textOf(IndexPath::forRow(500, 0)), QStringLiteral("第0组 第500行"));
    EXPECT_EQ(table.cellForRow(IndexPath::forRow(0, 0)), nullptr);
    // The jump sends the earlier cells to the pool, where they are reused for the new rows; at
    // most one extra is created.
    EXPECT_LE(rows.cellsMade, made + 1) << "cells that left the view are reused";

    table.scrollToRow(IndexPath::forRow(999, 0), TableView::ScrollPositionBottom, false);
    // At the bottom, the offset is the content height minus the 416-point view height.
    EXPECT_EQ(table.contentOffset().y(), table.contentSize().height() - 416);
    EXPECT_EQ(table.indexPathsForVisibleRows().last(), IndexPath::forRow(999, 0));
}

TEST_F(TableViewTest, ReloadShowsTheNewDataAndDropsASelectionThatIsGone)
{
    rows.counts = {5};
    table.reloadData();
    table.selectRow(IndexPath::forRow(4, 0), false, TableView::ScrollPositionNone);
    EXPECT_TRUE(table.cellForRow(IndexPath::forRow(4, 0))->isSelected());

    rows.counts = {3};
    table.reloadData();
    // Row 4 no longer exists after shrinking to 3 rows, so the selection is dropped.
    EXPECT_FALSE(table.indexPathForSelectedRow().isValid());
    EXPECT_EQ(table.indexPathsForVisibleRows().size(), 3);
    // Cells come back from the pool for the new rows and must not carry the old selected state.
    for (TableViewCell *cell : table.visibleCells())
        EXPECT_FALSE(cell->isSelected()) << "a reused cell comes back clean";
    EXPECT_EQ(textOf(IndexPath::forRow(2, 0)), QStringLiteral("第0组 第2行"));
}

TEST_F(TableViewTest, TapSelectsTheRowAndTellsTheDelegate)
{
    rows.counts = {3, 3};
    table.show();
    table.reloadData();
    TableViewCell *cell = table.cellForRow(IndexPath::forRow(1, 1));
    ASSERT_NE(cell, nullptr);
    // The point is in the cell's own coordinates, well inside its 44-point height.
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(rows.selected, QList<IndexPath>({IndexPath::forRow(1, 1)}));
    EXPECT_EQ(table.indexPathForSelectedRow(), IndexPath::forRow(1, 1));
    EXPECT_TRUE(cell->isSelected());

    QTest::mouseClick(table.cellForRow(IndexPath::forRow(0, 0)), Qt::LeftButton, {}, QPoint(100, 20));
    // Tapping row 0 deselects the earlier cell.
    EXPECT_FALSE(cell->isSelected()) << "one row is selected at a time";
    table.deselectRow(IndexPath::forRow(0, 0), false);
    EXPECT_FALSE(table.indexPathForSelectedRow().isValid());
}

TEST_F(TableViewTest, RowTappedToOpenAScreenIsNotLeftSelectedOnReturn)
{
    rows.counts = {3};
    Window window;
    // The list screen hosts its own table, separate from the fixture's table, inside a navigation
    // stack.
    auto *list = new ViewController;
    auto *nav = new NavigationController(list);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto *own = new TableView(list->view());
    own->setGeometry(list->view()->rect());
    own->setDataSource(&rows);
    own->setDelegate(&rows);
    own->show();
    own->reloadData();

    // cellTapped stands in for a tap, selecting row 1 as a user would before opening a screen.
    own->cellTapped(own->cellForRow(IndexPath::forRow(1, 0)));
    ASSERT_TRUE(own->cellForRow(IndexPath::forRow(1, 0))->isSelected());
    // Pushing without animation hides the list view, and the table with it.
    nav->pushViewController(new ViewController, false);
    EXPECT_FALSE(own->isVisible());
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(own->isVisible());
    // After the pop, the table is visible again with no row selected and no selected cell.
    EXPECT_FALSE(own->indexPathForSelectedRow().isValid());
    for (TableViewCell *cell : own->visibleCells())
        EXPECT_FALSE(cell->isSelected());

    // The same for a screen presented over the list and dismissed.
    own->cellTapped(own->cellForRow(IndexPath::forRow(2, 0)));
    nav->presentViewController(new ViewController, false);
    nav->dismissViewControllerAnimated(false);
    // Presenting and then dismissing a screen clears the selection too.
    EXPECT_FALSE(own->cellForRow(IndexPath::forRow(2, 0))->isSelected());
}

TEST_F(TableViewTest, HeaderAndFooterViewsFrameTheRows)
{
    rows.counts = {2};
    auto *header = new QWidget;
    header->resize(320, 100);
    auto *footer = new Label(QStringLiteral("加载更多"));
    footer->resize(320, 40);
    table.setTableHeaderView(header);
    table.setTableFooterView(footer);
    table.reloadData();
    // The 100-point table header comes first, then section A's 22-point header.
    EXPECT_EQ(table.rectForRow(IndexPath::forRow(0, 0)).top(), 100 + 22);
    // The footer follows the two 44-point rows: 100 + 22 + 88.
    EXPECT_EQ(footer->geometry(), QRect(0, 100 + 22 + 88, 320, 40));
    EXPECT_EQ(table.contentSize().height(), 100 + 22 + 88 + 40);

    table.resize(320, 200);
    table.show();
    // Shown and sized to 320×200 first, so the saved image shows the table as laid out on screen.
    ScreenGallery::save(&table, QStringLiteral("platform_table_view"));
}

TEST_F(TableViewTest, RowsAreNamedAfterTheirTableAndPlaceUnlessTheDataSourceNamesThem)
{
    // Row places are counted across sections: section 0's rows are 0 and 1; section 2's rows are
    // 2, 3 and 4. The empty section 1 adds nothing.
    rows.counts = {2, 0, 3};
    const struct
    {
        const char *table;
        IndexPath path;
        const char *name;
    } cases[] = {
        {"chatTableView", IndexPath::forRow(0, 0), "chatCell0"},
        {"chatTableView", IndexPath::forRow(1, 2), "chatCell3"}, // counted across the sections
        {"theTableView", IndexPath::forRow(2, 2), "cell4"},
        {"", IndexPath::forRow(1, 0), "cell1"},
        {"table", IndexPath::forRow(0, 2), "tableCell2"},
    };
    for (const auto &c : cases) {
        table.setObjectName(QString::fromLatin1(c.table));
        // Reloading after each rename makes the cells take names from the new table name.
        table.reloadData();
        EXPECT_EQ(table.rowName(c.path), QString::fromLatin1(c.name)) << c.table;
        ASSERT_NE(table.cellForRow(c.path), nullptr);
        EXPECT_EQ(table.cellForRow(c.path)->objectName(), QString::fromLatin1(c.name)) << c.table;
    }

    // Reused cells take the name of their new row, and leave the old one behind in the pool;
    // a name of the data source's own stays with its row.
    table.setObjectName(QStringLiteral("theTableView"));
    rows.counts = {1000};
    rows.ownNames.insert(IndexPath::forRow(1, 0), QStringLiteral("firstFriend"));
    table.reloadData();
    // The data source's own name replaces the generated one for this row.
    EXPECT_EQ(table.cellForRow(IndexPath::forRow(1, 0))->objectName(), QStringLiteral("firstFriend"));
    table.scrollToRow(IndexPath::forRow(500, 0), TableView::ScrollPositionTop, false);
    for (const IndexPath &p : table.indexPathsForVisibleRows())
        EXPECT_EQ(table.cellForRow(p)->objectName(), QStringLiteral("cell%1").arg(p.row));
    // After scrolling away, no child cell, pooled ones included, still carries row 0's name.
    EXPECT_EQ(table.findChildren<TableViewCell *>(QStringLiteral("cell0")), QList<TableViewCell *>());
    table.scrollToRow(IndexPath::forRow(0, 0), TableView::ScrollPositionTop, false);
    EXPECT_EQ(table.cellForRow(IndexPath::forRow(0, 0))->objectName(), QStringLiteral("cell0"));
    // The name is set again because cellForRow names row 1 each time it is asked for it.
    EXPECT_EQ(table.cellForRow(IndexPath::forRow(1, 0))->objectName(), QStringLiteral("firstFriend"));
}

} // namespace
