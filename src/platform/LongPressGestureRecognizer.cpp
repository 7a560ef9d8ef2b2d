#include "LongPressGestureRecognizer.h"

#include "Timer.h"

LongPressGestureRecognizer::LongPressGestureRecognizer(QWidget *view) : PressGestureRecognizer(view) {}

LongPressGestureRecognizer::~LongPressGestureRecognizer() = default;

Timer *LongPressGestureRecognizer::pressTimer() const
{
    return (m_timer && m_timer->isValid()) ? m_timer : nullptr;
}

void LongPressGestureRecognizer::pressBegan(const QPoint &pressGlobal)
{
    if (m_timer)
        m_timer->deleteLater();
    m_timer = Timer::scheduled(m_duration, false, this, [this, pressGlobal] {
        QWidget *v = view();
        if (v && v->isVisible() && v->isEnabled())
            Q_EMIT recognized(this, pressGlobal);
    });
}

void LongPressGestureRecognizer::pressEnded(const QPoint &, const QPoint &)
{
    if (m_timer) {
        m_timer->invalidate();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}
