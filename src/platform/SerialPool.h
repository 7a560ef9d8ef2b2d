#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <utility>

// A pool of one worker thread, for work that runs one piece at a time off the main thread
// and off Qt's global pool (which also serves the raster painter, so it must never wait
// behind long work). Work still running when the application ends is waited for, so nothing
// is posted to an application that is gone. Each call makes a pool of its own; callers keep
// theirs for the life of the process.
QThreadPool *newSerialPool();

// Runs work() on the pool and hands its result to done() back on the main thread, always
// through the event loop, and only while the receiver still exists (it is checked there, where
// it lives).
template <typename Work, typename Done>
void runThenDeliver(QThreadPool *pool, QObject *receiver, Work work, Done done)
{
    QCoreApplication *app = QCoreApplication::instance();
    QPointer<QObject> guard(receiver);
    pool->start([app, guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            app,
            [guard, result = std::move(result), done = std::move(done)] {
                if (guard)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}
