/*
 * Requests wait in m_waiting and move to m_running in the order they were added, while fewer than
 * the limit are running. Each request's ended signal removes it from both lists, schedules its
 * deletion and starts the next one. The finished and failed signals are forwarded to the queue's
 * delegate and then to the queue's own signals.
 */
#include "DownloadQueue.h"

#include "HttpRequest.h"
#include "HttpRequestDelegate.h"

DownloadQueue::DownloadQueue(QObject *owner) : QObject(owner) {}

DownloadQueue::~DownloadQueue()
{
    cancelAll();
}

void DownloadQueue::setDelegate(HttpRequestDelegate *delegate)
{
    m_delegate = delegate;
    // A delegate that is also a QObject is tracked by QPointer, so delegate() returns nullptr once
    // it is destroyed; a plain delegate is returned as stored.
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
}

HttpRequestDelegate *DownloadQueue::delegate() const
{
    if (m_delegateIsObject && m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void DownloadQueue::setMaxConcurrentOperationCount(int count)
{
    // A count below 1 becomes 1, and raising the limit starts waiting requests right away.
    m_maxConcurrent = qMax(1, count);
    startMore();
}

void DownloadQueue::addRequest(HttpRequest *request)
{
    // A null request or one already held is ignored, so no request is connected twice.
    if (!request || m_waiting.contains(request) || m_running.contains(request))
        return;
    request->setParent(this);
    connect(request, &HttpRequest::finished, this, [this](HttpRequest *r) {
        // Checked after the delegate call, since the delegate may delete the queue before the
        // signal would be sent.
        QPointer<DownloadQueue> alive(this);
        if (HttpRequestDelegate *d = delegate())
            d->requestFinished(r);
        if (alive)
            Q_EMIT requestFinished(r);
    });
    connect(request, &HttpRequest::failed, this, [this](HttpRequest *r) {
        QPointer<DownloadQueue> alive(this);
        if (HttpRequestDelegate *d = delegate())
            d->requestFailed(r);
        if (alive)
            Q_EMIT requestFailed(r);
    });
    connect(request, &HttpRequest::ended, this, &DownloadQueue::onEnded);
    m_waiting.append(request);
    startMore();
}

void DownloadQueue::startMore()
{
    while (m_running.size() < m_maxConcurrent && !m_waiting.isEmpty()) {
        HttpRequest *request = m_waiting.takeFirst();
        m_running.append(request);
        request->startAsynchronous();
    }
}

void DownloadQueue::onEnded(HttpRequest *request)
{
    m_running.removeOne(request);
    m_waiting.removeOne(request);
    request->deleteLater();
    startMore();
}

void DownloadQueue::cancelAll()
{
    // The lists are copied and then cleared, and each request is disconnected from the queue.
    // Cancellation therefore reaches neither onEnded nor the delegate nor the signals.
    const QList<HttpRequest *> all = m_running + m_waiting;
    m_running.clear();
    m_waiting.clear();
    for (HttpRequest *request : all) {
        request->disconnect(this);
        request->clearDelegatesAndCancel();
        request->deleteLater();
    }
}
