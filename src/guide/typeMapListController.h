#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "BaseViewController.h"
#include "Models.h"
#include "TableView.h"

class Button;
class ScrollView;

// The maps of one type, two to a row, titled with the type. The table does not scroll by
// itself: it is as high as its rows, inside an outer scrolling area. A map opens its detail.
class typeMapListController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 165;
    // The short screen's table is this much taller than its rows.
    static constexpr int kShortExtraHeight = 88;

    explicit typeMapListController(QObject *parent = nullptr);

    Q_INVOKABLE void setType(const QString &mapType) { type = mapType; }

    void viewDidLoad() override;

    // A map button: opens the map at the button's tag.
    Q_INVOKABLE void mapDetail(QObject *sender);

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;

    QString type;
    QList<mapRule> mapArray;
    QPointer<TableView> theTableView;
    QPointer<ScrollView> theScrollView;
};
