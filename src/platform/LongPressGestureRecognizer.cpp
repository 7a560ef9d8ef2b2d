/*
 * Recognises a held left press on a view by starting a timer in pressBegan and dropping it in
 * pressEnded. When the timer fires on a visible, enabled view, the press is marked recognised, the
 * touch is cancelled and recognized() is emitted. eventFilter records which widget took the press.
 * Once the press is recognised, eventFilter returns true for that press's moves and its left
 * release, and clears the state on that release.
 */
#include "LongPressGestureRecognizer.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTouchEvent>

#include "Timer.h"

LongPressGestureRecognizer::LongPressGestureRecognizer(QWidget *view) : PressGestureRecognizer(view) {}

LongPressGestureRecognizer::~LongPressGestureRecognizer() = default;

Timer *LongPressGestureRecognizer::pressTimer() const
{
    return (m_timer && m_timer->isValid()) ? m_timer : nullptr;
}

void LongPressGestureRecognizer::pressBegan(const QPoint &pressGlobal)
{
    // A previous press's timer is disposed of before the new one replaces it, so only one timer
    // belongs to the recogniser at a time.
    if (m_timer)
        m_timer->deleteLater();
    m_recognized = false;
    // pressGlobal is captured by value, so the signal carries where the press began, not where the
    // finger has moved since.
    m_timer = Timer::scheduled(m_duration, false, this, [this, pressGlobal] {
        QWidget *v = view();
        // A view hidden or disabled while the button was held recognises nothing; m_recognized
        // stays false, so the release still reaches the widget.
        if (!v || !v->isVisible() || !v->isEnabled())
            return;
        m_recognized = true;
        // The touch is cancelled before the signal, so the pressed widget has given up its press
        // before any slot runs.
        cancelTouch();
        Q_EMIT recognized(this, pressGlobal);
    });
}

void LongPressGestureRecognizer::pressEnded(const QPoint &, const QPoint &)
{
    if (m_timer) {
        // An invalidated timer makes pressTimer() return null, so no recognition is pending after
        // the release.
        m_timer->invalidate();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void LongPressGestureRecognizer::cancelTouch()
{
    QTouchEvent cancel(QEvent::TouchCancel);
    if (m_pressed)
        QCoreApplication::sendEvent(m_pressed, &cancel);
    // The view gets its own cancel only when it is not the pressed widget, so no widget is
    // cancelled twice.
    if (view() && view() != m_pressed) {
        QTouchEvent again(QEvent::TouchCancel);
        QCoreApplication::sendEvent(view(), &again);
    }
}

bool LongPressGestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress;
    const bool release = type == QEvent::MouseButtonRelease;
    bool inView = false;
    if ((press || release || type == QEvent::MouseMove) && watched->isWidgetType() && view()) {
        auto *widget = static_cast<QWidget *>(watched);
        inView = widget == view() || view()->isAncestorOf(widget);
        if (press && inView && !m_timer && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_pressed = widget; // the first widget to see the press is the one under the finger
    }
    // After recognition the rest of the press belongs to the recogniser.
    const bool swallow = inView && m_recognized && (release || type == QEvent::MouseMove)
        && (!release || static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton);
    // The base filter sees every event, including the ones swallowed here; its return value is
    // ignored.
    PressGestureRecognizer::eventFilter(watched, event);
    // The state is reset only by a swallowed release; an unrecognised press keeps m_pressed until
    // the next press replaces it.
    if (release && swallow) {
        m_recognized = false;
        m_pressed = nullptr;
    }
    return swallow;
}
