/*
 * Drives one login at a time through its stages and keeps the result in user defaults. start
 * either reuses the stored login or calls login, which sends the login request. requestFinished
 * routes the reply by request tag; the login reply loads the login page into the host's web view,
 * whose callback navigation is caught in webViewShouldStartLoad and sent on as a check request.
 * The check reply stores the chat server's address and token and connects. The policy changes only
 * tags, toasts, and whether to leave or log in again, while m_takenCallback is shared by the
 * navigation and failed-load paths so that one callback is checked once.
 */
#include "AccountLogin.h"

#include <QJsonDocument>
#include <QLocale>

#include "ActivityIndicator.h"
#include "AppDelegate.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "DeviceIdentifier.h"
#include "Endpoints.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "LoginCheckReply.h"
#include "UserDefaults.h"
#include "socketDelegate.h"

namespace {

// The six user-defaults keys that hold the login: clearLogin empties all of them, giveUpLogin only
// the time and the token.
const char *const kLoginKeys[] = {"last_login_time", "friend_login_token", "friend_login_uid",
                                  "host_ip",         "host_port",          "friend_login_username"};

// Keys in a request's user info for the uid and token it was sent with, which isForStoredLogin
// compares against the stored ones.
const QString kStampUid = QStringLiteral("login_uid");
const QString kStampToken = QStringLiteral("login_token");
const QString kCheckUid = QStringLiteral("check_uid"); // the user id a check is asked for

QString stored(const char *key)
{
    return UserDefaults::standard().stringValue(QString::fromLatin1(key));
}

void put(const char *key, const QString &value)
{
    UserDefaults::standard().setString(QString::fromLatin1(key), value);
}

// The value after the first marker, up to the next "&" or the end of the text.
QString valueAfter(const QString &text, const QString &marker)
{
    // Example: text "x?mod=a&uid=42&username=b" with marker "&uid=" gives "42"; a missing marker,
    // or one at the very end of the text, gives an empty text.
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return QStringLiteral("");
    const qsizetype from = at + marker.size();
    const qsizetype end = text.indexOf(QLatin1Char('&'), from);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

} // namespace

// ---- Policies ---------------------------------------------------------------------------------

AccountLoginPolicy AccountLoginPolicy::signCalendar()
{
    // The defaults of AccountLoginPolicy as they stand: tags 2 and 3, a new login when a check is
    // refused, and a toast for a failed check.
    return {};
}

AccountLoginPolicy AccountLoginPolicy::friendsHub()
{
    // Uses tags 1 and 2, leaves the screen without animation on a callback without a user id,
    // shows nothing on a refused or failed check, and does not start a new login after a refusal.
    AccountLoginPolicy p;
    p.loginTag = 1;
    p.checkTag = 2;
    p.leaveOnCallbackWithoutUid = true;
    p.leaveAnimated = false;
    p.checkWithoutAddressToast = QStringLiteral("ip和端口分配错误，请稍后重试");
    p.checkRefusedToast = QString();
    p.loginAgainOnCheckRefused = false;
    p.checkFailedToast = QString();
    return p;
}

AccountLoginPolicy AccountLoginPolicy::giftHub()
{
    // Built on friendsHub, so it shares its tags and its leaving rule; it adds a toast for a bad
    // login reply, leaves animated, and reads failed page loads through failedLoadAt.
    AccountLoginPolicy p = friendsHub();
    p.badLoginReplyToast = QStringLiteral("返回错误");
    p.leaveAnimated = true;
    p.checkRefusedToast = QStringLiteral("登录失败");
    p.readFailedLoadDescription = true;
    return p;
}

// ---- Addresses ----------------------------------------------------------------------------------

QString AccountLogin::loginRequestAddress()
{
    // kClientId goes in as the appid query value after the server root that Endpoints supplies.
    return Endpoints::accountServer() + QStringLiteral("/login.aspx?op=login&appid=") + kClientId;
}

QString AccountLogin::checkRequestAddress()
{
    return Endpoints::accountServer() + QStringLiteral("/login.aspx?op=check&appid=") + kClientId;
}

QString AccountLogin::registrationAddress()
{
    return Endpoints::accountServer() + QStringLiteral("/register.aspx");
}

QString AccountLogin::loginPageAddress(const QString &loginUrl, const QString &token)
{
    // The registration address goes in as it is, its own "?" included.
    QString address = QStringLiteral("%1?token=%2&regurl=").arg(loginUrl, token);
    // The replace below runs over the whole built address, so a "login.aspx" inside loginUrl
    // becomes "login_m.aspx" while "register.aspx" is left alone: loginUrl "S/login.aspx" and
    // token "t" give "S/login_m.aspx?token=t&regurl=" + server +
    // "/register.aspx?tgm=SL0040&denycallbackurl=null".
    address += registrationAddress() + QStringLiteral("?tgm=SL0040");
    address += QStringLiteral("&denycallbackurl=null");
    address.replace(QStringLiteral("login.aspx"), QStringLiteral("login_m.aspx"));
    return address;
}

bool AccountLogin::isAccountServer(const QUrl &url)
{
    const QUrl server(Endpoints::accountServer());
    const int defaultPort = server.scheme() == QLatin1String("https") ? 443 : 80;
    return url.scheme() == server.scheme() && url.host() == server.host()
        && url.port(defaultPort) == server.port(defaultPort);
}

AccountLogin::Callback AccountLogin::readCallback(const QString &address)
{
    Callback c;
    c.isCallback = address.contains(QStringLiteral("mod=callbackLogin"));
    c.hasUid = address.contains(QStringLiteral("&uid="));
    // Values are read only when both markers are present; otherwise uid, username and token stay
    // empty, and the two flags tell the caller which case it is.
    if (!c.isCallback || !c.hasUid)
        return c;
    // Each value ends at the next "&", with its percent escapes kept as they stood in the address.
    c.uid = valueAfter(address, QStringLiteral("&uid="));
    c.username = valueAfter(address, QStringLiteral("&username="));
    c.token = valueAfter(address, QStringLiteral("&token="));
    return c;
}

// ---- Stored login ---------------------------------------------------------------------------------

QString AccountLogin::loginTimeText(const QDateTime &moment)
{
    // The C locale and fixed-width fields make these texts sort in the same order as the moments
    // they stand for, which isLoginReusable relies on.
    return QLocale::c().toString(moment.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

bool AccountLogin::isLoginReusable()
{
    const QString stored = UserDefaults::standard().stringValue(QStringLiteral("last_login_time"));
    if (stored.isEmpty())
        return false;
    // 2592000 seconds is 30 days; the test compares texts, so a stored value in another form is
    // ordered by its characters alone.
    const QString limit = loginTimeText(Clock::now().addSecs(-2592000));
    return stored > limit;
}

void AccountLogin::clearLogin()
{
    // Each key is set to an empty text rather than removed, so stored() reads "" for it
    // afterwards.
    for (const char *key : kLoginKeys)
        put(key, QStringLiteral(""));
}

void AccountLogin::giveUpLogin()
{
    put("last_login_time", QStringLiteral(""));
    put("friend_login_token", QStringLiteral(""));
}

void AccountLogin::stampLogin(HttpRequest *request)
{
    // Adds to whatever user info the request already carries.
    QVariantMap info = request->userInfo();
    info.insert(kStampUid, stored("friend_login_uid"));
    info.insert(kStampToken, stored("friend_login_token"));
    request->setUserInfo(info);
}

bool AccountLogin::isForStoredLogin(const HttpRequest *request)
{
    const QVariantMap info = request->userInfo();
    // A request that was never stamped counts as belonging to the stored login.
    if (!info.contains(kStampUid))
        return true;
    return info.value(kStampUid).toString() == stored("friend_login_uid")
        && info.value(kStampToken).toString() == stored("friend_login_token");
}

// ---- The road -----------------------------------------------------------------------------------

AccountLogin::AccountLogin(AccountLoginHost *host, const AccountLoginPolicy &policy, QObject *parent)
    : QObject(parent), m_host(host), m_policy(policy)
{
    // From construction on, the view's navigation events come here, so webViewShouldStartLoad sees
    // the login page's callback.
    if (WebView *web = m_host->loginWebView())
        web->setDelegate(this);
}

bool AccountLogin::start()
{
    // A reusable login skips the web login entirely: the view is hidden and the chat connection
    // starts at once.
    if (!isLoginReusable()) {
        login();
        return false;
    }
    hideLogin();
    connectChat();
    return true;
}

void AccountLogin::showLogin()
{
    if (WebView *web = m_host->loginWebView())
        web->show();
    if (ActivityIndicator *spinner = m_host->activityView()) {
        spinner->show();
        spinner->startAnimating();
    }
}

void AccountLogin::hideLogin()
{
    if (WebView *web = m_host->loginWebView())
        web->hide();
    if (ActivityIndicator *spinner = m_host->activityView()) {
        spinner->stopAnimating();
        spinner->hide();
    }
}

void AccountLogin::connectChat()
{
    if (AppDelegate *app = AppDelegate::shared()) {
        // Nothing is connected when there is no shared AppDelegate.
        app->setSocketDelegate(m_host->loginReceiver());
        app->setClient();
    }
}

void AccountLogin::send(const QString &address, int tag, const QVariantMap &info)
{
    auto *request = new HttpRequest(QUrl(address, QUrl::TolerantMode));
    // The tag is how requestFinished and requestFailed tell a login reply from a check reply.
    request->setTag(tag);
    request->setUserInfo(info);
    request->setDelegate(this);
    m_host->setLoginRequest(request);
    request->startAsynchronous();
}

void AccountLogin::login()
{
    // The login being replaced is not reused nor connected while this one is under way.
    giveUpLogin();
    showLogin();
    send(loginRequestAddress(), m_policy.loginTag);
}

bool AccountLogin::socketLoginReply(const QVariantMap &message)
{
    // A missing "content" counts as 0, so any reply other than 1 clears all six keys and starts
    // over.
    if (message.value(QStringLiteral("content"), 0).toInt() == 1)
        return true;
    clearLogin();
    login();
    return false;
}

void AccountLogin::requestFinished(HttpRequest *request)
{
    // Replies carrying any other tag are ignored.
    if (request->tag() == m_policy.loginTag)
        loginReplied(request);
    else if (request->tag() == m_policy.checkTag)
        checkReplied(request);
}

void AccountLogin::requestFailed(HttpRequest *request)
{
    // A failed login request hides the indicator but leaves the web view shown.
    if (request->tag() == m_policy.loginTag) {
        CommonUtil::showToast(QStringLiteral("请求登录失败，请稍后重试"));
        if (ActivityIndicator *spinner = m_host->activityView()) {
            spinner->stopAnimating();
            spinner->hide();
        }
    } else if (request->tag() == m_policy.checkTag && !m_policy.checkFailedToast.isEmpty()) {
        CommonUtil::showToast(m_policy.checkFailedToast);
    }
}

void AccountLogin::loginReplied(HttpRequest *request)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request->responseData());
    // Anything other than a JSON object gives a null value, so the lookups below read nothing and
    // usable comes out false.
    const QJsonValue reply = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue();
    const QString loginUrl = getStringFromDict(reply, QStringLiteral("loginurl"));
    const QUrl page(loginUrl);
    // Only a web address of the account server's own kind is loaded into the view.
    const bool usable = doc.isObject() && !doc.object().isEmpty() && getIntFromDict(reply, QStringLiteral("result")) == 1
        && (page.scheme() == QLatin1String("http") || page.scheme() == QLatin1String("https"));
    // On an unusable reply the web view stays as it is, no retry is made, and m_loginUrl keeps its
    // earlier value.
    if (!usable) {
        if (ActivityIndicator *spinner = m_host->activityView()) {
            spinner->stopAnimating();
            spinner->hide();
        }
        if (!m_policy.badLoginReplyToast.isEmpty())
            CommonUtil::showToast(m_policy.badLoginReplyToast);
        return;
    }
    m_loginUrl = loginUrl;
    const QString address = loginPageAddress(m_loginUrl, getStringFromDict(reply, QStringLiteral("token")));
    if (WebView *web = m_host->loginWebView())
        web->loadRequest(QUrl(address, QUrl::TolerantMode));
}

bool AccountLogin::webViewShouldStartLoad(WebView *webView, const QUrl &url)
{
    // The address as the page asked for it: percent escapes stay as they are.
    const QString address = QString::fromUtf8(url.toEncoded());
    // A non-callback address, or a callback on another host, loads normally and is not read.
    const Callback callback = readCallback(address);
    if (!callback.isCallback || !isAccountServer(url))
        return true;
    // Remembered so that failedLoadAt does not check the same callback again if its load then
    // fails; the load goes on in either case.
    m_takenCallback = address;
    takeCallback(callback);
    return true;
}

void AccountLogin::takeCallback(const Callback &callback)
{
    // Stores nothing without "&uid="; failedLoadAt also comes here with an empty Callback for any
    // failed page that is not the server's callback.
    if (!callback.hasUid) {
        CommonUtil::showToast(QStringLiteral("连接登录页面出错"));
        if (m_policy.leaveOnCallbackWithoutUid)
            m_host->loginLeave(m_policy.leaveAnimated);
        return;
    }
    // The uid is stored before the check is sent, and checkReplied reads only a reply whose
    // kCheckUid still equals it.
    put("friend_login_uid", callback.uid);
    put("friend_login_username", callback.username);
    m_host->loginShowUser();
    // The check carries the callback's values as they stood in the address, plus the device
    // identifier as imei.
    send(checkRequestAddress()
             + QStringLiteral("&uid=%1&username=%2&token=%3&imei=%4")
                   .arg(callback.uid, callback.username, callback.token, DeviceIdentifier::value()),
         m_policy.checkTag, {{kCheckUid, callback.uid}});
}

void AccountLogin::webViewDidFinishLoad(WebView *webView)
{
    if (ActivityIndicator *spinner = m_host->activityView()) {
        spinner->stopAnimating();
        spinner->hide();
    }
}

void AccountLogin::webViewDidFailLoad(WebView *webView, const QString &error)
{
    // Failed loads are read only under a policy with readFailedLoadDescription, and a cancelled
    // load never is.
    if (!m_policy.readFailedLoadDescription || error == QLatin1String("cancelled"))
        return;
    failedLoadAt(webView ? webView->url() : QUrl());
}

void AccountLogin::failedLoadAt(const QUrl &failed)
{
    // Login values count only from the account server's own callback address, read as a
    // callback is; the one the page already went to is not checked twice. Whatever the
    // error's description says is not read.
    const QString address = QString::fromUtf8(failed.toEncoded());
    const Callback callback = readCallback(address);
    if (callback.isCallback && isAccountServer(failed)) {
        if (address != m_takenCallback) {
            m_takenCallback = address;
            takeCallback(callback);
        }
        return;
    }
    // Any other failed page counts as a callback without a user id: the toast, then leaving where
    // the policy says so.
    takeCallback(Callback());
}

void AccountLogin::checkReplied(HttpRequest *request)
{
    // The check of an earlier callback, for another user id than the one stored since, is
    // not read: its token would be stored with another account's id.
    if (request->userInfo().value(kCheckUid).toString() != stored("friend_login_uid"))
        return;
    const LoginCheckReply reply = LoginCheckReply::parse(request->responseString());
    switch (reply.result) {
    case LoginCheckReply::Result::Refused:
        if (!m_policy.checkRefusedToast.isEmpty())
            CommonUtil::showToast(m_policy.checkRefusedToast);
        if (m_policy.loginAgainOnCheckRefused)
            login();
        return;
    case LoginCheckReply::Result::NoAddress:
        if (!m_policy.checkWithoutAddressToast.isEmpty())
            CommonUtil::showToast(m_policy.checkWithoutAddressToast);
        return;
    case LoginCheckReply::Result::Accepted:
        // Address and token are stored before the time, and the new time makes the login reusable
        // by start for the next 30 days.
        put("host_ip", reply.ip);
        put("host_port", reply.port);
        put("friend_login_token", reply.token);
        put("last_login_time", loginTimeText(Clock::now()));
        hideLogin();
        connectChat();
        return;
    }
}
