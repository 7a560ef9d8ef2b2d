/*
 * Fires at a date rather than after a countdown, on a single-shot precise QTimer. arm() re-aims
 * that QTimer at m_fireDate from Clock::now(). start() makes the timer valid and sets the date one
 * interval ahead. fire() either re-arms a repeating timer or invalidates a one-shot one before
 * calling the handler. It then emits fired only if the timer still exists.
 */
#include "Timer.h"

#include "Clock.h"

#include <QPointer>

#include <limits>

Timer *Timer::scheduled(int intervalMsecs, bool repeats, QObject *owner, Handler handler)
{
    auto *timer = new Timer(owner);
    timer->setInterval(intervalMsecs);
    timer->setRepeats(repeats);
    timer->setHandler(std::move(handler));
    timer->start();
    return timer;
}

Timer::Timer(QObject *owner) : QObject(owner)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Timer::fire);
}

QDateTime Timer::distantFuture()
{
    // arm() never schedules this date, so it stands for "not now".
    static const QDateTime future(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
    return future;
}

void Timer::start()
{
    // Set before setFireDate, which ignores dates on an invalid timer.
    m_valid = true;
    setFireDate(Clock::now().addMSecs(m_interval));
}

void Timer::setFireDate(const QDateTime &date)
{
    if (!m_valid)
        return;
    m_fireDate = date;
    arm();
}

void Timer::invalidate()
{
    m_valid = false;
    m_fireDate = QDateTime();
    m_timer.stop();
}

void Timer::arm()
{
    m_timer.stop();
    if (!m_valid || !m_fireDate.isValid() || m_fireDate == distantFuture())
        return;
    // A past date gives 0 and fires on the next event-loop pass; longer delays are capped at int's
    // maximum milliseconds.
    const qint64 delay = qMax<qint64>(0, Clock::now().msecsTo(m_fireDate));
    m_timer.start(int(qMin<qint64>(delay, std::numeric_limits<int>::max())));
}

void Timer::fire()
{
    if (!m_valid)
        return;
    if (m_repeats) {
        // A paused timer fired by hand stays paused.
        if (!isPaused()) {
            // The 1 ms floor keeps an interval of 0 from rescheduling at the same instant.
            m_fireDate = Clock::now().addMSecs(qMax(m_interval, 1));
            arm();
        }
    } else {
        invalidate();
    }
    // The handler may delete the timer (or its owner).
    QPointer<Timer> alive(this);
    if (m_handler) {
        // Copied so the call survives the handler replacing m_handler or deleting the timer.
        Handler handler = m_handler;
        handler();
    }
    if (alive)
        Q_EMIT fired();
}
