#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "StandinReply.h"
#include "StandinRequest.h"
#include "StandinServer.h"

// The privilege gift packs of the content server: m=giftpack_op with "op=" one of
//   login           the day's login report: login days, invitations, regions
//   login_first     the first-login pack      (claim address while unclaimed)
//   login_continue  the continuous-login pack (claim address once the days are reached)
//   msg_invite      the invitation pack: the player's invitation code and invited friends
//   use_ifcode      an invitation code was sent by text message
//   msg_activate    a friend typed an invitation code
// Every op checks "uid" and "token" against the chat tokens the account server issued (and
// the chat server's demo account).
// Claims go to "/giftpack/claim?pack=first|continue&uid=U&ticket=T" on the content server
// (the continuous pack needs a known region in "city"); they answer {"code":1,"key":...}.
// Pack contents, conditions and regions come from fixtures/content/giftpack.json; item
// icons are PNGs under /images/. State (login days, claims, invitations) is kept per uid
// in memory.
//
// Request keys: "giftpack_op" (all ops) and "giftpack/claim".
class GiftPackService : public QObject
{
    Q_OBJECT
public:
    struct Invited
    {
        QString uid, key;
    };

    explicit GiftPackService(StandinServer *server);

    // Tests: an op answers with this reply (or a fault) until cleared.
    void setOpReply(const QString &op, const QByteArray &body);
    void setOpFault(const QString &op, StandinFault::Kind kind, int delayMs = 0);
    void clearOpReplies();

    // The account's consecutive login days as of today (the next report keeps them).
    void setLoginDays(const QString &uid, int days);
    int loginDays(const QString &uid) const;
    QString invitationCode(const QString &uid);
    QList<Invited> invited(const QString &uid) const;
    void addInvited(const QString &uid, const QString &friendUid);
    QString claimedKey(const QString &uid, const QString &pack) const;
    // Codes reported by op=use_ifcode, in order.
    QStringList reportedCodes(const QString &uid) const;
    // Back to the start: the demo account 10001 has logged in on each of the last seven days
    // and invited 10004; nobody has claimed anything. An invitation code is "YQ" and the uid.
    void reset();

private:
    struct Account
    {
        int days = 0;
        QDate lastDay;
        QString firstKey, continueKey, inviteCode;
        QHash<QString, QString> tickets; // pack -> ticket of its claim address
        QList<Invited> invited;
        QStringList reported;
    };

    StandinReply op(const StandinRequest &request);
    StandinReply claim(const StandinRequest &request);
    StandinReply packReply(const QString &uid, const QString &pack);
    QString claimAddress(const QString &uid, const QString &pack);
    QJsonObject fixture() const;
    Account &account(const QString &uid);
    QString newKey(const QString &prefix);

    StandinServer *m_server;
    QHash<QString, Account> m_accounts;
    QHash<QString, StandinReply> m_opReplies;
    quint32 m_serial = 0;
};
