#pragma once

#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;

// The chat server's listening socket. What it speaks over each connection is given by a
// connection handler; without one a connection stays open and silent.
class ChatService : public QObject
{
    Q_OBJECT
public:
    using ConnectionHandler = std::function<void(QTcpSocket *)>;

    explicit ChatService(QObject *parent = nullptr);

    bool start(quint16 port);
    quint16 port() const;
    QTcpServer *listener() const { return m_listener; }

    // Called for each new connection; the socket is a child of the listener.
    void setConnectionHandler(ConnectionHandler handler) { m_handler = std::move(handler); }

Q_SIGNALS:
    void connectionOpened(QTcpSocket *socket);

private:
    QTcpServer *m_listener;
    ConnectionHandler m_handler;
};
