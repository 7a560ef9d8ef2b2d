#pragma once

#include "PressGestureRecognizer.h"

// Recognises a horizontal swipe in one direction on a view: a press on the view (or on
// anything inside it) and a release at least 30 points further along the direction, with
// less sideways than forward movement. It only watches the events. A press that a scroll
// view inside the view takes over as a drag of its own is no swipe. Belongs to its view.
class SwipeGestureRecognizer : public PressGestureRecognizer
{
    Q_OBJECT
public:
    enum Direction { Left, Right };
    Q_ENUM(Direction)

    static constexpr int MinimumDistance = 30;

    SwipeGestureRecognizer(QWidget *view, Direction direction);
    ~SwipeGestureRecognizer() override;

    Direction direction() const { return m_direction; }

    // Whether a movement from a press to a release is a swipe in direction.
    static bool isSwipe(const QPoint &delta, Direction direction);
    // Where the last recognised swipe started (global coordinates).
    QPoint startPoint() const { return m_start; }

Q_SIGNALS:
    void recognized(SwipeGestureRecognizer *recognizer);

protected:
    void pressEnded(const QPoint &pressGlobal, const QPoint &releaseGlobal) override;

private:
    Direction m_direction;
    QPoint m_start;
};
