#include "GiftPackService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "AccountService.h"
#include "ChatDirectory.h"
#include "ChatServerService.h"
#include "ContentService.h"
#include "FixtureStore.h"
#include "StandinHttpService.h"

namespace {

// Read fresh from the store on each use; supplies "maxinvite", "min", "town" and one object per
// pack with "condition" and "gift".
const QString kFixture = QStringLiteral("content/giftpack.json");
const QString kClaimPath = QStringLiteral("/giftpack/claim");

StandinReply refusal(const QString &msg)
{
    return StandinReply::json(QJsonDocument(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("msg"), msg}}));
}

// "code" is set after copying extra, so a "code" in extra is always overwritten with 1.
StandinReply success(const QJsonObject &extra = {})
{
    QJsonObject reply = extra;
    reply.insert(QStringLiteral("code"), 1);
    return StandinReply::json(QJsonDocument(reply));
}

} // namespace

GiftPackService::GiftPackService(StandinServer *server) : QObject(server), m_server(server)
{
    // Needs the content service to exist already, as the method is added to its table; reset()
    // runs last so the demo state is in place before any request.
    server->content()->addMethod(QStringLiteral("giftpack_op"), [this](const StandinRequest &r) { return op(r); });
    server->http(StandinServer::Content)->route(kClaimPath, [this](const StandinRequest &r) { return claim(r); });
    reset();
}

void GiftPackService::reset()
{
    m_accounts.clear();
    // The demo account has logged in on each of the last seven days.
    setLoginDays(QStringLiteral("10001"), 7);
    // setLoginDays marks today, so lastDay is moved back a day: the demo's next login op then
    // counts as consecutive and lifts days from 7 to 8.
    m_accounts[QStringLiteral("10001")].lastDay = QDate::currentDate().addDays(-1);
    // ... and has brought one friend in.
    addInvited(QStringLiteral("10001"), QStringLiteral("10004"));
}

void GiftPackService::setOpReply(const QString &op, const QByteArray &body)
{
    // Served as is, with no uid or token check, as long as its content type is not empty.
    m_opReplies.insert(op, StandinReply::json(body));
}

void GiftPackService::setOpFault(const QString &op, StandinFault::Kind kind, int delayMs)
{
    StandinReply reply;
    switch (kind) {
    case StandinFault::Fail: reply = StandinReply::serverError(); break;
    case StandinFault::NonJson: reply = StandinReply::html("<html><body>服务器正在维护，请稍后再试</body></html>"); break;
    case StandinFault::Empty: reply = StandinReply::json(QByteArray()); break;
    case StandinFault::Drop: reply = StandinReply::dropped(); break;
    // Stall waits an hour and then drops the connection; Delay leaves the body empty because op()
    // computes the real answer.
    case StandinFault::Stall: reply.delayMs = 3600 * 1000; reply.drop = true; break;
    case StandinFault::Delay: reply.delayMs = delayMs; reply.body = QByteArray(); break;
    // Any other kind removes the op's override, bringing the normal answer back.
    default: m_opReplies.remove(op); return;
    }
    if (kind == StandinFault::Delay) {
        // The op's own answer, late: marked by an empty content type and filled in op().
        reply.contentType.clear();
    }
    m_opReplies.insert(op, reply);
}

void GiftPackService::clearOpReplies()
{
    m_opReplies.clear();
}

GiftPackService::Account &GiftPackService::account(const QString &uid)
{
    // Creates an empty record on first use; the read-only accessors use value() and leave
    // m_accounts unchanged.
    return m_accounts[uid];
}

void GiftPackService::setLoginDays(const QString &uid, int days)
{
    Account &a = account(uid);
    a.days = days;
    // Also marks today as the last login day, so a login op on the same day does not count again.
    a.lastDay = QDate::currentDate();
}

int GiftPackService::loginDays(const QString &uid) const
{
    return m_accounts.value(uid).days;
}

QString GiftPackService::invitationCode(const QString &uid)
{
    Account &a = account(uid);
    // Created on first request and kept: uid "10001" gets "YQ10001".
    if (a.inviteCode.isEmpty())
        a.inviteCode = QStringLiteral("YQ") + uid;
    return a.inviteCode;
}

QList<GiftPackService::Invited> GiftPackService::invited(const QString &uid) const
{
    return m_accounts.value(uid).invited;
}

void GiftPackService::addInvited(const QString &uid, const QString &friendUid)
{
    account(uid).invited.append({friendUid, newKey(QStringLiteral("SLYQ"))});
}

QString GiftPackService::claimedKey(const QString &uid, const QString &pack) const
{
    const Account a = m_accounts.value(uid);
    // Any pack name other than "first" reads the continue key.
    return pack == QLatin1String("first") ? a.firstKey : a.continueKey;
}

QStringList GiftPackService::reportedCodes(const QString &uid) const
{
    return m_accounts.value(uid).reported;
}

QString GiftPackService::newKey(const QString &prefix)
{
    // With m_serial going from 0 to 1, the prefix "SLYQ" gives "SLYQ-7919-4760": 7919 % 10000 =
    // 7919 and (104729 + 31) % 10000 = 4760, each padded to four digits.
    ++m_serial;
    return QStringLiteral("%1-%2-%3")
        .arg(prefix)
        .arg((m_serial * 7919u) % 10000u, 4, 10, QLatin1Char('0'))
        .arg((m_serial * 104729u + 31u) % 10000u, 4, 10, QLatin1Char('0'));
}

QJsonObject GiftPackService::fixture() const
{
    return QJsonDocument::fromJson(m_server->fixtures()->text(kFixture)).object();
}

QString GiftPackService::claimAddress(const QString &uid, const QString &pack)
{
    Account &a = account(uid);
    // One ticket per pack, reused until claim() removes it, so repeated replies give the same
    // address; serial 2 gives "T96542".
    QString &ticket = a.tickets[pack];
    if (ticket.isEmpty())
        ticket = QStringLiteral("T%1").arg(++m_serial * 48271u % 1000000u);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("pack"), pack);
    query.addQueryItem(QStringLiteral("uid"), uid);
    query.addQueryItem(QStringLiteral("ticket"), ticket);
    return m_server->baseUrl(StandinServer::Content) + kClaimPath + QLatin1Char('?')
        + query.toString(QUrl::FullyEncoded);
}

StandinReply GiftPackService::op(const StandinRequest &request)
{
    const QString name = request.queryValue(QStringLiteral("op"));
    const auto overridden = m_opReplies.constFind(name);
    // A reply with a content type replaces the op entirely; one without (set by a Delay fault)
    // only lends its delay below.
    if (overridden != m_opReplies.cend() && !overridden->contentType.isEmpty())
        return *overridden;

    StandinReply reply = [&] {
        const QString uid = request.queryValue(QStringLiteral("uid"));
        const QString token = request.queryValue(QStringLiteral("token"));
        // The account service may be missing; then only the demo account passes the check below.
        const AccountService *accounts = m_server->part<AccountService>();
        if (name.isEmpty())
            return refusal(QStringLiteral("参数错误"));
        ChatServerService *chat = m_server->part<ChatServerService>();
        // The demo passes only when a demo token is set and both uid and token equal the
        // directory's; any other uid needs a chat token the account service issued for it.
        const bool demo = chat && !chat->directory().demoToken().isEmpty() && uid == chat->directory().demoUid()
            && token == chat->directory().demoToken();
        if (uid.isEmpty() || (!demo && (!accounts || !accounts->isChatToken(uid, token))))
            return refusal(QStringLiteral("登录已失效，请重新登录"));
        const QJsonObject data = fixture();
        if (name == QLatin1String("login")) {
            Account &a = account(uid);
            const QDate today = QDate::currentDate();
            // Same day: no change. The day after lastDay: days + 1. A gap, or no earlier login:
            // back to 1. For example, lastDay two days ago resets days to 1.
            if (a.lastDay != today) {
                a.days = a.lastDay.isValid() && a.lastDay.addDays(1) == today ? a.days + 1 : 1;
                a.lastDay = today;
            }
            // "invite" is the number of friends this user brought in and "lg" the consecutive
            // login days; the other fields come straight from the fixture.
            return success({{QStringLiteral("ret_login"),
                             QJsonObject{{QStringLiteral("invite"), int(a.invited.size())},
                                         {QStringLiteral("maxinvite"), data.value(QStringLiteral("maxinvite"))},
                                         {QStringLiteral("min"), data.value(QStringLiteral("min"))},
                                         {QStringLiteral("lg"), a.days},
                                         {QStringLiteral("town"), data.value(QStringLiteral("town"))}}}});
        }
        if (name == QLatin1String("login_first"))
            return packReply(uid, QStringLiteral("first"));
        if (name == QLatin1String("login_continue"))
            return packReply(uid, QStringLiteral("continue"));
        if (name == QLatin1String("msg_invite"))
            return packReply(uid, QStringLiteral("invite"));
        if (name == QLatin1String("use_ifcode")) {
            const QString code = request.queryValue(QStringLiteral("code"));
            // Only the user's own code is accepted (created here if missing), and each accepted
            // report is appended, duplicates kept.
            if (code.isEmpty() || code != invitationCode(uid))
                return refusal(QStringLiteral("邀请码错误"));
            account(uid).reported.append(code);
            return success();
        }
        if (name == QLatin1String("msg_activate")) {
            const QString code = request.queryValue(QStringLiteral("code")).trimmed();
            const int max = data.value(QStringLiteral("maxinvite")).toInt();
            // A code names its owner ("YQ" and the uid), who may not have asked for it yet.
            if (code.startsWith(QLatin1String("YQ")) && accounts->user(code.mid(2)))
                invitationCode(code.mid(2));
            for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it) {
                // An empty code skips every account and ends in the invalid-code refusal.
                if (code.isEmpty() || it->inviteCode != code)
                    continue;
                // Checks run in order: own code, already brought in by this owner, owner full;
                // only then is the caller added with a new key.
                if (it.key() == uid)
                    return refusal(QStringLiteral("不能使用自己的邀请码"));
                for (const Invited &i : it->invited) {
                    if (i.uid == uid)
                        return refusal(QStringLiteral("您已经使用过该好友的邀请码"));
                }
                // A fixture without "maxinvite" reads as 0, which makes every code count as full.
                if (it->invited.size() >= max)
                    return refusal(QStringLiteral("该邀请码已达到使用上限"));
                addInvited(it.key(), uid);
                return success();
            }
            return refusal(QStringLiteral("邀请码无效"));
        }
        return refusal(QStringLiteral("未知操作"));
    }();
    if (overridden != m_opReplies.cend())
        reply.delayMs = overridden->delayMs; // the op's own answer, late
    return reply;
}

StandinReply GiftPackService::packReply(const QString &uid, const QString &pack)
{
    const QJsonObject data = fixture();
    // A pack missing from the fixture gives null "condition" and "gift".
    const QJsonObject spec = data.value(pack).toObject();
    QJsonObject out{{QStringLiteral("condition"), spec.value(QStringLiteral("condition"))},
                    {QStringLiteral("gift"), spec.value(QStringLiteral("gift"))}};
    Account &a = account(uid);
    // The invite pack lists each invited friend with their key, plus the user's code and the
    // limit; it never carries a claim address.
    if (pack == QLatin1String("invite")) {
        QJsonArray invitedList;
        for (const Invited &i : a.invited)
            invitedList.append(QJsonObject{{QStringLiteral("uid"), i.uid}, {QStringLiteral("key"), i.key}});
        out.insert(QStringLiteral("code"), invitationCode(uid));
        out.insert(QStringLiteral("invited"), invitedList);
        out.insert(QStringLiteral("maxinvite"), data.value(QStringLiteral("maxinvite")));
        return success({{QStringLiteral("ret_msg_invite"), out}});
    }
    const bool first = pack == QLatin1String("first");
    const QString key = first ? a.firstKey : a.continueKey;
    // The first pack is always due; the continue pack needs days >= "min". With min 5 and days 3
    // the address is empty.
    const bool due = first || a.days >= data.value(QStringLiteral("min")).toInt();
    out.insert(QStringLiteral("code"), key);
    // The address is given, and its ticket created, only while no key was issued; once claimed the
    // key comes back as "code" instead.
    out.insert(QStringLiteral("geturl"), key.isEmpty() && due ? claimAddress(uid, pack) : QString());
    return success({{first ? QStringLiteral("ret_login_first") : QStringLiteral("ret_login_continue"), out}});
}

StandinReply GiftPackService::claim(const StandinRequest &request)
{
    const QString pack = request.queryValue(QStringLiteral("pack"));
    const QString uid = request.queryValue(QStringLiteral("uid"));
    // contains() is used so that an unknown uid does not create an account.
    if (!m_accounts.contains(uid) || (pack != QLatin1String("first") && pack != QLatin1String("continue")))
        return refusal(QStringLiteral("参数错误"));
    Account &a = account(uid);
    const QString ticket = a.tickets.value(pack);
    // claim() removes the ticket on success, so a used address is refused here; the
    // already-claimed refusal below needs a ticket issued after the key.
    if (ticket.isEmpty() || request.queryValue(QStringLiteral("ticket")) != ticket)
        return refusal(QStringLiteral("领取地址已失效"));
    QString &key = pack == QLatin1String("first") ? a.firstKey : a.continueKey;
    if (!key.isEmpty())
        return refusal(QStringLiteral("您已经领取过该礼包"));
    if (pack == QLatin1String("continue")) {
        const QString city = request.queryValue(QStringLiteral("city"));
        bool known = false;
        // Valid only when the city equals the "cname" of a fixture town; an empty city never
        // matches.
        for (const QJsonValue &town : fixture().value(QStringLiteral("town")).toArray())
            known = known || (!city.isEmpty() && town.toObject().value(QStringLiteral("cname")).toString() == city);
        if (!known)
            return refusal(QStringLiteral("请选择正确的大区"));
    }
    key = newKey(pack == QLatin1String("first") ? QStringLiteral("SLCD") : QStringLiteral("SLLX"));
    // The key is kept in the account, so later pack replies report it; removing the ticket makes
    // the address good for one claim.
    a.tickets.remove(pack);
    return success({{QStringLiteral("key"), key}});
}
