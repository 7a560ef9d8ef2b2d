/*
 * Wraps a QTcpSocket in a small state machine, going from Idle to Connecting, then Connected, then
 * Closing and back to Idle. connectToHost clears every queue, makes a fresh QTcpSocket and starts
 * the connect timer. Writes queue in m_writes and are handed to the socket once connected;
 * bytesWritten confirms them in order. Each readData pushes a tag that deliverReads pairs with
 * whatever bytes have arrived. Every ending goes through finish, which resets the state before
 * calling the delegate, and each callback is followed by a QPointer check because the delegate may
 * delete the socket.
 */
#include "TcpSocket.h"

#include <QHostAddress>
#include <QTcpSocket>

#include "Environment.h"
#include "Log.h"

TcpSocket::TcpSocket(TcpSocketDelegate *delegate, QObject *parent) : QObject(parent)
{
    setDelegate(delegate);
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &TcpSocket::onConnectTimeout);
}

TcpSocket::~TcpSocket()
{
    // Quiet: nobody hears of the socket's end.
    m_delegate = nullptr;
    m_delegateObject = nullptr;
    // dropSocket cuts the QTcpSocket's signals before aborting it, so the abort reaches neither
    // onError nor onDisconnected.
    dropSocket();
}

void TcpSocket::setDelegate(TcpSocketDelegate *delegate)
{
    m_delegate = delegate;
    // Remembers whether the delegate was a QObject, so that delegate() can tell a QObject delegate
    // that has been deleted (the QPointer went null) from a plain one, whose raw pointer is used
    // as it is.
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
}

TcpSocketDelegate *TcpSocket::delegate() const
{
    if (m_delegateIsObject && m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void TcpSocket::makeSocket()
{
    // Any earlier socket is dropped, so each connect attempt starts from a fresh QTcpSocket.
    dropSocket();
    m_socket = new QTcpSocket(this);
    // Caps what Qt reads from the network ahead of the armed reads; once that buffer is full,
    // nothing more is read from the peer.
    m_socket->setReadBufferSize(kReadAheadBytes);
    connect(m_socket, &QTcpSocket::connected, this, &TcpSocket::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpSocket::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TcpSocket::onBytesWritten);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpSocket::onError);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpSocket::onDisconnected);
}

void TcpSocket::dropSocket()
{
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    // Deleted later because this can run inside one of that socket's own signal handlers.
    socket->deleteLater();
}

bool TcpSocket::connectToHost(const QString &host, quint16 port, TcpSocketError *error, double timeOutSeconds)
{
    const auto failNow = [error](long code, const QString &text) {
        if (error)
            *error = {code, text};
        return false;
    };
    // Only an idle socket may connect; Closing also refuses until its queued finish makes the
    // socket idle.
    if (m_state != State::Idle)
        return failNow(TcpSocketError::AlreadyConnected,
                       QStringLiteral("Attempting to connect while connected or accepting connections. Disconnect first."));
    if (host.trimmed().isEmpty())
        return failNow(TcpSocketError::BadParameter,
                       QStringLiteral("Invalid host parameter (empty). Should be a domain name or IP address."));
    if (port == 0)
        return failNow(TcpSocketError::BadParameter, QStringLiteral("Invalid port parameter (0)."));

    // Clears all the state of the last connection, including a stop of reading from takeReceived,
    // so the object can connect again.
    m_host = host;
    m_port = port;
    m_readTags.clear();
    m_writes.clear();
    m_writesStarted = 0;
    m_inbox.clear();
    m_closeAfterWrites = false;
    m_peerClosed = false;
    m_readsStopped = false;
    m_state = State::Connecting;
    makeSocket();
    const double seconds = timeOutSeconds * Environment::instance().httpTimeoutScale();
    // With the default 10 seconds and a scale of 2 the timer runs 20000 ms; qMax keeps it at 1 ms
    // or more.
    m_connectTimer.start(qMax(1, int(seconds * 1000.0)));
    qCDebug(lcPlatform).noquote() << "socket connecting to" << host << port;
    m_socket->connectToHost(host, port);
    if (error)
        *error = {};
    return true;
}

void TcpSocket::readData(long tag)
{
    // Once takeReceived has run, further reads are ignored.
    if (m_readsStopped)
        return;
    m_readTags.append(tag);
    // Bytes that are already waiting are delivered from the event loop, so socketDidRead never
    // runs inside readData itself.
    if (!m_inbox.isEmpty() || (m_socket && m_socket->bytesAvailable() > 0))
        QMetaObject::invokeMethod(this, &TcpSocket::deliverReads, Qt::QueuedConnection);
}

void TcpSocket::writeData(const QByteArray &data, long tag)
{
    // Writes are queued while connecting and refused once the socket is idle, closing, or set to
    // close after its writes.
    if (m_state == State::Idle || m_state == State::Closing || m_closeAfterWrites)
        return;
    m_writes.append({data, tag, data.size()});
    if (m_state == State::Connected)
        startWrites();
}

void TcpSocket::startWrites()
{
    // m_writesStarted marks how far the queue has been handed over, so each call passes on only
    // writes not yet given to the socket.
    while (m_socket && m_writesStarted < m_writes.size()) {
        const PendingWrite &w = m_writes.at(m_writesStarted++);
        if (!w.data.isEmpty())
            m_socket->write(w.data);
    }
    // Empty writes are complete at once; report them in order with the rest.
    if (!m_writes.isEmpty() && m_writes.first().left == 0)
        QMetaObject::invokeMethod(this, [this] { onBytesWritten(0); }, Qt::QueuedConnection);
}

void TcpSocket::onConnected()
{
    m_connectTimer.stop();
    m_state = State::Connected;
    // socketDidConnect may delete the socket or disconnect it; in either case the writes and reads
    // below are skipped.
    QPointer<TcpSocket> self(this);
    if (TcpSocketDelegate *d = delegate())
        d->socketDidConnect(this, m_host, m_port);
    if (!self || m_state != State::Connected)
        return;
    startWrites();
    if (m_socket && m_socket->bytesAvailable() > 0)
        deliverReads();
}

void TcpSocket::onReadyRead()
{
    deliverReads();
}

void TcpSocket::deliverReads()
{
    if (m_delivering || m_readsStopped)
        return; // the loop below is running further up the stack, or reading has stopped
    m_delivering = true;
    QPointer<TcpSocket> self(this);
    while (self && !m_readTags.isEmpty()) {
        if (m_socket && m_inbox.size() < kReadAheadBytes)
            m_inbox += m_socket->read(kReadAheadBytes - m_inbox.size());
        if (m_inbox.isEmpty())
            break;
        // An armed read gets everything gathered so far: with three reads armed and 10 bytes
        // waiting, the first gets all 10 and the others wait for more.
        const QByteArray data = std::exchange(m_inbox, {});
        const long tag = m_readTags.takeFirst();
        if (TcpSocketDelegate *d = delegate())
            d->socketDidRead(this, data, tag);
    }
    // The delegate deleted the socket during a read, so no member may be touched.
    if (!self)
        return;
    m_delivering = false;
    // A peer that closed while bytes still waited: the end is reported once they are read.
    if (m_peerClosed && m_state == State::Connected && m_inbox.isEmpty()
        && !(m_socket && m_socket->bytesAvailable() > 0))
        finish({});
}

void TcpSocket::onBytesWritten(qint64 bytes)
{
    QPointer<TcpSocket> self(this);
    // Confirmed bytes are consumed across the queue in order: for writes of 5 and 3 bytes,
    // bytesWritten(6) completes the first and leaves 2 of the second.
    while (self && !m_writes.isEmpty() && m_writesStarted > 0) {
        PendingWrite &w = m_writes.first();
        const qint64 take = qMin(bytes, w.left);
        w.left -= take;
        bytes -= take;
        if (w.left > 0)
            break;
        const long tag = w.tag;
        m_writes.removeFirst();
        --m_writesStarted;
        if (TcpSocketDelegate *d = delegate())
            d->socketDidWrite(this, tag);
    }
    if (self && m_closeAfterWrites && m_writes.isEmpty() && m_state == State::Connected)
        disconnect();
}

void TcpSocket::onError()
{
    // Errors raised while idle or closing are ignored.
    if (!m_socket || m_state == State::Idle || m_state == State::Closing)
        return;
    const QAbstractSocket::SocketError e = m_socket->error();
    // A peer's close is treated as an orderly end, so that bytes it sent still reach the armed
    // reads.
    if (e == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    TcpSocketError error;
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: error.code = TcpSocketError::Refused; break;
    case QAbstractSocket::HostNotFoundError: error.code = TcpSocketError::HostNotFound; break;
    case QAbstractSocket::SocketTimeoutError: error.code = TcpSocketError::ConnectTimedOut; break;
    default: error.code = TcpSocketError::Network; break;
    }
    error.description = m_socket->errorString();
    finish(error);
}

void TcpSocket::onDisconnected()
{
    if (m_state == State::Idle || m_state == State::Closing)
        return;
    // Bytes the peer sent before closing still reach the armed reads, unless reading stopped.
    m_peerClosed = true;
    // After takeReceived the waiting bytes are left in the socket for it.
    if (m_socket && !m_readsStopped)
        m_inbox += m_socket->readAll();
    // The end is put off while bytes wait; deliverReads calls finish once the inbox is empty,
    // because m_peerClosed is set.
    if (!m_inbox.isEmpty() && m_state == State::Connected && !m_readsStopped) {
        m_connectTimer.stop();
        // Without an armed read, the next readData queues the delivery.
        if (!m_readTags.isEmpty())
            QMetaObject::invokeMethod(this, &TcpSocket::deliverReads, Qt::QueuedConnection);
        return;
    }
    finish({});
}

void TcpSocket::onConnectTimeout()
{
    // A timeout that fires after the connect succeeded or ended is ignored.
    if (m_state != State::Connecting)
        return;
    finish({TcpSocketError::ConnectTimedOut, QStringLiteral("Attempt to connect to host timed out")});
}

void TcpSocket::disconnect()
{
    if (m_state == State::Idle || m_state == State::Closing)
        return;
    // Closing turns away further calls until the queued finish makes the socket idle and reports
    // socketDidDisconnect without an error.
    m_state = State::Closing;
    m_connectTimer.stop();
    dropSocket();
    m_readTags.clear();
    m_writes.clear();
    m_writesStarted = 0;
    m_inbox.clear();
    // Queued, so the callback never runs inside the caller's own disconnect call.
    QMetaObject::invokeMethod(this, [this] { finish({}); }, Qt::QueuedConnection);
}

void TcpSocket::disconnectAfterWriting()
{
    if (m_state == State::Idle || m_state == State::Closing)
        return;
    if (m_writes.isEmpty()) {
        disconnect();
        return;
    }
    m_closeAfterWrites = true;
}

QByteArray TcpSocket::takeReceived()
{
    // A second call returns nothing, because reading has already stopped.
    if (std::exchange(m_readsStopped, true))
        return {};
    m_readTags.clear();
    QByteArray bytes = std::exchange(m_inbox, {});
    // What the socket has read ahead is bounded by its buffer; nothing is waited for, so a
    // peer that keeps writing holds nobody up.
    if (m_socket && m_state != State::Connecting && bytes.size() < kReadAheadBytes)
        bytes += m_socket->read(kReadAheadBytes - bytes.size());
    return bytes;
}

void TcpSocket::reset()
{
    // Host, port and the stop of reading stay set after a reset; connectedHost() still names the
    // last peer.
    m_state = State::Idle;
    m_connectTimer.stop();
    dropSocket();
    m_readTags.clear();
    m_writes.clear();
    m_writesStarted = 0;
    m_inbox.clear();
    m_closeAfterWrites = false;
    m_peerClosed = false;
}

void TcpSocket::finish(const TcpSocketError &error)
{
    // The Idle check makes finish report each connection's end only once.
    if (m_state == State::Idle)
        return;
    // The reset comes before the callbacks, so the delegate sees an idle socket and may connect
    // again from socketDidDisconnect.
    reset();
    if (error.code != TcpSocketError::None)
        qCDebug(lcPlatform).noquote() << "socket error" << error.code << error.description;
    QPointer<TcpSocket> self(this);
    if (error.code != TcpSocketError::None) {
        if (TcpSocketDelegate *d = delegate())
            d->socketWillDisconnect(this, error);
    }
    // The delegate deleted the socket in socketWillDisconnect, so socketDidDisconnect is not sent.
    if (!self)
        return;
    if (TcpSocketDelegate *d = delegate())
        d->socketDidDisconnect(this);
}
