/*
 * Runs the friends hub: four tabs for chats, address book, adding friends and own settings,
 * switched by bottom buttons whose tags pick the tab. Conversations, the address book, badges and
 * the own record are read from DBOperator into unReadArray, adressArray/groupDic and myself. The
 * two tables and the search display's results table are served from those arrays by the
 * data-source methods here, and every socket event that changes stored data triggers a re-read.
 * While visible, the hub is the connection's socket delegate. It sends requests through send()
 * and, in socketReadSuccess, handles replies to login, chat, friend list, search, nearby and
 * profile, pushing profile, chat or nearby screens. Login itself is handled by an AccountLogin
 * object, which also receives the HTTP callbacks.
 */
#include "friendsViewController.h"

#include <QBrush>
#include <QLocale>
#include <QMetaObject>

#include <cmath>

#include "ActivityIndicator.h"
#include "AppDelegate.h"
#include "BarButtonItem.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "ChatConnection.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "FriendCells.h"
#include "HttpRequest.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "NotificationCenter.h"
#include "ScreenRegistry.h"
#include "SearchDisplayController.h"
#include "UserDefaults.h"
#include "ViewCorners.h"
#include "WebView.h"
#include "aroundFriendController.h"
#include "editNickNameController.h"
#include "friendInfoViewController.h"
#include "newFriendViewController.h"

namespace {

const QString kContent = QStringLiteral("content");
// These give the picture and title for each tab index 0–3; showTab appends "click" to the picture
// name of the selected tab.
const char *const kTabPictures[4] = {"聊天", "通讯录", "添加好友", "个人设置"};
const char *const kTabTitles[4] = {"聊天", "通讯录", "添加好友", "个人设置"};

// Account id saved under friend_login_uid; loginShowUser compares it with m_accountUid to tell
// whether the shown account changed.
QString loginUid()
{
    return UserDefaults::standard().stringValue(QStringLiteral("friend_login_uid"));
}

// Gives null for a missing layout as well as for a missing outlet, so every caller checks the
// result.
template<class T>
T *find(Layout *layout, const char *name)
{
    return layout ? layout->outlet<T>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

// Turns a count into badge text: 0 or less gives an empty string, which callers hide; 1–99 give
// the number and 100 or more give "99+". For example, 7 gives "7" and 120 gives "99+".
QString badgeText(int count)
{
    if (count <= 0)
        return QString();
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// Shows a single name when province and city are equal, otherwise joins them with a space. For
// example, ("A","A") gives "A" and ("A","B") gives "A B".
QString regionText(const QString &province, const QString &city)
{
    if (province == city)
        return province;
    return QStringLiteral("%1 %2").arg(province, city);
}

friendsViewController::friendsViewController(QObject *parent)
    : socketViewController(QStringLiteral("friendsViewController"), parent)
{
    // On the foreground notification the hub retakes the delegate, restarts the client and sets
    // continuesloginflag.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("GO_FORGROUND"),
                                                    [this](const Notification &) { goForeground(true); });
}

friendsViewController::~friendsViewController()
{
    // The connection's delegate is cleared only if this hub still holds it.
    if (AppDelegate *app = appD(); app && app->chatConnection()
        && app->chatConnection()->thesocketdelegate() == static_cast<socketDelegate *>(this))
        app->setSocketDelegate(nullptr);
}

AppDelegate *friendsViewController::appD() const
{
    return AppDelegate::shared();
}

// ---- Loading --------------------------------------------------------------------------------

void friendsViewController::viewDidLoad()
{
    socketViewController::viewDidLoad();
    setTitle(QStringLiteral("聊天"));
    // selectedItem is set to 1 before showTab(1) below, so a later tap on tab 1 returns early
    // while tab 0 can still be opened.
    selectedItem = 1;
    DBOperator::insertStatisticData(QStringLiteral("S034"));

    Layout *l = layout();
    const char *const buttons[4] = {"chatBtn", "addressBtn", "addBtn", "settingBtn"};
    // Each button's tag, not its place in this array, is the tab index passed to bottomBtnAction;
    // tags outside 0–3 are ignored there.
    for (int i = 0; i < 4; ++i) {
        m_tabButtons[i] = find<Button>(l, buttons[i]);
        if (Button *b = m_tabButtons[i]) {
            const int tag = b->tag();
            connect(b, &QAbstractButton::clicked, this, [this, tag] { bottomBtnAction(tag); });
        }
    }
    m_chatTable = find<TableView>(l, "chatTableView");
    m_addressView = find<QWidget>(l, "addressView");
    m_addressTable = find<TableView>(l, "addressTableView");
    m_searchBar = find<SearchBar>(l, "theSearchBar");
    m_addFriendView = find<QWidget>(l, "addFriendView");
    m_inputField = find<TextField>(l, "inputField");
    m_settingView = find<QWidget>(l, "settingView");
    // m_tabViews is indexed like the tab tags: 0 chats, 1 address book, 2 add friend, 3 settings.
    m_tabViews[0] = m_chatTable;
    m_tabViews[1] = m_addressView;
    m_tabViews[2] = m_addFriendView;
    m_tabViews[3] = m_settingView;
    m_chatBadge = find<ImageView>(l, "chatUnreadImageV");
    m_chatBadgeLabel = find<Label>(l, "unReadNumLabel");
    m_requestBadge = find<ImageView>(l, "unAddFriendImageV");
    m_requestBadgeLabel = find<Label>(l, "unAddFriendLabel");
    m_iconImageView = find<ImageView>(l, "iconImageView");
    m_nickNameLabel = find<Label>(l, "nickNameLabel");
    m_sexLabel = find<Label>(l, "sexLabel");
    m_addressLabel = find<Label>(l, "addressLabel");
    m_signLabel = find<Label>(l, "signLabel");
    m_activity = find<ActivityIndicator>(l, "activityView");

    // Both tables share this object as data source and delegate; every data-source method tells
    // them apart by comparing the table pointer.
    for (TableView *table : {m_chatTable.data(), m_addressTable.data()}) {
        if (!table)
            continue;
        table->setRowHeight(kRowHeight);
        table->setDataSource(this);
        table->setDelegate(this);
    }
    if (m_searchBar) {
        m_searchBar->setDelegate(this);
        m_searchBar->setPlaceholder(QStringLiteral("搜索"));
        m_searchBar->setShowsCancelButton(false);
        // The field takes the keyboard when tapped, not when the hub comes up.
        m_searchBar->textField()->setFocusPolicy(Qt::ClickFocus);
        // The search display shows its results in its own table, also served here; friendAt
        // recognises that table through searchResultsTableView().
        m_searchDisplay = new SearchDisplayController(m_searchBar, m_addressTable, this);
        m_searchDisplay->setSearchResultsDataSource(this);
        m_searchDisplay->setSearchResultsDelegate(this);
    }
    if (m_inputField)
        m_inputField->setDelegate(this);
    if (auto *b = find<Button>(l, "searchBtn"))
        connect(b, &QAbstractButton::clicked, this, [this] { searchFriendAction(); });
    if (auto *b = find<Button>(l, "messageShareBtn"))
        connect(b, &QAbstractButton::clicked, this, [this] { messageShareBtnAction(); });
    if (auto *b = find<Button>(l, "editImageBtn"))
        connect(b, &QAbstractButton::clicked, this, [this] { editImageBtnAction(); });
    if (auto *b = find<Button>(l, "logOutBtn"))
        connect(b, &QAbstractButton::clicked, this, [this] { logOutBtnAction(); });
    // The four edit buttons share one handler, and each button's tag is passed on as the edit
    // type.
    for (const char *name : {"editNickNameBtn", "editSexBtn", "editAddressBtn", "editSignBtn"}) {
        if (auto *b = find<Button>(l, name)) {
            const int type = b->tag();
            connect(b, &QAbstractButton::clicked, this, [this, type] { editNickNameBtnAction(type); });
        }
    }

    m_login = new AccountLogin(this, AccountLoginPolicy::friendsHub(), this);
    // With a reusable login the connection starts directly and the gift report goes out. Otherwise
    // the hidden web view, with the AccountLogin as its delegate, is created before login() runs.
    if (AccountLogin::isLoginReusable()) {
        m_login->start();
        getUserGiftMessage();
    } else {
        ensureWebView();
        m_login->login();
    }

    if (QWidget *top = find<QWidget>(l, "topView"))
        ViewCorners::apply(top, 5);
    if (QWidget *bottom = find<QWidget>(l, "bottomView"))
        ViewCorners::apply(bottom, 5);

    // Records which account is on show, for loginShowUser to compare against.
    m_accountUid = loginUid();
    reloadMyself();
    showTab(1);
    updateChatTable();
    // When there are unread conversations, the hub opens on the chat tab instead of the address
    // book.
    if (!unReadArray.isEmpty())
        bottomBtnAction(0);
    if (m_addressTable && CommonUtil::versionOS() >= 7)
        m_addressTable->setSectionIndexBackgroundColor(Qt::transparent);
}

void friendsViewController::ensureWebView()
{
    // The web view is created once and only after the view exists, since it takes the view's rect;
    // the activity indicator is raised above it.
    if (m_web || !isViewLoaded())
        return;
    auto *web = new WebView(view());
    web->setObjectName(QStringLiteral("loginWebView"));
    web->setGeometry(view()->rect());
    web->setDelegate(m_login);
    web->hide();
    m_web = web;
    if (m_activity)
        m_activity->raise();
}

void friendsViewController::loginShowUser()
{
    // The login page's callback stored the user id of the account signing in: nothing of
    // another account stays on show while its chat login is under way.
    if (loginUid() == m_accountUid)
        return;
    showStoredAccount();
}

void friendsViewController::showStoredAccount()
{
    // The own record is loaded before updateChatTable, which queries messages by myself.fId.
    m_accountUid = loginUid();
    reloadMyself();
    updateMyselfSetting();
    updateChatTable();
    updateAddressTable();
    updateNotifyNum();
}

void friendsViewController::loginLeave(bool animated)
{
    // A callback without a user id: the hub is the root of its stack, so nothing is popped.
    if (NavigationController *nav = navigationController(); nav && nav->viewControllers().size() > 1)
        nav->popViewControllerAnimated(animated);
}

// ---- Appearance -----------------------------------------------------------------------------

void friendsViewController::goForeground(bool)
{
    // Once this flag is set, getUserGiftMessage returns at once. Since appearing also lands here,
    // the gift request goes out at most once: from viewDidLoad, or from a login reply that comes
    // before the first appearance.
    continuesloginflag = true;
    if (AppDelegate *app = appD()) {
        app->setSocketDelegate(this);
        app->setClient();
    }
}

void friendsViewController::viewDidAppear(bool animated)
{
    socketViewController::viewDidAppear(animated);
    // m_rightEnabled keeps the state across showRightButton rebuilding the button; appearing
    // re-enables it after a nearby query disabled it.
    m_rightEnabled = true;
    if (m_rightBtn)
        m_rightBtn->setEnabled(true);
    goForeground(true);
    updateNotifyNum();

    // An avatar picked elsewhere is stored by name and sent as a profile update only when it
    // differs from the current one.
    const QString picked = BussinessUtil::returnImageName();
    if (!picked.isEmpty() && picked != myself.avatar && appD()) {
        ChatConnection *connection = appD()->chatConnection();
        // The connection state is read before the write, so the pick is cleared only if it went
        // out on a live client; otherwise it is sent again on the next appearance.
        const bool connected = connection && connection->client() && connection->client()->isConnected();
        UserRecord record;
        record.fields << UserField::text(UserField::Avatar, picked);
        appD()->writeData(BussinessUtil::getWriteSOcketData(int(SocketCommand::ProfileUpdate), QStringLiteral("server"), 0,
                                                            myself.fId, 1, 0, 0, BussinessUtil::userRecordData(record)));
        // Sent once: a pick that went out on a live connection is done with.
        if (connected)
            BussinessUtil::setImageName(QString());
    }

    updateAddressTable();
    // The friend list is requested only when connected and nothing is stored yet.
    if (appD() && appD()->clientConnectFlag() && adressArray.isEmpty())
        send(int(SocketCommand::FriendListQuery), QStringLiteral("server"), 0);
    reloadMyself();
    updateMyselfSetting();
    updateChatTable();
}

void friendsViewController::viewWillDisappear(bool animated)
{
    socketViewController::viewWillDisappear(animated);
    if (AppDelegate *app = appD(); app && app->chatConnection()
        && app->chatConnection()->thesocketdelegate() == static_cast<socketDelegate *>(this))
        app->setSocketDelegate(nullptr);
}

void friendsViewController::goBack()
{
    if (AppDelegate *app = appD()) {
        // Unlike viewWillDisappear, this drops the delegate unconditionally and restarts the
        // client without one before the hub is dismissed.
        app->setSocketDelegate(nullptr);
        app->setClient();
    }
    cancelRequests();
    dismissViewControllerAnimated(false);
}

// ---- Gift report ----------------------------------------------------------------------------

void friendsViewController::getUserGiftMessage()
{
    if (continuesloginflag)
        return;
    const UserDefaults &d = UserDefaults::standard();
    // Builds the giftpack_op URL from op=login and the stored uid and token. The reply reaches
    // m_login through requestFinished or requestFailed.
    const QString address = BussinessUtil::getFormatDataURLWithName(
        QStringLiteral("giftpack_op"),
        {QStringLiteral("op=login"), QStringLiteral("uid=%1").arg(d.stringValue(QStringLiteral("friend_login_uid"))),
         QStringLiteral("token=%1").arg(d.stringValue(QStringLiteral("friend_login_token")))});
    auto *request = new HttpRequest(QUrl(address, QUrl::TolerantMode));
    request->setTag(3);
    request->setDelegate(this);
    setHttpRequest(request);
    request->startAsynchronous();
    continuesloginflag = true;
}

void friendsViewController::requestFinished(HttpRequest *request)
{
    // Every HTTP reply goes to the login object; the hub does no processing of its own.
    m_login->requestFinished(request);
}

void friendsViewController::requestFailed(HttpRequest *request)
{
    m_login->requestFailed(request);
}

// ---- Tabs -----------------------------------------------------------------------------------

void friendsViewController::bottomBtnAction(int tag)
{
    // Re-selecting the current tab, or an out-of-range tag, does nothing.
    if (tag == selectedItem || tag < 0 || tag > 3)
        return;
    selectedItem = tag;
    // The statistic code comes from the tag: 0 gives "S033" and 3 gives "S036".
    DBOperator::insertStatisticData(QStringLiteral("S0%1").arg(tag + 33));
    // While offline, the title keeps the not-connected text instead of the tab name.
    if (appD() && appD()->clientConnectFlag())
        setTitle(QString::fromUtf8(kTabTitles[tag]));
    showTab(tag);
}

void friendsViewController::showTab(int tag)
{
    // Every button is reset and every view hidden, then only the chosen one is marked and shown;
    // the right bar item exists only on tab 2.
    for (int i = 0; i < 4; ++i) {
        if (m_tabButtons[i])
            m_tabButtons[i]->setBackgroundImage(QString::fromUtf8(kTabPictures[i]));
        if (m_tabViews[i])
            m_tabViews[i]->hide();
    }
    navigationItem()->setRightBarButtonItem(nullptr);
    if (m_tabButtons[tag])
        m_tabButtons[tag]->setBackgroundImage(QString::fromUtf8(kTabPictures[tag]) + QStringLiteral("click"));
    if (m_tabViews[tag])
        m_tabViews[tag]->show();
    if (tag == 2)
        showRightButton();
}

void friendsViewController::showRightButton()
{
    // The bar item owns the button it shows; the hub keeps a spare that looks the same.
    auto *button = new Button;
    button->setObjectName(QStringLiteral("rightBtn"));
    button->resize(80, 32);
    button->setBackgroundImage(QStringLiteral("rightBtnBG"));
    button->setTitle(QStringLiteral("附近好友"));
    button->setTitleColor(Qt::white, Button::Normal);
    QFont f = button->font();
    f.setPixelSize(14);
    button->setFont(f);
    button->setEnabled(m_rightEnabled);
    connect(button, &QAbstractButton::clicked, this, [this] { rightBtnAction(); });
    if (m_rightBtn)
        m_rightBtn->deleteLater();
    m_rightBtn = button;
    navigationItem()->setRightBarButtonItem(new BarButtonItem(button));
}

// ---- Badges, conversations, own profile ------------------------------------------------------

void friendsViewController::updateNotifyNum()
{
    // The badge picture and its label are hidden together whenever the count gives empty text.
    const auto show = [](ImageView *badge, Label *label, int count) {
        const QString text = badgeText(count);
        if (badge)
            badge->setVisible(!text.isEmpty());
        if (label) {
            label->setText(text);
            label->setVisible(!text.isEmpty());
        }
    };
    show(m_chatBadge, m_chatBadgeLabel, DBOperator::unReadMessageNum());
    show(m_requestBadge, m_requestBadgeLabel, DBOperator::friendRequestNum());
}

void friendsViewController::reloadMyself()
{
    // myself comes from the stored friend list, so for a new account it stays empty until a friend
    // list reply is stored.
    myself = DBOperator::queryFriend(loginUid());
}

void friendsViewController::updateChatTable()
{
    unReadArray.clear();
    // Without an own id, no messages are queried and the chat list shows empty.
    if (!myself.fId.isEmpty())
        unReadArray = DBOperator::queryUnReadMessage(myself.fId);
    if (m_chatTable)
        m_chatTable->reloadData();
}

void friendsViewController::refreshChats()
{
    // The flag is cleared first, so a chat message arriving after this can queue another refresh.
    m_chatRefreshQueued = false;
    updateChatTable();
    updateNotifyNum();
}

void friendsViewController::updateMyselfSetting()
{
    showAvatar(m_iconImageView, myself.avatar);
    if (m_nickNameLabel)
        m_nickNameLabel->setText(oneLineText(myself.nickName));
    if (m_sexLabel)
        m_sexLabel->setText(myself.sex);
    if (m_addressLabel)
        m_addressLabel->setText(oneLineText(regionText(myself.province, myself.city)));
    if (m_signLabel)
        m_signLabel->setText(myself.perSign);
}

// ---- Address book ---------------------------------------------------------------------------

void friendsViewController::updateAddressTable()
{
    // The friends go to adressArray and the unconfirmed requests to unCheckFriendArray.
    adressArray = DBOperator::getAddress(0);
    unCheckFriendArray = DBOperator::getAddress(1);
    groupKeyArray.clear();
    groupDic.clear();
    // The sections are the new-friends entry first when requests exist, then each groupFlag in
    // order of first appearance. For example, flags B, A, B give sections [B, A], with B holding
    // two rows.
    if (!unCheckFriendArray.isEmpty())
        groupKeyArray << kNewFriends;
    for (const friendRule &f : std::as_const(adressArray)) {
        if (!groupDic.contains(f.groupFlag))
            groupKeyArray << f.groupFlag;
        groupDic[f.groupFlag].append(f);
    }
    if (m_addressTable)
        m_addressTable->reloadData();
    // An active search is run again so its results match the fresh list.
    if (m_searchBar && !m_searchBar->text().isEmpty()) {
        filterAddress(m_searchBar->text());
        if (m_searchDisplay)
            m_searchDisplay->reloadResults();
    }
}

void friendsViewController::filterAddress(const QString &text)
{
    filterAdressArray.clear();
    // Matches a case-insensitive substring of markName only; an empty text matches every friend.
    const QString needle = text.toLower();
    for (const friendRule &f : std::as_const(adressArray)) {
        if (f.markName.toLower().contains(needle))
            filterAdressArray.append(f);
    }
}

bool friendsViewController::isFriend(const QString &userId) const
{
    for (const friendRule &f : adressArray) {
        if (f.fId == userId)
            return true;
    }
    return false;
}

const friendRule *friendsViewController::friendAt(TableView *tableView, const IndexPath &p) const
{
    // Search results map a row straight to filterAdressArray, with no sections.
    if (m_searchDisplay && tableView == m_searchDisplay->searchResultsTableView())
        return p.row >= 0 && p.row < filterAdressArray.size() ? &filterAdressArray.at(p.row) : nullptr;
    if (tableView != m_addressTable || p.section < 0 || p.section >= groupKeyArray.size())
        return nullptr;
    const QString &key = groupKeyArray.at(p.section);
    // The single new-friends row has no friendRule. Null here makes cellForRow draw the requests
    // row and didSelectRow open the requests screen.
    if (key == kNewFriends && p.section == 0 && !unCheckFriendArray.isEmpty())
        return nullptr;
    const auto it = groupDic.constFind(key);
    if (it == groupDic.cend() || p.row < 0 || p.row >= it->size())
        return nullptr;
    return &it->at(p.row);
}

int friendsViewController::numberOfSections(TableView *tableView)
{
    if (tableView == m_addressTable)
        return int(groupKeyArray.size());
    return 1;
}

int friendsViewController::numberOfRows(TableView *tableView, int section)
{
    if (tableView == m_chatTable)
        return int(unReadArray.size());
    if (m_searchDisplay && tableView == m_searchDisplay->searchResultsTableView())
        return int(filterAdressArray.size());
    if (section < 0 || section >= groupKeyArray.size())
        return 0;
    // The new-friends section has one row however many requests are pending.
    if (section == 0 && !unCheckFriendArray.isEmpty())
        return 1;
    return int(groupDic.value(groupKeyArray.at(section)).size());
}

TableViewCell *friendsViewController::cellForRow(TableView *tableView, const IndexPath &p)
{
    if (tableView == m_chatTable) {
        auto *cell = static_cast<chatUnReadCell *>(tableView->dequeueReusableCell(QStringLiteral("Cell")));
        if (!cell)
            cell = new chatUnReadCell;
        const unReadRule &entry = unReadArray.at(p.row);
        cell->setObjectName(QStringLiteral("chatCell%1").arg(p.row)); // scripts tap rows by name
        // A reused row must not keep the picture of the friend it showed before.
        cell->imageView->setImageName(QStringLiteral("friend_avatar"));
        if (!entry.fAvatar.isEmpty())
            showAvatar(cell->imageView, entry.fAvatar);
        cell->nameLabel->setText(oneLineText(entry.fName));
        cell->desLabel->setText(oneLineText(entry.content));
        const QString badge = badgeText(entry.unReadNum);
        cell->flagImageView->setVisible(!badge.isEmpty());
        cell->unReadNumLabel->setVisible(!badge.isEmpty());
        cell->unReadNumLabel->setText(badge);
        return cell;
    }
    auto *cell = static_cast<addressCell *>(tableView->dequeueReusableCell(QStringLiteral("Cell")));
    if (!cell)
        cell = new addressCell;
    // The detail text is cleared for every row because a reused cell may carry old text.
    cell->detailLabel->setText(QString());
    if (const friendRule *f = friendAt(tableView, p)) {
        cell->setObjectName(QStringLiteral("friendCell%1").arg(f->fId)); // scripts tap rows by name
        cell->imageView->setImageName(QStringLiteral("friend_avatar"));
        if (!f->avatar.isEmpty())
            showAvatar(cell->imageView, f->avatar);
        cell->nameLabel->setText(oneLineText(f->fName));
        cell->signLabel->setText(oneLineText(f->perSign));
        cell->signBgImageView->show();
        cell->statusImageView->show();
    } else {
        cell->setObjectName(QStringLiteral("newFriendsCell"));
        cell->imageView->setImageName(QStringLiteral("icon"));
        cell->nameLabel->setText(kNewFriends);
        cell->signLabel->setText(QString());
        cell->signBgImageView->hide();
        cell->statusImageView->hide();
    }
    return cell;
}

QStringList friendsViewController::sectionIndexTitles(TableView *tableView)
{
    // The index titles are the section keys themselves, including the new-friends key when
    // present.
    return tableView == m_addressTable ? groupKeyArray : QStringList();
}

int friendsViewController::heightForHeader(TableView *tableView, int)
{
    return tableView == m_addressTable ? 18 : 0;
}

QWidget *friendsViewController::viewForHeader(TableView *tableView, int section)
{
    if (tableView != m_addressTable || section < 0 || section >= groupKeyArray.size())
        return nullptr;
    // A new 320x18 label is built on each call, matching the 18 that heightForHeader returns.
    auto *label = new Label(QStringLiteral("   %1").arg(groupKeyArray.at(section)));
    label->resize(320, 18);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setBrush(QPalette::Window, QBrush(Image::named(QStringLiteral("groupTitle"))));
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    return label;
}

bool friendsViewController::canEditRow(TableView *tableView, const IndexPath &p)
{
    if (tableView == m_chatTable) {
        // Deleting removes the stored messages and with them the row; a row without any (a
        // pending request's greeting) would stay, so it offers no delete.
        return p.row >= 0 && p.row < unReadArray.size()
            && !DBOperator::coreDataqueryChatRecord(unReadArray.at(p.row).friendID, loginUid(), 0, managedObjectContext())
                    .isEmpty();
    }
    const friendRule *f = friendAt(tableView, p);
    // Every friend row except the own record can be deleted; the new-friends row cannot.
    return f && f->fId != myself.fId;
}

void friendsViewController::commitDelete(TableView *tableView, const IndexPath &p)
{
    if (tableView == m_chatTable) {
        if (p.row < 0 || p.row >= unReadArray.size())
            return;
        // The conversation's stored messages are removed, then the list and badges are read again.
        DBOperator::coreDatadeleteChatRecord(unReadArray.at(p.row).friendID, managedObjectContext());
        updateChatTable();
        updateNotifyNum();
        return;
    }
    if (const friendRule *f = friendAt(tableView, p); f && f->fId != myself.fId)
        deleteFriend(*f);
}

void friendsViewController::deleteFriend(const friendRule &user)
{
    // The server must hear of it: without a connection nothing is deleted.
    if (!appD() || !appD()->clientConnectFlag()) {
        setTitle(QStringLiteral("未连接..."));
        return;
    }
    // A copy is taken because user may point into groupDic or filterAdressArray, which
    // updateAddressTable rebuilds below.
    const friendRule target = user;
    // The local messages go first, then the server is told, then the stored friend is deleted and
    // every view is read again.
    DBOperator::coreDatadeleteChatRecord(target.fId, managedObjectContext());
    send(int(SocketCommand::RemoveFriend), target.fId, 1);
    DBOperator::deleteFriend(target.fId);
    updateAddressTable();
    updateChatTable();
    updateNotifyNum();
}

void friendsViewController::didSelectRow(TableView *tableView, const IndexPath &p)
{
    if (tableView == m_chatTable) {
        if (p.row < 0 || p.row >= unReadArray.size())
            return;
        const unReadRule &entry = unReadArray.at(p.row);
        // A chat row carries only an id, a name and an avatar, so the chat opens with a friendRule
        // built from those three.
        friendRule f;
        f.fId = entry.friendID;
        f.fName = entry.fName;
        f.avatar = entry.fAvatar;
        openChat(f);
        return;
    }
    if (const friendRule *f = friendAt(tableView, p)) {
        // Any friend, search hits included, opens its profile with comeFrom 0, the send-message
        // variant.
        openProfile(*f, 0);
        return;
    }
    if (tableView == m_addressTable && p.section == 0 && !unCheckFriendArray.isEmpty()) {
        pushScreen(new newFriendViewController);
    }
}

void friendsViewController::openProfile(const friendRule &user, int comeFrom)
{
    auto *screen = new friendInfoViewController;
    screen->setTheFriend(user);
    screen->setComeFrom(comeFrom);
    pushScreen(screen);
}

void friendsViewController::openChat(const friendRule &user)
{
    openChatScreen(this, user);
}

// ---- Search display -------------------------------------------------------------------------

void friendsViewController::searchBarTextDidBeginEditing(SearchBar *searchBar)
{
    searchBar->setShowsCancelButton(true);
}

void friendsViewController::searchBarCancelButtonClicked(SearchBar *searchBar)
{
    searchBar->resignFirstResponder();
    searchBar->setShowsCancelButton(false);
}

void friendsViewController::searchBarSearchButtonClicked(SearchBar *searchBar)
{
    // With empty text the search key only closes the keyboard; a non-empty text keeps the filter
    // built while typing.
    if (searchBar->text().isEmpty())
        searchBar->resignFirstResponder();
}

void friendsViewController::searchBarTextDidChange(SearchBar *, const QString &searchText)
{
    // Each text change rebuilds filterAdressArray.
    filterAddress(searchText);
}

// ---- Add friend -----------------------------------------------------------------------------

void friendsViewController::searchFriendAction()
{
    if (!m_inputField || m_inputField->text().isEmpty()) {
        CommonUtil::showToast(QStringLiteral("请输入相关信息"));
        return;
    }
    searchFriend();
}

bool friendsViewController::textFieldShouldReturn(TextField *textField)
{
    if (textField->text().isEmpty()) {
        CommonUtil::showToast(QStringLiteral("请输入好友相关信息"));
        return true;
    }
    // Only the field tagged 1 starts a search on return.
    if (textField->tag() == 1)
        searchFriend();
    return true;
}

void friendsViewController::searchFriend()
{
    DBOperator::insertStatisticData(QStringLiteral("S038"));
    if (m_inputField)
        m_inputField->resignFirstResponder();
    AppDelegate *app = appD();
    if (app && app->clientConnectFlag()) {
        // When connected, the typed text goes to the server as UTF-8 content, and the answer is
        // handled by the UserSearchResult case.
        send(int(SocketCommand::UserSearch), QStringLiteral("server"), 0, m_inputField->text().toUtf8());
        return;
    }
    // Offline with network access, the hub restarts the client as its delegate, but the search
    // itself is not repeated.
    if (app && BussinessUtil::internetReachable()) {
        app->setSocketDelegate(this);
        app->setClient();
    }
    setTitle(QStringLiteral("未连接..."));
}

QString friendsViewController::nearbyCoordinateText(const QString &mapKey, const QString &fallbackKey)
{
    // Reads one stored coordinate as text, or empty when it is missing, not a number, or not
    // finite. The shortest form keeps, for example, 31.23 as "31.23".
    const auto text = [](const QString &key) -> QString {
        const UserDefaults &d = UserDefaults::standard();
        if (!d.contains(key))
            return QString();
        bool ok = false;
        const double value = d.value(key).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return QString();
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    };
    const QString first = text(mapKey);
    // The first key wins; the fallback key is read only when the first gives nothing.
    return first.isEmpty() ? text(fallbackKey) : first;
}

void friendsViewController::rightBtnAction()
{
    const QString lat = nearbyCoordinateText(QStringLiteral("BMKMAP_LATITUDE"), QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE"));
    const QString lng = nearbyCoordinateText(QStringLiteral("BMKMAP_LONGITUDE"), QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE"));
    // Both coordinates are needed; without them an alert asks the user to turn on location.
    if (lat.isEmpty() || lng.isEmpty()) {
        (new AlertView(QStringLiteral("口袋霜岚传"),
                       QStringLiteral("当前定位未打开，请在iphone的“设置”-“隐私”-“定位服务”中开启"), nullptr,
                       QStringLiteral("Ok")))
            ->show();
        return;
    }
    AppDelegate *app = appD();
    if (app && app->clientConnectFlag()) {
        showProgress();
        // The button stays disabled until the hub appears again, because the nearby reply only
        // hides the progress.
        m_rightEnabled = false;
        if (m_rightBtn)
            m_rightBtn->setEnabled(false);
        DBOperator::insertStatisticData(QStringLiteral("S037"));
        UserRecord record;
        record.fields << UserField::text(UserField::Latitude, lat) << UserField::text(UserField::Longitude, lng)
                      << UserField::text(UserField::UserId, loginUid()) << UserField::text(UserField::Sex, QStringLiteral("F"))
                      << UserField::number(UserField::Number, 0);
        send(int(SocketCommand::NearbyQuery), QStringLiteral("server"), 0, BussinessUtil::userRecordData(record));
        return;
    }
    // When offline, the title changes and the hub retakes the delegate and restarts the client, so
    // a later tap can get through.
    setTitle(QStringLiteral("未连接"));
    goForeground(true);
}

void friendsViewController::messageShareBtnAction()
{
    DBOperator::insertStatisticData(QStringLiteral("S039"));
    if (!SmsComposer::canSendText()) {
        (new AlertView(QStringLiteral("提示信息"), QStringLiteral("该设备不支持短信发送!."), nullptr, QStringLiteral("确定")))->show();
        return;
    }
    auto *composer = new SmsComposer;
    composer->setMessageComposeDelegate(this);
    composer->setBody(QStringLiteral("我在使用口袋霜岚传好友聊天功能"));
    presentViewController(composer, true);
}

void friendsViewController::messageComposeViewController(SmsComposer *controller, Result result)
{
    // A cancelled message shows no toast; the composer is closed in every case.
    if (result == Sent)
        CommonUtil::showToast(QStringLiteral("发送成功"));
    else if (result == Failed)
        CommonUtil::showToast(QStringLiteral("发送失败"));
    controller->dismissViewControllerAnimated(false);
}

// ---- Own profile ----------------------------------------------------------------------------

void friendsViewController::editNickNameBtnAction(int type)
{
    auto *editor = new editNickNameController;
    // The editor gets a copy of myself and the pressed button's tag as its edit type; the hub
    // reloads its own record on its next appearance.
    editor->setMyself(myself);
    editor->setSetType(type);
    pushScreen(editor);
}

void friendsViewController::editImageBtnAction()
{
    // The picker is created by name and told through a meta-call where it was opened from; if no
    // such screen exists, nothing happens.
    ViewController *picker = ScreenRegistry::create(QStringLiteral("heroListViewController"));
    if (!picker)
        return;
    QMetaObject::invokeMethod(picker, "setComefrom", Q_ARG(QString, QStringLiteral("FRIEND")));
    pushScreen(picker);
}

void friendsViewController::logOutBtnAction()
{
    // The connection ends first, so nothing more is read or sent for this account.
    if (AppDelegate *app = appD()) {
        app->setSocketDelegate(nullptr);
        if (ChatConnection *connection = app->chatConnection())
            connection->closeConnection();
    }
    // The stored socket, the login and any pending avatar pick are all cleared before leaving.
    BussinessUtil::setTheSocket({});
    AccountLogin::clearLogin();
    BussinessUtil::setImageName(QString());
    goBack();
}

// ---- Sends and socket messages ---------------------------------------------------------------

void friendsViewController::send(int command, const QString &receiver, int receiverType, const QByteArray &content)
{
    AppDelegate *app = appD();
    if (!app)
        return;
    // Profile updates carry myself.fId as sender; every other send carries the stored login uid.
    const QString sender = command == int(SocketCommand::ProfileUpdate) ? myself.fId : loginUid();
    app->writeData(BussinessUtil::getWriteSOcketData(command, receiver, receiverType, sender, 1, 0, 0, content));
}

void friendsViewController::socketReadSuccess(int command, const QVariantMap &message)
{
    const QVariant content = message.value(kContent);
    // List payloads are used only when the content really holds QList<friendRule>; any other
    // payload is ignored or treated as empty.
    const bool isList = content.metaType() == QMetaType::fromType<QList<friendRule>>();
    switch (SocketCommand(command)) {
    case SocketCommand::ConnectingNotice:
        // Progress text from the connection goes into the navigation title.
        if (NavigationController *nav = navigationController())
            nav->setTitle(content.toString());
        return;
    case SocketCommand::ChatMessage:
        // The connection tells of a whole batch at once: the list and the badges are read
        // again once for it, when the event loop turns.
        if (!m_chatRefreshQueued) {
            m_chatRefreshQueued = true;
            QMetaObject::invokeMethod(this, [this] { refreshChats(); }, Qt::QueuedConnection);
        }
        return;
    case SocketCommand::SocketLogin:
        if (content.toInt() == 1) {
            setTitle(QStringLiteral("连接成功"));
            getUserGiftMessage();
            // The login may be another account's than the one shown: its conversations,
            // address book and badges replace the old one's at once.
            showStoredAccount();
            // After an accepted login, the friend list query and the post-login message go out in
            // that order.
            send(int(SocketCommand::FriendListQuery), QStringLiteral("server"), 0);
            send(int(SocketCommand::PostLogin), QStringLiteral("server"), 0);
        } else {
            CommonUtil::showToast(QStringLiteral("验证失败"));
            setTitle(QStringLiteral("未连接..."));
            ensureWebView();
            // A rejected login is passed to the login object, with the hidden web view created
            // first if needed.
            m_login->socketLoginReply(message);
        }
        return;
    case SocketCommand::FriendRequest:
    case SocketCommand::AcceptFriend:
        // Requests and acceptances change stored data, so the address book and badges are read
        // again.
        updateAddressTable();
        updateNotifyNum();
        return;
    case SocketCommand::FriendList:
        if (!isList)
            return;
        // The received list is stored first and then every view reads it again.
        DBOperator::insertAddress(content.value<QList<friendRule>>(), int(SocketCommand::FriendList));
        updateAddressTable();
        reloadMyself();
        updateMyselfSetting();
        updateChatTable(); // read by the own record, which a new account gets only now
        return;
    case SocketCommand::UserSearchResult: {
        const QList<friendRule> users = isList ? content.value<QList<friendRule>>() : QList<friendRule>();
        if (users.isEmpty()) {
            CommonUtil::showToast(QStringLiteral("找不到相关信息!"));
            return;
        }
        const friendRule &first = users.first();
        // Only the first hit is shown, with comeFrom 0 (chat) when it is already in the address
        // book and 1 (add) otherwise.
        openProfile(first, isFriend(first.fId) ? 0 : 1);
        return;
    }
    case SocketCommand::NearbyResult:
        // Progress is hidden even when the payload is not a list, but then no screen opens.
        hideProgress();
        if (isList) {
            auto *screen = new aroundFriendController;
            screen->setFriendsData(content.value<QList<friendRule>>());
            screen->setAddressArray(adressArray);
            pushScreen(screen);
        }
        return;
    case SocketCommand::ProfileUpdate:
        // A profile change re-reads the address book and the own settings, but not the chat list.
        updateAddressTable();
        reloadMyself();
        updateMyselfSetting();
        return;
    default:
        return;
    }
}

void friendsViewController::socketDisConnect()
{
    setTitle(QStringLiteral("未连接..."));
    // This also ends a pending nearby query's progress; the right button stays disabled until the
    // next appearance.
    hideProgress();
}
