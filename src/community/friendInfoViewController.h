#pragma once

#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "TextField.h"
#include <QPointer>

#include "Models.h"
#include "socketDelegate.h"
#include "socketViewController.h"


// "详细资料": one user's profile. Opened for a friend (comeFrom 0) it offers the chat
// ("发送消息"); for a search hit (1, "添加到通讯录") or a nearby player (2, "打招呼") it
// sends a friend request with the greeting typed into its panel, and goes back.
// The screen receives the connection's events while it is on top.
class friendInfoViewController : public socketViewController, public socketDelegate
{
    Q_OBJECT
public:
    explicit friendInfoViewController(QObject *parent = nullptr);
    ~friendInfoViewController() override;

    void setTheFriend(const friendRule &user) { theFriend = user; }
    void setComeFrom(int from) { comeFrom = from; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void addFriendBtnAction();
    void sendBtnAction();
    void cancelBtnAction();
    void goForeground();

    void socketReadSuccess(int command, const QVariantMap &message) override;
    void socketDisConnect() override;

    friendRule theFriend;
    int comeFrom = 0;

private:
    QPointer<Button> m_button;
    QPointer<QWidget> m_checkView;
    QPointer<TextField> m_checkField;
};
