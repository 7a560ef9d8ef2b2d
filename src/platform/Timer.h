#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// A timer that fires its handler once or repeatedly, backed by QTimer.
//
// Its fire date tells when it fires next: setting the fire date to distantFuture() pauses
// it, setting it to a date (or Clock::now()) resumes it from there; a repeating timer then
// keeps its interval. invalidate() stops it for good. Tests call fire() instead of waiting.
// The timer is a child of its owner and dies with it.
class Timer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    // Creates a timer owned by `owner` and starts it: the first firing is one interval from now.
    static Timer *scheduled(int intervalMsecs, bool repeats, QObject *owner, Handler handler);

    explicit Timer(QObject *owner = nullptr);

    void setInterval(int msecs) { m_interval = msecs; }
    int interval() const { return m_interval; }
    void setRepeats(bool repeats) { m_repeats = repeats; }
    bool repeats() const { return m_repeats; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // Starts (or restarts) the timer one interval from now.
    void start();

    // The next firing; distantFuture() while paused, invalid once invalidated.
    QDateTime fireDate() const { return m_fireDate; }
    // Pauses (distantFuture()) or moves the next firing to `date` (a past date fires at once).
    void setFireDate(const QDateTime &date);
    static QDateTime distantFuture();

    bool isValid() const { return m_valid; }
    bool isPaused() const { return m_valid && m_fireDate == distantFuture(); }
    void invalidate();

    // Fires now, as the event loop would: runs the handler, then a repeating timer is due
    // again one interval later (a paused one stays paused) and a single-shot timer is
    // invalidated.
    void fire();

Q_SIGNALS:
    void fired();

private:
    void arm();

    QTimer m_timer;
    Handler m_handler;
    QDateTime m_fireDate;
    int m_interval = 0;
    bool m_repeats = false;
    bool m_valid = true;
};
