/*
 * Serves two content-server methods from one fixture. The first is a paged activity list whose
 * vote counts add the votes cast here. The second counts one vote per call for an id. Votes live
 * only in m_votes, so each list reply reflects every earlier support call for the same id.
 */
#include "ActivityService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ContentService.h"
#include "FixtureStore.h"
#include "StandinServer.h"

namespace {

const QString kFixture = QStringLiteral("content/get_active_lists.json");

} // namespace

// Parented to the server; the registered lambdas capture this and rely on the service living as
// long as the server.
ActivityService::ActivityService(StandinServer *server) : QObject(server), m_server(server)
{
    server->content()->addMethod(QStringLiteral("get_active_lists"),
                                 [this](const StandinRequest &r) { return activityList(r); });
    server->content()->addMethod(QStringLiteral("active_support"),
                                 [this](const StandinRequest &r) { return support(r); });
}

int ActivityService::entryCount() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(m_server->fixtures()->text(kFixture));
    // A missing or unparsable fixture gives 0.
    return int(doc.object().value(QStringLiteral("activities")).toArray().size());
}

StandinReply ActivityService::activityList(const StandinRequest &request) const
{
    const QJsonDocument doc = QJsonDocument::fromJson(m_server->fixtures()->text(kFixture));
    if (!doc.isObject())
        return StandinReply::serverError();
    bool ok = false;
    int page = request.queryValue(QStringLiteral("page")).toInt(&ok);
    // A missing, non-numeric, zero or negative page falls back to the first page.
    if (!ok || page < 1)
        page = 1;
    QJsonObject reply = doc.object();
    const QJsonArray all = reply.value(QStringLiteral("activities")).toArray();
    QJsonArray slice;
    // With kPageSize 10, page 3 covers indexes 20 to 29. The qint64 product keeps a huge page
    // number from overflowing, and a page past the end yields an empty list.
    const qint64 first = qint64(page - 1) * kPageSize;
    for (qint64 i = first; i < all.size() && i < first + kPageSize; ++i) {
        QJsonObject entry = all.at(i).toObject();
        const QString id = entry.value(QStringLiteral("id")).toString();
        // An activity listed without a count stays so; the others count what they got.
        if (entry.contains(QStringLiteral("vote")))
            entry.insert(QStringLiteral("vote"), entry.value(QStringLiteral("vote")).toInt() + m_votes.value(id));
        slice.append(entry);
    }
    // The reply keeps every other top-level key of the fixture and only replaces the activities
    // array.
    reply.insert(QStringLiteral("activities"), slice);
    return StandinReply::json(QJsonDocument(reply));
}

StandinReply ActivityService::support(const StandinRequest &request)
{
    const QString id = request.queryValue(QStringLiteral("id"));
    if (id.isEmpty())
        return StandinReply::json(QJsonDocument(QJsonObject{{"code", 0}, {"msg", QStringLiteral("参数错误")}}));
    // The first vote for an id returns 1; an id absent from the fixture is counted all the same.
    const int votes = ++m_votes[id];
    return StandinReply::json(
        QJsonDocument(QJsonObject{{"code", 1}, {"msg", QStringLiteral("支持成功")}, {"id", id}, {"votes", votes}}));
}
