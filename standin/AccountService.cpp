/*
 * Serves the account server from fixtures. The constructor loads the demo users and registers the
 * routes. op=login returns the login URL and an unrecorded token. A correct POST to login_m.aspx
 * records a page token for the user and redirects to the callback. op=check accepts that token
 * only for its uid and issues a chat token kept per uid. Switch fields bend replies into failure
 * shapes until resetSwitches restores the normal ones.
 */
#include "AccountService.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

#include "ChatService.h"
#include "FixtureStore.h"
#include "StandinHttpService.h"
#include "StandinServer.h"

AccountService::AccountService(StandinServer *server) : QObject(server), m_server(server)
{
    loadUsers();
    StandinHttpService *http = server->http(StandinServer::Account);
    // A request's key is its path without the leading slash, plus the op value for login.aspx:
    // /login.aspx?op=check gives "login.aspx?op=check", and /callback.aspx?mod=x gives
    // "callback.aspx".
    http->setKeyFunction([](const StandinRequest &r) {
        QString key = r.path.mid(1);
        if (key == QLatin1String("login.aspx"))
            key += QStringLiteral("?op=") + r.queryValue(QStringLiteral("op"));
        return key;
    });
    http->route(QStringLiteral("/login.aspx"), [this](const StandinRequest &r) {
        const QString op = r.queryValue(QStringLiteral("op"));
        if (op == QLatin1String("login"))
            return login(r);
        if (op == QLatin1String("check"))
            return check(r);
        return StandinReply::json(QByteArrayLiteral("{\"result\":0}"));
    });
    http->route(QStringLiteral("/login_m.aspx"), [this](const StandinRequest &r) { return loginPage(r); });
    http->route(QStringLiteral("/callback.aspx"), [this](const StandinRequest &) {
        if (m_callbackFails)
            return StandinReply::dropped();
        return StandinReply::html(m_server->fixtures()->text(QStringLiteral("account/callback.html")));
    });
    http->route(QStringLiteral("/register.aspx"), [this](const StandinRequest &r) {
        QByteArray page = m_server->fixtures()->text(QStringLiteral("account/register.html"));
        // The tgm value is HTML-escaped before it is spliced into the page, so any < or & in it
        // shows up as text.
        page.replace("{{tgm}}", r.queryValue(QStringLiteral("tgm")).toHtmlEscaped().toUtf8());
        return StandinReply::html(page);
    });
}

void AccountService::loadUsers()
{
    // A missing or malformed users.json yields an empty object and so no users; absent fields
    // become empty strings.
    const QJsonObject root =
        QJsonDocument::fromJson(m_server->fixtures()->raw(QStringLiteral("account/users.json"))).object();
    for (const QJsonValue &v : root.value(QStringLiteral("users")).toArray()) {
        const QJsonObject o = v.toObject();
        User u;
        u.uid = o.value(QStringLiteral("uid")).toString();
        u.username = o.value(QStringLiteral("username")).toString();
        u.password = o.value(QStringLiteral("password")).toString();
        u.nickName = o.value(QStringLiteral("nickName")).toString();
        u.sex = o.value(QStringLiteral("sex")).toString();
        u.avatar = o.value(QStringLiteral("avatar")).toString();
        u.province = o.value(QStringLiteral("province")).toString();
        u.city = o.value(QStringLiteral("city")).toString();
        u.sign = o.value(QStringLiteral("sign")).toString();
        for (const QJsonValue &f : o.value(QStringLiteral("friends")).toArray())
            u.friends << f.toString();
        m_users << u;
    }
}

void AccountService::resetSwitches()
{
    m_loginReply = LoginReply::Normal;
    m_callbackShape = CallbackShape::Normal;
    m_callbackFails = false;
    m_checkReply = CheckReply::Normal;
}

const AccountService::User *AccountService::user(const QString &uid) const
{
    for (const User &u : m_users) {
        if (u.uid == uid)
            return &u;
    }
    return nullptr;
}

bool AccountService::isChatToken(const QString &uid, const QString &token) const
{
    // An empty token never matches, whatever the table holds.
    return !token.isEmpty() && m_chatTokens.value(uid).contains(token);
}

void AccountService::acceptChatToken(const QString &uid, const QString &token)
{
    if (!uid.isEmpty() && !token.isEmpty())
        m_chatTokens[uid].insert(token);
}

QString AccountService::issueChatToken(const QString &uid)
{
    // Tokens accumulate: each issue adds one more to the uid's set, and the earlier ones stay
    // valid.
    const QString token = newToken();
    m_chatTokens[uid].insert(token);
    return token;
}

QStringList AccountService::issuedChatTokens() const
{
    QStringList all;
    for (const QSet<QString> &tokens : m_chatTokens)
        all += QStringList(tokens.begin(), tokens.end());
    return all;
}

QString AccountService::newToken()
{
    QString token;
    // Four random 32-bit values, each written as 8 zero-padded hex digits, give a 32-character
    // upper-case token; a value of 0x1a2b, for example, renders as 00001A2B.
    for (int i = 0; i < 4; ++i)
        token += QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    return token.toUpper();
}

StandinReply AccountService::login(const StandinRequest &request)
{
    if (m_loginReply == LoginReply::NonJson)
        return StandinReply::html(QByteArrayLiteral("<html><body>系统维护中</body></html>"));
    // A wrong or missing appid gets the same reply as the ResultZero switch.
    if (m_loginReply == LoginReply::ResultZero || request.queryValue(QStringLiteral("appid")) != kClientId)
        return StandinReply::json(QByteArrayLiteral("{\"result\":0}"));
    const QString base = m_server->baseUrl(StandinServer::Account);
    // This token is fresh and recorded nowhere; check accepts only the token the form's redirect
    // carries.
    return StandinReply::json(QJsonDocument(QJsonObject{
        {QStringLiteral("result"), 1},
        {QStringLiteral("loginurl"), base + QStringLiteral("/login.aspx")},
        {QStringLiteral("token"), newToken()},
    }));
}

QByteArray AccountService::formPage(const QString &action, const QString &regurl, const QString &error) const
{
    QString accounts;
    for (const User &u : m_users)
        accounts += QStringLiteral("<li>%1 / %2</li>").arg(u.username.toHtmlEscaped(), u.password.toHtmlEscaped());
    QByteArray page = m_server->fixtures()->text(QStringLiteral("account/login_m.html"));
    page.replace("{{action}}", action.toHtmlEscaped().toUtf8());
    page.replace("{{regurl}}", regurl.toHtmlEscaped().toUtf8());
    page.replace("{{error}}", error.toHtmlEscaped().toUtf8());
    page.replace("{{accounts}}", accounts.toUtf8());
    return page;
}

StandinReply AccountService::loginPage(const StandinRequest &request)
{
    const QString base = m_server->baseUrl(StandinServer::Account);
    // The app passes the registration address in "regurl" (with its own "?tgm=").
    QString regurl = request.queryValue(QStringLiteral("regurl"));
    if (!regurl.startsWith(QStringLiteral("http://")) && !regurl.startsWith(QStringLiteral("https://")))
        regurl = base + QStringLiteral("/register.aspx?tgm=SL0040");
    // The form posts back to this page with the query it came with.
    QString action = QStringLiteral("login_m.aspx");
    // Keeping the query in the form's action makes the POST arrive with the same appid and regurl,
    // so a failed login redisplays the same form.
    const QString query = request.query.toString(QUrl::FullyEncoded);
    if (!query.isEmpty())
        action += QLatin1Char('?') + query;
    if (request.verb != "POST")
        return StandinReply::html(formPage(action, regurl, QString()));

    const QString name = request.formValue(QStringLiteral("username")).trimmed();
    const QString password = request.formValue(QStringLiteral("password"));
    const User *found = nullptr;
    // If the fixtures hold duplicates, the last matching user wins; the name is trimmed, but the
    // password is compared exactly as sent.
    for (const User &u : m_users) {
        if (u.username == name && u.password == password)
            found = &u;
    }
    if (!found)
        return StandinReply::html(formPage(action, regurl, QStringLiteral("账号或密码错误")));

    const QString token = newToken();
    // The page token maps to the uid, and check later accepts it only together with that uid.
    m_pageTokens.insert(token, found->uid);
    // For example, NoUid gives .../callback.aspx?mod=callbackLogin&username=N&token=T&time=S, and
    // TokenLast leaves off &time so that the token ends the address.
    const QString host = m_callbackShape == CallbackShape::ForeignHost ? m_server->baseUrl(StandinServer::GameWeb) : base;
    QString address = host + QStringLiteral("/callback.aspx?mod=callbackLogin");
    if (m_callbackShape != CallbackShape::NoUid)
        address += QStringLiteral("&uid=") + found->uid;
    address += QStringLiteral("&username=") + QString::fromLatin1(QUrl::toPercentEncoding(found->username));
    address += QStringLiteral("&token=") + token;
    if (m_callbackShape != CallbackShape::TokenLast)
        address += QStringLiteral("&time=%1").arg(QDateTime::currentSecsSinceEpoch());
    return StandinReply::redirect(address.toUtf8());
}

StandinReply AccountService::check(const StandinRequest &request)
{
    const QString uid = request.queryValue(QStringLiteral("uid"));
    const QString token = request.queryValue(QStringLiteral("token"));
    // Known means the right appid plus a page token recorded for exactly this uid. The empty-uid
    // test stops an unknown token, which maps to an empty string, from matching an empty uid.
    const bool known = request.queryValue(QStringLiteral("appid")) == kClientId && m_pageTokens.value(token) == uid
        && !uid.isEmpty();
    StandinReply reply;
    // The body is a JavaScript-style object with unquoted keys, not strict JSON, and is sent as
    // plain text.
    reply.contentType = "text/plain; charset=utf-8";
    const quint16 port = m_server->chat()->port();
    // NoIp is answered before the known test, so it replies result 1 with no ip and an empty
    // token, even to unknown callers.
    if (m_checkReply == CheckReply::NoIp) {
        reply.body = QStringLiteral("{result:1,port:%1,token:\"\"}").arg(port).toUtf8();
        return reply;
    }
    if (!known || m_checkReply == CheckReply::ResultZero) {
        reply.body = "{result:0}";
        return reply;
    }
    const QString chatToken = issueChatToken(uid);
    reply.body = QStringLiteral("{result:1,ip:\"127.0.0.1\",port:%1,token:\"%2\"}").arg(port).arg(chatToken).toUtf8();
    return reply;
}
