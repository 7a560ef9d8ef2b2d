#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QVariantAnimation;

// A scale that runs through a list of steps (each: the value to reach and how long it
// takes), handing every new value to a setter (a view that draws itself scaled about its
// centre). With animations off (Environment) it sets the last value at once.
// The animation belongs to its owner and stops with it.
class ScaleAnimation : public QObject
{
    Q_OBJECT
public:
    struct Step
    {
        qreal scale;
        int durationMs;
    };
    using Setter = std::function<void(qreal)>;

    // Starts at `from`; returns the running animation, or nullptr when it finished at once.
    static ScaleAnimation *run(QObject *owner, qreal from, const QList<Step> &steps, Setter setter);

    bool isRunning() const { return m_index < m_steps.size(); }
    qreal value() const { return m_value; }
    // Jumps to the end.
    void finish();

Q_SIGNALS:
    void finished();

private:
    ScaleAnimation(QObject *owner, qreal from, const QList<Step> &steps, Setter setter);
    void startStep();
    void set(qreal value);

    QList<Step> m_steps;
    Setter m_setter;
    qreal m_value = 1;
    int m_index = 0;
    QPointer<QVariantAnimation> m_current;
};
