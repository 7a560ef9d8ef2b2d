#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class TencentWeiboApi;
class TencentWeiboLoginController;
class ViewController;

// The answer to an open-API request. Raw data is the body of a 2xx reply; a transport
// error, a time-out, another status, or a 2xx reply with the API's authorisation error
// ("ret" 3: the token was revoked, is missing or has expired, which also forgets the
// token) is a failure.
class TencentWeiboRequestDelegate
{
public:
    virtual ~TencentWeiboRequestDelegate() = default;
    virtual void didReceiveRawData(const QByteArray &data, int reqNo) = 0;
    virtual void didFailWithError(const QString &error, int reqNo) = 0;
};

// The outcome of a login.
class TencentWeiboAuthDelegate
{
public:
    virtual ~TencentWeiboAuthDelegate() = default;
    virtual void DidAuthFinished(TencentWeiboApi *api) = 0;
    virtual void DidAuthCanceled(TencentWeiboApi *api) = 0;
    virtual void DidAuthFailWithError(const QString &error) = 0;
};

// Client of the Tencent Weibo open API at apiBase ("http://host:port"; requests go to
// "/api/NAME"). Requests carry the app key and, after a login, the access token; both go in
// the body of a POST (or the query of a GET) and nowhere else. The login is the
// authorisation page shown in a web view, which hands the token back in the fragment of the
// redirect address. Tokens are kept in memory for the run, per app key, and are never
// written or logged; neither is the app secret.
class TencentWeiboApi : public QObject
{
    Q_OBJECT
public:
    TencentWeiboApi(const QString &appKey, const QString &appSecret, const QString &redirectUri,
                    const QString &apiBase, QObject *parent = nullptr);
    ~TencentWeiboApi() override;

    QString appKey() const { return m_appKey; }
    QString redirectUri() const { return m_redirectUri; }

    // Sends a request of the open API (apiName "t/add") with the given method ("GET" or
    // "POST"). Returns the request number handed back to the delegate.
    int requestWithParams(const QMap<QString, QString> &params, const QString &apiName,
                          const QString &httpMethod, TencentWeiboRequestDelegate *delegate);
    // Stops every running request; their delegates hear nothing more.
    void cancelAllRequests();
    int runningRequests() const { return m_requests.size(); }

    // Presents the login page from rootController; the delegate hears the outcome after the
    // page has been dismissed.
    void loginWithDelegate(TencentWeiboAuthDelegate *delegate, ViewController *rootController);
    bool isAuthorized() const;
    // Forgets every token of the run (tests, log-out).
    static void clearTokens();

    // Addresses of the open API.
    QUrl authorizeUrl() const;
    QUrl apiUrl(const QString &apiName) const;
    QString apiBase() const { return m_apiBase; }

    // Called by the login page.
    void authorizationTokenReceived(const QString &accessToken, const QString &openId, qint64 expiresIn);
    void authorizationFailed(const QString &error);
    void authorizationCanceled();

private:
    struct Pending
    {
        int reqNo = 0;
        TencentWeiboRequestDelegate *delegate = nullptr;
        QPointer<QObject> delegateObject;
        bool delegateIsObject = false;
        TencentWeiboRequestDelegate *liveDelegate() const;
    };
    void onReplyFinished(QNetworkReply *reply);
    void onTimeout(QNetworkReply *reply);
    void finishLogin(int outcome, const QString &error);
    TencentWeiboAuthDelegate *authDelegate() const;

    QString m_appKey;
    QString m_appSecret;
    QString m_redirectUri;
    QString m_apiBase;
    QNetworkAccessManager *m_manager = nullptr;
    QHash<QNetworkReply *, Pending> m_requests;
    int m_nextReqNo = 1;

    TencentWeiboAuthDelegate *m_authDelegate = nullptr;
    QPointer<QObject> m_authDelegateObject;
    bool m_authDelegateIsObject = false;
    QPointer<TencentWeiboLoginController> m_login;
};
