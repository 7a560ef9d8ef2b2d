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
    void finishNow();

private:
    Transition(QObject *owner) : QObject(owner) {}
    void complete();

    std::vector<std::pair<QPointer<QWidget>, QPoint>> m_targets;
    std::function<void()> m_done;
    QParallelAnimationGroup *m_group = nullptr;
    bool m_completed = false;
};
