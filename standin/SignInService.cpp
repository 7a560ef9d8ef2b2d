/*
 * Serves the daily sign-in's calls: a dated activity list on the game web server, its fixture
 * pictures and pages, and the account operations of the content server's userlogin method.
 * Accounts live in m_accounts by user id. resetAccounts rebuilds them at construction and whenever
 * setToday moves the server's date, so the bound account's sign-ins always sit just before today.
 * userlogin checks the token, picks the account (creating an empty one for a new id) and branches
 * on op, with streak and areaList feeding its answers.
 */
#include "SignInService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "AccountService.h"
#include "ChatDirectory.h"
#include "ChatServerService.h"
#include "ContentService.h"
#include "FixtureStore.h"
#include "StandinHttpService.h"
#include "StandinServer.h"

namespace {

const QString kActivities = QStringLiteral("gameweb/sign_activities.json");

// Allows only the listed characters, with no leading dot and no "..".
bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]*$"));
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

StandinReply answer(const QJsonObject &object)
{
    return StandinReply::json(QJsonDocument(object));
}

QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

SignInService::SignInService(StandinServer *server) : QObject(server), m_server(server)
{
    StandinHttpService *web = server->http(StandinServer::GameWeb);
    web->route(QStringLiteral("/Wbsrv/GetTelAD.aspx"), [this](const StandinRequest &r) { return activities(r); });
    web->routePrefix(QStringLiteral("/images/"), [this](const StandinRequest &r) {
        // mid(8) strips "/images/" and mid(10) below strips "/activity/", which leaves the bare
        // name that fixtureFile checks.
        return fixtureFile(QStringLiteral("images"), r.path.mid(8), "image/png");
    });
    web->routePrefix(QStringLiteral("/activity/"), [this](const StandinRequest &r) {
        return fixtureFile(QStringLiteral("gameweb/activity"), r.path.mid(10), "text/html; charset=utf-8");
    });
    server->content()->addMethod(QStringLiteral("userlogin"), [this](const StandinRequest &r) { return userlogin(r); });
    resetAccounts();
}

void SignInService::setToday(const QDate &date)
{
    m_today = date;
    resetAccounts();
}

void SignInService::resetAccounts()
{
    // The verification codes are cleared too, so lastCode forgets every earlier send.
    m_accounts.clear();
    m_codes.clear();
    // The bound demo account: signed on most days of last month and up to yesterday.
    Account bound;
    bound.phone = QStringLiteral("13812345678");
    bound.area = QStringLiteral("2");
    const QDate now = today();
    // The first day of the previous month; addMonths steps back a year from January.
    const QDate lastMonth = QDate(now.year(), now.month(), 1).addMonths(-1);
    // Each day whose number is not a multiple of 4 counts as signed, so a 30-day month gets 23
    // days and skips 4, 8, and so on up to 28.
    for (int d = 1; d <= lastMonth.daysInMonth(); ++d)
        if (d % 4 != 0)
            bound.days.insert(QDate(lastMonth.year(), lastMonth.month(), d));
    // Covers at most three days before today in this month: on the 10th that is 7, 8 and 9, on the
    // 2nd only the 1st, and on the 1st none.
    for (int d = qMax(1, now.day() - 3); d < now.day(); ++d)
        bound.days.insert(QDate(now.year(), now.month(), d));
    m_accounts.insert(QStringLiteral("10001"), bound);
}

QJsonArray SignInService::areaList()
{
    QJsonArray list;
    const QStringList names = {QStringLiteral("电信一区 桃园结义"), QStringLiteral("电信二区 三英战吕布"),
                               QStringLiteral("网通一区 官渡之战"), QStringLiteral("网通二区 赤壁之战"),
                               QStringLiteral("双线一区 七擒孟获")};
    // Area ids are the texts "1" to "5", in list order, and bind_area matches against them.
    for (int i = 0; i < names.size(); ++i)
        list.append(QJsonObject{{QStringLiteral("aid"), QString::number(i + 1)}, {QStringLiteral("aname"), names[i]}});
    return list;
}

StandinReply SignInService::fixtureFile(const QString &folder, const QString &name, const QByteArray &type) const
{
    const QString path = folder + QLatin1Char('/') + name;
    if (!isPlainName(name) || !m_server->fixtures()->exists(path))
        return StandinReply::notFound();
    // Any text/ type is answered through StandinReply::html with the fixture's text, and other
    // types send the raw bytes with the given type.
    if (type.startsWith("text/"))
        return StandinReply::html(m_server->fixtures()->text(path));
    return StandinReply::file(m_server->fixtures()->raw(path), type);
}

StandinReply SignInService::activities(const StandinRequest &request) const
{
    const QDate from = QDate::fromString(request.queryValue(QStringLiteral("s")), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(request.queryValue(QStringLiteral("e")), QStringLiteral("yyyy-MM-dd"));
    // A wrong appid, or an s or e that is not in yyyy-MM-dd form, answers result 0 with an empty
    // list.
    if (request.queryValue(QStringLiteral("appid")) != AccountService::kClientId || !from.isValid() || !to.isValid())
        return answer({{QStringLiteral("result"), 0}, {QStringLiteral("list"), QJsonArray()}});
    const QJsonArray entries = QJsonDocument::fromJson(m_server->fixtures()->text(kActivities))
                                   .object()
                                   .value(QStringLiteral("activities"))
                                   .toArray();
    const QDate firstOfToday(today().year(), today().month(), 1);
    QJsonArray list;
    for (const QJsonValue &value : entries) {
        QJsonObject entry = value.toObject();
        // take() removes the helper fields month, day, time and days, so the entry that goes out
        // carries its other fields plus Start and End.
        const QDate month = firstOfToday.addMonths(entry.take(QStringLiteral("month")).toInt());
        // The day is clamped into the month: 31 in a 30-day month becomes 30, and a missing or
        // zero day becomes 1.
        const int day = qBound(1, entry.take(QStringLiteral("day")).toInt(), month.daysInMonth());
        const QDate start(month.year(), month.month(), day);
        if (start < from || start > to)
            continue;
        const QString time = entry.take(QStringLiteral("time")).toString(QStringLiteral("10:00:00"));
        const int length = entry.take(QStringLiteral("days")).toInt(7);
        entry.insert(QStringLiteral("Start"), dayText(start) + QLatin1Char(' ') + time);
        // End is the start plus days, 7 by default, so a start on the 5th ends on the 12th at
        // 23:59:59.
        entry.insert(QStringLiteral("End"), dayText(start.addDays(length)) + QStringLiteral(" 23:59:59"));
        list.append(entry);
    }
    return answer({{QStringLiteral("result"), 1}, {QStringLiteral("list"), list}});
}

int SignInService::streak(const Account &account) const
{
    // A streak may end yesterday when today is not signed yet, and it counts back over consecutive
    // signed days. On the 10th, with signed days 7, 8 and 9, the result is 3.
    QDate d = today();
    if (!account.days.contains(d))
        d = d.addDays(-1);
    int n = 0;
    while (account.days.contains(d)) {
        ++n;
        d = d.addDays(-1);
    }
    return n;
}

StandinReply SignInService::userlogin(const StandinRequest &request)
{
    const QString op = request.queryValue(QStringLiteral("op"));
    // An op override answers before the token check, so it also answers calls without a valid
    // login.
    if (m_opReplies.contains(op))
        return StandinReply::json(m_opReplies.value(op));
    const QString uid = request.queryValue(QStringLiteral("id"));
    const QString token = request.queryValue(QStringLiteral("token"));
    const AccountService *accounts = m_server->part<AccountService>();
    ChatServerService *chat = m_server->part<ChatServerService>();
    // The chat stand-in's demo login holds here too.
    const bool demo = chat && !chat->directory().demoToken().isEmpty() && uid == chat->directory().demoUid()
        && token == chat->directory().demoToken();
    // An empty uid is always refused. Otherwise the demo login or the account service's chat token
    // must hold, and without an account service only the demo login passes.
    if (uid.isEmpty() || (!demo && (!accounts || !accounts->isChatToken(uid, token))))
        return answer({{QStringLiteral("code"), -1}, {QStringLiteral("msg"), QStringLiteral("登录已失效，请重新登录")}});
    // operator[] creates an empty account for an unseen id, so any valid caller gets one with no
    // phone, area or sign-ins.
    Account &account = m_accounts[uid];
    const QDate now = today();

    if (op == QLatin1String("get_qiandao_info")) {
        const QDate from = QDate::fromString(request.queryValue(QStringLiteral("s")), QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(request.queryValue(QStringLiteral("e")), QStringLiteral("yyyy-MM-dd"));
        QList<QDate> days;
        // With s or e invalid, the checkin list comes back empty while the rest of the answer is
        // filled as usual.
        for (const QDate &d : std::as_const(account.days))
            if (from.isValid() && to.isValid() && d >= from && d <= to)
                days << d;
        std::sort(days.begin(), days.end());
        QJsonArray list;
        for (const QDate &d : days)
            list.append(dayText(d));
        return answer({{QStringLiteral("code"), 1},
                       {QStringLiteral("msg"), QString()},
                       {QStringLiteral("phone"), account.phone},
                       {QStringLiteral("area"), account.area},
                       {QStringLiteral("areaList"), areaList()},
                       {QStringLiteral("continue"), streak(account)},
                       {QStringLiteral("checkinList"), list}});
    }
    if (op == QLatin1String("qiandao")) {
        // The already-signed answer takes precedence over the missing-phone one.
        if (account.days.contains(now))
            return answer({{QStringLiteral("code"), 0},
                           {QStringLiteral("msg"), QStringLiteral("今天已经签过了")},
                           {QStringLiteral("date"), dayText(now)}});
        if (account.phone.isEmpty())
            return answer({{QStringLiteral("code"), 0},
                           {QStringLiteral("msg"), QStringLiteral("请先绑定手机")},
                           {QStringLiteral("date"), dayText(now)}});
        account.days.insert(now);
        return answer({{QStringLiteral("code"), 1},
                       {QStringLiteral("date"), dayText(now)},
                       {QStringLiteral("continue"), streak(account)}});
    }
    if (op == QLatin1String("send_verify_msg")) {
        const QString phone = request.queryValue(QStringLiteral("phone"));
        static const QRegularExpression mobile(QStringLiteral("^1[0-9]{10}$"));
        if (!mobile.match(phone).hasMatch())
            return answer({{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QStringLiteral("手机号码格式不正确")}});
        // bounded(900000) yields 0 to 899999, so codes run from 100000 to 999999 and always have
        // six digits.
        const QString code = QString::number(100000 + QRandomGenerator::global()->bounded(900000));
        // A new send replaces the account's pending code and number, so only the latest code
        // verifies.
        account.codePhone = phone;
        account.code = code;
        m_codes.insert(phone, code);
        m_server->note(QStringLiteral("text message to %1: verification code %2").arg(phone, code));
        return answer({{QStringLiteral("code"), 1}, {QStringLiteral("msg"), QString()}});
    }
    if (op == QLatin1String("verify_code")) {
        if (account.code.isEmpty() || request.queryValue(QStringLiteral("key")) != account.code)
            return answer({{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QStringLiteral("验证码错误")}});
        // Binds the number the code was sent for, not one given now. Clearing the code makes a
        // second verify_code with the same key fail.
        account.phone = account.codePhone;
        account.code.clear();
        return answer({{QStringLiteral("code"), 1}, {QStringLiteral("msg"), QString()}});
    }
    if (op == QLatin1String("bind_area")) {
        const QString aid = request.queryValue(QStringLiteral("areaid"));
        if (!account.area.isEmpty())
            return answer({{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QStringLiteral("大区已绑定，不能再修改")}});
        bool known = false;
        for (const QJsonValue &v : areaList())
            known = known || v.toObject().value(QStringLiteral("aid")).toString() == aid;
        if (!known)
            return answer({{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QStringLiteral("没有这个大区")}});
        account.area = aid;
        return answer({{QStringLiteral("code"), 1}, {QStringLiteral("msg"), QString()}});
    }
    return answer({{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QStringLiteral("未知操作")}});
}
