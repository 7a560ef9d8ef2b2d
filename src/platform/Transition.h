#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QParallelAnimationGroup;

// Moves widgets between positions (pushes, pops, presentations). With animations turned
// off (Environment) or animated false, the widgets are put in place and done runs before
// run() returns. A running transition can be finished early, which runs done at once.
class Transition : public QObject
{
    Q_OBJECT
public:
    struct Move
    {
        QWidget *widget;
        QPoint from;
        QPoint to;
    };
    static constexpr int DurationMs = 300;

    // Returns the running transition, or nullptr when it is already over.
    static Transition *run(const std::vector<Move> &moves, bool animated, std::function<void()> done,
                           QObject *owner);

    // "View Flip": view turns over about its vertical axis, from the right, over DurationMs
    // with an ease-in-out curve, while its two layers a and b (children of view) swap places:
    // the one above goes beneath. The swap happens before flip() returns, so the caller reads
    // and changes the new order at once; the turn shows a picture of view as it was turning
    // away and one of view as it is half-way (the caller's changes included) turning in,
    // drawn over view, which takes no touches meanwhile. With animations turned off or
    // animated false, nothing is drawn and done runs before flip() returns.
    static Transition *flip(QWidget *view, QWidget *a, QWidget *b, bool animated, std::function<void()> done,
                            QObject *owner);
    // Whether a lies above b among their parent's children.
    static bool isAbove(const QWidget *a, const QWidget *b);
    // The picture drawn over the view while a flip runs (tests).
    QWidget *cover() const { return m_cover; }
    void finishNow();

private:
    Transition(QObject *owner) : QObject(owner) {}
    void complete();

    std::vector<std::pair<QPointer<QWidget>, QPoint>> m_targets;
    std::function<void()> m_done;
    QParallelAnimationGroup *m_group = nullptr;
    QPointer<QWidget> m_cover;
    bool m_completed = false;
};
