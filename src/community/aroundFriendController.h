#pragma once

#include <QList>
#include <QPair>
#include <QPointer>

#include "Models.h"
#include "TableView.h"
#include "socketViewController.h"

// "附近好友": the players of one nearby search, each with its distance from the user; a tap
// opens the player's profile to greet them (or, for a friend, to chat). The list is fixed
// for the screen's lifetime. The screen does not receive the connection's events.
class aroundFriendController : public socketViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit aroundFriendController(QObject *parent = nullptr);

    void setFriendsData(const QList<friendRule> &players) { friendsData = players; }
    void setAddressArray(const QList<friendRule> &friends) { addressArray = friends; }

    void viewDidLoad() override;

    // The user's position: "BMKMAP_LATITUDE"/"BMKMAP_LONGITUDE", or both of the
    // "KEY_PREFERENCE_LOCATION_..." keys when either of those is 0 or missing.
    static QPair<double, double> ownPosition();
    // What a row shows for a player: "%d米 左右" with the distance to the closest of the
    // player's positions, never less than 100.
    static QString distanceText(const friendRule &player, const QPair<double, double> &position);
    // The comeFrom a tap opens the player with: 0 for a friend, else 2.
    int comeFromFor(const friendRule &player) const;

    QList<friendRule> friendsData;
    QList<friendRule> addressArray;
    QList<friendRule> friendArray;
    TableView *tableView() const { return m_table; }

    int numberOfRows(TableView *tableView, int section) override { return int(friendArray.size()); }
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *, const IndexPath &) override { return 60; }
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

private:
    QPointer<TableView> m_table;
    QPair<double, double> m_position;
};
