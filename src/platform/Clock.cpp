/*
 * One mutex guards a single stored moment. An invalid moment means the clock follows system time;
 * a valid one freezes it.
 */
#include "Clock.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}

QDateTime &fixedMoment()
{
    static QDateTime moment;
    return moment;
}
} // namespace

QDateTime Clock::now()
{
    QMutexLocker locker(&lock());
    const QDateTime &fixed = fixedMoment();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

void Clock::set(const QDateTime &moment)
{
    QMutexLocker locker(&lock());
    fixedMoment() = moment;
}

void Clock::advance(qint64 msecs)
{
    // now() takes the lock itself, so it is called before locking here; the read and the write are
    // two separately locked steps.
    const QDateTime moved = now().addMSecs(msecs);
    QMutexLocker locker(&lock());
    fixedMoment() = moved;
}

void Clock::reset()
{
    QMutexLocker locker(&lock());
    fixedMoment() = QDateTime();
}

bool Clock::isSet()
{
    QMutexLocker locker(&lock());
    return fixedMoment().isValid();
}
