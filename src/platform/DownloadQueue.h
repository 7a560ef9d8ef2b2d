#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class HttpRequest;
class HttpRequestDelegate;

// Runs requests a few at a time (4 by default) in the order they were added. Each finished
// or failed request is reported to the request's own delegate, then to the queue's delegate
// and signals; the request's userInfo tells them apart. The queue owns its requests and
// deletes each one after it has been reported, so receivers must not keep the pointer.
// cancelAll() stops everything without reporting; a queue destroyed with its owner cancels
// what it still holds.
class DownloadQueue : public QObject
{
    Q_OBJECT
public:
    explicit DownloadQueue(QObject *owner = nullptr);
    ~DownloadQueue() override;

    // Same tracking as a request's delegate: a destroyed QObject delegate is never called.
    void setDelegate(HttpRequestDelegate *delegate);
    HttpRequestDelegate *delegate() const;

    int maxConcurrentOperationCount() const { return m_maxConcurrent; }
    void setMaxConcurrentOperationCount(int count);

    // Takes the request over and starts it as soon as a slot is free.
    void addRequest(HttpRequest *request);
    void cancelAll();

    // Requests waiting or running.
    int operationCount() const { return int(m_waiting.size() + m_running.size()); }

Q_SIGNALS:
    void requestFinished(HttpRequest *request);
    void requestFailed(HttpRequest *request);

private:
    void startMore();
    void onEnded(HttpRequest *request);

    HttpRequestDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    int m_maxConcurrent = 4;
    QList<HttpRequest *> m_waiting;
    QList<HttpRequest *> m_running;
};
