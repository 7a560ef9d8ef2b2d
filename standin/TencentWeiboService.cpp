#include "TencentWeiboService.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonObject>
#include <QUrl>

#include "FixtureStore.h"
#include "StandinHttpService.h"
#include "StandinServer.h"

namespace {

StandinReply apiError(int status, int ret, int errcode, const QString &msg)
{
    // Every API error has this JSON shape with null data; the HTTP status is set apart from ret
    // and errcode.
    StandinReply r = StandinReply::json(QJsonDocument(QJsonObject{
        {QStringLiteral("ret"), ret}, {QStringLiteral("errcode"), errcode}, {QStringLiteral("msg"), msg},
        {QStringLiteral("data"), QJsonValue::Null}}));
    r.status = status;
    return r;
}

QString htmlEscaped(const QString &s)
{
    return s.toHtmlEscaped();
}

} // namespace

TencentWeiboService::TencentWeiboService(StandinServer *server) : QObject(server), m_server(server)
{
    StandinHttpService *http = server->http(StandinServer::TencentWeibo);
    // Both API paths share one handler.
    http->route(QStringLiteral("/api/t/add"), [this](const StandinRequest &r) { return add(r); });
    http->route(QStringLiteral("/t/add"), [this](const StandinRequest &r) { return add(r); });
    http->route(QStringLiteral("/cgi-bin/oauth2/authorize"), [this](const StandinRequest &r) { return authorize(r); });
}

StandinReply TencentWeiboService::add(const StandinRequest &request)
{
    // Any other verb gets 405 before the token is looked at.
    if (request.verb != "POST")
        return apiError(405, 1, 0, QStringLiteral("method must be POST"));
    // The parameters may come in the body (form) or, from some clients, in the query.
    const auto value = [&](const QString &name) {
        // A form value wins; the query is used only when the form value is empty.
        const QString v = request.formValue(name);
        return v.isEmpty() ? request.queryValue(name) : v;
    };
    const QString token = value(QStringLiteral("access_token"));
    if (token.isEmpty())
        return apiError(401, 3, 3, QStringLiteral("access_token is missing"));
    // Expiry is checked first, so a token in both sets counts as expired.
    if (m_expired.contains(token))
        return apiError(200, 3, 4, QStringLiteral("access_token is expired"));
    if (!m_tokens.contains(token))
        return apiError(200, 3, 1, QStringLiteral("access_token is invalid"));
    const QString content = value(QStringLiteral("content"));
    if (content.isEmpty())
        return apiError(400, 1, 4, QStringLiteral("content is empty"));
    // The text is recorded only after every check passes.
    m_posts.append(content);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // seqid and id grow with the post count: the third post at time 1000 gives seqid "1000003".
    return StandinReply::json(QJsonDocument(QJsonObject{
        {QStringLiteral("ret"), 0},
        {QStringLiteral("errcode"), 0},
        {QStringLiteral("msg"), QStringLiteral("ok")},
        {QStringLiteral("seqid"), QString::number(now * 1000 + m_posts.size())},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("id"), QString::number(300000000000LL + m_posts.size())},
                     {QStringLiteral("time"), now}}}}));
}

StandinReply TencentWeiboService::authorize(const StandinRequest &request)
{
    const auto value = [&](const QString &name) {
        const QString v = request.formValue(name);
        return v.isEmpty() ? request.queryValue(name) : v;
    };
    const QString redirect = value(QStringLiteral("redirect_uri"));
    const QUrl redirectUrl(redirect);
    // redirect_uri must parse with a scheme; otherwise an HTML error page is sent with the default
    // status 200.
    if (redirect.isEmpty() || !redirectUrl.isValid() || redirectUrl.scheme().isEmpty())
        return StandinReply::html("<html><head><title>授权失败</title></head><body><p>缺少redirect_uri参数</p></body></html>");

    if (request.verb == "POST") {
        const QString account = value(QStringLiteral("account"));
        if (account.isEmpty() || value(QStringLiteral("password")).isEmpty()) {
            StandinReply r = StandinReply::html(
                "<html><head><title>登录失败</title></head><body><p>请输入帐号和密码</p></body></html>");
            r.status = 400;
            return r;
        }
        ++m_issued;
        // The token hashes the account with the issue counter and the current milliseconds, so
        // each login gets a new token. openid hashes the account alone, so it is the same every
        // time.
        const QByteArray seed = account.toUtf8() + QByteArray::number(m_issued)
                                + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        const QString token = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Md5).toHex());
        m_tokens.insert(token);
        const QString openid =
            QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Md5).toHex()).toUpper();
        QUrl target = redirectUrl;
        // The fragment carries the token; openkey is its first 16 hex characters in upper case,
        // and the percent-encoded account fills both name and nick.
        target.setFragment(QStringLiteral("access_token=%1&expires_in=604800&openid=%2&openkey=%3&name=%4&nick=%4")
                               .arg(token, openid, token.left(16).toUpper(),
                                    QString::fromLatin1(QUrl::toPercentEncoding(account))),
                           QUrl::TolerantMode);
        return StandinReply::redirect(target.toEncoded());
    }

    // Any verb but POST gets the login page fixture; both values are HTML-escaped, so quotes or
    // angle brackets in them stay text in the page.
    QByteArray page = m_server->fixtures()->text(QStringLiteral("tweibo/login.html"));
    page.replace("{{client_id}}", htmlEscaped(value(QStringLiteral("client_id"))).toUtf8());
    page.replace("{{redirect_uri}}", htmlEscaped(redirect).toUtf8());
    return StandinReply::html(page);
}
