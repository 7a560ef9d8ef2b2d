#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class HttpRequestDelegate;
class QNetworkAccessManager;
class QNetworkReply;

// One asynchronous HTTP request on the main thread's event loop.
//
// Outcome. A request either finishes or fails, and tells its delegate (requestFinished /
// requestFailed) and then emits finished / failed. It fails on
//   - a transport error (no connection, reset, bad host ...),
//   - its time-out, timeOutSeconds() (10 s by default) times Environment::httpTimeoutScale():
//     a request that has not ended that long after its start, however its reply trickles
//     in. A download (isDownload()) must have the first byte of its body by then; from that
//     byte on it is judged per time-out period instead, and fails in the first period that
//     brought less than kMinDownloadBytesPerTimeOut and, for a body of known length, less
//     than what is still missing of it. Bytes are counted as they come over the line: a
//     compressed body by what was sent, not by what it inflates to. So a large file on a
//     slow line, or a small picture that takes a little longer than a period, keeps going,
//     while a stalled or trickling reply ends by the end of its second period,
//   - a reply whose status is not 2xx: the server said the request did not succeed, so the
//     caller takes its failure path; the status and body stay readable,
//   - a body that cannot be decompressed (gzip and deflate are asked for and inflated: by
//     Qt for a call, refusing a body whose inflated size is out of all proportion to what
//     was sent; by the request itself for a download, which must count the bytes on the
//     line, and which its cap bounds),
//   - a body larger than maxResponseBytes() once inflated (TooLarge; the transfer stops
//     there, so a reply never takes more memory than its cap),
//   - with requiresImage(), a body that is not a PNG, JPEG, GIF or BMP picture of at most
//     kMaxPicturePixels pixels; the picture is decoded once, off the main thread, and kept
//     (responseImage()),
//   - for a download, an empty body or a file that cannot be written.
// With numberOfAttempts() above 1, a failed attempt (other than a file that cannot be
// written or a body over its cap) is made again after a pause, by timer; the delegate hears
// only the outcome of the last attempt.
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
    enum class Error { None, Connection, TimedOut, HttpStatus, Decode, EmptyBody, NotAnImage, FileWrite, TooLarge };
    Q_ENUM(Error)

    static constexpr double kDefaultTimeOutSeconds = 10.0;
    // The least a download must receive in each time-out period to go on.
    static constexpr qint64 kMinDownloadBytesPerTimeOut = 16 * 1024;

    // Caps on a reply's body, counted after decompression, by kind of reply.
    static constexpr qint64 kMaxTextBytes = 4 * 1024 * 1024;     // JSON and text replies
    static constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024; // pictures and downloads
    static constexpr qint64 kMaxDataBytes = 32 * 1024 * 1024;    // large data sets (the catalogue delta)
    // The largest picture a request decodes, in pixels.
    static constexpr qint64 kMaxPicturePixels = 4096 * 2048;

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
    // The picture of a finished request that requires one.
    QImage responseImage() const { return m_image; }

    // The largest body accepted: kMaxPictureBytes for a picture or a download, else
    // kMaxTextBytes, unless set.
    qint64 maxResponseBytes() const;
    void setMaxResponseBytes(qint64 bytes) { m_maxBytes = bytes; }

    // Attempts in all (1 unless set), and the pause before the second; each further pause
    // is as long again (1 s, 2 s, ...). Pauses are scaled like time-outs.
    int numberOfAttempts() const { return m_attempts; }
    void setNumberOfAttempts(int attempts) { m_attempts = qMax(1, attempts); }
    void setRetryPauseSeconds(double seconds) { m_retryPauseSeconds = seconds; }
    // The attempt under way (1 for the first).
    int attempt() const { return m_attempt; }

    // A picture, a file (a download destination) or a large data set (a cap above
    // kMaxTextBytes), as opposed to an API call: its time-out is the least throughput.
    bool isDownload() const;

    void startAsynchronous();
    void cancel();
    // Forgets the delegate and every receiver of finished/failed, then cancels.
    void clearDelegatesAndCancel();

    // True from the start until the outcome is known (pauses between attempts included).
    bool isExecuting() const { return m_started && !m_done && !m_cancelled; }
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
    // The name a picture at this address is cached under: the last segment of the address's
    // path as written, percent-decoded. "" (no request, no file) when that segment is not a
    // plain name once decoded, when it spells a separator or a dot encoded ("%2F", "%5C",
    // "%2E", any case), or when any segment of the path is "." or "..". The address is taken
    // as text because QUrl already decodes "%2E" and so cannot tell it from a written dot.
    static QString cacheFileName(const QString &address);

    // The picture in bytes when it is a PNG, JPEG, GIF or BMP (told by content) of at most
    // kMaxPicturePixels pixels; a null image otherwise. Safe on any thread.
    static QImage decodePicture(const QByteArray &bytes);

Q_SIGNALS:
    void finished(HttpRequest *request);
    void failed(HttpRequest *request);
    // Any end, cancellation included (for queues that count running requests).
    void ended(HttpRequest *request);

private:
    void sendAttempt();
    void onReadyRead();
    // Goes on taking a body that the last turn left, then ends the reply if it has finished.
    void takeRest();
    void onMetaData();
    void onReplyFinished();
    void onTimeout();
    int timeOutMsecs() const;
    // The body's length on the wire as the reply declares it, -1 when not known.
    qint64 expectedBodyBytes() const;
    // Makes room for `more` bytes at the end of the body, growing it geometrically.
    void reserveBody(qsizetype more);
    // Takes bytes of a download's body as they came over the line, inflating them when the
    // reply is compressed; false when they cannot be decoded.
    bool takeWireBytes(const QByteArray &wire);
    void onPictureDecoded(const QImage &image);
    void land();
    void succeed();
    void fail(Error error, const QString &text);
    bool retryAfter(Error error);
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
    qint64 m_maxBytes = 0;
    int m_attempts = 1;
    int m_attempt = 0;
    double m_retryPauseSeconds = 1.0;

    QNetworkReply *m_reply = nullptr;
    QNetworkAccessManager *m_ownManager = nullptr;
    struct Inflater;
    std::unique_ptr<Inflater> m_inflater; // a download's decoder, made at its first byte
    bool m_ownDecoding = false;           // this attempt takes the body as sent (a download)
    bool m_restQueued = false;            // a turn left bytes of the body for the next
    // What one turn of the event loop inflates at the most (a piece of the wire may add up to
    // some 1,000 times its size beyond it), and the pieces the wire is read in.
    static constexpr qsizetype kBodyBytesPerTurn = 2 * 1024 * 1024;
    static constexpr qint64 kWirePiece = 2 * 1024;
    bool m_decodeFailed = false;
    qint64 m_wireBytes = 0;               // body bytes that came over the line
    QTimer m_timer;
    QTimer m_retryTimer;
    QObject *m_decoding = nullptr; // watcher of the picture being decoded
    bool m_tooLarge = false;
    QImage m_image;
    bool m_started = false;
    bool m_done = false;
    bool m_cancelled = false;
    bool m_timedOut = false;
    bool m_bodyStarted = false;    // a download's body has begun: periods are judged
    qint64 m_periodStartBytes = 0; // m_wireBytes when the time-out period began
    int m_status = 0;
    QByteArray m_data;
    QList<QPair<QByteArray, QByteArray>> m_responseHeaders;
    Error m_error = Error::None;
    QString m_errorString;
};
