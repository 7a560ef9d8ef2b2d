/*
 * Serves the content server's café list and vote calls from one JSON fixture that is read again on
 * every call. The constructor registers list and support with the ContentService. list can order
 * the cafés by gps2m from the request's point, cuts one page and adds the votes counted in memory.
 * support adds to m_votes for a known id. Both match cafés through idOf, so a vote counted by
 * support shows in later list replies.
 */
#include "NetBarService.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#include "ContentService.h"
#include "FixtureStore.h"
#include "GlobalFunctions.h"
#include "StandinServer.h"

namespace {

const QString kFixture = QStringLiteral("content/get_wangba_lists.json");

// Turns a café id into text so fixture numbers and query values compare. A numeric id 42 gives
// "42" and a string id is returned as it is. An absent id gives empty text, which support never
// matches.
QString idOf(const QJsonObject &cafe)
{
    const QJsonValue id = cafe.value(QStringLiteral("id"));
    return id.isDouble() ? QString::number(id.toInteger()) : id.toString();
}

// A coordinate as the fixture writes it: a number, or a number in a text.
double coordinate(const QJsonValue &value)
{
    // A text that is not a number, or a missing value, reads as 0.
    if (value.isString())
        return value.toString().toDouble();
    return value.toDouble();
}

// A coordinate of the request: a finite number, or none.
bool queryCoordinate(const StandinRequest &request, const QString &name, double *out)
{
    bool ok = false;
    const double v = request.queryValue(name).toDouble(&ok);
    // Fails on a missing, non-numeric, infinite or NaN value, and then leaves *out untouched.
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

} // namespace

NetBarService::NetBarService(StandinServer *server) : QObject(server), m_server(server)
{
    ContentService *content = server->content();
    content->addMethod(QStringLiteral("get_wangba_lists"), [this](const StandinRequest &r) { return list(r); });
    content->addMethod(QStringLiteral("internet_cafe_support"),
                       [this](const StandinRequest &r) { return support(r); });
}

QJsonArray NetBarService::cafes() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(m_server->fixtures()->text(kFixture));
    return doc.object().value(QStringLiteral("internetcafe")).toArray();
}

StandinReply NetBarService::list(const StandinRequest &request) const
{
    const QJsonDocument doc = QJsonDocument::fromJson(m_server->fixtures()->text(kFixture));
    // A fixture that is not a JSON object answers a server error here, while cafes() in the same
    // case just yields an empty array.
    if (!doc.isObject())
        return StandinReply::serverError();
    QJsonArray all = doc.object().value(QStringLiteral("internetcafe")).toArray();

    double lng = 0;
    double lat = 0;
    // Both coordinates must parse; with only one, the cafés keep the fixture's order.
    if (queryCoordinate(request, QStringLiteral("longitude"), &lng)
        && queryCoordinate(request, QStringLiteral("latitude"), &lat)) {
        QList<QPair<double, QJsonValue>> byDistance;
        for (const QJsonValue &v : std::as_const(all)) {
            const QJsonObject cafe = v.toObject();
            const double d = gps2m(lat, lng, coordinate(cafe.value(QStringLiteral("latitude"))),
                                   coordinate(cafe.value(QStringLiteral("longitude"))));
            byDistance.append({d, v});
        }
        // The smallest gps2m value comes first, and the stable sort keeps fixture order among
        // equal values.
        std::stable_sort(byDistance.begin(), byDistance.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        all = QJsonArray();
        for (const auto &entry : std::as_const(byDistance))
            all.append(entry.second);
    }

    bool ok = false;
    int page = request.queryValue(QStringLiteral("page")).toInt(&ok);
    if (!ok || page < 1)
        page = 1;
    QJsonArray slice;
    // Page 3 gives first = 20 and entries 20 to 29. The 64-bit product cannot overflow even for
    // the largest int page, which just yields an empty slice.
    const qint64 first = qint64(page - 1) * kPageSize;
    for (qint64 i = first; i < all.size() && i < first + kPageSize; ++i) {
        QJsonObject cafe = all.at(i).toObject();
        // The vote shown is the fixture's plus the votes counted here: a café with 5 in the
        // fixture and two supports shows 7.
        cafe.insert(QStringLiteral("vote"), cafe.value(QStringLiteral("vote")).toInt() + m_votes.value(idOf(cafe)));
        slice.append(cafe);
    }
    // Every other top-level field of the fixture passes through unchanged.
    QJsonObject reply = doc.object();
    reply.insert(QStringLiteral("internetcafe"), slice);
    return StandinReply::json(QJsonDocument(reply));
}

StandinReply NetBarService::support(const StandinRequest &request)
{
    const QString id = request.queryValue(QStringLiteral("id"));
    for (const QJsonValue &v : cafes()) {
        const QJsonObject cafe = v.toObject();
        if (!id.isEmpty() && idOf(cafe) == id) {
            // operator[] starts an unseen id at 0, so the first vote counts 1, and the reply is
            // the fixture's vote plus this running count.
            const int count = ++m_votes[id];
            return StandinReply::json(
                QJsonDocument(QJsonObject{{QStringLiteral("vote"), cafe.value(QStringLiteral("vote")).toInt() + count}}));
        }
    }
    return StandinReply::json(QJsonDocument(
        QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("msg"), QStringLiteral("网吧不存在")}}));
}
