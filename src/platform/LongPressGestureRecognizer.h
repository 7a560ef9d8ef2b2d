#pragma once

#include <QPointer>

#include "PressGestureRecognizer.h"

class Timer;

// Recognises a long press on a view: the left button held down on the view (or anything
// inside it) for minimumPressDuration. recognized() is sent once, while the button is still
// down, with the press's global position; releasing earlier recognises nothing. Until then it
// only watches the events. A recognised press is no longer the view's touch: the widget that
// took the press gets a TouchCancel at once, and the release never reaches it, so a tap
// action under the finger (a link) does not follow. Tests fire pressTimer() instead of waiting.
class LongPressGestureRecognizer : public PressGestureRecognizer
{
    Q_OBJECT
public:
    explicit LongPressGestureRecognizer(QWidget *view);
    ~LongPressGestureRecognizer() override;

    int minimumPressDuration() const { return m_duration; }
    void setMinimumPressDuration(int msecs) { m_duration = msecs; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    // The timer of the press in progress, or null when no press is waiting to be recognised.
    Timer *pressTimer() const;

Q_SIGNALS:
    void recognized(LongPressGestureRecognizer *recognizer, const QPoint &globalPosition);

protected:
    bool isWatching() const override { return m_enabled; }
    void pressBegan(const QPoint &pressGlobal) override;
    void pressEnded(const QPoint &pressGlobal, const QPoint &releaseGlobal) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cancelTouch();

    Timer *m_timer = nullptr;
    QPointer<QWidget> m_pressed; // the widget that took the press in progress
    bool m_recognized = false;   // the press in progress was recognised
    int m_duration = 1000;
    bool m_enabled = true;
};
