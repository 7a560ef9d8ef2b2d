/*
 * Keeps the support votes of one list in flight, keyed by their HttpRequest object, and changes
 * the records at once. vote() marks the record and sends the request. requestFinished or
 * requestFailed later removes the entry and emits voteRecorded or voteFailed, and the owner can
 * answer voteFailed with takeBack. applyState reads the device's stored like and treats a vote
 * still out as cast. cancelAll drops every entry, so no signal follows for those votes.
 */
#include "ActivityVotes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "BussinessUtil.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "HttpRequest.h"

ActivityVotes::ActivityVotes(QObject *owner) : QObject(owner) {}

ActivityVotes::~ActivityVotes()
{
    cancelAll();
}

bool ActivityVotes::vote(activityRule &activity, int row)
{
    // Any value of 1 or more counts as supported; a value below 1, such as takeBack's -1, lets a
    // new vote through.
    if (activity.supported >= 1) {
        CommonUtil::showToast(QStringLiteral("一个活动只能支持一次"));
        return false;
    }
    activity.voteNum += 1;
    activity.supported = 1;

    const QString address = BussinessUtil::getFormatDataURLWithName(QStringLiteral("active_support"),
                                                                    {QStringLiteral("id=%1").arg(activity.actId)});
    auto *request = new HttpRequest(QUrl(address), this);
    request->setTag(row);
    request->setDelegate(this);
    // The id is kept per request object so a reply finds its activity even when two requests carry
    // the same row tag.
    m_pending.insert(request, activity.actId);
    request->startAsynchronous();
    return true;
}

void ActivityVotes::applyState(activityRule &activity) const
{
    activity.supported = DBOperator::querySupportNum(activity.actId, kActivityType);
    // When the database holds no like yet but this list has a vote out, the record is marked and
    // counted as vote() marked it; for example, voteNum 7 shows 8.
    if (activity.supported < 1 && isPending(activity.actId)) {
        activity.supported = 1;
        activity.voteNum += 1;
    }
}

void ActivityVotes::takeBack(activityRule &activity)
{
    if (activity.supported < 1)
        return;
    activity.supported = -1;
    activity.voteNum -= 1;
}

bool ActivityVotes::isPending(const QString &actId) const
{
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.value() == actId)
            return true;
    }
    return false;
}

void ActivityVotes::cancelAll()
{
    // The entries are copied and emptied before the cancels, so any callback during them finds no
    // entry and emits nothing.
    const QList<HttpRequest *> requests = m_pending.keys();
    m_pending.clear();
    for (HttpRequest *request : requests) {
        request->clearDelegatesAndCancel();
        request->deleteLater();
    }
}

void ActivityVotes::requestFinished(HttpRequest *request)
{
    const auto it = m_pending.find(request);
    if (it == m_pending.end())
        return;
    const QString actId = it.value();
    m_pending.erase(it);
    // deleteLater only schedules the deletion, so responseData can still be read below.
    request->deleteLater();

    const QJsonDocument reply = QJsonDocument::fromJson(request->responseData());
    // An empty object such as "{}" fails the vote just as a reply that is not JSON does.
    if (!reply.isObject() || reply.object().isEmpty()) {
        Q_EMIT voteFailed(actId);
        return;
    }
    DBOperator::supportType(kActivityType, actId);
    Q_EMIT voteRecorded(actId);
}

void ActivityVotes::requestFailed(HttpRequest *request)
{
    const auto it = m_pending.find(request);
    if (it == m_pending.end())
        return;
    const QString actId = it.value();
    m_pending.erase(it);
    request->deleteLater();
    Q_EMIT voteFailed(actId);
}
