/*
 * Listens for chat connections on the local host only, hands each new socket to the connection
 * handler and then emits connectionOpened; every socket deletes itself after it disconnects.
 */
#include "ChatService.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

ChatService::ChatService(QObject *parent) : QObject(parent), m_listener(new QTcpServer(this))
{
    connect(m_listener, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting sockets, so the loop drains them
        // all; the handler always runs before the signal is emitted.
        while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (m_handler)
                m_handler(socket);
            Q_EMIT connectionOpened(socket);
        }
    });
}

bool ChatService::start(quint16 port)
{
    return m_listener->listen(QHostAddress::LocalHost, port);
}

quint16 ChatService::port() const
{
    return m_listener->serverPort();
}
