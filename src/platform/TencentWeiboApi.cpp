/*
 * Sends open-API requests through one QNetworkAccessManager and routes each reply to the delegate
 * that asked for it, with m_requests mapping each reply to its request number and delegate. Each
 * request is settled at most once: whichever of onReplyFinished, onTimeout or cancelAllRequests
 * removes the reply's entry first settles it, and the others then find nothing and return. Login
 * presents a TencentWeiboLoginController, which calls back authorizationTokenReceived,
 * authorizationFailed or authorizationCanceled. All three go through finishLogin, which tells the
 * auth delegate once the page is dismissed. Tokens sit in a function-local static hash keyed by
 * app key, so instances with the same key share one token.
 */
#include "TencentWeiboApi.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include "Environment.h"
#include "TencentWeiboLoginController.h"

namespace {
// Base time-out; requestWithParams multiplies it by Environment's httpTimeoutScale, so a scale of
// 1.5 gives a 15000 ms timer.
constexpr double TimeOutSeconds = 10.0;

// One login's result. An invalid expiresAt means no positive lifetime was given, and isAuthorized
// then treats the token as never expiring.
struct Token
{
    QString accessToken;
    QString openId;
    QDateTime expiresAt;
};

// Created on first use and kept for the whole run; shared by every TencentWeiboApi instance.
QHash<QString, Token> &tokens()
{
    static QHash<QString, Token> t;
    return t;
}

// key=value pairs joined by '&', every key and value percent-encoded in UTF-8.
QByteArray formEncode(const QList<QPair<QString, QString>> &pairs)
{
    QByteArray out;
    // Pairs are written in list order, and repeated keys are all kept.
    for (const auto &[k, v] : pairs) {
        if (!out.isEmpty())
            out.append('&');
        // toPercentEncoding leaves only unreserved characters bare, so a space becomes %20 rather
        // than '+', and a '&' or '=' inside a value cannot split a pair.
        out.append(QUrl::toPercentEncoding(k));
        out.append('=');
        out.append(QUrl::toPercentEncoding(v));
    }
    return out;
}


// Passed through finishLogin as an int and compared back against these values.
enum LoginOutcome { LoginFinished, LoginCanceled, LoginFailed };

// The open API answers a token it does not accept (revoked, missing or expired) with HTTP
// 200 and its authorisation error, "ret" 3.
constexpr int kAuthorizationFailedRet = 3;

// Anything that is not a JSON object, such as a non-JSON body or an array, is not an authorisation
// error and is passed on as data. Only a numeric ret equal to 3 counts; a string "3" does not.
bool isAuthorizationError(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return false;
    const QJsonValue ret = doc.object().value(QStringLiteral("ret"));
    return ret.isDouble() && ret.toDouble() == kAuthorizationFailedRet;
}
} // namespace

// A delegate that is not a QObject is returned as is. A QObject delegate that has been destroyed
// has had its QPointer nulled, and only that case yields nullptr.
TencentWeiboRequestDelegate *TencentWeiboApi::Pending::liveDelegate() const
{
    if (delegateIsObject && !delegateObject)
        return nullptr;
    return delegate;
}

TencentWeiboApi::TencentWeiboApi(const QString &appKey, const QString &appSecret,
                                 const QString &redirectUri, const QString &apiBase, QObject *parent)
    : QObject(parent), m_appKey(appKey), m_appSecret(appSecret), m_redirectUri(redirectUri),
      m_apiBase(apiBase), m_manager(new QNetworkAccessManager(this))
{
    while (m_apiBase.endsWith(QLatin1Char('/')))
        m_apiBase.chop(1);
}

TencentWeiboApi::~TencentWeiboApi()
{
    // Disconnects and aborts the replies still in flight, so no delegate is called from an object
    // being destroyed.
    cancelAllRequests();
}

QUrl TencentWeiboApi::authorizeUrl() const
{
    QUrl url(m_apiBase + QStringLiteral("/cgi-bin/oauth2/authorize"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(QUrl::toPercentEncoding(m_appKey)));
    // The token response type means the login page finds the token in the fragment of the redirect
    // address.
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("token"));
    q.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(m_redirectUri)));
    url.setQuery(q);
    return url;
}

QUrl TencentWeiboApi::apiUrl(const QString &apiName) const
{
    QString name = apiName;
    // Leading slashes are removed, so "/t/add" and "t/add" both map to BASE/api/t/add.
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return QUrl(m_apiBase + QStringLiteral("/api/") + name);
}

bool TencentWeiboApi::isAuthorized() const
{
    auto it = tokens().constFind(m_appKey);
    // An expired entry stays in the hash but no longer counts as a login, so it is not sent.
    return it != tokens().constEnd() && !it->accessToken.isEmpty()
        && (!it->expiresAt.isValid() || it->expiresAt > QDateTime::currentDateTimeUtc());
}

void TencentWeiboApi::clearTokens()
{
    // Static: it clears the store shared by every instance.
    tokens().clear();
}

int TencentWeiboApi::requestWithParams(const QMap<QString, QString> &params, const QString &apiName,
                                       const QString &httpMethod, TencentWeiboRequestDelegate *delegate)
{
    // QMap iterates in key order, so the caller's parameters come first, sorted by key, followed
    // by the fixed OAuth fields. A caller key equal to one of the fixed fields is sent twice.
    QList<QPair<QString, QString>> pairs;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        pairs.append({it.key(), it.value()});
    pairs.append({QStringLiteral("oauth_consumer_key"), m_appKey});
    pairs.append({QStringLiteral("oauth_version"), QStringLiteral("2.a")});
    pairs.append({QStringLiteral("scope"), QStringLiteral("all")});
    // After expiry, a request goes out carrying only the app key fields.
    if (isAuthorized()) {
        const Token &t = tokens()[m_appKey];
        pairs.append({QStringLiteral("access_token"), t.accessToken});
        pairs.append({QStringLiteral("openid"), t.openId});
    }

    QUrl url = apiUrl(apiName);
    QNetworkReply *reply = nullptr;
    // Any method other than GET, compared case-insensitively, is sent as a form POST.
    if (httpMethod.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0) {
        url.setQuery(QString::fromLatin1(formEncode(pairs)), QUrl::StrictMode);
        reply = m_manager->get(QNetworkRequest(url));
    } else {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        reply = m_manager->post(request, formEncode(pairs));
    }

    Pending p;
    // Numbers start at 1 and rise for each request of this instance, so one delegate can tell its
    // concurrent requests apart.
    p.reqNo = m_nextReqNo++;
    p.delegate = delegate;
    // Through dynamic_cast, the QPointer can notice when a delegate that is also a QObject is
    // destroyed. A plain C++ delegate has to outlive its requests.
    p.delegateObject = dynamic_cast<QObject *>(delegate);
    p.delegateIsObject = p.delegateObject != nullptr;
    m_requests.insert(reply, p);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
    // Parented to the reply, so the timer is destroyed with it.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(int(TimeOutSeconds * 1000 * Environment::instance().httpTimeoutScale()));
    // Counted from the start: a reply that trickles in does not keep the request open.
    connect(timer, &QTimer::timeout, this, [this, reply] { onTimeout(reply); });
    timer->start();
    return p.reqNo;
}

void TencentWeiboApi::cancelAllRequests()
{
    // The keys are copied and the map emptied before aborting. If abort emits finished,
    // onReplyFinished then finds no entry.
    const auto running = m_requests.keys();
    m_requests.clear();
    for (QNetworkReply *reply : running) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TencentWeiboApi::onTimeout(QNetworkReply *reply)
{
    auto it = m_requests.find(reply);
    if (it == m_requests.end())
        return;
    // Copied before the erase, because the iterator's slot is gone afterwards.
    const Pending p = *it;
    m_requests.erase(it);
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    if (TencentWeiboRequestDelegate *d = p.liveDelegate())
        d->didFailWithError(QStringLiteral("The request timed out."), p.reqNo);
}

void TencentWeiboApi::onReplyFinished(QNetworkReply *reply)
{
    auto it = m_requests.find(reply);
    if (it == m_requests.end())
        return;
    const Pending p = *it;
    m_requests.erase(it);
    // Deleted later, because the reply is still emitting finished and its attribute and body are
    // read below.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // A destroyed delegate's reply is still consumed and removed, but nothing is reported.
    TencentWeiboRequestDelegate *d = p.liveDelegate();
    if (!d)
        return;
    // The cases are checked in order. A 2xx reply with ret 3 fails and drops the token; any other
    // 2xx delivers the body. A real status such as 404 fails as "HTTP status 404", and status 0
    // means no HTTP reply arrived, so the network error text is reported.
    if (status >= 200 && status < 300 && isAuthorizationError(body)) {
        // The server no longer accepts the token: it is forgotten, and the request fails so
        // that its sender can log in again.
        tokens().remove(m_appKey);
        d->didFailWithError(QStringLiteral("The access token was not accepted."), p.reqNo);
    } else if (status >= 200 && status < 300)
        d->didReceiveRawData(body, p.reqNo);
    else if (status > 0)
        d->didFailWithError(QStringLiteral("HTTP status %1").arg(status), p.reqNo);
    else
        d->didFailWithError(reply->errorString(), p.reqNo);
}

// Same rule as Pending::liveDelegate, applied to the login delegate.
TencentWeiboAuthDelegate *TencentWeiboApi::authDelegate() const
{
    if (m_authDelegateIsObject && !m_authDelegateObject)
        return nullptr;
    return m_authDelegate;
}

void TencentWeiboApi::loginWithDelegate(TencentWeiboAuthDelegate *delegate, ViewController *rootController)
{
    // The delegate is replaced even while a page is already up, so the running login reports to
    // the newest caller. No second page is opened.
    m_authDelegate = delegate;
    m_authDelegateObject = dynamic_cast<QObject *>(delegate);
    m_authDelegateIsObject = m_authDelegateObject != nullptr;
    if (m_login || !rootController)
        return;
    m_login = new TencentWeiboLoginController(this, authorizeUrl());
    rootController->presentViewController(m_login, true);
    // A page that could not be shown leaves m_login cleared, so a later login can try again.
    if (!m_login->presentingViewController()) {
        // Could not be shown (the presenter is not on screen).
        m_login = nullptr;
        if (TencentWeiboAuthDelegate *d = authDelegate())
            d->DidAuthFailWithError(QStringLiteral("The login page cannot be shown."));
    }
}

void TencentWeiboApi::authorizationTokenReceived(const QString &accessToken, const QString &openId, qint64 expiresIn)
{
    // An empty token counts as a failed login and is not stored.
    if (accessToken.isEmpty()) {
        finishLogin(LoginFailed, QStringLiteral("The authorisation was not accepted."));
        return;
    }
    Token t;
    t.accessToken = accessToken;
    t.openId = openId;
    // An expiresIn of 0 or less leaves expiresAt invalid, so the token never expires locally. A
    // value of 7200 gives now plus two hours in UTC.
    if (expiresIn > 0)
        t.expiresAt = QDateTime::currentDateTimeUtc().addSecs(expiresIn);
    // Replaces any earlier token for the same app key.
    tokens().insert(m_appKey, t);
    finishLogin(LoginFinished, QString());
}

void TencentWeiboApi::authorizationFailed(const QString &error)
{
    finishLogin(LoginFailed, error);
}

void TencentWeiboApi::authorizationCanceled()
{
    finishLogin(LoginCanceled, QString());
}

void TencentWeiboApi::finishLogin(int outcome, const QString &error)
{
    // The callback may run after the dismissal animation, when this object may be gone. The
    // QPointer turns it into a no-op then, and the delegate is looked up at that moment.
    QPointer<TencentWeiboApi> self(this);
    auto tell = [self, outcome, error] {
        if (!self)
            return;
        TencentWeiboAuthDelegate *d = self->authDelegate();
        if (!d)
            return;
        if (outcome == LoginFinished)
            d->DidAuthFinished(self);
        else if (outcome == LoginCanceled)
            d->DidAuthCanceled(self);
        else
            d->DidAuthFailWithError(error);
    };
    // Cleared before dismissing, so a login started from the delegate callback opens a new page
    // rather than being refused.
    TencentWeiboLoginController *login = m_login;
    m_login = nullptr;
    // A page that was never shown, or is already gone, gets the outcome at once.
    if (login && login->presentingViewController())
        login->dismissViewControllerAnimated(true, tell);
    else
        tell();
}
