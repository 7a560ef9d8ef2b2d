#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

// Recognises a horizontal swipe in one direction on a view: a press on the view (or on
// anything inside it) and a release at least 30 points further along the direction, with
// less sideways than forward movement. It only watches the events. A press that a scroll
// view inside the view takes over as a drag of its own is no swipe. Belongs to its view.
class SwipeGestureRecognizer : public QObject
{
    Q_OBJECT
public:
    enum Direction { Left, Right };
    Q_ENUM(Direction)

    static constexpr int MinimumDistance = 30;

    SwipeGestureRecognizer(QWidget *view, Direction direction);
    ~SwipeGestureRecognizer() override;

    QWidget *view() const { return m_view; }
    Direction direction() const { return m_direction; }

    // Whether a movement from a press to a release is a swipe in direction.
    static bool isSwipe(const QPoint &delta, Direction direction);

Q_SIGNALS:
    void recognized(SwipeGestureRecognizer *recognizer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_view;
    Direction m_direction;
    bool m_tracking = false;
    QPoint m_pressGlobal;
};
