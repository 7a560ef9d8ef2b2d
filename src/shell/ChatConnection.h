#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <utility>

#include "ChatFrameReader.h"
#include "Models.h"
#include "TcpSocket.h"
#include "socketDelegate.h"

class ManagedObjectContext;

// The app's one connection to the chat server, owned by AppDelegate.
//
// A screen makes itself the receiver (setSocketDelegate), asks for a connection (setClient,
// or writeData / clientConnectFlag, which connect when needed) and sends through writeData.
// On connect the login frame goes out first ("58294", uid, user name, token from the user
// defaults), then whatever was written while connecting, in order. Everything read is cut
// into frames (ChatFrameReader), decoded and dispatched by command: chat messages and friend
// events are stored and announced whether or not a screen listens; the rest goes to the
// receiver. After every login reply a PostLogin goes out; a refused login closes the
// connection, so the next login connects anew. Nothing reconnects by itself.
//
// Frames are handled in batches of at most kBatchSize, in arrival order: the chat messages
// among them are stored in one transaction of the chat store and one of the conversations,
// then the receiver is told of each message, then "friendMessage" is posted once, then each
// message's local notification is raised. The event loop runs between two batches, and no
// further read is armed until the frames at hand are done, so a burst neither stalls the
// screen nor piles up in memory. A heavy frame (a picture, a long list) is decoded on a
// worker and has an event-loop turn of its own; reading goes on, in order, from a queued call
// once it is back, never from inside the decoding's continuation.
//
// Whatever ends a connection (the server, a lost stream, a logout, a lapsed or refused login,
// another account's login, the app ending), one path keeps what it delivered: the socket
// stops being read, what it holds beyond the reads it delivered (at most its read-ahead) joins
// what the reader holds, and every whole frame among them is kept with the account the
// connection logged in as. They are handled the normal way (batches, pictures on a worker),
// in order and once, ahead of anything a newer connection brings; only the bytes of an
// unfinished frame are dropped. The receiver hears socketDisConnect when the server ends the
// connection. storeReadFrames() (the app is ending) ends the connection the same way and
// handles what is kept at once, without waiting for the event loop.
//
// The socket object lives in `client` and in BussinessUtil's socket slot; when the slot no
// longer holds it (a logout cleared it), the connection ends. Main thread only.
//
// One account at a time: a connection logs in as the stored login of the moment it starts
// (its user id, name and token, kept with it), and only a complete login (user id and
// token) is connected. What arrives on it is stored under that account, also after another
// account's id was stored; frames of an account that is not the stored one reach no screen,
// raise no notification and add nothing to the badge. Once another account, or the same
// account with a new token, is stored, the next use (setClient, writeData,
// clientConnectFlag) ends the old connection and connects as the stored login at once.
class ChatConnection : public QObject, public TcpSocketDelegate
{
    Q_OBJECT
public:
    // The app's client id at the account server, the first text of the login frame.
    static inline const QString kClientId = QStringLiteral("58294");

    using ContextProvider = std::function<ManagedObjectContext *()>;
    // context gives the chat store's context, made on first use (may give null).
    explicit ChatConnection(ContextProvider context, QObject *parent = nullptr);
    ~ChatConnection() override;

    // The one receiver, replacing any other; null unhooks. A receiver that is a QObject is
    // never called once destroyed.
    void setSocketDelegate(socketDelegate *receiver);
    socketDelegate *thesocketdelegate() const;

    // Takes the socket from the slot; when there is none, tells the receiver "连接中..."
    // (command 1000), connects, and puts the new socket (or nothing) in the slot.
    void setClient();
    // Connects to "host_ip":"host_port" as the stored account: 1 when a connect was started,
    // 2 when the address is missing or unusable (a port that is not a decimal 1..65535
    // counts as missing), when no complete login is stored (a user id and a token), or when
    // the connect failed at once (after an alert).
    int connectServer();
    // Queues bytes with the write tag i (connecting first when there is no socket); i grows
    // by one per call, also when the bytes are dropped for want of a socket.
    void writeData(const QByteArray &data);
    // True when connected; otherwise starts a connection when none exists and answers false.
    bool clientConnectFlag();
    // Ends the connection at once (a logout, a lapsed login): the socket leaves `client` and
    // the slot and is read no more; what it delivered is kept and stored as above, and what
    // was queued for it is dropped. Nobody is told.
    void closeConnection();

    TcpSocket *client() const { return m_client.data(); }
    // The user id the connection in use (or the last one) logged in as; empty before any.
    QString accountUid() const { return m_account.uid; }
    int writeTag() const { return m_writeTag; }
    const ChatFrameReader &readerBuffer() const { return m_reader; }

    // Bytes as if read from the socket, handled at once up to a batch (the socket's own reads
    // are handled from the event loop).
    void readBytes(const QByteArray &bytes);
    // Acts on one decoded frame by its command.
    void dispatch(const QVariantMap &frame);
    // The app is ending: the connection ends as any other does, and every whole frame kept is
    // handled now (stored, announced): those read, a picture being decoded, those of
    // connections that have ended, and what the socket held (at most its read-ahead); nothing
    // waits for the event loop, and nothing more is read.
    void storeReadFrames();

    // The most frames handled in one turn of the event loop, and so the most chat messages
    // stored in one.
    static constexpr int kBatchSize = 200;

    // How a heavy frame is decoded off the main thread: by default on Qt's global pool. The
    // future handed back may be finished already (a fast worker, or a test's decoder); reading
    // resumes from the event loop either way.
    using HeavyDecoder = std::function<QFuture<QVariantMap>(const QByteArray &frame)>;
    void setHeavyDecoder(HeavyDecoder decoder);

    // The login frame and the PostLogin frame of the given account.
    static QByteArray loginFrame(const QString &uid, const QString &username, const QString &token);
    static QByteArray postLoginFrame(const QString &uid);
    // The chat port of a stored "host_port": 0 unless it is a decimal number in 1..65535.
    static quint16 portFromText(const QString &text);

    // TcpSocketDelegate
    void socketDidConnect(TcpSocket *socket, const QString &host, quint16 port) override;
    void socketDidRead(TcpSocket *socket, const QByteArray &data, long tag) override;
    void socketWillDisconnect(TcpSocket *socket, const TcpSocketError &error) override;
    void socketDidDisconnect(TcpSocket *socket) override;

Q_SIGNALS:
    // A frame that could not be used, or a stream that broke (tests and logs).
    void frameDropped(int command);

private:
    struct PendingWrite
    {
        QByteArray data;
        long tag;
    };
    // The login a connection logs in with.
    struct Account
    {
        QString uid, username, token;
    };

    // Where a frame came from: the account its connection logged in as (empty before any
    // connection: the stored one), and whether that connection is the one in use.
    struct Source
    {
        QString uid;
        bool live = true;
    };
    // A whole frame of a connection that has ended, not yet handled.
    struct KeptFrame
    {
        QByteArray bytes;
        QString uid;
    };

    // Hands what a frame brought to the receiver, unless the frame came for another account.
    void tell(int command, const QVariantMap &message);
    void tellDisconnect();
    void readFrames();
    // Runs readFrames() from the event loop, once.
    void resumeLater();
    void armRead();
    ChatFrameReader::Next nextFrame(QByteArray *frame, Source *from);
    void handle(const QVariantMap &decoded, const Source &from);
    void decodeHeavy(const QByteArray &frame, const Source &from);
    void heavyDecoded(quint64 serial, const QVariantMap &decoded);
    void syncWithSlot();
    // The connection in use logged in as another login (user id, or a new token) than the
    // stored one.
    bool isOtherAccount() const;
    // The frames handled now came for another account than the stored one.
    bool framesForOtherAccount() const;
    // The one end of a connection: it leaves `client` and the slot, is read no more, and its
    // whole frames are kept under its account and handled from the event loop.
    void endConnection();
    void detachClient();
    void chatMessage(const QVariantMap &frame);
    void receiveTexts(const QList<chatRecordRule> &records);
    void friendEvent(int command, const QVariantMap &frame);
    void profileUpdate(const QVariantMap &frame);
    void announce(const QString &body);

    ContextProvider m_context;
    QSharedPointer<TcpSocket> m_client;
    socketDelegate *m_receiver = nullptr;
    QPointer<QObject> m_receiverObject;
    bool m_receiverIsObject = false;
    int m_writeTag = 0; // `i`
    Account m_account;  // the login of the connection in use (or of the last one)
    ChatFrameReader m_reader;
    QList<KeptFrame> m_endedFrames; // whole frames of connections that have ended, not yet handled
    QList<PendingWrite> m_pending; // written while connecting
    QList<QSharedPointer<TcpSocket>> m_closing; // refused connections sending their last frame
    Source m_source;               // of the frames being handled
    bool m_decoding = false;       // a frame is being decoded off the main thread
    Source m_decodingFrom;         // where that frame came from
    QFuture<QVariantMap> m_decoded; // that decoding
    HeavyDecoder m_heavyDecoder;
    quint64 m_decodeSerial = 0;     // which decoding is awaited
    bool m_resuming = false;       // the next batch waits for the event loop
    bool m_reading = false;        // readFrames() is running further up the stack
    bool m_readArmed = false;      // a read of the socket in use is armed
    bool m_draining = false;       // storeReadFrames() is running
};
