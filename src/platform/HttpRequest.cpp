#include "HttpRequest.h"

#include "Environment.h"
#include "HttpRequestDelegate.h"
#include "Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include <limits>

namespace {

QNetworkAccessManager *sharedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

} // namespace

// The decoder of a download's body: none (identity), or a zlib stream for gzip and deflate.
struct HttpRequest::Inflater
{
    bool compressed = false;
    bool gzip = false;  // a series of members, each a stream of its own (RFC 1952)
    bool ended = false; // the stream (a gzip body's last member so far) has ended
    z_stream stream{};
    ~Inflater()
    {
        if (compressed)
            inflateEnd(&stream);
    }
};

HttpRequest::HttpRequest(const QUrl &url, QObject *parent) : QObject(parent), m_url(url)
{
    connect(&m_timer, &QTimer::timeout, this, &HttpRequest::onTimeout);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &HttpRequest::sendAttempt);
}

HttpRequest::~HttpRequest()
{
    stop();
}

void HttpRequest::setDelegate(HttpRequestDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
}

HttpRequestDelegate *HttpRequest::delegate() const
{
    if (m_delegateIsObject && m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void HttpRequest::addPostValue(const QString &key, const QString &value)
{
    m_postValues.append({key, value});
    m_method = QStringLiteral("POST");
}

QByteArray HttpRequest::postBody() const
{
    QByteArray body;
    for (const auto &[key, value] : m_postValues) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

void HttpRequest::addRequestHeader(const QByteArray &name, const QByteArray &value)
{
    m_headers.append({name, value});
}

QByteArray HttpRequest::responseHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : m_responseHeaders) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QNetworkAccessManager *HttpRequest::manager()
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        return sharedManager();
    if (!m_ownManager)
        m_ownManager = new QNetworkAccessManager(this);
    return m_ownManager;
}

qint64 HttpRequest::maxResponseBytes() const
{
    if (m_maxBytes > 0)
        return m_maxBytes;
    return (m_requiresImage || !m_destination.isEmpty()) ? kMaxPictureBytes : kMaxTextBytes;
}

bool HttpRequest::isDownload() const
{
    return m_requiresImage || !m_destination.isEmpty() || maxResponseBytes() > kMaxTextBytes;
}

void HttpRequest::startAsynchronous()
{
    if (m_started || m_cancelled)
        return;
    m_started = true;
    sendAttempt();
}

void HttpRequest::sendAttempt()
{
    if (m_done || m_cancelled)
        return;
    ++m_attempt;
    m_timedOut = false;
    m_tooLarge = false;
    m_status = 0;
    m_data.clear();
    m_responseHeaders.clear();
    m_image = QImage();
    m_inflater.reset();
    m_decodeFailed = false;
    m_wireBytes = 0;

    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // For a call, Qt asks for gzip and deflate itself and inflates them, with its check
    // against bodies that inflate out of all proportion (setting Accept-Encoding here would
    // turn both off). A download asks for them here and inflates what comes itself, because
    // its periods count the bytes on the line, which Qt does not report; its cap bounds what
    // a body may inflate to.
    for (const auto &[name, value] : m_headers) {
        if (name.compare("Accept-Encoding", Qt::CaseInsensitive) != 0)
            request.setRawHeader(name, value);
    }
    m_ownDecoding = isDownload();
    if (m_ownDecoding)
        request.setRawHeader("Accept-Encoding", "gzip, deflate");

    QString line = m_method + QLatin1Char(' ') + Log::maskSecrets(m_url.toString(QUrl::FullyEncoded));
    if (m_method == QLatin1String("POST")) {
        const QByteArray body = postBody();
        if (!request.hasRawHeader("Content-Type"))
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        line += QLatin1Char(' ') + Log::maskSecrets(QString::fromUtf8(body));
        m_reply = manager()->post(request, body);
    } else if (m_method == QLatin1String("GET")) {
        m_reply = manager()->get(request);
    } else if (m_method == QLatin1String("HEAD")) {
        m_reply = manager()->head(request);
    } else {
        m_reply = manager()->sendCustomRequest(request, m_method.toLatin1(), postBody());
    }
    if (m_attempt > 1)
        line += QStringLiteral(" (attempt %1)").arg(m_attempt);
    qCInfo(lcHttp).noquote() << line;

    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpRequest::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpRequest::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HttpRequest::onReplyFinished);
    // Counted from the start and never restarted by data: a reply that trickles in must not
    // keep a request open. A download's body must begin within it too; from its first byte
    // on, the download is judged once per period instead (onTimeout).
    m_periodStartBytes = 0;
    m_bodyStarted = false;
    m_timer.setSingleShot(true);
    m_timer.setInterval(timeOutMsecs());
    m_timer.start();
}

int HttpRequest::timeOutMsecs() const
{
    const double msecs = m_timeOutSeconds * 1000.0 * Environment::instance().httpTimeoutScale();
    return int(qBound(1.0, msecs, 2147483647.0));
}

qint64 HttpRequest::expectedBodyBytes() const
{
    // The declared length counts the bytes on the wire, as the periods do, compressed or not.
    if (!m_reply)
        return -1;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

void HttpRequest::onMetaData()
{
    // A declared length over the cap is refused before a byte of the body is read. For a
    // compressed body this is its compressed length, which the inflated one exceeds.
    if (!m_reply)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxResponseBytes()) {
        m_tooLarge = true;
        m_reply->abort();
    }
}

void HttpRequest::onReadyRead()
{
    // The body is taken as it arrives (a call's inflated by Qt, a download's as sent and
    // inflated here), so the cap holds for any reply.
    if (!m_reply || m_tooLarge || m_decodeFailed)
        return;
    if (m_ownDecoding) {
        // Inflating is bounded per turn of the event loop: once a turn has inflated its share,
        // the rest waits in the reply for the next turn (takeRest), so a body that inflates to
        // megabytes, a bomb refused at its cap included, never holds the main thread for long.
        if (m_restQueued)
            return;
        const qsizetype start = m_data.size();
        while (!m_tooLarge && !m_decodeFailed) {
            if (m_data.size() - start >= kBodyBytesPerTurn) {
                if (m_reply->bytesAvailable() > 0) {
                    m_restQueued = true;
                    QMetaObject::invokeMethod(this, &HttpRequest::takeRest, Qt::QueuedConnection);
                }
                break;
            }
            const QByteArray wire = m_reply->read(kWirePiece);
            if (wire.isEmpty())
                break;
            m_wireBytes += wire.size();
            m_decodeFailed = !takeWireBytes(wire);
        }
    } else {
        const qint64 cap = maxResponseBytes();
        const QByteArray chunk = m_reply->read(cap - m_data.size() + 1);
        m_wireBytes += chunk.size();
        reserveBody(chunk.size());
        m_data += chunk;
        m_tooLarge = m_data.size() > cap;
    }
    if (m_tooLarge || m_decodeFailed) {
        m_data.clear();
        m_reply->abort();
        return;
    }
    if (!m_bodyStarted && m_wireBytes > 0 && isDownload()) {
        // The body has begun: the first period of a download starts with its first byte.
        m_bodyStarted = true;
        m_periodStartBytes = 0;
        m_timer.setSingleShot(false);
        m_timer.start(timeOutMsecs());
    }
}

void HttpRequest::takeRest()
{
    m_restQueued = false;
    if (!m_reply)
        return;
    if (m_reply->isFinished())
        onReplyFinished();
    else
        onReadyRead();
}

void HttpRequest::reserveBody(qsizetype more)
{
    // The body grows by doubling, up to what its cap lets it hold, so taking a large one in
    // pieces copies it a few times in all rather than once a piece.
    const qsizetype size = m_data.size();
    if (m_data.capacity() - size >= more)
        return;
    const qsizetype bound = qsizetype(qMin<qint64>(maxResponseBytes() + 1, std::numeric_limits<qsizetype>::max() / 2));
    m_data.reserve(qMax(size + more, qMin(2 * size, bound)));
}

bool HttpRequest::takeWireBytes(const QByteArray &wire)
{
    const qint64 cap = maxResponseBytes();
    if (!m_inflater) {
        // The first bytes: the reply's Content-Encoding says how to read them.
        m_inflater = std::make_unique<Inflater>();
        const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
        int windowBits = 0;
        if (encoding == "gzip" || encoding == "x-gzip") {
            windowBits = 15 + 16;
            m_inflater->gzip = true;
        } else if (encoding == "deflate") {
            // Meant as zlib data, sent by some servers as raw deflate: told by the zlib header.
            const uchar cmf = uchar(wire.at(0));
            const bool zlibHeader = (cmf & 0x0f) == 8 && (cmf >> 4) <= 7
                                    && (wire.size() < 2 || ((cmf << 8) | uchar(wire.at(1))) % 31 == 0);
            windowBits = zlibHeader ? 15 : -15;
        } else if (!encoding.isEmpty() && encoding != "identity") {
            return false;
        }
        if (windowBits != 0) {
            if (inflateInit2(&m_inflater->stream, windowBits) != Z_OK)
                return false;
            m_inflater->compressed = true;
        }
    }
    if (!m_inflater->compressed) {
        reserveBody(wire.size());
        m_data += wire;
        m_tooLarge = m_data.size() > cap;
        return true;
    }
    z_stream &z = m_inflater->stream;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(wire.constData()));
    z.avail_in = uInt(wire.size());
    // Inflated straight onto the end of the body, a piece at a time.
    constexpr qsizetype kPiece = 64 * 1024;
    for (;;) {
        if (m_inflater->ended) {
            // Bytes after a zlib or deflate stream are not the body's; after a gzip member,
            // the next member begins.
            if (z.avail_in == 0 || !m_inflater->gzip)
                return true;
            if (inflateReset(&z) != Z_OK)
                return false;
            m_inflater->ended = false;
        }
        reserveBody(kPiece);
        const qsizetype before = m_data.size();
        m_data.resize(before + kPiece);
        z.next_out = reinterpret_cast<Bytef *>(m_data.data() + before);
        z.avail_out = uInt(kPiece);
        const int status = inflate(&z, Z_NO_FLUSH);
        m_data.resize(before + kPiece - qsizetype(z.avail_out));
        if (m_data.size() > cap) {
            m_tooLarge = true;
            return true;
        }
        if (status == Z_STREAM_END) {
            m_inflater->ended = true;
            continue;
        }
        if (status != Z_OK && status != Z_BUF_ERROR)
            return false;
        if ((z.avail_in == 0 && z.avail_out != 0) || status == Z_BUF_ERROR)
            return true; // all taken; the rest of the stream is still to come
    }
}

void HttpRequest::onTimeout()
{
    if (!m_reply)
        return;
    if (m_bodyStarted) {
        // A period passes when it brought kMinDownloadBytesPerTimeOut, or, for a body of
        // known length, at least what is still missing of it: at that pace the rest comes
        // within the next period. Each period that passes thus brings 16 KB or at least half
        // of what was left; a steady trickle fails at the end of the first period, unless
        // what it has left is so little that it ends within the second.
        const qint64 received = m_wireBytes;
        const qint64 brought = received - m_periodStartBytes;
        const qint64 expected = expectedBodyBytes();
        if (brought >= kMinDownloadBytesPerTimeOut || (expected >= 0 && brought > 0 && brought >= expected - received)) {
            m_periodStartBytes = received;
            return;
        }
    }
    m_timedOut = true;
    m_reply->abort(); // finishes the reply, which reports the time-out
}

void HttpRequest::stop()
{
    m_restQueued = false;
    m_timer.stop();
    m_retryTimer.stop();
    if (m_decoding) {
        // The decoding itself runs to its end on its own; nobody hears of it.
        delete m_decoding;
        m_decoding = nullptr;
    }
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void HttpRequest::cancel()
{
    if (m_done || m_cancelled)
        return;
    m_cancelled = true;
    stop();
    Q_EMIT ended(this);
}

void HttpRequest::clearDelegatesAndCancel()
{
    setDelegate(nullptr);
    disconnect(this, &HttpRequest::finished, nullptr, nullptr);
    disconnect(this, &HttpRequest::failed, nullptr, nullptr);
    cancel();
}

void HttpRequest::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    onReadyRead();
    if (m_restQueued)
        return; // the body is still being taken: it ends when it is all in
    m_timer.stop();
    m_reply = nullptr;
    reply->deleteLater();

    m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_responseHeaders = reply->rawHeaderPairs();

    if (m_tooLarge) {
        m_data.clear();
        fail(Error::TooLarge, QStringLiteral("The reply is larger than %1 bytes").arg(maxResponseBytes()));
        return;
    }
    if (m_timedOut) {
        fail(Error::TimedOut, QStringLiteral("The request timed out"));
        return;
    }
    if (m_status == 0) {
        fail(Error::Connection, reply->errorString());
        return;
    }
    if (m_decodeFailed) {
        m_data.clear();
        fail(Error::Decode, QStringLiteral("The reply's body could not be decompressed"));
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    // Qt reports a body it could not inflate, or one that inflated out of all proportion, as
    // a protocol failure of an answered request.
    const bool protocolError = error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure;
    if (error != QNetworkReply::NoError
        && (protocolError || (!m_ownDecoding && !responseHeader("Content-Encoding").isEmpty()))) {
        fail(Error::Decode, QStringLiteral("The reply's body could not be decompressed: %1").arg(reply->errorString()));
        return;
    }
    if (m_status < 200 || m_status > 299) {
        fail(Error::HttpStatus, QStringLiteral("HTTP status %1").arg(m_status));
        return;
    }
    if (error != QNetworkReply::NoError) {
        fail(Error::Connection, reply->errorString());
        return;
    }
    if (m_inflater && m_inflater->compressed && !m_inflater->ended) {
        m_data.clear();
        fail(Error::Decode, QStringLiteral("The reply's compressed body ends before its stream"));
        return;
    }
    if (!m_destination.isEmpty() && m_data.isEmpty()) {
        fail(Error::EmptyBody, QStringLiteral("The download is empty"));
        return;
    }
    if (m_requiresImage) {
        // Decoded once, off the main thread; the outcome comes back here.
        auto *watcher = new QFutureWatcher<QImage>(this);
        m_decoding = watcher;
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
            m_decoding = nullptr;
            watcher->deleteLater();
            onPictureDecoded(watcher->result());
        });
        watcher->setFuture(QtConcurrent::run(&HttpRequest::decodePicture, m_data));
        return;
    }
    land();
}

void HttpRequest::onPictureDecoded(const QImage &image)
{
    if (m_done || m_cancelled)
        return;
    if (image.isNull()) {
        fail(Error::NotAnImage, QStringLiteral("The reply is not a picture"));
        return;
    }
    m_image = image;
    land();
}

void HttpRequest::land()
{
    if (!m_destination.isEmpty()) {
        QDir().mkpath(QFileInfo(m_destination).absolutePath());
        QSaveFile file(m_destination);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_data) != m_data.size() || !file.commit()) {
            fail(Error::FileWrite, QStringLiteral("Cannot write %1: %2").arg(m_destination, file.errorString()));
            return;
        }
    }
    succeed();
}

void HttpRequest::succeed()
{
    m_done = true;
    QPointer<HttpRequest> self(this);
    if (HttpRequestDelegate *d = delegate())
        d->requestFinished(this);
    if (self)
        Q_EMIT finished(this);
    if (self)
        Q_EMIT ended(this);
}

bool HttpRequest::retryAfter(Error error)
{
    if (m_attempt >= m_attempts || m_cancelled || error == Error::FileWrite || error == Error::TooLarge)
        return false;
    const double msecs = m_retryPauseSeconds * 1000.0 * m_attempt * Environment::instance().httpTimeoutScale();
    m_retryTimer.setInterval(int(qBound(1.0, msecs, 2147483647.0)));
    m_retryTimer.start();
    return true;
}

void HttpRequest::fail(Error error, const QString &text)
{
    qCInfo(lcHttp).noquote() << "failed" << Log::maskSecrets(m_url.toString(QUrl::FullyEncoded)) << text;
    if (retryAfter(error))
        return;
    m_done = true;
    m_error = error;
    m_errorString = text;
    QPointer<HttpRequest> self(this);
    if (HttpRequestDelegate *d = delegate())
        d->requestFailed(this);
    if (self)
        Q_EMIT failed(this);
    if (self)
        Q_EMIT ended(this);
}

bool HttpRequest::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0));
}

QString HttpRequest::cacheFileName(const QString &address)
{
    // The path as written: after "scheme://authority", before any query or fragment.
    qsizetype end = address.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = address.indexOf(stop);
        if (at >= 0)
            end = qMin(end, at);
    }
    QStringView path = QStringView(address).left(end);
    const qsizetype scheme = path.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), scheme + 3);
        path = slash < 0 ? QStringView() : path.mid(slash);
    }

    QString name;
    for (const QStringView segment : path.split(QLatin1Char('/'))) {
        name = QUrl::fromPercentEncoding(segment.toUtf8());
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return {};
    }
    const QStringView last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    for (const char *encoded : {"%2F", "%5C", "%2E"}) {
        if (last.contains(QLatin1String(encoded), Qt::CaseInsensitive))
            return {};
    }
    return isPlainFileName(name) ? name : QString();
}

QImage HttpRequest::decodePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);   // upright, as its orientation tag says
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg" && format != "gif" && format != "bmp")
        return {};
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxPicturePixels)
        return {};
    return reader.read();
}
