#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for the client tests: fixed replies by path, every
// request recorded, paths that never answer (for time-outs and cancels), paths that answer
// late, and paths whose body trickles out a few bytes at a time.
#include <QHash>
#include <utility>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class LocalHttpServer : public QObject
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool hang = false; // read the request, answer only through answerHeld()
        int trickleBytes = 0; // when set, the body goes out this many bytes with the headers
        int trickleMs = 0;    // ... and as many again every this many milliseconds
        int delayMs = 0;      // the reply begins this long after the request came in
    };
    struct Received
    {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    LocalHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QUrl url(const QString &pathAndQuery) const { return QUrl(base() + pathAndQuery); }
    void route(const QByteArray &path, Reply reply) { m_routes.insert(path, std::move(reply)); }
    const QList<Received> &received() const { return m_received; }
    // Answers every request held so far by a hanging route.
    void answerHeld(const Reply &reply)
    {
        for (const QPointer<QTcpSocket> &s : std::exchange(m_held, {})) {
            if (s)
                answer(s, reply);
        }
    }

private:
    void onData(QTcpSocket *s)
    {
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Received r;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = r.headers.value("content-length").toInt();
        if (buf.size() < end + 4 + length)
            return;
        r.body = buf.mid(end + 4, length);
        m_buffers.remove(s);
        m_received.append(r);
        const QByteArray path = r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'));
        const Reply reply = m_routes.value(path, Reply{404, "not found", {}, false});
        if (reply.hang) {
            m_held.append(s);
        } else if (reply.delayMs > 0) {
            QTimer::singleShot(reply.delayMs, s, [this, s, reply] { answer(s, reply); });
        } else {
            answer(s, reply);
        }
    }

    void answer(QTcpSocket *s, const Reply &reply)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
        for (const auto &[name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n";
        if (reply.trickleBytes <= 0) {
            s->write(out + reply.body);
            s->disconnectFromHost();
            return;
        }
        s->write(out + reply.body.left(reply.trickleBytes));
        if (reply.trickleBytes >= reply.body.size()) {
            s->disconnectFromHost();
            return;
        }
        auto *timer = new QTimer(s);
        QObject::connect(timer, &QTimer::timeout, s, [s, timer, body = reply.body, step = reply.trickleBytes,
                                                      sent = qsizetype(reply.trickleBytes)]() mutable {
            s->write(body.mid(sent, step));
            sent += step;
            if (sent >= body.size()) {
                timer->stop();
                s->disconnectFromHost();
            }
        });
        timer->start(reply.trickleMs);
    }

    QTcpServer m_server;
    QHash<QByteArray, Reply> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Received> m_received;
    QList<QPointer<QTcpSocket>> m_held;
};
