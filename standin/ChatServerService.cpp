/*
 * Acts as the chat server: it reads length-prefixed binary frames from each TCP connection, logs
 * each one as a request on the StandinServer, and answers logins, friend requests, searches,
 * nearby queries, profile updates and messages from the ChatDirectory. A session must log in
 * (command 8) and then announce itself (29) before frames reach it live; until then frames for its
 * uid wait in m_queued. Fixture bots answer messages sent to their uid. One-shot switches
 * (m_refuseNext, m_withhold, m_nextReply) and injectFrame, writeRaw and dropConnection let a
 * caller shape what clients see.
 */
#include "ChatServerService.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <cmath>

#include "AccountService.h"
#include "BussinessUtil.h"
#include "ChatService.h"
#include "FixtureStore.h"
#include "StandinRequest.h"
#include "StandinServer.h"

namespace {

// The fields of a frame the server needs; false when the lengths do not fit the bytes.
struct Frame
{
    qint32 command = 0;
    QString receiver;
    QString sender;
    qint32 messageType = 0;
    QByteArray content;
};

bool readInt(const QByteArray &data, qsizetype *at, qint32 *out)
{
    // Reads one big-endian 32-bit integer at *at and moves past it; with fewer than 4 bytes left
    // it fails and leaves *at as it was.
    if (*at + 4 > data.size())
        return false;
    *out = qFromBigEndian<qint32>(data.constData() + *at);
    *at += 4;
    return true;
}

bool readBytes(const QByteArray &data, qsizetype *at, QByteArray *out)
{
    qint32 length = 0;
    // A 4-byte length, then that many bytes; a negative length or one longer than the rest fails.
    // On that failure *at has already passed the prefix, so callers stop at the first false.
    if (!readInt(data, at, &length) || length < 0 || length > data.size() - *at)
        return false;
    *out = data.mid(*at, length);
    *at += length;
    return true;
}

bool parse(const QByteArray &data, Frame *f)
{
    // Offset 0 holds the frame's total size (withTime rewrites it there), so reading starts at 4.
    // Then come command, receiver, an integer, sender, an integer, message type, an integer and
    // content; the three integers are not kept, and bytes after the content are not read.
    qsizetype at = 4;
    qint32 ignored = 0;
    QByteArray receiver, sender;
    if (!readInt(data, &at, &f->command) || !readBytes(data, &at, &receiver) || !readInt(data, &at, &ignored)
        || !readBytes(data, &at, &sender) || !readInt(data, &at, &ignored) || !readInt(data, &at, &f->messageType)
        || !readInt(data, &at, &ignored) || !readBytes(data, &at, &f->content))
        return false;
    f->receiver = QString::fromUtf8(receiver);
    f->sender = QString::fromUtf8(sender);
    return true;
}

// The fields of a user record; empty when the bytes are not one.
QList<UserField> recordFields(const QByteArray &data)
{
    QList<UserField> fields;
    qsizetype at = 0;
    qint32 total = 0;
    // The leading integer must equal the whole size: for one field with id 4 and value "Bo" that
    // is 4 + 4 + 4 + 2 = 14.
    if (!readInt(data, &at, &total) || total != data.size())
        return {};
    while (at < data.size()) {
        qint32 id = 0;
        QByteArray value;
        // Any truncated id or value rejects the whole record rather than keeping the fields read
        // so far.
        if (!readInt(data, &at, &id) || !readBytes(data, &at, &value))
            return {};
        fields << UserField{id, value};
    }
    return fields;
}

QString commandName(int command)
{
    // Only names the command for the request log; unknown commands are logged as "frame".
    switch (command) {
    case 3: return QStringLiteral("ChatMessage");
    case 8: return QStringLiteral("SocketLogin");
    case 12: return QStringLiteral("FriendRequest");
    case 14: return QStringLiteral("RemoveFriend");
    case 17: return QStringLiteral("FriendListQuery");
    case 20: return QStringLiteral("UserSearch");
    case 22: return QStringLiteral("NearbyQuery");
    case 25: return QStringLiteral("AcceptFriend");
    case 26: return QStringLiteral("ProfileUpdate");
    case 29: return QStringLiteral("PostLogin");
    default: return QStringLiteral("frame");
    }
}

} // namespace

ChatServerService::ChatServerService(StandinServer *server) : QObject(server), m_server(server)
{
    // Every new connection of the chat listener reaches accept.
    server->chat()->setConnectionHandler([this](QTcpSocket *socket) { accept(socket); });
    m_directory.load(server->fixtures(), server->part<AccountService>());
    m_acceptDelayMs = m_directory.acceptDelayMs();
    // What waits for the players when they first come online.
    for (const ChatDirectory::Waiting &w : m_directory.requests()) {
        // A request from a uid that is not a player is dropped. Each other one becomes a
        // command-12 frame carrying the sender's record with the request's word as greeting,
        // waiting under the recipient's uid until it announces itself.
        if (const ChatDirectory::Player *from = m_directory.player(w.from))
            m_queued[w.to].append(frame(12, w.to, 1, w.from, 0,
                                        BussinessUtil::userRecordData(ChatDirectory::record(*from, false, w.text))));
    }
    for (const ChatDirectory::Waiting &w : m_directory.messages())
        m_queued[w.to].append(frame(3, w.to, 1, w.from, 0, w.text.toUtf8()));
    loadBots();
}

void ChatServerService::loadBots()
{
    const QJsonArray bots = QJsonDocument::fromJson(m_server->fixtures()->raw(QStringLiteral("chat/bots.json")))
                                .object()
                                .value(QStringLiteral("bots"))
                                .toArray();
    // Each bot is kept as its whole fixture object; a missing file or bots key leaves no bots.
    for (const QJsonValue &b : bots)
        m_bots << b.toObject().toVariantMap();
}

QStringList ChatServerService::botIds() const
{
    QStringList ids;
    for (const QVariantMap &b : m_bots)
        ids << b.value(QStringLiteral("uid")).toString();
    return ids;
}

QByteArray ChatServerService::withTime(const QByteArray &frame, const QByteArray &time)
{
    // The time text is the frame's last field: a 4-byte length and its bytes.
    qsizetype at = 4;
    qint32 ignored = 0;
    QByteArray skipped;
    if (!readInt(frame, &at, &ignored) || !readBytes(frame, &at, &skipped) || !readInt(frame, &at, &ignored)
        || !readBytes(frame, &at, &skipped) || !readInt(frame, &at, &ignored) || !readInt(frame, &at, &ignored)
        || !readInt(frame, &at, &ignored) || !readBytes(frame, &at, &skipped))
        return frame;
    // Everything after the content, a client's own time included, is dropped and replaced. Content
    // ending at byte 60 and a 13-digit time give 60 + 4 + 13 = 77 bytes, and 77 is written over
    // the first 4 bytes as the new total size.
    QByteArray out = frame.left(at);
    char length[4];
    qToBigEndian<qint32>(qint32(time.size()), length);
    out.append(length, 4).append(time);
    qToBigEndian<qint32>(qint32(out.size()), out.data());
    return out;
}

QByteArray ChatServerService::serverTime() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Decimal text of the current UTC time, in milliseconds or seconds as m_timeInMilliseconds
    // says.
    return QByteArray::number(m_timeInMilliseconds ? now.toMSecsSinceEpoch() : now.toSecsSinceEpoch());
}

void ChatServerService::botAnswer(const QVariantMap &bot, const QString &to, int messageType, const QByteArray &content)
{
    // Only text messages (type 0) get an answer.
    if (messageType != 0)
        return;
    const QString uid = bot.value(QStringLiteral("uid")).toString();
    const QString text = QString::fromUtf8(content);
    for (const QVariant &word : bot.value(QStringLiteral("pictureWords")).toList()) {
        if (!word.toString().isEmpty() && text.contains(word.toString())) {
            const QByteArray png = m_server->fixtures()->raw(bot.value(QStringLiteral("picture")).toString());
            // A picture word whose picture file is empty falls through to the remaining words and
            // then to the text replies.
            if (!png.isEmpty()) {
                deliver(to, withTime(frame(3, to, 1, uid, 1, png), serverTime()));
                return;
            }
        }
    }
    const QVariantList replies = bot.value(QStringLiteral("replies")).toList();
    if (replies.isEmpty())
        return;
    // Replies rotate per bot, shared by everyone who writes to it: with three replies, the fifth
    // message gets turn 4 and 4 % 3 = 1, the second reply.
    const int turn = m_botTurn[uid]++;
    const QString reply = replies.at(turn % replies.size()).toString();
    // Sent through deliver, so a sender that is not online gets the answer once it announces
    // itself again.
    deliver(to, withTime(frame(3, to, 1, uid, 0, reply.toUtf8()), serverTime()));
}

QByteArray ChatServerService::frame(int command, const QString &receiver, int receiverType, const QString &sender,
                                    int messageType, const QByteArray &content)
{
    return BussinessUtil::getWriteSOcketData(command, receiver, receiverType, sender, 1, messageType, 0, content);
}

void ChatServerService::accept(QTcpSocket *socket)
{
    // The session belongs to this service and is freed only when its socket object is destroyed.
    auto *session = new Session;
    session->socket = socket;
    m_sessions.append(session);
    connect(socket, &QTcpSocket::readyRead, this, [this, session] { readFrom(session); });
    connect(socket, &QObject::destroyed, this, [this, session] {
        m_sessions.removeOne(session);
        delete session;
    });
}

void ChatServerService::readFrom(Session *session)
{
    if (!session->socket)
        return;
    QByteArray bytes = session->socket->readAll();
    // Bytes still owed to a skipped frame from an earlier read are discarded before buffering.
    if (session->skip > 0) {
        const qsizetype n = qsizetype(qMin<qint64>(session->skip, bytes.size()));
        bytes.remove(0, n);
        session->skip -= n;
    }
    session->buffer += bytes;
    // Handles every whole frame in the buffer; a partial one waits for the next readyRead.
    for (;;) {
        qsizetype length = 0;
        const SocketMessage::Scan scan = BussinessUtil::scanSocketFrame(session->buffer, &length);
        if (scan == SocketMessage::Scan::Incomplete)
            return;
        if (scan == SocketMessage::Scan::Malformed) {
            qWarning("chat stand-in: broken stream, closing");
            session->socket->abort();
            return;
        }
        if (scan == SocketMessage::Scan::Skip) {
            // A frame to skip may be longer than what has arrived: with length 100000 and 4000
            // bytes buffered, the 4000 go now and skip keeps 96000 for later reads.
            const qsizetype here = qMin(length, session->buffer.size());
            session->buffer.remove(0, here);
            session->skip = length - here;
            continue;
        }
        const QByteArray raw = session->buffer.left(length);
        session->buffer.remove(0, length);
        handle(session, raw);
        // A frame may close the socket (a refused session's 29, or an abort), so the loop stops
        // once it is no longer connected.
        if (!session->socket || session->socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

void ChatServerService::handle(Session *session, const QByteArray &raw)
{
    // Every whole frame is kept in m_received, unreadable ones and those ignored before login
    // included.
    m_received.append(raw);
    Frame f;
    StandinRequest request;
    request.service = StandinServer::Chat;
    request.verb = "FRAME";
    request.receivedAt = QDateTime::currentDateTime();
    if (!parse(raw, &f)) {
        request.path = QStringLiteral("/unreadable");
        request.key = QStringLiteral("frame:unreadable");
        m_server->record(request);
        return;
    }
    // The log path shows the number and its name, such as "/3 ChatMessage".
    request.path = QStringLiteral("/%1 %2").arg(f.command).arg(commandName(f.command));
    request.key = QStringLiteral("frame:%1").arg(f.command);
    // Values are logged as they came ("%" kept, not read as an escape).
    const auto add = [&request](const char *name, const QString &value) {
        request.query.addQueryItem(QString::fromLatin1(name), QString(value).replace(QLatin1Char('%'), QStringLiteral("%25")));
    };
    add("from", f.sender);
    add("to", f.receiver);
    if (f.command == 8) {
        // The login's texts; the token is masked by the log.
        qsizetype at = 0;
        QByteArray appid, uid, name, token;
        // The login content is four length-prefixed texts: appid, uid, username, token. Here the
        // result is ignored, so a short login logs what was read and leaves the rest empty.
        readBytes(f.content, &at, &appid) && readBytes(f.content, &at, &uid) && readBytes(f.content, &at, &name)
            && readBytes(f.content, &at, &token);
        add("appid", QString::fromUtf8(appid));
        add("uid", QString::fromUtf8(uid));
        add("username", QString::fromUtf8(name));
        add("token", QString::fromUtf8(token));
    } else if (f.command == 12 || f.command == 20) {
        add("text", QString::fromUtf8(f.content));
    } else if (f.command == 3) {
        request.query.addQueryItem(QStringLiteral("type"), QString::number(f.messageType));
        request.query.addQueryItem(QStringLiteral("bytes"), QString::number(f.content.size()));
    }
    // Frames before a login are still logged, marked as ignored.
    if (f.command != 8 && !session->loggedIn)
        request.query.addQueryItem(QStringLiteral("ignored"), QStringLiteral("before-login"));
    m_server->record(request);

    if (f.command == 8) {
        qsizetype at = 0;
        QByteArray appid, uid, name, token;
        const bool whole = readBytes(f.content, &at, &appid) && readBytes(f.content, &at, &uid)
            && readBytes(f.content, &at, &name) && readBytes(f.content, &at, &token);
        AccountService *account = m_server->part<AccountService>();
        // Demo credentials count only when the fixture gives a non-empty token, and need both the
        // demo uid and that token.
        const bool demo = !m_directory.demoToken().isEmpty() && QString::fromUtf8(uid) == m_directory.demoUid()
            && QString::fromUtf8(token) == m_directory.demoToken();
        // A login needs all four texts, the client id as appid, and either the demo credentials or
        // a chat token the account service accepts. m_refuseNext refuses one login whatever it
        // holds, and every login clears it.
        const bool accepted = whole && !m_refuseNext && QString::fromUtf8(appid) == AccountService::kClientId
            && (demo || (account && account->isChatToken(QString::fromUtf8(uid), QString::fromUtf8(token))));
        m_refuseNext = false;
        session->loggedIn = accepted;
        // Every login, a repeated one too, sets the session back to not online, so live delivery
        // waits for the next 29.
        session->online = false;
        session->refused = !accepted;
        session->uid = accepted ? QString::fromUtf8(uid) : QString();
        // The answer carries 1 or 0; a refused one is addressed to the uid the client claimed.
        session->socket->write(frame(8, accepted ? session->uid : QString::fromUtf8(uid), 1, QStringLiteral("server"), 0,
                                     BussinessUtil::intToNSData(accepted ? 1 : 0)));
        return;
    }
    // A refused session is closed when it next announces itself, not at the refused login.
    if (f.command == 29 && session->refused) {
        session->socket->disconnectFromHost();
        return;
    }
    if (!session->loggedIn) {
        qInfo("chat stand-in: frame %d before a login ignored", f.command);
        return;
    }
    switch (f.command) {
    case 29:
        // Only the first 29 after a login flushes the queue, in queued order; take removes the
        // frames so each is sent once.
        if (!session->online) {
            session->online = true;
            for (const QByteArray &queued : m_queued.take(session->uid))
                session->socket->write(queued);
        }
        break;
    case 17: sendFriendList(session); break;
    case 3: relay(session, raw); break;
    case 12:
        // Commands 12, 14, 25 and 26 act only when the frame's sender is the logged-in uid.
        if (f.sender == session->uid)
            friendRequest(session, f.receiver, f.content);
        break;
    case 14:
        if (f.sender == session->uid)
            m_directory.endFriendship(session->uid, f.receiver);
        break;
    case 20: {
        const QList<ChatDirectory::Player> found = m_directory.search(QString::fromUtf8(f.content));
        UserRecordList list;
        for (const ChatDirectory::Player &p : found)
            list.records << ChatDirectory::record(p);
        // No match answers with an integer 0 instead of an empty list.
        reply(session, 21, found.isEmpty() ? BussinessUtil::intToNSData(0) : BussinessUtil::userRecordListData(list));
        break;
    }
    case 22: nearby(session, f.content); break;
    case 25:
        if (f.sender == session->uid && !f.receiver.isEmpty()) {
            m_directory.makeFriends(session->uid, f.receiver);
            // The friendship is made at once and the requester gets the accepter's record, queued
            // if it is not online.
            if (const ChatDirectory::Player *me = m_directory.player(session->uid))
                deliver(f.receiver, frame(25, f.receiver, 1, session->uid, 0,
                                          BussinessUtil::userRecordData(ChatDirectory::record(*me))));
        }
        break;
    case 26:
        if (f.sender == session->uid)
            profileUpdate(session, f.content);
        break;
    default: break;
    }
}

void ChatServerService::reply(Session *session, int command, const QByteArray &content, const QString &sender)
{
    if (!session->socket)
        return;
    // remove returns true only when the command was withheld, so exactly one reply is swallowed
    // and the next goes out.
    if (m_withhold.remove(command))
        return;
    // A stored override replaces the content of one reply for that command, then is gone.
    const QByteArray bytes = m_nextReply.contains(command) ? m_nextReply.take(command) : content;
    session->socket->write(frame(command, session->uid, 1, sender, 0, bytes));
}

void ChatServerService::deliver(const QString &uid, const QByteArray &bytes)
{
    bool delivered = false;
    for (Session *target : sessionsOf(uid)) {
        // Sessions logged in but not yet announced do not count; if none is online the bytes are
        // queued for the uid and written at its next 29.
        if (target->online && target->socket) {
            target->socket->write(bytes);
            delivered = true;
        }
    }
    if (!delivered)
        m_queued[uid].append(bytes);
}

void ChatServerService::friendRequest(Session *session, const QString &to, const QByteArray &greeting)
{
    const ChatDirectory::Player *from = m_directory.player(session->uid);
    const ChatDirectory::Player *target = m_directory.player(to);
    // Unknown players and requests to oneself are dropped without an answer.
    if (!from || !target || to == session->uid)
        return;
    if (m_directory.accepts(to)) {
        const QString requester = session->uid;
        // An accepting player never sees the request: after m_acceptDelayMs the friendship is made
        // and the requester gets a command-25 frame. The lambda copies both ids, so it does not
        // depend on the session still existing.
        QTimer::singleShot(m_acceptDelayMs, this, [this, requester, to] {
            m_directory.makeFriends(requester, to);
            if (const ChatDirectory::Player *accepter = m_directory.player(to))
                deliver(requester, frame(25, requester, 1, to, 0, BussinessUtil::userRecordData(ChatDirectory::record(*accepter))));
        });
        return;
    }
    deliver(to, frame(12, to, 1, session->uid, 0,
                      BussinessUtil::userRecordData(ChatDirectory::record(*from, false, QString::fromUtf8(greeting)))));
}

void ChatServerService::profileUpdate(Session *session, const QByteArray &content)
{
    const QList<UserField> applied = m_directory.applyProfile(session->uid, recordFields(content));
    // When no profile field applied, nothing is answered.
    if (applied.isEmpty())
        return;
    UserRecord echo;
    echo.fields = applied;
    reply(session, 26, BussinessUtil::userRecordData(echo), session->uid);
}

void ChatServerService::nearby(Session *session, const QByteArray &content)
{
    bool latOk = false, lngOk = false;
    double lat = 0, lng = 0;
    for (const UserField &f : recordFields(content)) {
        if (f.id == UserField::Latitude)
            lat = QString::fromUtf8(f.value).toDouble(&latOk);
        else if (f.id == UserField::Longitude)
            lng = QString::fromUtf8(f.value).toDouble(&lngOk);
    }
    // A missing or unparsable coordinate, or an infinite or NaN one, answers with an integer 0;
    // when a coordinate repeats, the last one counts.
    if (!latOk || !lngOk || !std::isfinite(lat) || !std::isfinite(lng)) {
        reply(session, 23, BussinessUtil::intToNSData(0));
        return;
    }
    UserRecordList list;
    for (const ChatDirectory::Player &p : m_directory.nearby(session->uid, lat, lng))
        list.records << ChatDirectory::record(p, true);
    reply(session, 23, BussinessUtil::userRecordListData(list));
}

void ChatServerService::sendFriendList(Session *session)
{
    UserRecordList list;
    const ChatDirectory::Player *me = m_directory.player(session->uid);
    // An unknown player or a set m_emptyFriendList still gets a command-18 answer, with an empty
    // list. Otherwise the own record comes first, then friends, then the bots when m_listBots is
    // set.
    if (me && !m_emptyFriendList) {
        list.records << ChatDirectory::record(*me);
        for (const QString &id : m_directory.friendsOf(session->uid)) {
            if (const ChatDirectory::Player *p = m_directory.player(id))
                list.records << ChatDirectory::record(*p);
        }
        for (const QVariantMap &bot : m_listBots ? m_bots : QList<QVariantMap>()) {
            // Bot records carry the id and six profile texts, but no position or greeting.
            UserRecord r;
            r.fields << UserField::text(UserField::UserId, bot.value(QStringLiteral("uid")).toString())
                     << UserField::text(UserField::NickName, bot.value(QStringLiteral("nickName")).toString())
                     << UserField::text(UserField::Sex, bot.value(QStringLiteral("sex")).toString())
                     << UserField::text(UserField::Avatar, bot.value(QStringLiteral("avatar")).toString())
                     << UserField::text(UserField::Province, bot.value(QStringLiteral("province")).toString())
                     << UserField::text(UserField::City, bot.value(QStringLiteral("city")).toString())
                     << UserField::text(UserField::PerSign, bot.value(QStringLiteral("sign")).toString());
            list.records << r;
        }
    }
    reply(session, 18, BussinessUtil::userRecordListData(list));
}

void ChatServerService::relay(Session *session, const QByteArray &raw)
{
    Frame f;
    // Parsed again from the raw bytes, since the message is passed on as received apart from its
    // time.
    if (!parse(raw, &f) || f.sender != session->uid || f.receiver.isEmpty())
        return; // a message in someone else's name is not passed on
    for (const QVariantMap &bot : m_bots) {
        if (bot.value(QStringLiteral("uid")).toString() == f.receiver) {
            // A message to a bot is answered by the bot and not delivered further.
            botAnswer(bot, f.sender, f.messageType, f.content);
            return;
        }
    }
    // The server's time replaces whatever time field the client sent.
    deliver(f.receiver, withTime(raw, serverTime()));
}

QList<ChatServerService::Session *> ChatServerService::sessionsOf(const QString &uid) const
{
    QList<Session *> found;
    for (Session *s : m_sessions) {
        // An empty uid matches every connected session, logged in or not; otherwise only connected
        // sessions logged in as uid, of which there may be several.
        if (s->socket && s->socket->state() == QAbstractSocket::ConnectedState
            && (uid.isEmpty() || (s->loggedIn && s->uid == uid)))
            found << s;
    }
    return found;
}

bool ChatServerService::injectFrame(const QString &uid, int command, int messageType, const QByteArray &content,
                                    const QString &sender)
{
    // Writes straight to the connected sessions of uid, ignoring the online flag and the queue;
    // false when uid has none.
    return writeRaw(uid, frame(command, uid, 1, sender, messageType, content));
}

bool ChatServerService::writeRaw(const QString &uid, const QByteArray &bytes)
{
    const QList<Session *> targets = sessionsOf(uid);
    for (Session *s : targets)
        s->socket->write(bytes);
    return !targets.isEmpty();
}

void ChatServerService::dropConnection(const QString &uid)
{
    // Closes every connected session logged in as uid at once; an empty uid closes all connected
    // sessions.
    for (Session *s : sessionsOf(uid))
        s->socket->abort();
}

int ChatServerService::connectionCount() const
{
    // Counts connected sockets, including those not logged in.
    return int(sessionsOf(QString()).size());
}

bool ChatServerService::isOnline(const QString &uid) const
{
    for (Session *s : sessionsOf(uid)) {
        // Being logged in is not enough; the session must also have sent its 29.
        if (s->online)
            return true;
    }
    return false;
}
