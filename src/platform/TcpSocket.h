#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <utility>

class QTcpSocket;
class TcpSocket;

// Why a socket failed: a small code and an English description.
struct TcpSocketError
{
    enum Code : long {
        None = 0,
        BadParameter = 1,     // host empty or port 0: the connect call fails at once
        AlreadyConnected = 2, // connect called on a socket that is not idle
        ConnectTimedOut = 3,
        Refused = 4,
        HostNotFound = 5,
        ClosedByPeer = 6,
        Network = 7,
    };
    long code = None;
    QString description;
};

// What a socket tells its delegate, always on the main thread. Every way from connecting
// or connected back to unconnected ends with socketDidDisconnect (a refused or timed-out
// connect included); when an error caused it, socketWillDisconnect comes first.
class TcpSocketDelegate
{
public:
    virtual ~TcpSocketDelegate() = default;
    virtual void socketDidConnect(TcpSocket *socket, const QString &host, quint16 port) {}
    // The bytes of one armed read (whatever had arrived, at least one byte).
    virtual void socketDidRead(TcpSocket *socket, const QByteArray &data, long tag) {}
    // A write has been handed to the network in full.
    virtual void socketDidWrite(TcpSocket *socket, long tag) {}
    virtual void socketWillDisconnect(TcpSocket *socket, const TcpSocketError &error) {}
    virtual void socketDidDisconnect(TcpSocket *socket) {}
};

// A TCP client socket with a connect time-out, tagged reads and in-order tagged writes.
//
// Reads: each readData() arms one read; the next bytes that arrive (or that are already
// waiting) are delivered with its tag. Without an armed read nothing is read from the
// network beyond a bounded buffer, so a slow reader holds the peer back.
// Writes: queued in call order, also while connecting; each is reported once written.
// Deleting the socket is quiet: no callback comes from it afterwards. A delegate that is a
// QObject and has gone away is not called.
class TcpSocket : public QObject
{
    Q_OBJECT
public:
    static constexpr double kDefaultConnectTimeOutSeconds = 10.0;
    // How much the socket reads ahead of the armed reads.
    static constexpr qint64 kReadAheadBytes = 256 * 1024;

    explicit TcpSocket(TcpSocketDelegate *delegate = nullptr, QObject *parent = nullptr);
    ~TcpSocket() override;

    void setDelegate(TcpSocketDelegate *delegate);
    TcpSocketDelegate *delegate() const;

    // Starts connecting. The time-out is multiplied by Environment::httpTimeoutScale().
    // Returns false with *error, and no callback, when the call fails at once (empty host,
    // port 0, or a socket that is not idle).
    bool connectToHost(const QString &host, quint16 port, TcpSocketError *error = nullptr,
                       double timeOutSeconds = kDefaultConnectTimeOutSeconds);

    bool isConnected() const { return m_state == State::Connected; }
    bool isDisconnected() const { return m_state == State::Idle; }
    QString connectedHost() const { return m_host; }
    quint16 connectedPort() const { return m_port; }

    void readData(long tag);
    void writeData(const QByteArray &data, long tag);

    // Closes at once; pending writes are dropped. The disconnect is reported (later, on the
    // event loop) when the socket was not idle.
    void disconnect();
    // Closes once every queued write has gone out.
    void disconnectAfterWriting();
    // For a connection that ends: the bytes received and not yet delivered to a read, at once
    // and without waiting: what is on its way to a read, and at most kReadAheadBytes more of
    // what the socket has read ahead. From then on nothing is read or delivered; writes go on
    // until the socket is closed or deleted as usual.
    QByteArray takeReceived();

private:
    enum class State { Idle, Connecting, Connected, Closing };
    struct PendingWrite
    {
        QByteArray data;
        long tag;
        qint64 left; // bytes not yet confirmed written
    };

    void onConnected();
    void onReadyRead();
    void onBytesWritten(qint64 bytes);
    void onError();
    void onDisconnected();
    void onConnectTimeout();
    void deliverReads();
    void startWrites();
    void finish(const TcpSocketError &error);
    void reset();
    void makeSocket();
    void dropSocket();

    QTcpSocket *m_socket = nullptr;
    TcpSocketDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    State m_state = State::Idle;
    QString m_host;
    quint16 m_port = 0;
    QTimer m_connectTimer;
    QList<long> m_readTags;
    QList<PendingWrite> m_writes;
    qsizetype m_writesStarted = 0; // how many of m_writes are handed to the QTcpSocket
    QByteArray m_inbox;          // read from the network, not yet delivered
    bool m_closeAfterWrites = false;
    bool m_peerClosed = false;   // the peer closed while bytes still waited
    bool m_delivering = false;
    bool m_readsStopped = false; // takeReceived() was called
};
