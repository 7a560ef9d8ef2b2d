/*
 * Keeps every pool made by newSerialPool(). When the application shuts down, the post routine
 * drops the pools' queued work and waits for any running piece to finish.
 */
#include "SerialPool.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

namespace {

QMutex g_lock;
QList<QThreadPool *> g_pools;

void finishPools()
{
    QList<QThreadPool *> pools;
    {
        QMutexLocker locker(&g_lock);
        // The list is copied so the lock is not held while waiting, and a running task may still
        // create a pool.
        pools = g_pools;
    }
    for (QThreadPool *pool : pools) {
        pool->clear();
        pool->waitForDone();
    }
}

} // namespace

QThreadPool *newSerialPool()
{
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(1);
    QMutexLocker locker(&g_lock);
    // The post routine is registered once, with the first pool.
    if (g_pools.isEmpty())
        qAddPostRoutine(finishPools);
    g_pools.append(pool);
    return pool;
}
