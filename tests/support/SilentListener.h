#pragma once

// A port on 127.0.0.1 where a connect never completes: a listener with the smallest backlog
// that never accepts, its queue filled by connections of its own, so further SYNs go
// unanswered (tests of connect time-outs).
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

class SilentListener
{
public:
    SilentListener()
    {
        m_server.setListenBacklogSize(0);
        m_server.setMaxPendingConnections(0);
        m_server.listen(QHostAddress::LocalHost, 0);
        m_server.pauseAccepting();
        for (int i = 0; i < 4; ++i) {
            m_fillers.push_back(std::make_unique<QTcpSocket>());
            m_fillers.back()->connectToHost(QHostAddress::LocalHost, m_server.serverPort());
        }
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};
