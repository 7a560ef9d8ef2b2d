/*
 * Shows one user's profile from theFriend and, depending on comeFrom, either opens the chat with
 * that user or collects a greeting in a hidden check panel and sends a friend request over the
 * chat connection. theFriend and comeFrom must be set before the view loads, because viewDidLoad
 * reads them once to fill the labels and to title the main button. While on screen it makes itself
 * the connection's socket delegate, on appearing and on each foreground notification. It gives
 * that role up on disappearing or destruction, but only if it still holds it. The socket events it
 * handles are the login reply, which it answers with a post-login message, and disconnection, both
 * shown through the title.
 */
#include "friendInfoViewController.h"

#include "AppDelegate.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "ChatConnection.h"
#include "FriendCells.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "TextField.h"
#include "UserDefaults.h"
#include "ViewBorder.h"
#include "ViewCorners.h"
#include "friendsViewController.h"

namespace {

// Reads the account id saved under friend_login_uid; both messages this screen writes use it as
// the sender id.
QString loginUid()
{
    return UserDefaults::standard().stringValue(QStringLiteral("friend_login_uid"));
}

} // namespace

friendInfoViewController::friendInfoViewController(QObject *parent)
    : socketViewController(QStringLiteral("friendInfoViewController"), parent)
{
    // Each foreground notification makes this screen the socket delegate again and restarts the
    // client, the same as appearing does.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("GO_FORGROUND"),
                                                    [this](const Notification &) { goForeground(); });
}

friendInfoViewController::~friendInfoViewController()
{
    AppDelegate *app = AppDelegate::shared();
    // The delegate is cleared only if it is still this screen; a screen that took the connection
    // over afterwards keeps it.
    if (app && app->chatConnection() && app->chatConnection()->thesocketdelegate() == static_cast<socketDelegate *>(this))
        app->setSocketDelegate(nullptr);
}

void friendInfoViewController::viewDidLoad()
{
    socketViewController::viewDidLoad();
    Layout *l = layout();
    if (QWidget *mine = l->outlet<QWidget>(QStringLiteral("myselfView")))
        mine->show();
    // The labels are filled once here from theFriend, so changing theFriend after load does not
    // refresh them.
    showAvatar(l->outlet<ImageView>(QStringLiteral("theImageView")), theFriend.avatar);
    if (Label *id = l->outlet<Label>(QStringLiteral("userIDLabel")))
        id->setText(QStringLiteral("ID:%1").arg(theFriend.fId));
    if (Label *name = l->outlet<Label>(QStringLiteral("userNameLabel")))
        name->setText(oneLineText(theFriend.fName));
    if (Label *sign = l->outlet<Label>(QStringLiteral("signLabel")))
        sign->setText(theFriend.perSign);
    if (Label *region = l->outlet<Label>(QStringLiteral("addressLabel")))
        region->setText(oneLineText(regionText(theFriend.province, theFriend.city)));
    if (QWidget *center = l->outlet<QWidget>(QStringLiteral("centerView")))
        ViewCorners::apply(center, 5);
    // The check panel starts hidden; addFriendBtnAction shows it, and sendBtnAction and
    // cancelBtnAction hide it again.
    m_checkView = l->outlet<QWidget>(QStringLiteral("checkView"));
    if (m_checkView) {
        ViewCorners::apply(m_checkView, 5);
        ViewBorder::apply(m_checkView, 1, QColor(186, 185, 185));
        m_checkView->hide();
    }
    m_checkField = l->outlet<TextField>(QStringLiteral("checkField"));
    setTitle(QStringLiteral("详细资料"));

    m_button = l->outlet<Button>(QStringLiteral("theButton"));
    if (m_button) {
        // Only comeFrom 0, 1 and 2 pick a title; any other value keeps the layout's title, and
        // addFriendBtnAction then does nothing.
        if (comeFrom == 0)
            m_button->setTitle(QStringLiteral("发送消息"));
        else if (comeFrom == 1)
            m_button->setTitle(QStringLiteral("添加到通讯录"));
        else if (comeFrom == 2)
            m_button->setTitle(QStringLiteral("打招呼"));
        connect(m_button, &QAbstractButton::clicked, this, [this] { addFriendBtnAction(); });
    }
    if (Button *send = l->outlet<Button>(QStringLiteral("sendBtn")))
        connect(send, &QAbstractButton::clicked, this, [this] { sendBtnAction(); });
    if (Button *cancel = l->outlet<Button>(QStringLiteral("cancelBtn")))
        connect(cancel, &QAbstractButton::clicked, this, [this] { cancelBtnAction(); });
}

void friendInfoViewController::viewWillAppear(bool animated)
{
    socketViewController::viewWillAppear(animated);
    // The delegate is taken on every appearance, not only at load, because another screen may have
    // held it in between.
    goForeground();
}

void friendInfoViewController::goForeground()
{
    if (AppDelegate *app = AppDelegate::shared()) {
        // The delegate is set before setClient is called.
        app->setSocketDelegate(this);
        app->setClient();
    }
}

void friendInfoViewController::viewWillDisappear(bool animated)
{
    socketViewController::viewWillDisappear(animated);
    AppDelegate *app = AppDelegate::shared();
    if (app && app->chatConnection() && app->chatConnection()->thesocketdelegate() == static_cast<socketDelegate *>(this))
        app->setSocketDelegate(nullptr);
}

void friendInfoViewController::addFriendBtnAction()
{
    // A friend's profile (0) goes straight to the chat and never shows the panel.
    if (comeFrom == 0) {
        openChatScreen(this, theFriend);
        return;
    }
    if (comeFrom != 1 && comeFrom != 2)
        return;
    if (m_checkView) {
        m_checkView->show();
        m_checkView->raise();
    }
    // Only the search case (1) gives the greeting field the keyboard; the nearby case (2) shows
    // the panel without focus.
    if (comeFrom == 1 && m_checkField)
        m_checkField->becomeFirstResponder();
}

void friendInfoViewController::sendBtnAction()
{
    if (m_checkField)
        m_checkField->resignFirstResponder();
    AppDelegate *app = AppDelegate::shared();
    // A request the user takes as sent needs a live connection; otherwise panel and
    // greeting stay for another try (the check has started a connection).
    if (!app || !app->clientConnectFlag()) {
        setTitle(QStringLiteral("未连接..."));
        return;
    }
    // The greeting may be empty. It goes out as UTF-8 content, addressed to theFriend.fId with
    // receiver type 1 and the login uid as sender.
    const QString greeting = m_checkField ? m_checkField->text() : QString();
    app->writeData(BussinessUtil::getWriteSOcketData(int(SocketCommand::FriendRequest), theFriend.fId, 1, loginUid(), 1, 0,
                                                     0, greeting.toUtf8()));
    if (m_checkView)
        m_checkView->hide();
    if (NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void friendInfoViewController::cancelBtnAction()
{
    if (m_checkField)
        m_checkField->resignFirstResponder();
    if (m_checkView)
        m_checkView->hide();
}

void friendInfoViewController::socketReadSuccess(int command, const QVariantMap &message)
{
    // Only the login reply is handled; every other command is ignored on this screen.
    if (command != int(SocketCommand::SocketLogin))
        return;
    // Content 1 means the login was accepted, and the post-login message goes to the server with
    // the login uid. Any other value sets the not-connected title.
    if (message.value(QStringLiteral("content")).toInt() == 1) {
        if (AppDelegate *app = AppDelegate::shared())
            app->writeData(BussinessUtil::getWriteSOcketData(int(SocketCommand::PostLogin), QStringLiteral("server"), 0,
                                                             loginUid(), 1, 0, 0));
    } else {
        setTitle(QStringLiteral("未连接..."));
    }
}

void friendInfoViewController::socketDisConnect()
{
    // The title is the only sign of the lost connection; the check panel stays as it was.
    setTitle(QStringLiteral("未连接..."));
}
