#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include "BaseViewController.h"
#include "Models.h"
#include "TableView.h"

class Button;
class SidePanelController;
class heroListCell;

// The hero grid, "三国英雄": every hero that the current filter (BussinessUtil's heroType)
// lets through, three to a row, each with its portrait and name. The query runs again at
// every reload of the table.
//
// Two modes, chosen before the screen loads:
// - the guide (the home screen opens it through heroGuide(), as the centre of a side-panel
//   container whose right panel is the filter panel): a menu button in the navigation bar
//   opens and closes the filter panel, and a tap opens the hero's detail;
// - "FRIEND" (the friends hub makes one with setComefrom("FRIEND") and pushes it): no menu
//   button, and a tap stores the hero's picture name as the new avatar and goes back.
//
// Portraits are read from their files on a thread of their own per configured row and put
// into the row on the main thread, if the row still shows the same heroes by then.
class heroListViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 110;
    static constexpr int kSlots = 3;
    // The width of the grid that stays in view while the filter panel is open.
    static constexpr int kRightLedge = 220;

    explicit heroListViewController(QObject *parent = nullptr);
    ~heroListViewController() override;

    // The hero guide as the home screen shows it (registered as "heroGuide"; the grid alone
    // is "heroListViewController"): a side-panel container with a new grid in the centre and
    // the filter panel on the right.
    static ViewController *heroGuide();

    void viewDidLoad() override;

    Q_INVOKABLE void setComefrom(const QString &mode) { comefrom = mode; }
    bool isFriendMode() const { return comefrom == QLatin1String("FRIEND"); }

    // The action of every slot button: the hero is heroArray at the button's tag.
    void heroDetail(QObject *sender);
    // Puts a row's loaded portraits and names into it (main thread). The record holds
    // "indexPath" (IndexPath), "configuration" (quint64) and, for each filled slot,
    // "leftImage"/"leftName", "centerImage"/"centerName", "rightImage"/"rightName"
    // (QImage, QString); the keys of an empty slot are absent.
    void setCellImage(const QVariantMap &record);
    // Reads the portraits of heroes (one per filled slot, in slot order) and makes the
    // hand-off record for a row; runs on any thread.
    static QVariantMap loadRowPortraits(const IndexPath &indexPath, quint64 configuration,
                                        const QList<heroRule> &heroes);

    // Portrait loads started and not yet handed over.
    int portraitLoadsRunning() const { return m_loadsRunning; }
    Button *menuButton() const { return m_menuButton; }
    SidePanelController *sidePanelController() const;

    // Table
    int numberOfSections(TableView *tableView) override;
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;

    QPointer<TableView> theTableView;
    QList<heroRule> heroArray;
    QString comefrom;

private:
    // Starts the portrait load of a row just configured.
    void updateTableViewCell(const IndexPath &indexPath, heroListCell *cell);
    void menuBtnAction();

    QPointer<Button> m_menuButton;
    quint64 m_configurations = 0;
    int m_loadsRunning = 0;
};
