#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "ChatFrames.h"

class AccountService;
class FixtureStore;

// The chat server's players and friendships (fixtures/chat/friends.json, see the README
// there), kept in memory: friendships made and ended, profile changes.
class ChatDirectory
{
public:
    struct Player
    {
        QString uid, nickName, sex, avatar, province, city, sign, lat, lng;
    };
    struct Waiting
    {
        QString from, to, text;
    };

    void load(FixtureStore *fixtures, const AccountService *account);

    QString demoUid() const { return m_demoUid; }
    QString demoUsername() const { return m_demoUsername; }
    QString demoToken() const { return m_demoToken; }
    int acceptDelayMs() const { return m_acceptDelayMs; }

    const Player *player(const QString &uid) const;
    QList<Player> players() const { return m_players; }
    QStringList friendsOf(const QString &uid) const;
    bool areFriends(const QString &a, const QString &b) const;
    void makeFriends(const QString &a, const QString &b);
    void endFriendship(const QString &a, const QString &b);
    bool accepts(const QString &uid) const { return m_acceptors.contains(uid); }
    QList<Waiting> requests() const { return m_requests; }
    QList<Waiting> messages() const { return m_messages; }

    // Players whose id equals the text or whose nickname contains it.
    QList<Player> search(const QString &text) const;
    // Players (not uid) 20 m to 5 km from the point, and the unlocated ones of the fixture.
    QList<Player> nearby(const QString &uid, double lat, double lng) const;
    // Applies a user record's profile fields (4-9) to uid; the fields applied.
    QList<UserField> applyProfile(const QString &uid, const QList<UserField> &fields);

    // A player as a user record (with its positions when asked, and a greeting).
    static UserRecord record(const Player &p, bool withPosition = false, const QString &word = QString());

private:
    Player *find(const QString &uid);

    QList<Player> m_players;
    QSet<QString> m_friendships; // "a|b" with a < b
    QSet<QString> m_acceptors;
    QSet<QString> m_unlocated;
    QList<Waiting> m_requests;
    QList<Waiting> m_messages;
    QString m_demoUid, m_demoUsername, m_demoToken;
    int m_acceptDelayMs = 1500;
};
