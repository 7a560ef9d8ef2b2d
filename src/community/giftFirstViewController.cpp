/*
 * Runs the privilege-gift hub screen. On load it wires the layout outlets and rounds and borders
 * the four panels. It then either reuses a stored login or opens the account server's web page to
 * sign in. Once the login stands, the content server's login report supplies the day and
 * invitation figures and the region list, and the local friend database supplies the player's own
 * record for the name and avatar. takeAccount compares the stored uid with m_accountUid on
 * appearance, after a web login, and before opening a pack or the invitation-code screen, so
 * figures from an earlier account are cleared instead of shown or handed on. Chat-connection
 * frames set the title, retry the login when the check fails, and refresh the player's record.
 */
#include "giftFirstViewController.h"

#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>

#include "ActivityIndicator.h"
#include "AppDelegate.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "ChatConnection.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "ScreenRegistry.h"
#include "UserDefaults.h"
#include "ViewBorder.h"
#include "ViewCorners.h"
#include "WebView.h"
#include "giftDetailViewController.h"
#include "receiveInviteGiftController.h"

namespace {

// requestFinished and requestFailed act only on ReportTag, so replies carrying either of the other
// tags pass through them with no effect.
enum Tag { LoginTag = 1, CheckTag = 2, ReportTag = 3 };

const QString kTitle = QStringLiteral("特权礼包");
const QString kNotConnected = QStringLiteral("未连接...");

// Each call reads the stored value afresh, so a uid or token that a later login stores is seen at
// once.
QString defaultsText(const QString &key)
{
    return UserDefaults::standard().stringValue(key);
}

} // namespace

giftFirstViewController::giftFirstViewController(QObject *parent)
    : socketViewController(QStringLiteral("giftFirstViewController"), parent)
{
    // The lambda captures this, so the destructor must remove the observer before the screen goes.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("GO_FORGROUND"),
                                                    [this](const Notification &) { goForeground(); });
}

giftFirstViewController::~giftFirstViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void giftFirstViewController::viewDidLoad()
{
    socketViewController::viewDidLoad();
    setTitle(kTitle);
    m_rightButton = setRightTitleButton(QStringLiteral("calendarButton"), QStringLiteral("日历"));
    connect(m_rightButton, &Button::touchUpInside, this, [this] { rightBtnAction(); });

    m_imageView = outlet<ImageView>(QStringLiteral("imageView"));
    m_userLabel = outlet<Label>(QStringLiteral("userLabel"));
    m_daysLabel = outlet<Label>(QStringLiteral("daysLabel"));
    m_inviteNumLabel = outlet<Label>(QStringLiteral("inviteNumLabel"));
    m_theField = outlet<TextField>(QStringLiteral("theField"));
    m_inputView = outlet<QWidget>(QStringLiteral("inputView"));
    m_firstView = outlet<QWidget>(QStringLiteral("firstView"));
    m_continuesView = outlet<QWidget>(QStringLiteral("continuesView"));
    m_inviteView = outlet<QWidget>(QStringLiteral("inviteView"));
    m_activityView = outlet<ActivityIndicator>(QStringLiteral("activityView"));
    // The layout's own picture is kept so takeAccount can put it back when an account's avatar has
    // to go.
    if (m_imageView)
        m_layoutPicture = m_imageView->image();
    if (m_theField)
        m_theField->setDelegate(this);
    // A gift button's tag picks the pack type, and giftDetail ignores any tag outside 1 to 3.
    for (const char *name : {"firstBtn", "continuesBtn", "inviteBtn"}) {
        if (auto *button = outlet<Button>(QString::fromLatin1(name)))
            connect(button, &Button::touchUpInside, this, [this](Button *sender) { giftDetail(sender->tag()); });
    }
    // The filter turns any press on the background into tapBg, which closes the keyboard.
    view()->installEventFilter(this);

    const QColor grey(188, 188, 188);
    // A panel missing from the layout comes back null through its QPointer and is skipped.
    for (QWidget *panel : {m_inviteView.data(), m_inputView.data(), m_firstView.data(), m_continuesView.data()}) {
        if (!panel)
            continue;
        ViewCorners::apply(panel, 8);
        ViewBorder::apply(panel, 1, grey);
    }

    // Seeding the uid here keeps the next takeAccount from wiping what this load fetches for the
    // same account.
    m_accountUid = defaultsText(QStringLiteral("friend_login_uid"));
    m_login = new AccountLogin(this, AccountLoginPolicy::giftHub(), this);
    // A reusable login fetches the report, the record and the name right away. Otherwise the web
    // login runs, and these arrive later through the socket reply or takeAccount.
    if (AccountLogin::isLoginReusable()) {
        m_login->start(); // hides the login, makes this screen the receiver and connects
        getUserGiftMessage();
        lookUpMyself();
        setUserInfo();
    } else {
        login();
    }
}

void giftFirstViewController::ensureLoginWebView()
{
    // The page is created lazily, so a second login or a failed check reuses the same page.
    if (m_loginWebView)
        return;
    // The account server's page, over the whole screen, made only when a login needs it.
    auto *web = new WebView(view());
    web->setObjectName(QStringLiteral("loginWebView"));
    web->setGeometry(view()->rect());
    web->setDelegate(m_login);
    m_loginWebView = web;
    // Raising the spinner keeps it above the full-screen page just added.
    if (m_activityView)
        m_activityView->raise();
}

void giftFirstViewController::login()
{
    ensureLoginWebView();
    m_login->login();
}

void giftFirstViewController::loginLeave(bool animated)
{
    if (NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(animated);
}

void giftFirstViewController::viewDidAppear(bool animated)
{
    socketViewController::viewDidAppear(animated);
    // Another account may have signed in on a screen this one opened (the calendar).
    takeAccount();
    // The title goes back to the plain name only while the client reports a connection; otherwise
    // the last status title stays.
    AppDelegate *app = AppDelegate::shared();
    if (app && app->clientConnectFlag())
        setTitle(kTitle);
}

void giftFirstViewController::goForeground()
{
    if (AppDelegate *app = AppDelegate::shared()) {
        app->setSocketDelegate(this);
        app->setClient();
    }
}

void giftFirstViewController::goBack()
{
    // Pending requests are cancelled first so no reply reaches this screen after it is dismissed.
    cancelRequests();
    if (AppDelegate *app = AppDelegate::shared()) {
        // Unhooks this screen only: a screen that took the connection over keeps it.
        if (app->chatConnection() && app->chatConnection()->thesocketdelegate() == this)
            app->setSocketDelegate(nullptr);
        app->setClient();
    }
    dismissViewControllerAnimated(false);
}

// ---- Actions ----------------------------------------------------------------------------------

void giftFirstViewController::giftDetail(int tag)
{
    NavigationController *nav = navigationController();
    // Without a navigation controller, or with a tag other than 1, 2 or 3, nothing opens.
    if (!nav || tag < 1 || tag > 3)
        return;
    takeAccount(); // a pack gets the signed-in account's figures, or none
    // The pack screen gets the last report's figures and regions. After an account change with no
    // report yet, these are zeros and an empty region list.
    auto *detail = new giftDetailViewController;
    detail->setGiftType(tag);
    detail->setMaxInvite(m_maxInvite);
    detail->setMindays(m_mindays);
    detail->setContinueloginDays(m_continueloginDays);
    detail->setInvitedNum(m_invitedNum);
    detail->setTownArray(m_townArray);
    handOnContext(detail);
    nav->pushViewController(detail, true);
}

bool giftFirstViewController::textFieldShouldReturn(TextField *textField)
{
    NavigationController *nav = navigationController();
    if (!nav)
        return true;
    takeAccount();
    auto *screen = new receiveInviteGiftController;
    // A null field hands an empty code to the invitation screen.
    screen->setCodeStr(textField ? textField->text() : QString());
    screen->setTownArray(m_townArray);
    handOnContext(screen);
    nav->pushViewController(screen, true);
    return true;
}

void giftFirstViewController::tapBg()
{
    if (m_theField)
        m_theField->resignFirstResponder();
}

bool giftFirstViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::MouseButtonPress)
        tapBg();
    return socketViewController::eventFilter(watched, event);
}

void giftFirstViewController::rightBtnAction()
{
    NavigationController *nav = navigationController();
    ViewController *calendar = ScreenRegistry::create(QStringLiteral("calendarViewController"));
    // With no navigation controller or no registered calendar, nothing opens, and deleting a null
    // calendar does nothing.
    if (!nav || !calendar) {
        delete calendar;
        return;
    }
    handOnContext(calendar);
    nav->pushViewController(calendar, true);
}

// ---- The player -------------------------------------------------------------------------------

void giftFirstViewController::lookUpMyself()
{
    // This runs again after the friend list arrives (command 18), so the record reflects the
    // newest insert.
    m_myself = DBOperator::queryFriend(defaultsText(QStringLiteral("friend_login_uid")));
}

void giftFirstViewController::setUserInfo()
{
    // Only a plain picture id names an avatar; anything else leaves the picture as it is.
    if (m_imageView && !m_myself.avatar.isEmpty() && CommonUtil::isPlainPictureId(m_myself.avatar)) {
        // A picture id with no local file path leaves the avatar unchanged.
        const QString path = BussinessUtil::imagePathByName(m_myself.avatar);
        if (!path.isEmpty())
            m_imageView->setImage(QPixmap(path));
    }
    if (m_userLabel)
        m_userLabel->setText(m_myself.fName);
}

// ---- The account --------------------------------------------------------------------------------

void giftFirstViewController::loginShowUser()
{
    // The login page's callback stored the user id of the account signing in.
    takeAccount();
}

void giftFirstViewController::takeAccount()
{
    const QString uid = defaultsText(QStringLiteral("friend_login_uid"));
    // The same uid, including both being empty, means nothing changed, and everything shown stays.
    if (uid == m_accountUid)
        return;
    m_accountUid = uid;
    // Nothing of the old account stays: its figures, regions and own record go, and the
    // report and the record are asked again for the new one when its login stands.
    m_invitedNum = m_maxInvite = m_mindays = m_continueloginDays = 0;
    m_townArray = QJsonArray();
    // A default record has an empty avatar, so setUserInfo leaves the restored layout picture
    // alone.
    m_myself = friendRule();
    for (Label *label : {m_daysLabel.data(), m_inviteNumLabel.data(), m_userLabel.data()})
        if (label)
            label->clear();
    if (m_imageView)
        m_imageView->setImage(m_layoutPicture);
    // Without both a uid and a token no request goes out, and the screen stays blank until a later
    // sign-in stores them.
    if (uid.isEmpty() || defaultsText(QStringLiteral("friend_login_token")).isEmpty())
        return;
    getUserGiftMessage();
    lookUpMyself();
    setUserInfo();
}

// ---- The login report -----------------------------------------------------------------------

void giftFirstViewController::getUserGiftMessage()
{
    // Progress shown here is hidden in reportReplied or in requestFailed.
    showProgress();
    const QString address = BussinessUtil::getFormatDataURLWithName(
        QStringLiteral("giftpack_op"),
        {QStringLiteral("op=login"), QStringLiteral("uid=") + defaultsText(QStringLiteral("friend_login_uid")),
         QStringLiteral("token=") + defaultsText(QStringLiteral("friend_login_token"))});
    // StrictMode makes QUrl mark malformed input invalid rather than repairing it.
    auto *request = new HttpRequest(QUrl(address, QUrl::StrictMode));
    request->setTag(ReportTag);
    AccountLogin::stampLogin(request);
    request->setDelegate(this);
    setHttpRequest(request);
    request->startAsynchronous();
}

void giftFirstViewController::requestFinished(HttpRequest *request)
{
    if (request->tag() == ReportTag)
        reportReplied(request);
}

void giftFirstViewController::requestFailed(HttpRequest *request)
{
    if (request->tag() == ReportTag)
        hideProgress();
}

void giftFirstViewController::reportReplied(HttpRequest *request)
{
    hideProgress();
    // A report asked with another login than the stored one is not the signed-in account's.
    if (!AccountLogin::isForStoredLogin(request))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(request->responseData());
    if (!doc.isObject())
        return;
    const QJsonValue reply(doc.object());
    const QJsonValue ret = getObjectFromDict(reply, QStringLiteral("ret_login"));
    // Unless the code is 1 and ret_login is an object, the figures and labels keep their previous
    // values.
    if (getIntFromDict(reply, QStringLiteral("code")) != 1 || !ret.isObject())
        return;
    m_invitedNum = getIntFromDict(ret, QStringLiteral("invite"));
    m_maxInvite = getIntFromDict(ret, QStringLiteral("maxinvite"));
    m_mindays = getIntFromDict(ret, QStringLiteral("min"));
    // Login days are floored at 1, so a missing or zero lg shows as day 1.
    m_continueloginDays = qMax(1, getIntFromDict(ret, QStringLiteral("lg")));
    const QJsonValue towns = getObjectFromDict(ret, QStringLiteral("town"));
    // A town value that is not an array empties the regions rather than keeping the old list.
    m_townArray = towns.isArray() ? towns.toArray() : QJsonArray();
    if (m_daysLabel)
        m_daysLabel->setText(QStringLiteral("连续登录第%1天，连续登录%2天有惊喜!").arg(m_continueloginDays).arg(m_mindays));
    if (m_inviteNumLabel)
        m_inviteNumLabel->setText(
            QStringLiteral("已成功邀请 %1 名好友 %2/%3").arg(m_invitedNum).arg(m_invitedNum).arg(m_maxInvite));
}

// ---- The chat connection ----------------------------------------------------------------------

void giftFirstViewController::sendFrame(int command)
{
    // A frame is written only when the application delegate exists, and each frame carries the
    // stored uid.
    if (AppDelegate *app = AppDelegate::shared())
        app->writeData(BussinessUtil::getWriteSOcketData(command, QStringLiteral("server"), 0,
                                                         defaultsText(QStringLiteral("friend_login_uid")), 1, 0, 0));
}

void giftFirstViewController::socketReadSuccess(int command, const QVariantMap &message)
{
    const QVariant content = message.value(QStringLiteral("content"));
    // Command 1000 sets the navigation title from the content, and any command not listed below is
    // ignored.
    switch (command) {
    case 1000:
        if (NavigationController *nav = navigationController())
            nav->setTitle(content.toString());
        return;
    case 8:
        // Content 1 means the check passed: the report and record are fetched and frames 17 and 29
        // go out. Any other value shows 验证失败 and passes the reply to the login, after making sure
        // its page exists.
        if (content.toInt() == 1) {
            setTitle(QStringLiteral("连接成功"));
            getUserGiftMessage();
            lookUpMyself();
            sendFrame(17);
            sendFrame(29);
        } else {
            CommonUtil::showToast(QStringLiteral("验证失败"));
            setTitle(kNotConnected);
            ensureLoginWebView();
            m_login->socketLoginReply(message); // empties the six keys and logs in again
        }
        return;
    case 18:
        // The content is used only when it converts to a friend list. The list is stored and the
        // player's record reloaded, but the name and avatar are not redrawn here.
        if (content.canConvert<QList<friendRule>>()) {
            DBOperator::insertAddress(content.value<QList<friendRule>>(), 18);
            lookUpMyself();
        }
        return;
    default:
        return;
    }
}

void giftFirstViewController::socketDisConnect()
{
    // A lost connection changes only the title, and the figures shown stay.
    setTitle(kNotConnected);
}
