/*
 * Answers the content server over HTTP. The constructor seeds the fixture values that fixture
 * placeholders take, sets keyOf as the key function, and routes exact "/index.php", the "/update/"
 * prefix and the click upload path. Requests to "/index.php" go through interface(), which looks
 * up the request key in m_methods; that table holds both fixture-backed methods and computed ones.
 * checkIsUpdate walks the delta index and offers the next delta after the app's time, and
 * lastVersion answers according to the VersionReply mode.
 */
#include "ContentService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVersionNumber>

#include "FixtureStore.h"
#include "StandinServer.h"

namespace {

// Exact path of the click upload; keyOf maps it to the key "get_user_click_info".
const QString kUploadPath = QStringLiteral("/index.php/mobile_interface/get_user_click_info");
const QString kPagePrefix = QStringLiteral("/mobile_interface/");
// The time an app that never applied an update sends.
constexpr qint64 kBaseTime = 1387352218;

// Builds {"code":code,"msg":msg}; in this file code 1 means accepted and 0 refused.
StandinReply codeReply(int code, const QString &msg)
{
    return StandinReply::json(QJsonDocument(QJsonObject{{QStringLiteral("code"), code},
                                                        {QStringLiteral("msg"), msg}}));
}

// "index.php?/mobile_interface/NAME" carries its page name as the whole query.
QString pageName(const StandinRequest &request)
{
    // "index.php?/mobile_interface/news" parses as one item named "/mobile_interface/news" with an
    // empty value, which gives "news"; "c=mobile_interface&m=apns" has two items and gives an
    // empty name.
    const auto items = request.query.queryItems(QUrl::FullyDecoded);
    if (items.size() == 1 && items[0].second.isEmpty() && items[0].first.startsWith(kPagePrefix))
        return items[0].first.mid(kPagePrefix.size());
    return QString();
}

} // namespace

ContentService::ContentService(StandinServer *server) : QObject(server), m_server(server)
{
    // Set once here; tests may overwrite them later, and because fixtures are read at each request
    // the new values show up at once.
    server->setFixtureValue(QStringLiteral("news_time"), QStringLiteral("1388995200"));
    server->setFixtureValue(QStringLiteral("act_time"), QStringLiteral("1389081600"));
    server->setFixtureValue(QStringLiteral("delta1_time"), QStringLiteral("1388534400"));
    server->setFixtureValue(QStringLiteral("delta2_time"), QStringLiteral("1391212800"));
    server->setFixtureValue(QStringLiteral("latest_version"), QStringLiteral("2.2.0"));

    StandinHttpService *http = server->http(StandinServer::Content);
    http->setKeyFunction(&ContentService::keyOf);
    http->route(QStringLiteral("/index.php"), [this](const StandinRequest &r) { return interface(r); });
    http->routePrefix(QStringLiteral("/update/"), [this](const StandinRequest &r) { return updateFile(r); });

    // The click upload: keep the text so tests can read it back.
    http->route(kUploadPath, [this](const StandinRequest &r) {
        // Only a POST with a non-empty "rs" is kept; every accepted text is appended in order,
        // duplicates included, and refused ones are not stored.
        if (r.verb != "POST")
            return codeReply(0, QStringLiteral("请使用POST"));
        const QString rs = r.formValue(QStringLiteral("rs"));
        if (rs.isEmpty())
            return codeReply(0, QStringLiteral("缺少参数rs"));
        m_uploads.append(rs);
        return codeReply(1, QStringLiteral("成功"));
    });

    // The push token upload; the app does not read the answer. Its key is a 16-character
    // Base64 text; a token with any other key is refused and not kept.
    addMethod(QStringLiteral("apns"), [this](const StandinRequest &r) {
        // Sixteen characters, the first fourteen from the Base64 alphabet and the last two also
        // allowing '=': "abcdefghijklmn==" matches, "abc" does not. Static, so it is compiled
        // once.
        static const QRegularExpression base64Key(QStringLiteral("^[A-Za-z0-9+/]{14}[A-Za-z0-9+/=]{2}$"));
        const QString token = r.queryValue(QStringLiteral("token"));
        if (token.isEmpty() || !base64Key.match(r.queryValue(QStringLiteral("key"))).hasMatch())
            return codeReply(0, QStringLiteral("参数错误"));
        m_apnsTokens.append(token);
        return codeReply(1, QStringLiteral("成功"));
    });

    addFixtureMethod(QStringLiteral("get_actives_show_in_homepage"),
                     QStringLiteral("content/get_actives_show_in_homepage.json"));
    addFixtureMethod(QStringLiteral("get_active_the_day"), QStringLiteral("content/get_active_the_day.json"));
    addFixtureMethod(QStringLiteral("get_last_activity_news"), QStringLiteral("content/get_last_activity_news.json"));
    addMethod(QStringLiteral("check_is_update"), [this](const StandinRequest &r) { return checkIsUpdate(r); });
    addMethod(QStringLiteral("get_last_version"), [this](const StandinRequest &r) { return lastVersion(r); });
}

QString ContentService::keyOf(const StandinRequest &request)
{
    // Examples: "/index.php?c=mobile_interface&m=apns" gives "apns",
    // "/index.php?/mobile_interface/news" gives "news", "/update/a.json" gives "update/a.json".
    if (request.path == QLatin1String("/index.php")) {
        const QString page = pageName(request);
        return page.isEmpty() ? request.queryValue(QStringLiteral("m")) : page;
    }
    if (request.path == kUploadPath)
        return QStringLiteral("get_user_click_info");
    return request.path.mid(1);
}

void ContentService::addMethod(const QString &name, StandinHttpService::Handler handler)
{
    m_methods.insert(name, std::move(handler));
}

void ContentService::addFixtureMethod(const QString &name, const QString &fixture)
{
    // The fixture name is captured by value and the file is read at each request, so overlay and
    // value changes apply at once; a missing or empty file becomes a server error rather than an
    // empty JSON body.
    addMethod(name, [this, fixture](const StandinRequest &) {
        const QByteArray text = m_server->fixtures()->text(fixture);
        return text.isEmpty() ? StandinReply::serverError() : StandinReply::json(text);
    });
}

StandinReply ContentService::interface(const StandinRequest &request) const
{
    // Pages ("index.php?/mobile_interface/NAME") and methods share the key space.
    const bool isPage = !pageName(request).isEmpty();
    // Page requests skip the c= check; every other request must name the mobile_interface
    // controller.
    if (!isPage && request.queryValue(QStringLiteral("c")) != QLatin1String("mobile_interface"))
        return StandinReply::notFound();
    // Pages and m= methods share one table, so a page whose name matches a method reaches that
    // method's handler.
    const auto it = m_methods.constFind(request.key);
    if (it == m_methods.cend())
        return StandinReply::notFound();
    return (*it)(request);
}

StandinReply ContentService::checkIsUpdate(const StandinRequest &request) const
{
    // An app whose time is older than a delta is offered the oldest such delta; after
    // applying it, it sends that delta's time and is offered the next.
    bool ok = false;
    // A missing or non-numeric time counts as kBaseTime, so a fresh app is offered the oldest
    // delta newer than that.
    qint64 since = request.queryValue(QStringLiteral("time")).toLongLong(&ok);
    if (!ok)
        since = kBaseTime;
    const QJsonArray deltas =
        QJsonDocument::fromJson(m_server->fixtures()->text(QStringLiteral("content/update/index.json"))).array();
    QJsonObject offer;
    qint64 offerTime = 0;
    for (const QJsonValue &v : deltas) {
        const QJsonObject d = v.toObject();
        // "lasttime" is read as a JSON string; a value stored as a number reads as 0 here.
        const qint64 t = d.value(QStringLiteral("lasttime")).toString().toLongLong();
        // Keeps the smallest time above since: with deltas at 100 and 200, since 50 offers 100,
        // since 100 offers 200, since 200 offers nothing. On a tie the earlier entry stays, as the
        // test is strict.
        if (t > since && (offer.isEmpty() || t < offerTime)) {
            offer = d;
            offerTime = t;
        }
    }
    QJsonObject reply;
    if (offer.isEmpty()) {
        reply.insert(QStringLiteral("updateflag"), 0);
        reply.insert(QStringLiteral("tips"), QStringLiteral("当前已是最新数据"));
        reply.insert(QStringLiteral("updateinfo"), QString());
    } else {
        reply.insert(QStringLiteral("updateflag"), 1);
        reply.insert(QStringLiteral("tips"), offer.value(QStringLiteral("tips")));
        // The address points back at this server's "/update/" route, which updateFile answers from
        // the same fixture folder.
        reply.insert(QStringLiteral("updateinfo"),
                     m_server->baseUrl(StandinServer::Content) + QStringLiteral("/update/")
                         + offer.value(QStringLiteral("file")).toString());
    }
    return StandinReply::json(QJsonDocument(reply));
}

StandinReply ContentService::lastVersion(const StandinRequest &request) const
{
    // A local copy, so Compare is resolved per request without changing the stored mode.
    VersionReply mode = m_versionReply;
    const QString latest = m_server->fixtureValue(QStringLiteral("latest_version"));
    if (mode == VersionReply::Compare) {
        // With "latest_version" at "2.2.0", "2.1.9" resolves to Newer and "2.2.0" or "2.3" to
        // Same.
        const QVersionNumber theirs = QVersionNumber::fromString(request.queryValue(QStringLiteral("version")));
        mode = theirs < QVersionNumber::fromString(latest) ? VersionReply::Newer : VersionReply::Same;
    }
    switch (mode) {
    case VersionReply::Malformed:
        // The body stops in the middle of the object, so it does not parse as JSON.
        return StandinReply::json(QByteArrayLiteral("{\"version\":{\"update\":1,\"msg\":\"发现新版本"));
    case VersionReply::Same:
        return StandinReply::json(QJsonDocument(QJsonObject{
            {QStringLiteral("version"),
             QJsonObject{{QStringLiteral("update"), 0}, {QStringLiteral("msg"), QStringLiteral("已经是最新版本")},
                         {QStringLiteral("url"), QString()}}}}));
    // Reached by Newer, including Compare once resolved to Newer; both the message and the
    // download page address are built from "latest_version".
    default:
        return StandinReply::json(QJsonDocument(QJsonObject{
            {QStringLiteral("version"),
             QJsonObject{{QStringLiteral("update"), 1},
                         {QStringLiteral("msg"),
                          QStringLiteral("口袋霜岚传%1版发布啦！\n1. 新增英雄“貂蝉”资料\n2. 网吧列表支持按活动排序\n3. 修复若干问题")
                              .arg(latest)},
                         {QStringLiteral("url"), m_server->baseUrl(StandinServer::Content)
                                                     + QStringLiteral("/download/pocket-shuanglan-") + latest
                                                     + QStringLiteral(".html")}}}}));
    }
}

StandinReply ContentService::updateFile(const StandinRequest &request) const
{
    // The name keeps its "update/" part, so the file is looked up as "content/update/...".
    const QString name = request.path.mid(1); // "update/..."
    const FixtureStore *store = m_server->fixtures();
    const QString file = QStringLiteral("content/") + name;
    // A name that FixtureStore refuses gives an empty path, which exists() reports as missing, so
    // it ends here as not found.
    if (!store->exists(file))
        return StandinReply::notFound();
    if (name.endsWith(QLatin1String(".json")))
        return StandinReply::json(store->text(file));
    // Every file that does not end in ".json" is sent as raw bytes with the PNG type, whatever its
    // extension.
    return StandinReply::file(store->raw(file), "image/png");
}
