#pragma once

#include "ActivityIndicator.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "WebView.h"
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "AccountLogin.h"
#include "AlertView.h"
#include "HttpRequestDelegate.h"
#include "Models.h"
#include "SearchBar.h"
#include "SmsComposer.h"
#include "TableView.h"
#include "TextField.h"
#include "socketDelegate.h"
#include "socketViewController.h"

class AppDelegate;
class SearchDisplayController;

// The home of the community: signs in to the chat service and shows four tabs, the
// conversations ("聊天"), the address book ("通讯录"), adding friends ("添加好友") and the
// user's own profile ("个人设置"). Presented modally as the root of a navigation stack of
// its own, with the chat store's context; every screen it pushes gets that context.
//
// The hub receives the connection's events from its appearance (and each return to the
// foreground) until it disappears or is left; the screens it pushes take the role while
// they are on top. Chat messages that arrive together refresh the conversations and the
// badges once.
class friendsViewController : public socketViewController,
                              public socketDelegate,
                              public AccountLoginHost,
                              public HttpRequestDelegate,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public SearchBarDelegate,
                              public TextFieldDelegate,
                              public SmsComposerDelegate
{
    Q_OBJECT
public:
    static inline const QString kNewFriends = QStringLiteral("新的朋友");
    static constexpr int kRowHeight = 60;

    explicit friendsViewController(QObject *parent = nullptr);
    ~friendsViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void goBack() override;

    // The tab buttons (their tags 0-3).
    void bottomBtnAction(int tag);
    void editNickNameBtnAction(int tag);
    void editImageBtnAction();
    void logOutBtnAction();
    void searchFriendAction();
    void messageShareBtnAction();
    void rightBtnAction();
    // The return to the foreground, and step 1 of each appearance.
    void goForeground(bool on);

    // What the hub shows and keeps.
    int selectedItem = 1;
    friendRule myself;
    QList<unReadRule> unReadArray;
    QList<friendRule> adressArray;
    QList<friendRule> unCheckFriendArray;
    QStringList groupKeyArray;
    QHash<QString, QList<friendRule>> groupDic;
    QList<friendRule> filterAdressArray;
    bool continuesloginflag = false;

    // Rebuilders.
    void updateNotifyNum();
    void updateChatTable();
    void updateAddressTable();
    // updateChatTable() and updateNotifyNum(), once for the chat messages that arrived since
    // the last turn of the event loop.
    void refreshChats();
    void updateMyselfSetting();
    void reloadMyself();
    void getUserGiftMessage();
    // The address-book search: the friends whose sort key holds the text, case ignored.
    void filterAddress(const QString &text);

    // The position a nearby search sends: each coordinate as the shortest text that reads
    // back to the stored number, "BMKMAP_..." first, then "KEY_PREFERENCE_LOCATION_..."; an
    // empty text for a coordinate stored under neither.
    static QString nearbyCoordinateText(const QString &mapKey, const QString &fallbackKey);

    AccountLogin *accountLogin() const { return m_login; }
    Button *rightButton() const { return m_rightBtn; }
    SearchDisplayController *searchDisplay() const { return m_searchDisplay; }
    TableView *chatTableView() const { return m_chatTable; }
    TableView *addressTableView() const { return m_addressTable; }
    // The tab badges' counts and the own profile's texts (cells use the same names).
    Label *chatBadgeLabel() const { return m_chatBadgeLabel; }
    Label *requestBadgeLabel() const { return m_requestBadgeLabel; }
    Label *profileAddressLabel() const { return m_addressLabel; }
    Label *profileSignLabel() const { return m_signLabel; }

    // socketDelegate
    void socketReadSuccess(int command, const QVariantMap &message) override;
    void socketDisConnect() override;
    // AccountLoginHost
    WebView *loginWebView() const override { return m_web; }
    ActivityIndicator *activityView() const override { return m_activity; }
    void setLoginRequest(HttpRequest *request) override { setHttpRequest(request); }
    socketDelegate *loginReceiver() override { return this; }
    void loginShowUser() override;
    void loginLeave(bool animated) override;
    // HttpRequestDelegate: the gift report (tag 3); its reply and failure are ignored.
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;
    // TableViewDataSource / TableViewDelegate (the chats, the address book, the search hits)
    int numberOfSections(TableView *tableView) override;
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    QStringList sectionIndexTitles(TableView *tableView) override;
    bool canEditRow(TableView *tableView, const IndexPath &indexPath) override;
    void commitDelete(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override { return kRowHeight; }
    int heightForHeader(TableView *tableView, int section) override;
    QWidget *viewForHeader(TableView *tableView, int section) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;
    // SearchBarDelegate
    void searchBarSearchButtonClicked(SearchBar *searchBar) override;
    void searchBarCancelButtonClicked(SearchBar *searchBar) override;
    void searchBarTextDidChange(SearchBar *searchBar, const QString &searchText) override;
    void searchBarTextDidBeginEditing(SearchBar *searchBar) override;
    // TextFieldDelegate
    bool textFieldShouldReturn(TextField *textField) override;
    // SmsComposerDelegate
    void messageComposeViewController(SmsComposer *controller, Result result) override;

private:
    void showTab(int tag);
    void searchFriend();
    void ensureWebView();
    void showRightButton();
    void openProfile(const friendRule &user, int comeFrom);
    void openChat(const friendRule &user);
    void deleteFriend(const friendRule &user);
    const friendRule *friendAt(TableView *tableView, const IndexPath &indexPath) const;
    bool isFriend(const QString &userId) const;
    void send(int command, const QString &receiver, int receiverType, const QByteArray &content = {});
    AppDelegate *appD() const;

    // Shows the stored account's own data (profile, conversations, address book, badges).
    void showStoredAccount();

    AccountLogin *m_login = nullptr;
    QString m_accountUid; // the account whose data is on show
    QPointer<WebView> m_web;
    QPointer<ActivityIndicator> m_activity;
    QPointer<Button> m_rightBtn;
    bool m_rightEnabled = true;
    bool m_chatRefreshQueued = false;
    SearchDisplayController *m_searchDisplay = nullptr;

    QPointer<Button> m_tabButtons[4];
    QPointer<QWidget> m_tabViews[4];
    QPointer<TableView> m_chatTable;
    QPointer<QWidget> m_addressView;
    QPointer<TableView> m_addressTable;
    QPointer<SearchBar> m_searchBar;
    QPointer<QWidget> m_addFriendView;
    QPointer<TextField> m_inputField;
    QPointer<QWidget> m_settingView;
    QPointer<ImageView> m_chatBadge;
    QPointer<Label> m_chatBadgeLabel;
    QPointer<ImageView> m_requestBadge;
    QPointer<Label> m_requestBadgeLabel;
    QPointer<ImageView> m_iconImageView;
    QPointer<Label> m_nickNameLabel;
    QPointer<Label> m_sexLabel;
    QPointer<Label> m_addressLabel;
    QPointer<Label> m_signLabel;
};

// The badge text of a count: "" for 0 (the badge hides), "%d", or "99+" from 100 on.
QString badgeText(int count);
// The region as the profiles show it: the province alone when it equals the city.
QString regionText(const QString &province, const QString &city);
