/*
 * Installs an application-wide event filter that watches left-button presses and releases on one
 * view or its descendants, and reports the press and release positions to subclasses. The filter
 * never consumes an event, so the widgets under the pointer still receive it.
 */
#include "PressGestureRecognizer.h"

#include <QApplication>
#include <QMouseEvent>

PressGestureRecognizer::PressGestureRecognizer(QWidget *view) : QObject(view), m_view(view)
{
    // Filtering at the application level lets the recogniser see events aimed at any child widget,
    // not only the view itself.
    qApp->installEventFilter(this);
}

PressGestureRecognizer::~PressGestureRecognizer()
{
    // Checked because the application may already be gone when the recogniser is destroyed at
    // shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool PressGestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    if (!m_view || !isWatching() || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != m_view && !m_view->isAncestorOf(widget))
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    const QPoint global = me->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        // The same press is filtered again as it travels to each parent; only the first sighting
        // starts tracking.
        if (!m_tracking) {
            m_tracking = true;
            m_pressGlobal = global;
            pressBegan(global);
        }
        return false;
    }
    // A release without a tracked press, or a repeat of one already handled, is ignored.
    if (!m_tracking)
        return false;
    m_tracking = false;
    pressEnded(m_pressGlobal, global);
    return false;
}
