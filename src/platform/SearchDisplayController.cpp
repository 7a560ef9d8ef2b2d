/*
 * Puts a search results table over a contents table. The controller listens to the bar as its
 * observer, so it reacts after the screen's delegate has updated its data. Beginning to edit makes
 * it active. Each text change then shows, hides or reloads the results through showResults(), and
 * the cancel button ends the search.
 */
#include "SearchDisplayController.h"

#include "TableView.h"

SearchDisplayController::SearchDisplayController(SearchBar *searchBar, TableView *contentsTable, QObject *parent)
    : QObject(parent), m_bar(searchBar), m_contents(contentsTable)
{
    if (m_bar)
        m_bar->setObserver(this);
    // The results table becomes a sibling of the contents table so the same geometry covers it
    // exactly; without a contents table it has no parent.
    QWidget *host = m_contents ? m_contents->parentWidget() : nullptr;
    m_results = new TableView(host);
    m_results->setObjectName(QStringLiteral("searchResultsTableView"));
    m_results->hide();
    if (m_contents) {
        m_results->setGeometry(m_contents->geometry());
        m_results->setRowHeight(m_contents->rowHeight());
    }
}

SearchDisplayController::~SearchDisplayController()
{
    // Detaches so the bar does not call into a destroyed observer.
    if (m_bar)
        m_bar->setObserver(nullptr);
}

void SearchDisplayController::setSearchResultsDataSource(TableViewDataSource *dataSource)
{
    m_results->setDataSource(dataSource);
}

void SearchDisplayController::setSearchResultsDelegate(TableViewDelegate *delegate)
{
    m_results->setDelegate(delegate);
}

void SearchDisplayController::setActive(bool active)
{
    m_active = active;
    // The cancel button shows only while the search is active.
    if (m_bar)
        m_bar->setShowsCancelButton(active);
    showResults();
}

void SearchDisplayController::reloadResults()
{
    if (m_results->isVisible())
        m_results->reloadData();
}

void SearchDisplayController::showResults()
{
    // Results show only with an active search and non-empty text; clearing the text hides them
    // again without ending the search.
    const bool show = m_active && m_bar && !m_bar->text().isEmpty();
    if (show && m_contents) {
        // The contents may have moved or resized since construction, so the geometry is copied
        // again before showing.
        m_results->setGeometry(m_contents->geometry());
        m_results->raise();
    }
    m_results->setVisible(show);
    if (show)
        m_results->reloadData();
}

void SearchDisplayController::searchBarTextDidChange(SearchBar *, const QString &)
{
    // The screen's delegate has heard of the change already: its results are current.
    if (!m_active && m_bar && !m_bar->text().isEmpty())
        m_active = true;
    showResults();
}

void SearchDisplayController::searchBarTextDidBeginEditing(SearchBar *)
{
    setActive(true);
}

void SearchDisplayController::searchBarCancelButtonClicked(SearchBar *)
{
    if (m_bar) {
        // Emptying the text first hides the results through the text-change call, before
        // setActive(false) runs.
        m_bar->setText(QString());
        m_bar->resignFirstResponder();
    }
    setActive(false);
}
