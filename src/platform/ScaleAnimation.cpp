/*
 * Moves a value through a chain of steps, one QVariantAnimation per step, each starting where the
 * previous one stopped and passing every frame through set() to the setter. The object is a child
 * of its owner and deletes itself after emitting finished(), whether the steps ran out or finish()
 * jumped to the end.
 */
#include "ScaleAnimation.h"

#include <QVariantAnimation>

#include "Environment.h"

ScaleAnimation::ScaleAnimation(QObject *owner, qreal from, const QList<Step> &steps, Setter setter)
    : QObject(owner), m_steps(steps), m_setter(std::move(setter)), m_value(from)
{
}

ScaleAnimation *ScaleAnimation::run(QObject *owner, qreal from, const QList<Step> &steps, Setter setter)
{
    auto *animation = new ScaleAnimation(owner, from, steps, std::move(setter));
    // With animations off or no steps, the end value is set and finished() emitted inside run(),
    // and the caller gets nullptr.
    if (!Environment::instance().animationsEnabled() || steps.isEmpty()) {
        animation->finish();
        return nullptr;
    }
    animation->set(from);
    animation->startStep();
    return animation;
}

void ScaleAnimation::set(qreal value)
{
    m_value = value;
    if (m_setter)
        m_setter(value);
}

void ScaleAnimation::startStep()
{
    if (m_index >= m_steps.size()) {
        Q_EMIT finished();
        deleteLater();
        return;
    }
    const Step step = m_steps.at(m_index);
    auto *stepAnimation = new QVariantAnimation(this);
    stepAnimation->setStartValue(m_value);
    stepAnimation->setEndValue(step.scale);
    // Durations under 1 ms become 1, so a zero-length step still chains through finished. Example:
    // from 1 with steps (1.2, 100) and (1.0, 50), the value goes from 1 to 1.2 over 100 ms, then
    // from 1.2 to 1.0 over 50 ms.
    stepAnimation->setDuration(qMax(1, step.durationMs));
    connect(stepAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { set(v.toReal()); });
    connect(stepAnimation, &QVariantAnimation::finished, this, [this, stepAnimation] {
        stepAnimation->deleteLater();
        ++m_index;
        startStep();
    });
    m_current = stepAnimation;
    stepAnimation->start();
}

void ScaleAnimation::finish()
{
    if (m_current) {
        // Disconnecting first keeps the stopped step from advancing m_index and starting the next
        // step.
        m_current->disconnect(this);
        m_current->stop();
        m_current->deleteLater();
    }
    if (!m_steps.isEmpty())
        set(m_steps.last().scale);
    // An index at the end makes isRunning() false.
    m_index = int(m_steps.size());
    Q_EMIT finished();
    deleteLater();
}
