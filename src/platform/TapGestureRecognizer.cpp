#include "TapGestureRecognizer.h"

#include <QApplication>
#include <QMouseEvent>

namespace {
// Beyond this movement a press is a drag, not a tap.
constexpr int kTapSlop = 6;
} // namespace

TapGestureRecognizer::TapGestureRecognizer(QWidget *view) : QObject(view), m_view(view)
{
    qApp->installEventFilter(this);
}

TapGestureRecognizer::~TapGestureRecognizer()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TapGestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    if (!m_view || !m_enabled || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != m_view && !m_view->isAncestorOf(widget))
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    const QPoint global = me->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        // A press that travels up through the parents is seen once per widget; the first counts.
        if (!m_tracking) {
            m_tracking = true;
            m_pressGlobal = global;
        }
        return false;
    }
    if (!m_tracking)
        return false;
    m_tracking = false;
    const bool still = (global - m_pressGlobal).manhattanLength() < kTapSlop;
    const bool inside = m_view->rect().contains(m_view->mapFromGlobal(global));
    if (still && inside && m_view->isVisible() && m_view->isEnabled()) {
        QPointer<TapGestureRecognizer> self(this);
        Q_EMIT recognized(this);
        if (!self)
            return false;
    }
    return false;
}
