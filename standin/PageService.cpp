/*
 * Serves fixture HTML pages and pictures on the content, game web and forum servers by mapping
 * request paths to fixture files. The constructor registers every route. Each handler ends in
 * page, which answers 404 for a fixture that does not exist, or in picture for raw image bytes.
 * Names taken from a path pass isPlainName before they reach the fixture store, and contentPage
 * builds activity, news and raider pages from one template per kind.
 */
#include "PageService.h"

#include <QRegularExpression>

#include "ContentService.h"
#include "FixtureStore.h"
#include "StandinHttpService.h"
#include "StandinServer.h"

namespace {

// A page or picture name as it may appear in a path: no folders, no dot files.
bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]*$"));
    // The pattern bars a leading dot and any "/" or "\". The extra check refuses "..", as in
    // "a..b", which the pattern alone allows.
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

} // namespace

PageService::PageService(StandinServer *server) : QObject(server), m_server(server)
{
    ContentService *content = server->content();
    content->addMethod(QStringLiteral("get_update_log"),
                       [this](const StandinRequest &) { return page(QStringLiteral("pages/update_log.html")); });
    content->addMethod(QStringLiteral("fuwu"),
                       [this](const StandinRequest &) { return page(QStringLiteral("pages/fuwu.html")); });

    StandinHttpService *http = server->http(StandinServer::Content);
    // The HTTP service tries exact paths before the longest matching prefix, so the order of these
    // registrations does not change which handler answers.
    http->routePrefix(QStringLiteral("/pages/"), [this](const StandinRequest &r) { return contentPage(r); });
    http->routePrefix(QStringLiteral("/images/"), [this](const StandinRequest &r) { return picture(r); });
    http->routePrefix(QStringLiteral("/download/"),
                      [this](const StandinRequest &) { return page(QStringLiteral("pages/download.html")); });

    // The game web site's front page (where a login hands its token back).
    server->http(StandinServer::GameWeb)->route(QStringLiteral("/"), [this](const StandinRequest &) {
        return page(QStringLiteral("gameweb/index.html"));
    });

    // The game web site's strategy articles that the game database links to.
    server->http(StandinServer::GameWeb)->routePrefix(QStringLiteral("/raiders/"), [this](const StandinRequest &r) {
        const QString name = r.path.mid(QStringLiteral("/raiders/").size());
        // An empty or non-plain name after the prefix answers 404.
        return isPlainName(name) ? page(QStringLiteral("gameweb/raiders/") + name) : StandinReply::notFound();
    });

    StandinHttpService *forum = server->http(StandinServer::Forum);
    const auto forumPage = [this](const StandinRequest &) { return page(QStringLiteral("forum/index.html")); };
    forum->route(QStringLiteral("/"), forumPage);
    forum->route(QStringLiteral("/forum.php"), forumPage);
    forum->routePrefix(QStringLiteral("/thread-"),
                       [this](const StandinRequest &) { return page(QStringLiteral("forum/thread.html")); });
}

StandinReply PageService::page(const QString &fixture) const
{
    const FixtureStore *store = m_server->fixtures();
    if (!store->exists(fixture))
        return StandinReply::notFound();
    return StandinReply::html(store->text(fixture));
}

StandinReply PageService::contentPage(const StandinRequest &request) const
{
    const QString name = request.path.mid(QStringLiteral("/pages/").size());
    // This test comes before the name test, so "/pages/fail" always drops the connection.
    if (name == QLatin1String("fail"))
        return StandinReply::dropped();
    if (!isPlainName(name))
        return StandinReply::notFound();
    // activity_ID.html, news_ID.html and raider_ID.html come from one template each.
    static const QRegularExpression item(QStringLiteral("^(activity|news|raider)_([A-Za-z0-9]+)\\.html$"));
    const QRegularExpressionMatch m = item.match(name);
    // A fixture with the exact name wins over the template. news_42.html with no
    // pages/news_42.html of its own is served from pages/news.html, with {{id}} replaced by 42.
    if (m.hasMatch() && !m_server->fixtures()->exists(QStringLiteral("pages/") + name)) {
        StandinReply reply = page(QStringLiteral("pages/%1.html").arg(m.captured(1)));
        reply.body.replace("{{id}}", m.captured(2).toUtf8());
        // An activity shows its own picture, or the banner of the home page's activities.
        const QString own = QStringLiteral("activity_%1.png").arg(m.captured(2));
        const bool hasOwn = m_server->fixtures()->exists(QStringLiteral("images/") + own);
        // For id 7, activity_7.png is used when images/ holds it and banner_7.png otherwise. News
        // and raider templates get the same substitution.
        reply.body.replace("{{picture}}", (hasOwn ? own : QStringLiteral("banner_%1.png").arg(m.captured(2))).toUtf8());
        return reply;
    }
    StandinReply reply = page(QStringLiteral("pages/") + name);
    // Only slow.html gets the configurable delay; other pages keep their reply's own delay.
    if (name == QLatin1String("slow.html"))
        reply.delayMs = m_slowDelayMs;
    return reply;
}

StandinReply PageService::picture(const StandinRequest &request) const
{
    const QString name = request.path.mid(QStringLiteral("/images/").size());
    const FixtureStore *store = m_server->fixtures();
    const QString file = QStringLiteral("images/") + name;
    if (!isPlainName(name) || !store->exists(file))
        return StandinReply::notFound();
    // Only a .jpg suffix gives image/jpeg; every other name, .png or not, is sent as image/png.
    const QByteArray type = name.endsWith(QLatin1String(".jpg")) ? "image/jpeg" : "image/png";
    return StandinReply::file(store->raw(file), type);
}
