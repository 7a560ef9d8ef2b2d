#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "HttpRequestDelegate.h"
#include "WebView.h"

class ActivityIndicator;
class HttpRequest;
class socketDelegate;

// What the screens that sign in (the sign-in calendar, the friends hub, the gift hub) do
// differently around the same login.
struct AccountLoginPolicy
{
    int loginTag = 2;
    int checkTag = 3;
    // A login reply that is not JSON or whose "result" is not 1: the indicator is hidden
    // and this toast shown.
    QString badLoginReplyToast = QStringLiteral("请求登录失败，请稍后重试");
    // A callback without "&uid=": the toast "连接登录页面出错", then the screen leaves.
    bool leaveOnCallbackWithoutUid = false;
    bool leaveAnimated = false;
    // A check answering 1 without an address (empty: nothing shown).
    QString checkWithoutAddressToast;
    // A check answering other than 1 (empty: nothing shown), and whether a new login starts.
    QString checkRefusedToast = QStringLiteral("账号验证失败,请重新登录");
    bool loginAgainOnCheckRefused = true;
    // A failed check request (empty: nothing shown).
    QString checkFailedToast = QStringLiteral("登录失败，请稍后重试");
    // Whether a failed page load is read: the failing address when it is the account
    // server's callback, else the toast "连接登录页面出错" (and leaving, as for a callback).
    bool readFailedLoadDescription = false;

    static AccountLoginPolicy signCalendar();
    static AccountLoginPolicy friendsHub();
    static AccountLoginPolicy giftHub();
};

// The screen that hosts the login: its web view, indicator and request slot.
class AccountLoginHost
{
public:
    virtual ~AccountLoginHost() = default;
    virtual WebView *loginWebView() const = 0;
    virtual ActivityIndicator *activityView() const = 0;
    // Puts the login's request into the screen's request slot.
    virtual void setLoginRequest(HttpRequest *request) = 0;
    // The screen that receives the connection's events once the login stands.
    virtual socketDelegate *loginReceiver() = 0;
    // The callback stored the user id and user name.
    virtual void loginShowUser() {}
    // A callback without a user id, where the policy leaves the screen.
    virtual void loginLeave(bool animated) {}
};

// The game-account login: reuse of a login less than 30 days old, or the account server's
// web login (request, login page, callback), its check (the chat server's address and a
// chat token), then the chat connection, whose SocketLogin reply accepts or refuses.
//
// The login lives in six user-defaults texts: "friend_login_uid", "friend_login_username"
// (as it stands in the callback address, percent escapes kept), "host_ip", "host_port",
// "friend_login_token" and "last_login_time" ("yyyy-MM-dd HH:mm:ss +0000", UTC).
// No token is logged or shown: request logs mask "token=", and neither the check reply
// nor the callback address is logged.
class AccountLogin : public QObject, public WebViewDelegate, public HttpRequestDelegate
{
    Q_OBJECT
public:
    static inline const QString kClientId = QStringLiteral("58294");

    AccountLogin(AccountLoginHost *host, const AccountLoginPolicy &policy, QObject *parent = nullptr);

    const AccountLoginPolicy &policy() const { return m_policy; }
    QString loginUrl() const { return m_loginUrl; }

    // The reuse test on "last_login_time": it must order after the same form of the moment
    // 30 days before now. A reused login hides the web view and the indicator, makes the
    // host the receiver and connects (true); otherwise a fresh login starts (false).
    bool start();
    static bool isLoginReusable();
    // Starts a fresh login: gives the stored login up (giveUpLogin), shows the web view and
    // the indicator, asks for the login page.
    void login();
    // The SocketLogin reply (command 8): true when accepted; otherwise the six keys become
    // "" and a new login starts.
    bool socketLoginReply(const QVariantMap &message);

    // Gives up the stored login: the six keys become "".
    static void clearLogin();
    // A login that is replaced (it lapsed, or is too old to reuse) is given up: its time and
    // token become "", so it is neither reused nor connected again. The user id stays until
    // a callback stores the next one.
    static void giveUpLogin();

    // One account at a time: a request made with the stored login carries that login (user
    // id and token) in its user info, and its reply is read only while that login is still
    // the stored one. A request without it is no account's and always read.
    static void stampLogin(HttpRequest *request);
    static bool isForStoredLogin(const HttpRequest *request);
    // The present moment as "last_login_time" stores it.
    static QString loginTimeText(const QDateTime &moment);

    // The addresses, as texts.
    static QString loginRequestAddress();
    static QString checkRequestAddress();
    static QString registrationAddress();
    // The login page for a login reply's "loginurl" and "token".
    static QString loginPageAddress(const QString &loginUrl, const QString &token);

    // What a callback address holds.
    struct Callback
    {
        bool isCallback = false; // holds "mod=callbackLogin"
        bool hasUid = false;     // holds "&uid="
        QString uid, username, token;
    };
    static Callback readCallback(const QString &address);
    // Whether the address is on the account server (scheme, host and port).
    static bool isAccountServer(const QUrl &url);

    // A page of the login failed to load at that address (the gift hub's policy).
    void failedLoadAt(const QUrl &address);

    // WebViewDelegate
    bool webViewShouldStartLoad(WebView *webView, const QUrl &url) override;
    void webViewDidFinishLoad(WebView *webView) override;
    void webViewDidFailLoad(WebView *webView, const QString &error) override;
    // HttpRequestDelegate
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

private:
    void showLogin();
    void hideLogin();
    void connectChat();
    void takeCallback(const Callback &callback);
    void loginReplied(HttpRequest *request);
    void checkReplied(HttpRequest *request);
    void send(const QString &address, int tag, const QVariantMap &info = {});

    AccountLoginHost *m_host;
    AccountLoginPolicy m_policy;
    QString m_loginUrl;
    QString m_takenCallback; // the callback address last taken from the page
};
