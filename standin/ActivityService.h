#pragma once

#include <QHash>
#include <QObject>

#include "StandinReply.h"
#include "StandinRequest.h"

class StandinServer;

// The content server's activity centre: "get_active_lists" pages the activities of
// fixtures/content/get_active_lists.json ten at a time ("page=N", from 1; a page past the
// end has an empty list), each with its count of votes, and "active_support" ("id=ID")
// counts one vote for the activity and answers a JSON status. Votes are kept per id for
// the life of the server. Replies and faults can be changed through the StandinServer
// under the keys "get_active_lists" and "active_support".
class ActivityService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    explicit ActivityService(StandinServer *server);

    // Every activity of the fixture.
    int entryCount() const;
    // Votes received for an activity.
    int votesFor(const QString &id) const { return m_votes.value(id); }

private:
    StandinReply activityList(const StandinRequest &request) const;
    StandinReply support(const StandinRequest &request);

    StandinServer *m_server;
    QHash<QString, int> m_votes;
};
