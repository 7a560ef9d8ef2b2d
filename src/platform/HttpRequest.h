#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

class HttpRequestDelegate;
class QNetworkAccessManager;
class QNetworkReply;

// One asynchronous HTTP request on the main thread's event loop.
//
// Outcome. A request either finishes or fails, and tells its delegate (requestFinished /
// requestFailed) and then emits finished / failed. It fails on
//   - a transport error (no connection, reset, bad host ...),
//   - its time-out: no data for timeOutSeconds() (10 s by default) times
//     Environment::httpTimeoutScale(),
//   - a reply whose status is not 2xx: the server said the request did not succeed, so the
//     caller takes its failure path; the status and body stay readable,
//   - a body that cannot be decompressed (gzip and deflate bodies are decompressed),
//   - with requiresImage(), a body that does not decode as a picture,
//   - for a download, an empty body or a file that cannot be written.
// A download (downloadDestinationPath() set) lands in its file only when it succeeds: the
// body is written to a temporary file in the same folder and renamed over the destination.
// A failed download leaves any earlier file in place.
//
// cancel() and clearDelegatesAndCancel() stop the request for good; after either, neither
// the delegate nor the finished/failed signals hear of it. A delegate that is a QObject is
// tracked and never called once destroyed.
//
// Each request writes one log line when it starts (method and URL, with secret values
// masked); the body of a form POST is logged masked too.
class HttpRequest : public QObject
{
    Q_OBJECT
public:
    enum class Error { None, Connection, TimedOut, HttpStatus, Decode, EmptyBody, NotAnImage, FileWrite };
    Q_ENUM(Error)

    static constexpr double kDefaultTimeOutSeconds = 10.0;

    explicit HttpRequest(const QUrl &url, QObject *parent = nullptr);
    ~HttpRequest() override;

    QUrl url() const { return m_url; }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    void setDelegate(HttpRequestDelegate *delegate);
    HttpRequestDelegate *delegate() const;

    double timeOutSeconds() const { return m_timeOutSeconds; }
    void setTimeOutSeconds(double seconds) { m_timeOutSeconds = seconds; }

    // "GET" unless set, or "POST" once a form value is added.
    QString requestMethod() const { return m_method; }
    void setRequestMethod(const QString &method) { m_method = method.toUpper(); }
    // Adds a field of an application/x-www-form-urlencoded body (UTF-8) and makes this a POST.
    void addPostValue(const QString &key, const QString &value);
    QByteArray postBody() const;
    void addRequestHeader(const QByteArray &name, const QByteArray &value);

    QVariantMap userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariantMap &info) { m_userInfo = info; }

    QString downloadDestinationPath() const { return m_destination; }
    void setDownloadDestinationPath(const QString &path) { m_destination = path; }

    // When set, the body must decode as a picture, or the request fails.
    bool requiresImage() const { return m_requiresImage; }
    void setRequiresImage(bool on) { m_requiresImage = on; }

    void startAsynchronous();
    void cancel();
    // Forgets the delegate and every receiver of finished/failed, then cancels.
    void clearDelegatesAndCancel();

    bool isExecuting() const { return m_reply != nullptr; }
    bool isFinished() const { return m_done; }
    bool isCancelled() const { return m_cancelled; }

    int responseStatusCode() const { return m_status; }
    QByteArray responseData() const { return m_data; }
    QString responseString() const { return QString::fromUtf8(m_data); }
    QByteArray responseHeader(const QByteArray &name) const;

    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    // A file name taken from a URL is used only when it is a plain name: not empty, not "."
    // or "..", and without '/', '\\' or NUL.
    static bool isPlainFileName(const QString &name);
    // The URL's last path component (percent-decoded) when it is a plain name, else "".
    static QString cacheFileName(const QUrl &url);

    // Decompresses a body sent with Content-Encoding gzip or deflate (zlib or raw); other
    // encodings pass unchanged. *ok is false for a damaged body.
    static QByteArray decodeBody(const QByteArray &body, const QByteArray &contentEncoding, bool *ok);

Q_SIGNALS:
    void finished(HttpRequest *request);
    void failed(HttpRequest *request);
    // Any end, cancellation included (for queues that count running requests).
    void ended(HttpRequest *request);

private:
    void onReplyFinished();
    void onTimeout();
    void succeed();
    void fail(Error error, const QString &text);
    void stop();
    QNetworkAccessManager *manager();

    QUrl m_url;
    int m_tag = 0;
    HttpRequestDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    double m_timeOutSeconds = kDefaultTimeOutSeconds;
    QString m_method = QStringLiteral("GET");
    QList<QPair<QString, QString>> m_postValues;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QVariantMap m_userInfo;
    QString m_destination;
    bool m_requiresImage = false;

    QNetworkReply *m_reply = nullptr;
    QNetworkAccessManager *m_ownManager = nullptr;
    QTimer m_timer;
    bool m_started = false;
    bool m_done = false;
    bool m_cancelled = false;
    bool m_timedOut = false;
    int m_status = 0;
    QByteArray m_data;
    QList<QPair<QByteArray, QByteArray>> m_responseHeaders;
    Error m_error = Error::None;
    QString m_errorString;
};
