#include "ChatConnection.h"

#include <QDebug>
#include <QFuture>
#include <QJsonObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "AlertView.h"
#include "Application.h"
#include "BussinessUtil.h"
#include "DBChatBatch.h"
#include "DBOperator.h"
#include "LocalNotification.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

const QString kContent = QStringLiteral("content");

QString defaultsText(const char *key)
{
    return UserDefaults::standard().stringValue(QString::fromLatin1(key));
}

// Deleting a socket is quiet; it goes later, so a callback may drop the connection that
// called it.
void releaseSocket(TcpSocket *socket)
{
    socket->setDelegate(nullptr);
    socket->disconnect();
    socket->deleteLater();
}

bool holdsUser(const QVariantMap &frame)
{
    return frame.value(kContent).metaType() == QMetaType::fromType<friendRule>();
}

bool isChatMessage(const QVariantMap &frame)
{
    return frame.value(QStringLiteral("command"), -1).toInt() == int(SocketCommand::ChatMessage)
        && frame.contains(kContent);
}

chatRecordRule recordOf(const QVariantMap &frame)
{
    chatRecordRule record;
    record.fromUserId = frame.value(QStringLiteral("senderID")).toString();
    record.toUserId = frame.value(QStringLiteral("reveiverID")).toString();
    record.contentType = frame.value(QStringLiteral("messageType")).toInt();
    record.status = 0;
    record.content = frame.value(kContent).toString();
    record.time = frame.value(QStringLiteral("time")).toString();
    return record;
}

} // namespace

ChatConnection::ChatConnection(ContextProvider context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

ChatConnection::~ChatConnection()
{
    if (m_client) {
        if (BussinessUtil::returnTheSocket() == m_client)
            BussinessUtil::setTheSocket({});
        m_client->setDelegate(nullptr);
    }
}

// ---- Receiver -------------------------------------------------------------------------------

void ChatConnection::setSocketDelegate(socketDelegate *receiver)
{
    m_receiver = receiver;
    m_receiverObject = dynamic_cast<QObject *>(receiver);
    m_receiverIsObject = !m_receiverObject.isNull();
}

socketDelegate *ChatConnection::thesocketdelegate() const
{
    if (m_receiverIsObject && m_receiverObject.isNull())
        return nullptr;
    return m_receiver;
}

void ChatConnection::tell(int command, const QVariantMap &message)
{
    // The screens work for the stored account: frames of another one tell them nothing.
    if (framesForOtherAccount())
        return;
    if (socketDelegate *receiver = thesocketdelegate())
        receiver->socketReadSuccess(command, message);
}

void ChatConnection::tellDisconnect()
{
    if (socketDelegate *receiver = thesocketdelegate())
        receiver->socketDisConnect();
}

// ---- Connecting -----------------------------------------------------------------------------

quint16 ChatConnection::portFromText(const QString &text)
{
    if (text.isEmpty() || text.size() > 5)
        return 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? quint16(port) : 0;
}

void ChatConnection::syncWithSlot()
{
    // A socket that left the slot (a logout) is no longer the connection, nor is one logged in
    // with another login than the stored one: it ends before anything more is sent on it.
    if (m_client && BussinessUtil::returnTheSocket() != m_client)
        endConnection();
    if (isOtherAccount())
        endConnection();
}

bool ChatConnection::isOtherAccount() const
{
    if (!m_client)
        return false;
    // A login given up (no token) is no new login; a new token is.
    const QString token = defaultsText("friend_login_token");
    return m_account.uid != defaultsText("friend_login_uid") || (!token.isEmpty() && token != m_account.token);
}

bool ChatConnection::framesForOtherAccount() const
{
    return !m_source.uid.isEmpty() && m_source.uid != defaultsText("friend_login_uid");
}

void ChatConnection::endConnection()
{
    const QSharedPointer<TcpSocket> socket = std::exchange(m_client, {});
    m_pending.clear();
    m_readArmed = false;
    if (socket) {
        if (BussinessUtil::returnTheSocket() == socket)
            BussinessUtil::setTheSocket({});
        // What the socket received beyond the reads it delivered follows them; it reads no
        // more. It is released (quietly) as the last holder lets it go.
        m_reader.append(socket->takeReceived());
    }
    QByteArray frame;
    while (m_reader.next(&frame) == ChatFrameReader::Next::Frame)
        m_endedFrames.append({frame, m_account.uid});
    // The bytes of an unfinished frame, or of a stream that cannot be followed, are dropped.
    m_reader.clear();
    if (!m_endedFrames.isEmpty() && !m_decoding && !m_reading)
        resumeLater();
}

void ChatConnection::setClient()
{
    syncWithSlot();
    m_client = BussinessUtil::returnTheSocket().objectCast<TcpSocket>();
    if (!m_client) {
        // For the stored account, whose connection this is about to be.
        if (socketDelegate *receiver = thesocketdelegate())
            receiver->socketReadSuccess(int(SocketCommand::ConnectingNotice), {{kContent, QStringLiteral("连接中...")}});
        if (!m_client) // the receiver may have connected from its notice
            connectServer();
        BussinessUtil::setTheSocket(m_client);
    }
    if (m_client)
        m_client->setDelegate(this);
}

int ChatConnection::connectServer()
{
    const QString host = defaultsText("host_ip");
    const quint16 port = portFromText(defaultsText("host_port"));
    if (host.isEmpty() || port == 0)
        return 2;
    // A login given up (a lapsed one keeps its id but not its token) is not connected again.
    const Account account{defaultsText("friend_login_uid"), defaultsText("friend_login_username"),
                          defaultsText("friend_login_token")};
    if (account.uid.isEmpty() || account.token.isEmpty())
        return 2;

    // A connection still in `client` ends; what it and earlier ones delivered is still handled
    // under their own accounts, ahead of the new connection's frames.
    if (m_client)
        endConnection();
    m_account = account;
    QSharedPointer<TcpSocket> socket(new TcpSocket(this), releaseSocket);
    m_client = socket;
    TcpSocketError error;
    if (!socket->connectToHost(host, port, &error)) {
        // The socket that never connected leaves at once, so the next setClient tries anew.
        m_client.reset();
        auto *alert = new AlertView(QStringLiteral("Connection failed to host ") + host,
                                    QStringLiteral("%1%2").arg(error.code).arg(error.description), nullptr,
                                    QStringLiteral("OK"));
        alert->show();
        return 2;
    }
    return 1;
}

void ChatConnection::writeData(const QByteArray &data)
{
    syncWithSlot();
    if (!m_client)
        setClient();
    const long tag = m_writeTag++;
    if (!m_client)
        return;
    if (m_client->isConnected())
        m_client->writeData(data, tag);
    else
        m_pending.append({data, tag});
}

bool ChatConnection::clientConnectFlag()
{
    syncWithSlot();
    if (m_client && m_client->isConnected())
        return true;
    setClient();
    return false;
}

void ChatConnection::closeConnection()
{
    endConnection();
}

QByteArray ChatConnection::loginFrame(const QString &uid, const QString &username, const QString &token)
{
    QByteArray content;
    content += BussinessUtil::lenANDcontentData(kClientId);
    content += BussinessUtil::lenANDcontentData(uid);
    content += BussinessUtil::lenANDcontentData(username);
    content += BussinessUtil::lenANDcontentData(token);
    return BussinessUtil::getWriteSOcketData(int(SocketCommand::SocketLogin), QStringLiteral("server"), 0, uid, 1, 0, 0,
                                             content);
}

QByteArray ChatConnection::postLoginFrame(const QString &uid)
{
    return BussinessUtil::getWriteSOcketData(int(SocketCommand::PostLogin), QStringLiteral("server"), 0, uid, 1, 0, 0);
}

// ---- Socket events --------------------------------------------------------------------------

void ChatConnection::socketDidConnect(TcpSocket *socket, const QString &host, quint16 port)
{
    if (socket != m_client.data())
        return;
    m_reader.clear();
    m_readArmed = false;
    armRead();
    // The login this connection was started with, whatever is stored by now.
    socket->writeData(loginFrame(m_account.uid, m_account.username, m_account.token), 0);
    // Frames written while connecting follow the login, in order.
    const QList<PendingWrite> pending = std::exchange(m_pending, {});
    for (const PendingWrite &w : pending)
        socket->writeData(w.data, w.tag);
}

void ChatConnection::socketDidRead(TcpSocket *socket, const QByteArray &data, long tag)
{
    if (socket != m_client.data())
        return;
    m_readArmed = false;
    // Handled from the event loop, as the batches after it are: one batch a turn, whichever
    // event brought the bytes.
    m_reader.append(data);
    resumeLater();
}

void ChatConnection::socketWillDisconnect(TcpSocket *socket, const TcpSocketError &error)
{
    if (socket != m_client.data())
        return;
    tellDisconnect();
}

void ChatConnection::socketDidDisconnect(TcpSocket *socket)
{
    if (socket != m_client.data()) {
        m_closing.removeIf([socket](const QSharedPointer<TcpSocket> &s) { return s.data() == socket; });
        return;
    }
    // The socket has handed over every byte it received: the whole frames among them are
    // still handled, in order, after those already waiting (a batch, a picture on a worker).
    endConnection();
    tellDisconnect();
}

ChatFrameReader::Next ChatConnection::nextFrame(QByteArray *frame, Source *from)
{
    if (!m_endedFrames.isEmpty()) {
        KeptFrame kept = m_endedFrames.takeFirst();
        *frame = std::move(kept.bytes);
        *from = {kept.uid, false};
        return ChatFrameReader::Next::Frame;
    }
    *from = {m_account.uid, true};
    return m_reader.next(frame);
}

// ---- The reader -----------------------------------------------------------------------------

void ChatConnection::readBytes(const QByteArray &bytes)
{
    m_reader.append(bytes);
    // While a batch waits for the event loop, the bytes wait behind it.
    if (!m_resuming)
        readFrames();
}

void ChatConnection::readFrames()
{
    if (m_reading)
        return; // the loop below goes on further up the stack
    m_reading = true;
    QPointer<ChatConnection> self(this);
    QList<chatRecordRule> texts;
    Source textsFrom;
    // Hands on the texts gathered so far, under the account they came for; false when the
    // connection object went away meanwhile.
    const auto deliverTexts = [&] {
        if (texts.isEmpty())
            return true;
        m_source = textsFrom;
        receiveTexts(std::exchange(texts, {}));
        return !self.isNull();
    };
    int handled = 0;
    while (!m_decoding) {
        if (handled == kBatchSize && !m_draining) {
            // The screen gets its turn before the next batch.
            if (!deliverTexts())
                return;
            resumeLater();
            break;
        }
        QByteArray frame;
        Source from;
        const ChatFrameReader::Next next = nextFrame(&frame, &from);
        if (next == ChatFrameReader::Next::NeedMore)
            break;
        if (next == ChatFrameReader::Next::Broken) {
            if (!deliverTexts())
                return;
            // The stream cannot be followed: the connection ends the normal way.
            qCWarning(lcPlatform) << "chat stream broken; closing the connection";
            m_reader.clear();
            Q_EMIT frameDropped(-1);
            if (m_client)
                m_client->disconnect();
            break;
        }
        ++handled;
        if (ChatFrameReader::isHeavy(frame) && !m_draining) {
            if (!deliverTexts())
                return;
            // Decoded on a worker; reading goes on, in order, when it is back.
            decodeHeavy(frame, from);
            break;
        }
        const QVariantMap decoded = BussinessUtil::receiveDataParse(frame);
        if (isChatMessage(decoded)) {
            if (!texts.isEmpty() && textsFrom.uid != from.uid && !deliverTexts())
                return;
            textsFrom = from;
            texts << recordOf(decoded);
            // The app ending stores what it holds in one go: it is bounded, and no screen waits.
            if (texts.size() == kBatchSize && !m_draining && !deliverTexts())
                return;
            continue;
        }
        if (!deliverTexts())
            return;
        handle(decoded, from);
        if (!self)
            return;
    }
    if (!deliverTexts())
        return;
    m_reading = false;
    if (!m_decoding && !m_resuming && !m_draining)
        armRead();
}

void ChatConnection::resumeLater()
{
    if (m_resuming || m_draining)
        return;
    m_resuming = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_resuming)
                return;
            m_resuming = false;
            readFrames();
        },
        Qt::QueuedConnection);
}

void ChatConnection::armRead()
{
    if (m_readArmed || !m_client || !m_client->isConnected())
        return;
    m_readArmed = true;
    m_client->readData(0);
}

void ChatConnection::setHeavyDecoder(HeavyDecoder decoder)
{
    m_heavyDecoder = std::move(decoder);
}

void ChatConnection::decodeHeavy(const QByteArray &frame, const Source &from)
{
    m_decoding = true;
    m_decodingFrom = from;
    const quint64 serial = ++m_decodeSerial;
    m_decoded = m_heavyDecoder ? m_heavyDecoder(frame)
                               : QtConcurrent::run([frame] { return BussinessUtil::receiveDataParse(frame); });
    // The continuation runs inside then() when the worker is done already. It touches
    // nothing: the result goes to a queued call, which may decode the next frame and so
    // replace m_decoded only once then() has returned.
    QPointer<ChatConnection> self(this);
    m_decoded.then(this, [self, serial](const QVariantMap &decoded) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, serial, decoded] {
                if (self)
                    self->heavyDecoded(serial, decoded);
            },
            Qt::QueuedConnection);
    });
}

void ChatConnection::heavyDecoded(quint64 serial, const QVariantMap &decoded)
{
    if (serial != m_decodeSerial || !m_decoding)
        return;
    m_decoding = false;
    QPointer<ChatConnection> self(this);
    handle(decoded, m_decodingFrom);
    // The frames behind it get a turn of their own.
    if (self && !m_decoding)
        resumeLater();
}

void ChatConnection::storeReadFrames()
{
    const bool draining = std::exchange(m_draining, true);
    QPointer<ChatConnection> self(this);
    // The connection ends as any other does: what the socket holds is kept, nothing more is read.
    endConnection();
    if (m_decoding) {
        // A picture being decoded: its result is waited for here and the worker's answer
        // finds nothing left to do.
        m_decoding = false;
        ++m_decodeSerial;
        m_decoded.waitForFinished();
        if (m_decoded.isValid() && m_decoded.resultCount() > 0)
            handle(m_decoded.result(), m_decodingFrom);
    }
    if (!self)
        return;
    m_resuming = false;
    readFrames();
    if (self)
        m_draining = draining;
}

// ---- Dispatch -------------------------------------------------------------------------------

void ChatConnection::dispatch(const QVariantMap &frame)
{
    handle(frame, {m_account.uid, true});
}

void ChatConnection::handle(const QVariantMap &frame, const Source &from)
{
    m_source = from;
    const int command = frame.value(QStringLiteral("command"), -1).toInt();
    switch (SocketCommand(command)) {
    case SocketCommand::ChatMessage:
        chatMessage(frame);
        return;
    case SocketCommand::SocketLogin: {
        // The answer to a connection that has ended: nothing is left to log in.
        if (!from.live)
            return;
        const QPointer<TcpSocket> socket = m_client.data();
        QVariantMap message;
        if (frame.contains(kContent))
            message.insert(kContent, frame.value(kContent));
        tell(command, message);
        if (!socket || socket != m_client.data())
            return;
        // As the account it logged in as (a socket found in the slot: the stored one).
        socket->writeData(postLoginFrame(m_account.uid.isEmpty() ? defaultsText("friend_login_uid") : m_account.uid), 0);
        if (message.value(kContent, 0).toInt() != 1) {
            // Refused: the PostLogin goes out, then this connection ends, so that the next
            // login connects with its own address and token.
            detachClient();
            tellDisconnect();
        }
        return;
    }
    case SocketCommand::FriendRequest:
    case SocketCommand::AcceptFriend:
        friendEvent(command, frame);
        return;
    case SocketCommand::FriendList:
    case SocketCommand::UserSearchResult:
    case SocketCommand::NearbyResult:
        tell(command, frame);
        return;
    case SocketCommand::ProfileUpdate:
        profileUpdate(frame);
        return;
    default:
        Q_EMIT frameDropped(command);
        return;
    }
}

void ChatConnection::detachClient()
{
    const QSharedPointer<TcpSocket> socket = m_client;
    // Kept until its last writes are out and it has closed; nobody hears of it.
    if (socket)
        m_closing.append(socket);
    endConnection();
    if (socket)
        socket->disconnectAfterWriting();
}

void ChatConnection::chatMessage(const QVariantMap &frame)
{
    if (!frame.contains(kContent)) {
        Q_EMIT frameDropped(int(SocketCommand::ChatMessage));
        return;
    }
    receiveTexts({recordOf(frame)});
}

void ChatConnection::receiveTexts(const QList<chatRecordRule> &records)
{
    // Stored first, messages and then conversations, each in one transaction, under the
    // account their connection logged in as. The receiver gets each record with its store id.
    const Source from = m_source;
    QStringList cids;
    DBChatBatch::insertChatRecords(records, m_context ? m_context() : nullptr, from.uid, &cids);
    QList<unReadRule> conversation;
    conversation.reserve(records.size());
    for (const chatRecordRule &record : records) {
        unReadRule u;
        u.friendID = record.fromUserId;
        u.content = record.contentType == 1 ? QStringLiteral("图片")
            : record.contentType == 2       ? QStringLiteral("语音消息")
                                            : record.content;
        u.time = record.time;
        conversation << u;
    }
    DBChatBatch::addUnReadMessages(conversation, from.uid);
    // Another account's messages are only stored: no screen, notification or badge hears of them.
    if (framesForOtherAccount())
        return;

    // Then the receiver, one call per message; the conversation list; the notifications.
    QPointer<ChatConnection> self(this);
    for (qsizetype i = 0; i < records.size(); ++i) {
        chatRecordRule record = records.at(i);
        record.cid = cids.value(i);
        tell(int(SocketCommand::ChatMessage), {{kContent, QVariant::fromValue(record)}});
        if (!self)
            return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("friendMessage"));
    if (!self)
        return;
    QHash<QString, QString> names;
    for (const chatRecordRule &record : records) {
        auto name = names.constFind(record.fromUserId);
        if (name == names.cend())
            name = names.insert(record.fromUserId, DBOperator::getNamebySendID(record.fromUserId));
        const QString what = record.contentType == 1 ? QStringLiteral("[图片]")
            : record.contentType == 2                ? QStringLiteral("语音信息")
                                                     : record.content;
        announce(QStringLiteral("%1:%2").arg(*name, what));
    }
}

void ChatConnection::friendEvent(int command, const QVariantMap &frame)
{
    if (!holdsUser(frame)) {
        Q_EMIT frameDropped(command);
        return;
    }
    DBOperator::insertAddress({frame.value(kContent).value<friendRule>()}, command, m_source.uid);
    if (framesForOtherAccount())
        return;
    QPointer<ChatConnection> self(this);
    tell(command, {});
    if (!self)
        return;
    NotificationCenter::defaultCenter().post(QStringLiteral("friendMessage"));
    announce(QStringLiteral("接收到好友请求"));
}

void ChatConnection::profileUpdate(const QVariantMap &frame)
{
    if (!holdsUser(frame)) {
        Q_EMIT frameDropped(int(SocketCommand::ProfileUpdate));
        return;
    }
    const friendRule user = frame.value(kContent).value<friendRule>();
    const QString sender = frame.value(QStringLiteral("senderID")).toString();
    QJsonObject changes{{QStringLiteral("userID"), sender}};
    if (!user.nickName.isEmpty()) {
        changes.insert(QStringLiteral("nickName"), user.nickName);
        changes.insert(QStringLiteral("markName"), user.markName);
        changes.insert(QStringLiteral("groupFlag"), user.groupFlag);
    }
    const auto put = [&changes](const char *key, const QString &value) {
        if (!value.isEmpty())
            changes.insert(QString::fromLatin1(key), value);
    };
    put("avatar", user.avatar);
    put("sex", user.sex);
    put("personalizedSign", user.perSign);
    put("province", user.province);
    put("city", user.city);
    DBOperator::updateFriendInfo(changes);
    tell(int(SocketCommand::ProfileUpdate), {{kContent, sender}});
}

void ChatConnection::announce(const QString &body)
{
    LocalNotification notification;
    notification.alertBody = body;
    notification.soundName = QStringLiteral("alarmsound.caf");
    notification.repeatInterval = 0;
    Application &app = Application::instance();
    app.setApplicationIconBadgeNumber(app.applicationIconBadgeNumber() + 1);
    LocalNotificationCenter::instance().scheduleLocalNotification(notification);
}
