/*
 * Lists the friend requests taken from the store in a table, one accept button per row. Accepting
 * writes an AcceptFriend packet through AppDelegate's connection, sets the friend's status to 0 in
 * the store and drops the row. Each appearance and each return to the foreground asks AppDelegate
 * to set up the client, and leaving clears its socket delegate. A button knows its row only
 * through its tag, which is rewritten every time a cell is bound.
 */
#include "newFriendViewController.h"

#include <QJsonObject>

#include "AppDelegate.h"
#include "BussinessUtil.h"
#include "ChatConnection.h"
#include "DBOperator.h"
#include "FriendCells.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

newFriendViewController::newFriendViewController(QObject *parent)
    : socketViewController(QStringLiteral("newFriendViewController"), parent)
{
    // Registered for the object's whole life; every foreground notice makes the same connection
    // request as an appearance.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("GO_FORGROUND"),
                                                    [this](const Notification &) { goForeground(); });
}

void newFriendViewController::viewDidLoad()
{
    socketViewController::viewDidLoad();
    setTitle(QStringLiteral("新的朋友"));
    // Taken from the store only here, so requests stored later do not appear while the screen
    // stays loaded.
    friendArray = DBOperator::getAddress(1);
    m_table = layout()->outlet<TableView>(QStringLiteral("theTableView"));
    if (m_table) {
        m_table->setRowHeight(60);
        m_table->setDataSource(this);
        m_table->setDelegate(this);
        m_table->reloadData();
    }
}

void newFriendViewController::viewWillAppear(bool animated)
{
    socketViewController::viewWillAppear(animated);
    goForeground();
}

void newFriendViewController::goForeground()
{
    if (AppDelegate *app = AppDelegate::shared())
        app->setClient();
}

void newFriendViewController::viewWillDisappear(bool animated)
{
    socketViewController::viewWillDisappear(animated);
    // The socket delegate is cleared on leaving, so AppDelegate stops calling this screen.
    if (AppDelegate *app = AppDelegate::shared())
        app->setSocketDelegate(nullptr);
}

TableViewCell *newFriendViewController::cellForRow(TableView *tableView, const IndexPath &p)
{
    auto *cell = static_cast<uncheckFriendCell *>(tableView->dequeueReusableCell(QStringLiteral("Cell")));
    if (!cell) {
        cell = new uncheckFriendCell;
        // The guard keeps a click from reaching a cell that has been deleted; the row is read from
        // the tag at click time, so a reused cell reports the row it shows now.
        QPointer<uncheckFriendCell> guard(cell);
        connect(cell->checkBtn, &QAbstractButton::clicked, this, [this, guard] {
            if (guard)
                passFriendRequest(guard->checkBtn->tag());
        });
    }
    const friendRule &request = friendArray.at(p.row);
    cell->imageView->setImageName(QStringLiteral("friend_avatar"));
    showAvatar(cell->imageView, request.avatar);
    cell->nameLabel->setText(oneLineText(request.fName));
    cell->signLabel->setText(oneLineText(request.word));
    // Rewritten on every bind, so after a row is removed and the table reloads, each button again
    // matches its row.
    cell->checkBtn->setTag(p.row);
    return cell;
}

void newFriendViewController::passFriendRequest(int row)
{
    // A stale or out-of-range tag does nothing.
    if (row < 0 || row >= friendArray.size())
        return;
    AppDelegate *app = AppDelegate::shared();
    // With no connection the title shows "未连接...", a reconnect is asked for, and the request stays
    // in the list.
    if (!app || !app->clientConnectFlag()) {
        if (app)
            app->setClient();
        setTitle(QStringLiteral("未连接..."));
        return;
    }
    const friendRule request = friendArray.at(row);
    const QString uid = UserDefaults::standard().stringValue(QStringLiteral("friend_login_uid"));
    // The packet is only written; the row is removed and the store updated without waiting for any
    // reply.
    app->writeData(BussinessUtil::getWriteSOcketData(int(SocketCommand::AcceptFriend), request.fId, 1, uid, 1, 0, 0,
                                                     BussinessUtil::intToNSData(1)));
    DBOperator::updateFriendInfo(QJsonObject{{QStringLiteral("status"), 0}, {QStringLiteral("userID"), request.fId}});
    // Rows below move up one, and the reload gives their buttons their new tags.
    friendArray.removeAt(row);
    if (m_table)
        m_table->reloadData();
}
