/*
 * Checks three widgets with real events: SearchBar sending its search and cancel actions to a
 * delegate, a SearchBar used as a navigation item's title view, and the StyleSubtitle layout of
 * TableViewCell. The title-view test builds a Window, NavigationController and ViewController and
 * checks where the bar is placed, what it hides and who deletes it.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "BarButtonItem.h"
#include "Button.h"
#include "Environment.h"
#include "Label.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "SearchBar.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "ViewController.h"
#include "Window.h"

namespace {

// Logs each action with the bar's text at the time of the call.
class RecordingSearchDelegate : public SearchBarDelegate
{
public:
    void searchBarSearchButtonClicked(SearchBar *bar) override { events << QStringLiteral("search:") + bar->text(); }
    void searchBarCancelButtonClicked(SearchBar *bar) override { events << QStringLiteral("cancel:") + bar->text(); }
    QStringList events;
};

TEST(SearchBarTest, SearchKeyAndCancelGoToTheDelegateWithTheTextAsTyped)
{
    SearchBar bar;
    RecordingSearchDelegate delegate;
    bar.setDelegate(&delegate);
    bar.setPlaceholder(QStringLiteral("搜索"));
    EXPECT_EQ(bar.textField()->placeholderText(), QStringLiteral("搜索"));
    bar.show();

    // Quotes, dashes, percent, underscore and backslash must reach the delegate unchanged.
    QTest::keyClicks(bar.textField(), QStringLiteral("' OR 1=1 -- %_\\"));
    // Return in the text field is expected to count as pressing search.
    QTest::keyClick(bar.textField(), Qt::Key_Return);
    QTest::mouseClick(bar.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.events, (QStringList{QStringLiteral("search:' OR 1=1 -- %_\\"), QStringLiteral("cancel:' OR 1=1 -- %_\\")}));

    // With no delegate, pressSearch must record nothing, so the count stays at the two earlier
    // events.
    bar.setDelegate(nullptr);
    bar.pressSearch();  // no delegate: nothing happens
    EXPECT_EQ(delegate.events.size(), 2);
}

TEST(SearchBarTest, ATitleViewTakesThePlaceOfTheTitleBetweenTheItems)
{
    Environment::instance().setAnimationsEnabled(false);
    Window window;
    auto *root = new ViewController;
    root->setTitle(QStringLiteral("标题"));
    auto *nav = new NavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();

    auto *left = new Button;
    left->resize(50, 30);
    root->navigationItem()->setLeftBarButtonItem(new BarButtonItem(left));
    // QPointer turns null when the bar is deleted, which lets the end of the test see that
    // removing the title view destroyed it.
    QPointer<SearchBar> bar = new SearchBar;
    bar->resize(320, 44);
    root->navigationItem()->setTitleView(bar);
    // Runs posted events so the navigation bar has laid out before its geometry is checked.
    QCoreApplication::processEvents();

    NavigationBar *navBar = nav->navigationBar();
    EXPECT_EQ(navBar->titleView(), bar.data());
    EXPECT_EQ(bar->parentWidget(), navBar);
    EXPECT_TRUE(bar->isVisible());
    // Narrowed to the room right of the left item.
    EXPECT_GE(bar->x(), left->geometry().right());
    // Keeps the bar between the left item and the bar's last pixel column at its full 44-point
    // height.
    EXPECT_LE(bar->geometry().right(), navBar->width() - 1);
    EXPECT_EQ(bar->height(), 44);
    EXPECT_FALSE(navBar->findChild<Label *>()->isVisible());

    root->navigationItem()->setTitleView(nullptr);
    // Runs deferred deletions so that deleting the removed bar takes effect before bar.isNull() is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(navBar->titleView(), nullptr);
    EXPECT_EQ(navBar->title(), QStringLiteral("标题"));
    EXPECT_TRUE(bar.isNull());  // the item owned it
}

TEST(SearchBarTest, ASubtitleCellWrapsItsSubtitleUnderAOneLineTitle)
{
    TableViewCell cell(TableViewCell::StyleSubtitle, QStringLiteral("Cell"));
    cell.textLabel()->setText(QStringLiteral("标题"));
    // Twelve copies of the phrase force the detail text onto several lines at 290 wide.
    cell.detailTextLabel()->setText(QStringLiteral("很长的说明文字，").repeated(12));
    cell.resize(290, 120);
    cell.show();
    const QRect title = cell.textLabel()->geometry();
    const QRect detail = cell.detailTextLabel()->geometry();
    EXPECT_TRUE(cell.detailTextLabel()->wordWrap());
    EXPECT_LT(title.height(), 2 * cell.textLabel()->fontMetrics().height());
    // QRect::bottom() is top + height - 1, so + 1 is the first row under the title.
    EXPECT_EQ(detail.top(), title.bottom() + 1);
    EXPECT_GT(detail.height(), 3 * cell.detailTextLabel()->fontMetrics().height());
    EXPECT_LE(detail.bottom(), 120);
    // The detail text is expected to be 290 - 30 = 260 wide.
    EXPECT_EQ(detail.width(), 290 - 30);
    EXPECT_TRUE(cell.detailTextLabel()->alignment() & Qt::AlignTop);
}

} // namespace
