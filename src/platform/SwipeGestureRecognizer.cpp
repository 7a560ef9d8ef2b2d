#include "SwipeGestureRecognizer.h"

#include <QApplication>
#include <QMouseEvent>

#include <cstdlib>

namespace {
// A scroll view that takes over a press sends the pressed widget a release this far away;
// no real swipe travels so far.
constexpr int kCancelledDistance = 10000;
} // namespace

SwipeGestureRecognizer::SwipeGestureRecognizer(QWidget *view, Direction direction)
    : QObject(view), m_view(view), m_direction(direction)
{
    qApp->installEventFilter(this);
}

SwipeGestureRecognizer::~SwipeGestureRecognizer()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool SwipeGestureRecognizer::isSwipe(const QPoint &delta, Direction direction)
{
    const int forward = direction == Left ? -delta.x() : delta.x();
    return forward >= MinimumDistance && std::abs(delta.y()) < forward && forward < kCancelledDistance;
}

bool SwipeGestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    if (!m_view || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != m_view && !m_view->isAncestorOf(widget))
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    const QPoint global = me->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        if (!m_tracking) {
            m_tracking = true;
            m_pressGlobal = global;
        }
        return false;
    }
    if (!m_tracking)
        return false;
    m_tracking = false;
    if (isSwipe(global - m_pressGlobal, m_direction) && m_view->isVisible())
        Q_EMIT recognized(this);
    return false;
}
