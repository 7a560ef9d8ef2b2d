#pragma once

#include <QPointer>
#include <QString>

#include "TableView.h"
#include "ViewController.h"

class ImageView;

// The hero filter panel: a plain table of eleven filters in four sections (all heroes,
// faction, difficulty grade, main attribute), shown in the strip at the right of the
// screen beside the grid. A row tap writes the filter (BussinessUtil's heroType), records
// its click, moves the highlight and closes the panel; the grid then reloads with it.
class heroRightController : public ViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kSections = 4;

    explicit heroRightController(QObject *parent = nullptr);

    TableView *tableView() const { return m_tableView; }
    ImageView *backgroundView() const { return m_background; }

    // The rows' texts, their filters ("全部英雄" or "column|value") and click ids ("" for none).
    static QString rowText(const IndexPath &indexPath);
    static QString filterFor(const IndexPath &indexPath);
    static QString clickIdFor(const IndexPath &indexPath);
    // Whether a row is the current filter's, as the panel highlights it.
    static bool isCurrent(const IndexPath &indexPath, const QString &heroType);

    // Table
    int numberOfSections(TableView *tableView) override { return kSections; }
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForHeader(TableView *tableView, int section) override;
    QWidget *viewForHeader(TableView *tableView, int section) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void loadView() override;

private:
    QPointer<TableView> m_tableView;
    QPointer<ImageView> m_background;
};
