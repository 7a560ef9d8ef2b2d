#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "ChatDirectory.h"

class QTcpSocket;
class StandinServer;

// The chat server over the listening ChatService: speaks the chat frames.
//
// - SocketLogin (8) is accepted only with the client id "58294" and a chat token that the
//   account check issued for that uid; the reply is an 8 holding 1 or 0. After a refusal
//   the connection closes once the app's PostLogin (29) is in.
// - Frames before a login are ignored (and logged).
// - FriendListQuery (17) is answered with a FriendList (18): the user's own record and
//   their friends, or the empty list.
// - ChatMessage (3) is relayed to the addressee; for a user who is not online (logged in
//   and past their 29) it waits until their next 29. So do friend requests (12) and
//   acceptances (25); the fixtures' waiting requests and messages go out that way too.
// - The friends (fixtures/chat/friends.json, ChatDirectory): UserSearch (20) answers 21
//   with the players whose id is the text or whose nickname holds it (else a 4-byte 0);
//   NearbyQuery (22) answers 23 with the players 20 m to 5 km from the position sent (an
//   unreadable position: a 4-byte 0); FriendRequest (12) reaches the addressee, and a
//   fixture player who accepts answers 25 after acceptDelayMs; AcceptFriend (25) and
//   RemoveFriend (14) make and end friendships; ProfileUpdate (26) about the sender
//   himself is applied and echoed to him (sender = that user); others are ignored.
// - The demo account of the fixtures logs in with its fixed token (printed at start-up).
// - Relayed and queued 3s carry the server's time of relaying, in seconds since 1970 (or in
//   milliseconds, 13 digits, when told so).
// - Chat fixture friends (fixtures/chat/bots.json, such as "赵云") answer a text at once:
//   with a picture (a real PNG) when the text holds one of their picture words, else with
//   their next reply (emoticon codes included). When told (the stand-in program does),
//   they also close every user's FriendList.
// Every frame received is logged as a request of the "chat" service with the key
// "frame:N" (tokens masked). Hooks for tests: inject a frame, write raw bytes, drop a
// user's connection, refuse the next login.
class ChatServerService : public QObject
{
    Q_OBJECT
public:
    explicit ChatServerService(StandinServer *server);

    // Answers 17 with the empty list instead of the friends.
    void setEmptyFriendList(bool on) { m_emptyFriendList = on; }
    // The next SocketLogin is refused whatever it holds.
    void refuseNextLogin() { m_refuseNext = true; }
    // The next reply frame with this command (18, 21, 23, 26, ...) carries these content
    // bytes instead (a number, an empty or malformed list, hostile texts).
    void setNextReply(int command, const QByteArray &content) { m_nextReply.insert(command, content); }
    // The next reply frame with this command is not sent.
    void withholdNextReply(int command) { m_withhold.insert(command); }
    // How long a fixture player takes to accept a friend request.
    void setAcceptDelayMs(int ms) { m_acceptDelayMs = ms; }

    ChatDirectory &directory() { return m_directory; }
    // Every frame received, as its bytes (tests compare what the app sent).
    QList<QByteArray> receivedFrames() const { return m_received; }
    void clearReceivedFrames() { m_received.clear(); }
    // Relayed messages carry their time in milliseconds instead of seconds.
    void setTimeInMilliseconds(bool on) { m_timeInMilliseconds = on; }
    // The chat fixture friends' ids, and whether FriendLists name them.
    QStringList botIds() const;
    void setFixtureFriendsListed(bool on) { m_listBots = on; }

    // Sends a frame (sender "server" unless given) to every connection logged in as uid;
    // false when there is none.
    bool injectFrame(const QString &uid, int command, int messageType, const QByteArray &content,
                     const QString &sender = QStringLiteral("server"));
    // Writes bytes unchanged to the user's connections (or to every connection when uid is
    // empty).
    bool writeRaw(const QString &uid, const QByteArray &bytes);
    // Closes the user's connections (every connection when uid is empty) at once.
    void dropConnection(const QString &uid = QString());

    int connectionCount() const;
    bool isOnline(const QString &uid) const;
    // Messages waiting for a user who is not online.
    int queuedFor(const QString &uid) const { return m_queued.value(uid).size(); }
    QList<QByteArray> queued(const QString &uid) const { return m_queued.value(uid); }

    // A whole frame as the server writes it.
    static QByteArray frame(int command, const QString &receiver, int receiverType, const QString &sender,
                            int messageType, const QByteArray &content);
    // The frame with its time text replaced.
    static QByteArray withTime(const QByteArray &frame, const QByteArray &time);

private:
    struct Session
    {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        qint64 skip = 0;
        QString uid;
        bool loggedIn = false;
        bool online = false;  // logged in and past the first 29
        bool refused = false; // close once the 29 is in
    };

    void accept(QTcpSocket *socket);
    void readFrom(Session *session);
    void handle(Session *session, const QByteArray &frame);
    void login(Session *session, const QVariantMap &frame, const QByteArray &raw);
    void sendFriendList(Session *session);
    // Sends a reply frame to the session, unless a test replaced or withheld it.
    void reply(Session *session, int command, const QByteArray &content, const QString &sender = QStringLiteral("server"));
    // A frame for uid: to its online connections, else queued for its next 29.
    void deliver(const QString &uid, const QByteArray &frame);
    void friendRequest(Session *session, const QString &to, const QByteArray &greeting);
    void profileUpdate(Session *session, const QByteArray &content);
    void nearby(Session *session, const QByteArray &content);
    void relay(Session *session, const QByteArray &raw);
    void botAnswer(const QVariantMap &bot, const QString &to, int messageType, const QByteArray &content);
    QByteArray serverTime() const;
    void loadBots();
    QList<Session *> sessionsOf(const QString &uid) const;

    StandinServer *m_server;
    QList<Session *> m_sessions;
    QHash<QString, QList<QByteArray>> m_queued;
    bool m_emptyFriendList = false;
    bool m_refuseNext = false;
    ChatDirectory m_directory;
    QList<QByteArray> m_received;
    QHash<int, QByteArray> m_nextReply;
    QSet<int> m_withhold;
    int m_acceptDelayMs = 1500;
    bool m_timeInMilliseconds = false;
    bool m_listBots = false;
    QList<QVariantMap> m_bots;
    QHash<QString, int> m_botTurn;
};
