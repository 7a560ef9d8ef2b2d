/*
 * Lists nearby friends in a table of 60-point rows, each showing an avatar, name, signature and a
 * rounded distance. viewDidLoad copies friendsData into friendArray and reads the stored position
 * once before the table loads, so every row measures from the same point. Selecting a row opens a
 * friendInfoViewController with a come-from code that depends on whether the friend is in
 * addressArray.
 */
#include "aroundFriendController.h"

#include <cmath>

#include "FriendCells.h"
#include "GlobalFunctions.h"
#include "NavigationController.h"
#include "UserDefaults.h"
#include "friendInfoViewController.h"

namespace {

double storedOrZero(const QString &key)
{
    const UserDefaults &d = UserDefaults::standard();
    // A missing key, a value that is not a number, or a non-finite one all count as 0.
    if (!d.contains(key))
        return 0;
    bool ok = false;
    const double value = d.value(key).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

} // namespace

aroundFriendController::aroundFriendController(QObject *parent)
    : socketViewController(QStringLiteral("aroundFriendController"), parent)
{
}

QPair<double, double> aroundFriendController::ownPosition()
{
    const double lat = storedOrZero(QStringLiteral("BMKMAP_LATITUDE"));
    const double lng = storedOrZero(QStringLiteral("BMKMAP_LONGITUDE"));
    // The first pair is used only when both halves are non-zero; otherwise the second pair is used
    // as read, zeros included.
    if (lat != 0 && lng != 0)
        return {lat, lng};
    return {storedOrZero(QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE")),
            storedOrZero(QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE"))};
}

QString aroundFriendController::distanceText(const friendRule &player, const QPair<double, double> &position)
{
    const double d = closestGps2m(player.latitude, player.longitude, position.first, position.second);
    // Distances are clamped between 100 and the int maximum, and a non-finite result shows
    // 1000000. For example, 37.6 metres reads as "100米 左右".
    const double shown = std::isfinite(d) ? qBound(100.0, d, 2147483647.0) : 1000000.0;
    return QStringLiteral("%1米 左右").arg(qint64(shown));
}

int aroundFriendController::comeFromFor(const friendRule &player) const
{
    // Gives 0 when the player's fId appears in addressArray, else 2.
    for (const friendRule &f : addressArray) {
        if (f.fId == player.fId)
            return 0;
    }
    return 2;
}

void aroundFriendController::viewDidLoad()
{
    socketViewController::viewDidLoad();
    setTitle(QStringLiteral("附近好友"));
    friendArray = friendsData;
    m_position = ownPosition();
    m_table = layout()->outlet<TableView>(QStringLiteral("theTableView"));
    if (m_table) {
        m_table->setRowHeight(60);
        m_table->setDataSource(this);
        m_table->setDelegate(this);
        m_table->reloadData();
    }
}

TableViewCell *aroundFriendController::cellForRow(TableView *tableView, const IndexPath &p)
{
    auto *cell = static_cast<addressCell *>(tableView->dequeueReusableCell(QStringLiteral("Cell")));
    if (!cell)
        cell = new addressCell;
    const friendRule &player = friendArray.at(p.row);
    cell->imageView->setImageName(QStringLiteral("friend_avatar"));
    if (!player.avatar.isEmpty())
        showAvatar(cell->imageView, player.avatar);
    cell->nameLabel->setText(oneLineText(player.fName));
    cell->signLabel->setText(oneLineText(player.perSign));
    cell->detailLabel->setText(distanceText(player, m_position));
    return cell;
}

void aroundFriendController::didSelectRow(TableView *, const IndexPath &p)
{
    if (p.row < 0 || p.row >= friendArray.size())
        return;
    auto *screen = new friendInfoViewController;
    screen->setTheFriend(friendArray.at(p.row));
    screen->setComeFrom(comeFromFor(friendArray.at(p.row)));
    pushScreen(screen);
}
