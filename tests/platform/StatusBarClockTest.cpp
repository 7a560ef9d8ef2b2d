/*
 * Pins the wall clock with Clock::set and checks that a shown Window keeps its status bar time in
 * step with the minute. It does this through the Timer the window exposes. The timer is due half a
 * second after the next minute begins, and firing it renders the new time and reschedules from the
 * current clock. The status strip also repaints without any other request, and hiding the window
 * invalidates the timer. BarPaints is an event filter that counts those repaints.
 */
#include <QCoreApplication>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include "Clock.h"
#include "Timer.h"
#include "Window.h"

namespace {

// Counts the repaints of the status bar strip.
class BarPaints : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only paint events whose rectangle touches the top strip count: 320 wide and
        // StatusBarHeight tall, starting at the origin.
        if (event->type() == QEvent::Paint
            && static_cast<QPaintEvent *>(event)->rect().intersects(QRect(0, 0, 320, Window::StatusBarHeight)))
            ++count;
        // Returning false lets every event, paint included, go on to the window.
        return false;
    }
};

TEST(StatusBarClockTest, TheClockFollowsTheMinute)
{
    const QDate day(2014, 1, 7);
    Clock::set(QDateTime(day, QTime(12, 29, 30)));
    {
        Window window;
        window.makeKeyAndVisible();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.statusBarTime(), QStringLiteral("12:29"));
        Timer *tick = window.statusBarClockTimer();
        ASSERT_TRUE(tick && tick->isValid());
        // At 12:29:30 the next minute starts at 12:30:00, and the timer is due 500 ms after that.
        EXPECT_EQ(tick->fireDate(), QDateTime(day, QTime(12, 30, 0, 500))) << "due as the next minute begins";

        BarPaints paints;
        // Installed after the first paint, so only repaints caused by the tick are counted.
        window.installEventFilter(&paints);
        // Two minutes pass with nothing else on screen changing.
        Clock::set(QDateTime(day, QTime(12, 31, 10)));
        // The clock jumped 100 seconds, skipping 12:30 entirely. Firing the timer directly then
        // yields 12:31, and the next due time, 12:32:00.500, is computed from the new time.
        tick->fire();
        QCoreApplication::processEvents();
        EXPECT_GE(paints.count, 1) << "the bar is repainted without anything else asking";
        EXPECT_EQ(window.statusBarTime(), QStringLiteral("12:31"));
        EXPECT_EQ(tick->fireDate(), QDateTime(day, QTime(12, 32, 0, 500)));

        window.hide();
        EXPECT_FALSE(tick->isValid()) << "no ticking while nothing shows";
    }
    // Reset only after the inner scope has destroyed the window, so the window never sees the real
    // clock.
    Clock::reset();
}

} // namespace
