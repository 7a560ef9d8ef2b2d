/*
 * Serves the content server's paged news list from a fixture whose text gets the content server's
 * address filled in before parsing. fixtureText does the substitution, and both entryCount and
 * newsList parse its result, so they see the same entries.
 */
#include "NewsService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ContentService.h"
#include "FixtureStore.h"
#include "StandinServer.h"

namespace {

const QString kFixture = QStringLiteral("content/get_news_lists.json");

} // namespace

NewsService::NewsService(StandinServer *server) : QObject(server), m_server(server)
{
    server->content()->addMethod(QStringLiteral("get_news_lists"),
                                 [this](const StandinRequest &r) { return newsList(r); });
}

QByteArray NewsService::fixtureText() const
{
    QByteArray text = m_server->fixtures()->text(kFixture);
    // "{{content_escaped}}" is the content server's address with each "/" written "\\/" in
    // the JSON text, so that the decoded link holds "\/".
    QByteArray escaped = m_server->baseUrl(StandinServer::Content).toUtf8();
    escaped.replace("/", "\\\\/");
    return text.replace("{{content_escaped}}", escaped);
}

int NewsService::entryCount() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(fixtureText());
    // Counts every entry of the fixture, before any paging.
    return int(doc.object().value(QStringLiteral("information")).toArray().size());
}

StandinReply NewsService::newsList(const StandinRequest &request) const
{
    const QJsonDocument doc = QJsonDocument::fromJson(fixtureText());
    if (!doc.isObject())
        return StandinReply::serverError();
    bool ok = false;
    int page = request.queryValue(QStringLiteral("page")).toInt(&ok);
    if (!ok || page < 1)
        page = 1;
    QJsonObject reply = doc.object();
    const QJsonArray all = reply.value(QStringLiteral("information")).toArray();
    QJsonArray slice;
    // Page 2 gives entries 10 to 19; a page below 1 or one that does not parse reads as page 1.
    const qint64 first = qint64(page - 1) * kPageSize;
    for (qint64 i = first; i < all.size() && i < first + kPageSize; ++i)
        slice.append(all.at(i));
    reply.insert(QStringLiteral("information"), slice);
    return StandinReply::json(QJsonDocument(reply));
}
