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
#include <QThread>

#include <zlib.h>

namespace {

QNetworkAccessManager *sharedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

bool inflateAll(const QByteArray &in, int windowBits, QByteArray *out)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    stream.avail_in = uInt(in.size());
    QByteArray result;
    char buffer[16384];
    int rc = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof(buffer);
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        result.append(buffer, qsizetype(sizeof(buffer) - stream.avail_out));
        if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // input ended before the stream did
    } while (rc != Z_STREAM_END);
    inflateEnd(&stream);
    if (rc != Z_STREAM_END)
        return false;
    *out = result;
    return true;
}

} // namespace

HttpRequest::HttpRequest(const QUrl &url, QObject *parent) : QObject(parent), m_url(url)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpRequest::onTimeout);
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

void HttpRequest::startAsynchronous()
{
    if (m_started || m_cancelled)
        return;
    m_started = true;

    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Asking for compressed bodies ourselves means we decompress them ourselves.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    for (const auto &[name, value] : m_headers)
        request.setRawHeader(name, value);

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
    qCInfo(lcHttp).noquote() << line;

    connect(m_reply, &QNetworkReply::finished, this, &HttpRequest::onReplyFinished);
    // The time-out counts from the last sign of life, as a stalled transfer is what it is for.
    auto restart = [this] { m_timer.start(); };
    connect(m_reply, &QNetworkReply::downloadProgress, this, restart);
    connect(m_reply, &QNetworkReply::uploadProgress, this, restart);
    const double msecs = m_timeOutSeconds * 1000.0 * Environment::instance().httpTimeoutScale();
    m_timer.setInterval(int(qBound(1.0, msecs, 2147483647.0)));
    m_timer.start();
}

void HttpRequest::onTimeout()
{
    if (!m_reply)
        return;
    m_timedOut = true;
    m_reply->abort(); // finishes the reply, which reports the time-out
}

void HttpRequest::stop()
{
    m_timer.stop();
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
    m_timer.stop();
    m_reply = nullptr;
    reply->deleteLater();

    m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_responseHeaders = reply->rawHeaderPairs();
    const QByteArray raw = reply->isOpen() ? reply->readAll() : QByteArray();

    if (m_timedOut) {
        fail(Error::TimedOut, QStringLiteral("The request timed out"));
        return;
    }
    if (m_status == 0) {
        fail(Error::Connection, reply->errorString());
        return;
    }
    bool decoded = true;
    m_data = decodeBody(raw, responseHeader("Content-Encoding"), &decoded);
    if (!decoded) {
        m_data = raw;
        fail(Error::Decode, QStringLiteral("The reply's body could not be decompressed"));
        return;
    }
    if (m_status < 200 || m_status > 299) {
        fail(Error::HttpStatus, QStringLiteral("HTTP status %1").arg(m_status));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(Error::Connection, reply->errorString());
        return;
    }
    if (!m_destination.isEmpty() && m_data.isEmpty()) {
        fail(Error::EmptyBody, QStringLiteral("The download is empty"));
        return;
    }
    if (m_requiresImage && QImage::fromData(m_data).isNull()) {
        fail(Error::NotAnImage, QStringLiteral("The reply is not a picture"));
        return;
    }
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

void HttpRequest::fail(Error error, const QString &text)
{
    m_done = true;
    m_error = error;
    m_errorString = text;
    qCInfo(lcHttp).noquote() << "failed" << Log::maskSecrets(m_url.toString(QUrl::FullyEncoded)) << text;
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

QString HttpRequest::cacheFileName(const QUrl &url)
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    return isPlainFileName(name) ? name : QString();
}

QByteArray HttpRequest::decodeBody(const QByteArray &body, const QByteArray &contentEncoding, bool *ok)
{
    *ok = true;
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (body.isEmpty() || (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate"))
        return body;
    QByteArray out;
    // 15 + 32: zlib or gzip, told apart by the header; -15: a raw deflate stream.
    if (inflateAll(body, 15 + 32, &out))
        return out;
    if (encoding == "deflate" && inflateAll(body, -15, &out))
        return out;
    *ok = false;
    return {};
}
