#pragma once

#include <QAbstractHttpServer>
#include <QList>
#include <QString>

#include <functional>

#include "StandinReply.h"
#include "StandinRequest.h"

class StandinServer;

// One HTTP stand-in service on its own port. Routes are exact paths or path prefixes;
// every request goes through the owning StandinServer's log, switches and reply overrides
// before (or instead of) its route. Written on QAbstractHttpServer so that a switch can
// hold the socket (stall), answer later, or drop it.
class StandinHttpService : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<StandinReply(const StandinRequest &)>;
    using KeyFunction = std::function<QString(const StandinRequest &)>;

    StandinHttpService(const QString &name, StandinServer *owner);

    QString name() const { return m_name; }

    // An exact path ("/t/add") or, with routePrefix, every path under a prefix ("/images/").
    // A later route for the same path replaces the earlier one.
    void route(const QString &path, Handler handler);
    void routePrefix(const QString &prefix, Handler handler);

    // How a request's key is made (default: the path without its leading "/").
    void setKeyFunction(KeyFunction f) { m_keyFunction = std::move(f); }

    bool start(quint16 port);
    quint16 port() const { return m_port; }
    QString baseUrl() const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route
    {
        QString path;
        bool prefix = false;
        Handler handler;
    };

    StandinReply dispatch(const StandinRequest &request) const;
    static void answer(QTcpSocket *socket, const StandinReply &reply, int delayMs);

    QString m_name;
    StandinServer *m_owner;
    QList<Route> m_routes;
    KeyFunction m_keyFunction;
    quint16 m_port = 0;
};
