#pragma once

#include <QDateTime>

// The present time for the whole app. Everything that needs "now" asks Clock::now(), so
// tests can put the app on a given day and move time forward without waiting. Safe to
// call from worker threads.
class Clock
{
public:
    // The system time, or the time set by a test (which then moves only when advanced).
    static QDateTime now();
    // Freezes the clock at the given moment.
    static void set(const QDateTime &moment);
    // Moves a set clock forward (or back, with a negative amount); a running clock is first
    // frozen at the present moment.
    static void advance(qint64 msecs);
    // Back to the system time.
    static void reset();
    static bool isSet();
};
