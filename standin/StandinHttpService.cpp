/*
 * Runs one local HTTP server for a StandinServer and turns each request into a StandinRequest that
 * registered routes answer. handleRequest records the request with the owner and applies any fault
 * the owner sets for its key. It then dispatches to the exact or longest-prefix route and lets an
 * owner override replace the body. answer writes the reply once, possibly after a delay, and
 * closes or aborts the connection. start must succeed before baseUrl holds a real port.
 */
#include "StandinHttpService.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "StandinServer.h"

StandinHttpService::StandinHttpService(const QString &name, StandinServer *owner)
    : QAbstractHttpServer(owner), m_name(name), m_owner(owner)
{
}

void StandinHttpService::route(const QString &path, Handler handler)
{
    // Registering an exact path again replaces its handler. Prefixes are never replaced, so among
    // equal prefixes the first one registered wins in dispatch.
    for (Route &r : m_routes) {
        if (!r.prefix && r.path == path) {
            r.handler = std::move(handler);
            return;
        }
    }
    m_routes.append({path, false, std::move(handler)});
}

void StandinHttpService::routePrefix(const QString &prefix, Handler handler)
{
    m_routes.append({prefix, true, std::move(handler)});
}

bool StandinHttpService::start(quint16 port)
{
    auto *tcp = new QTcpServer(this);
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        delete tcp;
        return false;
    }
    bind(tcp);
    m_port = tcp->serverPort();
    return true;
}

QString StandinHttpService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

StandinReply StandinHttpService::dispatch(const StandinRequest &request) const
{
    // Exact paths first, then the longest matching prefix.
    for (const Route &r : m_routes) {
        if (!r.prefix && r.path == request.path)
            return r.handler(request);
    }
    const Route *best = nullptr;
    for (const Route &r : m_routes) {
        // The strict > keeps the earlier route when two prefixes are equally long, and "/pages/a"
        // prefers "/pages/" over "/".
        if (r.prefix && request.path.startsWith(r.path) && (!best || r.path.size() > best->path.size()))
            best = &r;
    }
    return best ? best->handler(request) : StandinReply::notFound();
}

void StandinHttpService::answer(QTcpSocket *socket, const StandinReply &reply, int delayMs)
{
    const QByteArray bytes = reply.drop ? QByteArray() : reply.toHttp();
    // The QPointer guards against the socket being deleted before a delayed send runs.
    auto send = [socket = QPointer<QTcpSocket>(socket), bytes] {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (bytes.isEmpty()) {
            socket->abort();
            return;
        }
        socket->write(bytes);
        // disconnectFromHost closes only after the written bytes are sent.
        socket->disconnectFromHost();
    };
    if (delayMs > 0 || bytes.isEmpty()) // an abort waits until the server is done with the socket
        QTimer::singleShot(delayMs, socket, send);
    else
        send();
}

bool StandinHttpService::handleRequest(const QHttpServerRequest &http, QTcpSocket *socket)
{
    StandinRequest request;
    request.service = m_name;
    switch (http.method()) {
    case QHttpServerRequest::Method::Get: request.verb = "GET"; break;
    case QHttpServerRequest::Method::Post: request.verb = "POST"; break;
    case QHttpServerRequest::Method::Head: request.verb = "HEAD"; break;
    case QHttpServerRequest::Method::Put: request.verb = "PUT"; break;
    case QHttpServerRequest::Method::Delete: request.verb = "DELETE"; break;
    default: request.verb = "OTHER"; break;
    }
    request.path = http.url().path(QUrl::FullyDecoded);
    request.query = http.query();
    request.body = http.body();
    if (!request.body.isEmpty())
        request.form = StandinRequest::parseForm(request.body);
    // Without a key function, the key is the path minus its leading slash: "/pages/x.html" gives
    // "pages/x.html".
    request.key = m_keyFunction ? m_keyFunction(request) : request.path.mid(1);
    request.receivedAt = QDateTime::currentDateTimeUtc();

    // The request is recorded before faults apply, so stalled and dropped requests still show in
    // the record.
    m_owner->record(request);

    const StandinFault fault = m_owner->faultFor(m_name, request.key);
    switch (fault.kind) {
    case StandinFault::Stall:
        return true; // keep the socket open and never answer
    case StandinFault::Drop:
        answer(socket, StandinReply::dropped(), 0);
        return true;
    case StandinFault::Fail:
        answer(socket, StandinReply::serverError(), 0);
        return true;
    case StandinFault::NonJson:
        answer(socket, StandinReply::html("<html><body>服务器正在维护，请稍后再试</body></html>"), 0);
        return true;
    case StandinFault::Empty:
        answer(socket, StandinReply::json(QByteArray()), 0);
        return true;
    case StandinFault::GzipBomb: {
        StandinReply bomb = StandinReply::json(StandinServer::gzipBomb());
        bomb.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        answer(socket, bomb, 0);
        return true;
    }
    case StandinFault::None:
    // A delay fault still dispatches normally; only the delay of the answer changes.
    case StandinFault::Delay:
        break;
    }

    StandinReply reply = dispatch(request);
    // The handler runs before the override is checked, so its side effects, such as a counted
    // vote, still happen.
    if (const auto body = m_owner->takeOverride(request.key)) {
        reply = StandinReply::json(*body);
    }
    answer(socket, reply, fault.kind == StandinFault::Delay ? fault.delayMs : reply.delayMs);
    return true;
}

void StandinHttpService::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    answer(socket, StandinReply::notFound(), 0);
}
