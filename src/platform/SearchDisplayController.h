#pragma once

#include <QObject>
#include <QPointer>

#include "SearchBar.h"

class TableView;
class TableViewDataSource;
class TableViewDelegate;

// A search over a table: a results table laid over the contents table while the search bar
// holds text. The results table asks the same data source and delegate as the screen gives
// it (searchResultsDataSource / Delegate); they tell the two tables apart by the TableView
// they are handed (searchResultsTableView()). Each change of the bar's text reloads the
// results after the screen's own delegate has heard of it. The display is active from the
// moment the bar takes the keyboard until its cancel button (which also empties the text).
class SearchDisplayController : public QObject, private SearchBarDelegate
{
    Q_OBJECT
public:
    SearchDisplayController(SearchBar *searchBar, TableView *contentsTable, QObject *parent = nullptr);
    ~SearchDisplayController() override;

    SearchBar *searchBar() const { return m_bar; }
    TableView *contentsTable() const { return m_contents; }
    // Made with the controller: a sibling of the contents table, over it, hidden until there
    // is text to search for.
    TableView *searchResultsTableView() const { return m_results; }

    void setSearchResultsDataSource(TableViewDataSource *dataSource);
    void setSearchResultsDelegate(TableViewDelegate *delegate);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    // Reloads the results (the screen calls it after changing what they hold).
    void reloadResults();

private:
    void searchBarTextDidChange(SearchBar *searchBar, const QString &searchText) override;
    void searchBarTextDidBeginEditing(SearchBar *searchBar) override;
    void searchBarCancelButtonClicked(SearchBar *searchBar) override;
    void showResults();

    QPointer<SearchBar> m_bar;
    QPointer<TableView> m_contents;
    QPointer<TableView> m_results;
    bool m_active = false;
};
