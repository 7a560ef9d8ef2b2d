#include "Transition.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include "Environment.h"

Transition *Transition::run(const std::vector<Move> &moves, bool animated, std::function<void()> done,
                            QObject *owner)
{
    if (!animated || !Environment::instance().animationsEnabled()) {
        for (const Move &m : moves)
            if (m.widget)
                m.widget->move(m.to);
        if (done)
            done();
        return nullptr;
    }
    auto *t = new Transition(owner);
    t->m_done = std::move(done);
    t->m_group = new QParallelAnimationGroup(t);
    for (const Move &m : moves) {
        if (!m.widget)
            continue;
        t->m_targets.emplace_back(m.widget, m.to);
        m.widget->move(m.from);
        auto *a = new QPropertyAnimation(m.widget, "pos", t->m_group);
        a->setDuration(DurationMs);
        a->setStartValue(m.from);
        a->setEndValue(m.to);
        a->setEasingCurve(QEasingCurve::OutCubic);
        t->m_group->addAnimation(a);
    }
    connect(t->m_group, &QAbstractAnimation::finished, t, &Transition::complete);
    t->m_group->start();
    return t;
}

void Transition::finishNow()
{
    if (m_completed)
        return;
    m_group->stop();
    complete();
}

void Transition::complete()
{
    if (m_completed)
        return;
    m_completed = true;
    for (auto &[widget, to] : m_targets)
        if (widget)
            widget->move(to);
    auto done = std::move(m_done);
    m_done = nullptr;
    deleteLater();
    if (done)
        done();
}
