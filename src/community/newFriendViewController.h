#pragma once

#include <QList>
#include <QPointer>

#include "Models.h"
#include "TableView.h"
#include "socketViewController.h"

// "新的朋友": the friend requests that arrived, each with an accept button. There is no
// refusal: a request stays until it is accepted. The list is read once, when the screen
// loads. The screen never receives the connection's events itself.
class newFriendViewController : public socketViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit newFriendViewController(QObject *parent = nullptr);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The accept button of a row.
    void passFriendRequest(int row);
    void goForeground();

    QList<friendRule> friendArray;
    TableView *tableView() const { return m_table; }

    int numberOfRows(TableView *tableView, int section) override { return int(friendArray.size()); }
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *, const IndexPath &) override { return 60; }

private:
    QPointer<TableView> m_table;
};
