// The table's section index and swipe-to-delete, and the search display over a table.
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "Button.h"
#include "Environment.h"
#include "Label.h"
#include "SearchBar.h"
#include "SearchDisplayController.h"
#include "TableView.h"
#include "TableViewCell.h"

namespace {

// Sections "A".."E" of four rows; rows of odd number can be deleted. As results table: the
// words holding the search text.
class Book : public TableViewDataSource, public TableViewDelegate, public SearchBarDelegate
{
public:
    // The same list serves as the header titles and as the section index titles of the main table.
    QStringList sections = {"A", "B", "C", "D", "E"};
    QList<IndexPath> deleted;
    QList<IndexPath> selected;
    // Every data source method compares against this pointer so that one object answers for two
    // tables. While it is null, every table gets main-table answers.
    TableView *results = nullptr;
    QStringList words = {"apple", "banana", "cherry", "grape"};
    QStringList hits;

    // The results table always has exactly one section, holding the current hits.
    int numberOfSections(TableView *t) override { return t == results ? 1 : int(sections.size()); }
    int numberOfRows(TableView *t, int) override { return t == results ? int(hits.size()) : 4; }
    TableViewCell *cellForRow(TableView *t, const IndexPath &p) override
    {
        auto *cell = new TableViewCell;
        // Main rows read as their section letter plus row number, for example "B3". A fresh cell
        // is made on each call and nothing is dequeued.
        cell->textLabel()->setText(t == results ? hits.at(p.row) : sections.at(p.section) + QString::number(p.row));
        return cell;
    }
    QString titleForHeader(TableView *t, int s) override { return t == results ? QString() : sections.at(s); }
    QStringList sectionIndexTitles(TableView *t) override { return t == results ? QStringList() : sections; }
    // Only rows 1 and 3 of each section are editable, so a swipe on row 0 offers nothing.
    bool canEditRow(TableView *, const IndexPath &p) override { return p.row % 2 == 1; }
    void commitDelete(TableView *, const IndexPath &p) override { deleted << p; }
    void didSelectRow(TableView *, const IndexPath &p) override { selected << p; }
    // Hits are recomputed on every text change with a case-sensitive substring test. "an" matches
    // only banana; "r" matches cherry and grape.
    void searchBarTextDidChange(SearchBar *, const QString &text) override
    {
        hits.clear();
        for (const QString &w : words)
            if (w.contains(text))
                hits << w;
    }
};

// Press and release at different points with no move events between them; the test still expects
// this to count as a swipe, not a tap.
void swipe(QWidget *w, const QPoint &from, const QPoint &to)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

} // namespace

TEST(TableIndexAndSearchTest, TheIndexScrollsToItsSectionAndTakesABackgroundColour)
{
    // Animations are off so that every scroll reaches its final offset before the next check.
    Environment::instance().setAnimationsEnabled(false);
    TableView table;
    Book book;
    table.resize(320, 200);
    table.setDataSource(&book);
    table.setDelegate(&book);
    table.show();
    table.reloadData();
    ASSERT_TRUE(table.sectionIndexView());
    EXPECT_EQ(table.sectionIndexTitles(), book.sections);
    // The index strip ends at x 319, flush with the right edge of the 320-wide table.
    EXPECT_EQ(table.sectionIndexView()->geometry().right(), 319);

    table.scrollToSectionIndex(2);
    EXPECT_EQ(table.contentOffset().y(), table.rectForHeader(2).top());
    // The last section cannot come to the top; the table stops at its end.
    table.scrollToSectionIndex(4);
    // Five sections of a header and four rows each cannot scroll section E to the top, so the
    // offset is capped at the maximum.
    EXPECT_EQ(table.contentOffset().y(), table.maximumContentOffset().y());

    // A tap on the strip: the entry under the finger.
    QWidget *strip = table.sectionIndexView();
    const int entryHeight = 16;
    // The five 16-point entries are centred vertically in the strip. The click at top + 16 + 4
    // lands 4 points into the second entry, "B", which is section 1.
    const int top = (strip->height() - 5 * entryHeight) / 2;
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(10, top + entryHeight + 4));
    EXPECT_EQ(table.contentOffset().y(), table.rectForHeader(1).top());

    table.setSectionIndexBackgroundColor(Qt::transparent);
    EXPECT_EQ(table.sectionIndexBackgroundColor().alpha(), 0);

    // Without titles there is no index.
    book.sections = {"A"};
    Book empty;
    empty.sections.clear();
    // The empty Book returns no index titles, so after reloading the table has no strip at all.
    table.setDataSource(&empty);
    table.reloadData();
    EXPECT_FALSE(table.sectionIndexView());
}

TEST(TableIndexAndSearchTest, TheIndexStaysOverTheHeadersAndEveryLetterLeadsToItsSection)
{
    Environment::instance().setAnimationsEnabled(false);
    Book book;
    book.sections.clear();
    for (char c = 'A'; c <= 'Z'; ++c)
        book.sections << QString(QLatin1Char(c));
    // Two table heights, so the 26 entries are laid out with whatever space each height gives the
    // strip.
    for (int height : {367, 455}) {
        QWidget window;
        window.resize(320, height);
        auto *table = new TableView(&window);
        table->setGeometry(0, 0, 320, height);
        table->setDataSource(&book);
        table->setDelegate(&book);
        window.show();
        table->reloadData();
        QCoreApplication::processEvents(); // children made meanwhile are settled
        QWidget *strip = table->sectionIndexView();
        ASSERT_TRUE(strip);
        const QRect placed = strip->geometry();
        // 26 entries of 16 points do not fit: they come closer together.
        const int entry = qMin(16, strip->height() / 26);
        const int top = (strip->height() - 26 * entry) / 2;
        for (int i = 0; i < 26; ++i) {
            // The letter is on top wherever the rows and headers have scrolled to.
            const QPoint at = strip->mapTo(table, QPoint(11, top + entry * i + entry / 2));
            QWidget *hit = table->childAt(at);
            ASSERT_EQ(hit, strip) << height << " " << book.sections.at(i).toStdString()
                                  << " under " << (hit ? hit->metaObject()->className() : "nothing");
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(table, at));
            // The expected offset is the section header's top, capped at the maximum offset for
            // sections too near the end to reach the top.
            EXPECT_EQ(table->contentOffset().y(), qMin(table->rectForHeader(i).top(), table->maximumContentOffset().y()))
                << height << " " << book.sections.at(i).toStdString();
            // The strip must not move as the content scrolls under it.
            EXPECT_EQ(strip->geometry(), placed);
        }
    }
}

TEST(TableIndexAndSearchTest, ALeftSwipeOffersDeleteOnRowsThatAllowIt)
{
    Environment::instance().setAnimationsEnabled(false);
    TableView table;
    Book book;
    // One section of four rows, all of which fit in the 300-point height.
    book.sections = {"A"};
    table.resize(320, 300);
    table.setDataSource(&book);
    table.setDelegate(&book);
    table.show();
    table.reloadData();

    const QRect row0 = table.rectForRow(IndexPath::forRow(0, 0));
    const QRect row1 = table.rectForRow(IndexPath::forRow(1, 0));
    QWidget *cell1 = table.cellForRow(IndexPath::forRow(1, 0));
    ASSERT_TRUE(cell1);
    // Row 0 allows none.
    swipe(table.cellForRow(IndexPath::forRow(0, 0)), QPoint(250, row0.height() / 2), QPoint(150, row0.height() / 2));
    EXPECT_FALSE(table.deleteButton());
    EXPECT_TRUE(book.selected.isEmpty()) << "the end of a swipe is no tap";
    // Row 1 offers "删除".
    swipe(cell1, QPoint(250, row1.height() / 2), QPoint(150, row1.height() / 2));
    ASSERT_TRUE(table.deleteButton());
    EXPECT_EQ(table.rowOfferingDelete(), IndexPath::forRow(1, 0));
    EXPECT_EQ(table.deleteButton()->currentTitle(), QStringLiteral("删除"));
    EXPECT_TRUE(book.selected.isEmpty());
    // A tap elsewhere takes the offer back and selects nothing.
    table.cellTapped(table.cellForRow(IndexPath::forRow(2, 0)));
    EXPECT_FALSE(table.deleteButton());
    EXPECT_TRUE(book.selected.isEmpty());
    // Offered again, the button deletes that row.
    table.swipeLeftAt(row1.center());
    ASSERT_TRUE(table.deleteButton());
    table.deleteButton()->click();
    // commitDelete only records the path; the Book still reports four rows.
    EXPECT_EQ(book.deleted, QList<IndexPath>({IndexPath::forRow(1, 0)}));
    EXPECT_FALSE(table.deleteButton());
    // And taps select again.
    QCoreApplication::processEvents();
    table.cellTapped(table.cellForRow(IndexPath::forRow(2, 0)));
    EXPECT_EQ(book.selected.size(), 1);
}

TEST(TableIndexAndSearchTest, TheSearchDisplayShowsItsResultsOverTheTableWhileThereIsText)
{
    Environment::instance().setAnimationsEnabled(false);
    QWidget host;
    host.resize(320, 416);
    auto *bar = new SearchBar(&host);
    auto *table = new TableView(&host);
    // The bar sits at the top of host and the table fills the 372 points below it.
    table->setGeometry(0, 44, 320, 372);
    Book book;
    table->setDataSource(&book);
    table->setDelegate(&book);
    bar->setDelegate(&book);
    SearchDisplayController display(bar, table);
    // Must be set before any text arrives, so that the Book answers the results table with hits
    // rather than sections.
    book.results = display.searchResultsTableView();
    display.setSearchResultsDataSource(&book);
    display.setSearchResultsDelegate(&book);
    host.show();
    table->reloadData();

    EXPECT_FALSE(display.searchResultsTableView()->isVisible());
    // The text change reaches the Book, which refills hits before the results table counts its
    // rows.
    bar->setText(QStringLiteral("an"));
    EXPECT_TRUE(display.isActive());
    ASSERT_TRUE(display.searchResultsTableView()->isVisible());
    // The results table covers exactly the area of the main table.
    EXPECT_EQ(display.searchResultsTableView()->geometry(), table->geometry());
    EXPECT_EQ(display.searchResultsTableView()->numberOfRows(0), 1); // banana
    // The Book returns no index titles for the results table, so it has no strip.
    EXPECT_FALSE(display.searchResultsTableView()->sectionIndexView());
    bar->setText(QStringLiteral("r"));
    EXPECT_EQ(display.searchResultsTableView()->numberOfRows(0), 2); // cherry, grape
    // Row 0 of the "r" results is cherry. The selection reaches the Book because it is also the
    // results delegate.
    display.searchResultsTableView()->cellTapped(display.searchResultsTableView()->cellForRow(IndexPath::forRow(0, 0)));
    EXPECT_EQ(book.selected.size(), 1);

    // Cancel empties the text and ends the display.
    bar->pressCancel();
    EXPECT_EQ(bar->text(), QString());
    EXPECT_FALSE(display.isActive());
    EXPECT_FALSE(display.searchResultsTableView()->isVisible());
    // Cancelling also hides the bar's cancel button.
    EXPECT_FALSE(bar->showsCancelButton());
}
