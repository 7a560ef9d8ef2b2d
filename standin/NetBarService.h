#pragma once

#include <QHash>
#include <QJsonArray>
#include <QObject>

#include "StandinReply.h"
#include "StandinRequest.h"

class StandinServer;

// The content server's internet cafés.
//
// "get_wangba_lists" answers the entries of fixtures/content/get_wangba_lists.json ten to a
// page ("page=N", from 1; a page past the end has an empty list). When the request names a
// point ("longitude", "latitude"), the cafés come nearest first from it; without one they
// keep the fixture's order. Photo addresses point at the content server's /images/.
//
// "internet_cafe_support" ("id=ID") counts a vote for a café of the fixture, in memory, and
// answers {"vote": n} with the café's new count; an unknown id gets
// {"code":0,"msg":"网吧不存在"}.
//
// Replies and faults can be changed through the StandinServer under either key.
class NetBarService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    explicit NetBarService(StandinServer *server);

    // Every café of the fixture, in its order.
    QJsonArray cafes() const;
    // The votes counted here for the café since the start (the fixture's count excluded).
    int votesReceived(const QString &id) const { return m_votes.value(id); }

private:
    StandinReply list(const StandinRequest &request) const;
    StandinReply support(const StandinRequest &request);

    StandinServer *m_server;
    QHash<QString, int> m_votes;
};
