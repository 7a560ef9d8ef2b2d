#include "SwipeGestureRecognizer.h"

#include <cstdlib>

namespace {
// A scroll view that takes over a press sends the pressed widget a release this far away;
// no real swipe travels so far.
constexpr int kCancelledDistance = 10000;
} // namespace

SwipeGestureRecognizer::SwipeGestureRecognizer(QWidget *view, Direction direction)
    : PressGestureRecognizer(view), m_direction(direction)
{
}

SwipeGestureRecognizer::~SwipeGestureRecognizer() = default;

bool SwipeGestureRecognizer::isSwipe(const QPoint &delta, Direction direction)
{
    const int forward = direction == Left ? -delta.x() : delta.x();
    return forward >= MinimumDistance && std::abs(delta.y()) < forward && forward < kCancelledDistance;
}

void SwipeGestureRecognizer::pressEnded(const QPoint &pressGlobal, const QPoint &releaseGlobal)
{
    if (isSwipe(releaseGlobal - pressGlobal, m_direction) && view()->isVisible()) {
        m_start = pressGlobal;
        Q_EMIT recognized(this);
    }
}
