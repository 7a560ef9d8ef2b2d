#include "ChatDirectory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AccountService.h"
#include "FixtureStore.h"
#include "GlobalFunctions.h"

namespace {

QString pairKey(const QString &a, const QString &b)
{
    // Orders the two ids so both directions give one key: pairKey("7", "3") and pairKey("3", "7")
    // are both "3|7".
    return a < b ? a + QLatin1Char('|') + b : b + QLatin1Char('|') + a;
}

QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

} // namespace

void ChatDirectory::load(FixtureStore *fixtures, const AccountService *account)
{
    const QJsonObject root = QJsonDocument::fromJson(fixtures->raw(QStringLiteral("chat/friends.json"))).object();
    const QJsonObject demo = root.value(QStringLiteral("demo")).toObject();
    m_demoUid = text(demo, "uid");
    m_demoUsername = text(demo, "username");
    m_demoToken = text(demo, "token");
    // toInt(1500) falls back to 1500 when the key is absent or not a number.
    m_acceptDelayMs = root.value(QStringLiteral("acceptDelayMs")).toInt(1500);
    for (const QJsonValue &v : root.value(QStringLiteral("users")).toArray()) {
        const QJsonObject o = v.toObject();
        m_players << Player{text(o, "uid"),  text(o, "nickName"), text(o, "sex"),  text(o, "avatar"), text(o, "province"),
                            text(o, "city"), text(o, "sign"),     text(o, "lat"),  text(o, "lng")};
    }
    if (account) {
        for (const AccountService::User &u : account->users()) {
            // Fixture players are added first, so an account user with the same uid keeps the
            // fixture's profile and only adds its friendships.
            if (!player(u.uid))
                m_players << Player{u.uid, u.nickName, u.sex, u.avatar, u.province, u.city, u.sign, QString(), QString()};
            for (const QString &f : u.friends)
                m_friendships.insert(pairKey(u.uid, f));
        }
    }
    for (const QJsonValue &v : root.value(QStringLiteral("friends")).toArray()) {
        const QJsonArray pair = v.toArray();
        // Entries that are not exactly a pair of ids are skipped.
        if (pair.size() == 2)
            m_friendships.insert(pairKey(pair.at(0).toString(), pair.at(1).toString()));
    }
    for (const QJsonValue &v : root.value(QStringLiteral("acceptors")).toArray())
        m_acceptors.insert(v.toString());
    for (const QJsonValue &v : root.value(QStringLiteral("nearbyUnlocated")).toArray())
        m_unlocated.insert(v.toString());
    for (const QJsonValue &v : root.value(QStringLiteral("requests")).toArray()) {
        const QJsonObject o = v.toObject();
        m_requests << Waiting{text(o, "from"), text(o, "to"), text(o, "word")};
    }
    for (const QJsonValue &v : root.value(QStringLiteral("messages")).toArray()) {
        const QJsonObject o = v.toObject();
        m_messages << Waiting{text(o, "from"), text(o, "to"), text(o, "text")};
    }
}

// Returns the first match; the pointer points into m_players and holds only while that list is not
// changed in size.
const ChatDirectory::Player *ChatDirectory::player(const QString &uid) const
{
    for (const Player &p : m_players) {
        if (p.uid == uid)
            return &p;
    }
    return nullptr;
}

ChatDirectory::Player *ChatDirectory::find(const QString &uid)
{
    for (Player &p : m_players) {
        if (p.uid == uid)
            return &p;
    }
    return nullptr;
}

QStringList ChatDirectory::friendsOf(const QString &uid) const
{
    QStringList out;
    for (const Player &p : m_players) {
        // Only ids that are players are listed, in m_players order, so a friendship with a uid
        // that is not a player never shows here.
        if (p.uid != uid && areFriends(uid, p.uid))
            out << p.uid;
    }
    return out;
}

bool ChatDirectory::areFriends(const QString &a, const QString &b) const
{
    return m_friendships.contains(pairKey(a, b));
}

void ChatDirectory::makeFriends(const QString &a, const QString &b)
{
    // Empty ids and a friendship with oneself are refused silently.
    if (!a.isEmpty() && !b.isEmpty() && a != b)
        m_friendships.insert(pairKey(a, b));
}

void ChatDirectory::endFriendship(const QString &a, const QString &b)
{
    // Either order of the two ids removes the same pair; a pair that does not exist is ignored.
    m_friendships.remove(pairKey(a, b));
}

QList<ChatDirectory::Player> ChatDirectory::search(const QString &needle) const
{
    QList<Player> out;
    // An empty text matches nobody rather than everybody.
    if (needle.isEmpty())
        return out;
    for (const Player &p : m_players) {
        // The uid must match whole; the nickname match is a case-sensitive substring.
        if (p.uid == needle || p.nickName.contains(needle))
            out << p;
    }
    return out;
}

QList<ChatDirectory::Player> ChatDirectory::nearby(const QString &uid, double lat, double lng) const
{
    QList<Player> out;
    for (const Player &p : m_players) {
        if (p.uid == uid)
            continue;
        // Unlocated players are listed wherever the point is; every other player needs both
        // coordinates.
        if (m_unlocated.contains(p.uid)) {
            out << p;
            continue;
        }
        if (p.lat.isEmpty() || p.lng.isEmpty())
            continue;
        const double d = closestGps2m(p.lat, p.lng, lat, lng);
        // Both bounds are inclusive: a distance of exactly 20 or 5000 is listed, 19.9 is not.
        if (d >= 20 && d <= 5000)
            out << p;
    }
    return out;
}

QList<UserField> ChatDirectory::applyProfile(const QString &uid, const QList<UserField> &fields)
{
    Player *p = find(uid);
    QList<UserField> applied;
    // An unknown uid applies nothing and returns an empty list.
    if (!p)
        return applied;
    for (const UserField &f : fields) {
        const QString value = QString::fromUtf8(f.value);
        switch (f.id) {
        case UserField::NickName: p->nickName = value; break;
        case UserField::Sex: p->sex = value; break;
        case UserField::Avatar: p->avatar = value; break;
        case UserField::Province: p->province = value; break;
        case UserField::City: p->city = value; break;
        case UserField::PerSign: p->sign = value; break;
        // Ids outside the six profile fields, UserId included, are skipped and not returned.
        default: continue;
        }
        // A repeated field is applied each time, so the last value wins, and each copy is
        // returned.
        applied << f;
    }
    return applied;
}

UserRecord ChatDirectory::record(const Player &p, bool withPosition, const QString &word)
{
    UserRecord r;
    // Fields go in a fixed order: id and six profile texts, then the greeting, then latitude and
    // longitude.
    r.fields << UserField::text(UserField::UserId, p.uid) << UserField::text(UserField::NickName, p.nickName)
             << UserField::text(UserField::Sex, p.sex) << UserField::text(UserField::Avatar, p.avatar)
             << UserField::text(UserField::Province, p.province) << UserField::text(UserField::City, p.city)
             << UserField::text(UserField::PerSign, p.sign);
    // Only a null word leaves the Word field out; an empty but non-null text still adds it.
    if (!word.isNull())
        r.fields << UserField::text(UserField::Word, word);
    if (withPosition)
        r.fields << UserField::text(UserField::Latitude, p.lat) << UserField::text(UserField::Longitude, p.lng);
    return r;
}
