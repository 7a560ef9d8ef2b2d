#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "BaseViewController.h"
#include "Models.h"
#include "SearchBar.h"
#include "TableView.h"

class ProgressOverlay;

// The search, "搜索": a search bar as the navigation bar's title view and the hits in
// three sections, heroes, items and strategy articles. A hit opens its hero, item or
// article. Opened by the home screen's search field with the typed text.
class ThirdViewController : public BaseViewController,
                            public SearchBarDelegate,
                            public TableViewDataSource,
                            public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 30;
    static constexpr int kItemRowHeight = 60;
    static constexpr int kArticleRowHeight = 40;

    explicit ThirdViewController(QObject *parent = nullptr);

    // The text to search for as soon as the screen has loaded (none when empty).
    Q_INVOKABLE void setKeyString(const QString &text) { keyString = text; }

    void viewDidLoad() override;

    // Runs a search with the bar's text, exactly as typed.
    void searchBarSearchButtonClicked(SearchBar *searchBar) override;
    void searchBarCancelButtonClicked(SearchBar *searchBar) override;
    // A tap on the background.
    Q_INVOKABLE void touchBG();

    // Item names and article titles as the list shows them: "|r" removed, HTML tags
    // removed, then ten-character codes cut while the first "|" stands more than ten
    // characters before the end.
    static QString cleanName(const QString &text);

    int numberOfSections(TableView *tableView) override;
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForHeader(TableView *tableView, int section) override;
    QWidget *viewForHeader(TableView *tableView, int section) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    QPointer<SearchBar> thesearchBar;
    QPointer<TableView> theTableView;
    QList<heroRule> heroArray;
    QList<goodRule> goodsArray;
    QList<heroRaiderRule> strategyArray;
    // The hits' item names and article titles as shown, cleaned once per search.
    QStringList goodNames;
    QStringList strategyTitles;
    QPointer<ProgressOverlay> HUD;
    QString keyString;

private:
    int countOf(int section) const;
};
