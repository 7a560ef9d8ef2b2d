#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "HttpRequestDelegate.h"
#include "Models.h"

class HttpRequest;

// The support votes of one activity list (the activity centre's or the pop-up's).
//
// A vote shows at once: the count grows by 1, the record counts as supported, so a second
// tap meanwhile only gets the toast. It is sent as "active_support" with the activity's id
// and recorded on the device (the community database's like of type 0) only when the
// server answers with a usable reply: a 2xx status and a non-empty JSON object. A failure,
// time-out, dropped connection or unusable reply takes the vote back (voteFailed). Votes
// still out when the list closes (cancelAll) are never recorded.
//
// Requests are told apart by object: their tags are rows and may repeat.
class ActivityVotes : public QObject, public HttpRequestDelegate
{
    Q_OBJECT
public:
    static constexpr int kActivityType = 0;

    explicit ActivityVotes(QObject *owner);
    ~ActivityVotes() override;

    // The support button of the row showing activity: the toast "一个活动只能支持一次" when
    // it is supported already, else the vote is counted in activity and sent. True when sent.
    bool vote(activityRule &activity, int row);

    // The vote state of a record read from a reply: liked on this device, or with a vote
    // of this list still out (then shown as it was when the vote was cast).
    void applyState(activityRule &activity) const;
    // Takes a vote that did not go through back out of a record that shows it.
    static void takeBack(activityRule &activity);

    bool isPending(const QString &actId) const;
    QList<HttpRequest *> pendingRequests() const { return m_pending.keys(); }
    // Stops every vote in flight; none of them is recorded or reported.
    void cancelAll();

Q_SIGNALS:
    void voteRecorded(const QString &actId);
    void voteFailed(const QString &actId);

private:
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    QHash<HttpRequest *, QString> m_pending;
};
