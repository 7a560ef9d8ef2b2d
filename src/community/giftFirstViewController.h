#pragma once

#include <QJsonArray>
#include <QPointer>

#include "AccountLogin.h"
#include "HttpRequestDelegate.h"
#include "Models.h"
#include "TextField.h"
#include "socketDelegate.h"
#include "socketViewController.h"

#include "ActivityIndicator.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "WebView.h"

// The privilege-gift hub "特权礼包": signs in with the game account (a stored login of less
// than 30 days is reused), reports the day's login to the content server ("giftpack_op",
// op=login) and shows the player, the login days, the invitations and the three gift packs.
// A gift button opens the pack, return in the code field opens the invitation-code screen,
// "日历" opens the sign-in calendar. Layout "giftFirstViewController".
//
// Requests by tag: 1 the account server's login request, 2 its check, 3 the login report.
class giftFirstViewController : public socketViewController,
                                public AccountLoginHost,
                                public socketDelegate,
                                public HttpRequestDelegate,
                                public TextFieldDelegate
{
    Q_OBJECT
public:
    explicit giftFirstViewController(QObject *parent = nullptr);
    ~giftFirstViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void goBack() override;

    // Layout actions.
    void giftDetail(int tag);
    void rightBtnAction();
    void tapBg();
    bool textFieldShouldReturn(TextField *textField) override;

    void getUserGiftMessage();
    void setUserInfo();
    void login();
    void goForeground();

    // socketDelegate
    void socketReadSuccess(int command, const QVariantMap &message) override;
    void socketDisConnect() override;
    // HttpRequestDelegate
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;
    // AccountLoginHost
    WebView *loginWebView() const override { return m_loginWebView; }
    ActivityIndicator *activityView() const override { return m_activityView; }
    void setLoginRequest(HttpRequest *request) override { setHttpRequest(request); }
    socketDelegate *loginReceiver() override { return this; }
    void loginLeave(bool animated) override;
    void loginShowUser() override;

    // What the report gave.
    int invitedNum() const { return m_invitedNum; }
    int maxInvite() const { return m_maxInvite; }
    int mindays() const { return m_mindays; }
    int continueloginDays() const { return m_continueloginDays; }
    QJsonArray townArray() const { return m_townArray; }
    const friendRule &myself() const { return m_myself; }
    AccountLogin *accountLogin() const { return m_login; }

    Label *daysLabel() const { return m_daysLabel; }
    Label *inviteNumLabel() const { return m_inviteNumLabel; }
    Label *userLabel() const { return m_userLabel; }
    ImageView *imageView() const { return m_imageView; }
    TextField *theField() const { return m_theField; }
    Button *calendarButton() const { return m_rightButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureLoginWebView();
    void lookUpMyself();
    void reportReplied(HttpRequest *request);
    void sendFrame(int command);
    // The signed-in account is the one this screen shows; when another one has signed in,
    // everything shown of the old one goes and the new one's is asked for.
    void takeAccount();

    QPointer<ImageView> m_imageView;
    QPointer<Label> m_userLabel, m_daysLabel, m_inviteNumLabel;
    QPointer<TextField> m_theField;
    QPointer<QWidget> m_inputView, m_firstView, m_continuesView, m_inviteView;
    QPointer<WebView> m_loginWebView;
    QPointer<ActivityIndicator> m_activityView;
    QPointer<Button> m_rightButton;
    AccountLogin *m_login = nullptr;

    friendRule m_myself;
    int m_invitedNum = 0;
    int m_maxInvite = 0;
    int m_mindays = 0;
    int m_continueloginDays = 0;
    QJsonArray m_townArray;
    QString m_accountUid; // the account the figures, regions and record shown are of
    QPixmap m_layoutPicture; // the avatar view's picture before any account's
};
