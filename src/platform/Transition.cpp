/*
 * Runs one of two kinds of animation, each owned by a Transition that deletes itself when over.
 * run() animates the pos of each widget in parallel. flip() swaps two layers at once and draws a
 * turning cover over the view, switching from the before picture to a grab taken half-way. Both
 * end in complete(), reached from the group's finished signal or from finishNow(); it puts widgets
 * at their targets, removes the cover and runs done once.
 */
#include "Transition.h"

#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTransform>
#include <QVariantAnimation>

#include "Environment.h"

namespace {

// Draws the flip over the view: the picture before the swap turning away for the first
// half, the one after it turning in for the second.
class FlipCover : public QWidget
{
public:
    FlipCover(QWidget *view, const QPixmap &before) : QWidget(view), m_before(before)
    {
        setGeometry(view->rect());
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setProgress(qreal progress)
    {
        m_progress = progress;
        // The after picture is grabbed only once, the first time progress reaches 0.5.
        if (m_progress >= 0.5 && m_after.isNull()) {
            // Half-way: the view as it is now, with whatever the caller changed.
            hide();
            m_after = parentWidget()->grab();
            show();
            raise();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const bool firstHalf = m_progress < 0.5;
        // From the right: the right edge comes forward and the picture turns to the left.
        const qreal angle = firstHalf ? -180.0 * m_progress : 180.0 * (1.0 - m_progress);
        const QPointF centre = QRectF(rect()).center();
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.rotate(angle, Qt::YAxis);
        t.translate(-centre.x(), -centre.y());
        p.setTransform(t);
        p.drawPixmap(rect(), firstHalf ? m_before : m_after);
    }

private:
    QPixmap m_before;
    QPixmap m_after;
    qreal m_progress = 0;
};

} // namespace

bool Transition::isAbove(const QWidget *a, const QWidget *b)
{
    if (!a || !b || a->parentWidget() != b->parentWidget() || !a->parentWidget())
        return false;
    const QObjectList &children = a->parentWidget()->children();
    // The children list is in stacking order, with later children drawn above, so a higher index
    // means above.
    return children.indexOf(const_cast<QWidget *>(a)) > children.indexOf(const_cast<QWidget *>(b));
}

Transition *Transition::flip(QWidget *view, QWidget *a, QWidget *b, bool animated, std::function<void()> done,
                             QObject *owner)
{
    const bool drawn = view && view->isVisible() && animated && Environment::instance().animationsEnabled();
    // Grabbed before the swap, so it shows the view as it was.
    const QPixmap before = drawn ? view->grab() : QPixmap();
    // Without both layers under one parent nothing is swapped, but done still runs or the turn
    // still plays.
    if (a && b && a->parentWidget() == b->parentWidget()) {
        if (isAbove(a, b))
            a->stackUnder(b);
        else
            b->stackUnder(a);
    }
    if (!drawn) {
        if (done)
            done();
        return nullptr;
    }
    auto *t = new Transition(owner);
    t->m_done = std::move(done);
    t->m_group = new QParallelAnimationGroup(t);
    // As the topmost child covering the whole view, the cover receives the view's mouse events
    // until it is deleted.
    auto *cover = new FlipCover(view, before);
    t->m_cover = cover;
    cover->show();
    cover->raise();
    auto *turn = new QVariantAnimation(t->m_group);
    turn->setDuration(DurationMs);
    turn->setStartValue(0.0);
    turn->setEndValue(1.0);
    turn->setEasingCurve(QEasingCurve::InOutQuad);
    QPointer<FlipCover> alive(cover);
    connect(turn, &QVariantAnimation::valueChanged, cover, [alive](const QVariant &v) {
        if (alive)
            alive->setProgress(v.toReal());
    });
    t->m_group->addAnimation(turn);
    connect(t->m_group, &QAbstractAnimation::finished, t, &Transition::complete);
    t->m_group->start();
    return t;
}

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
        // The target is kept so complete() can still set it when the animation is stopped early.
        t->m_targets.emplace_back(m.widget, m.to);
        // Each widget jumps to its from position at once, before the first frame.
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
    // m_completed makes complete() run only once, whichever path reaches it first.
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
    // m_cover is null for run(), and also after the cover has been deleted elsewhere.
    delete m_cover.data();
    for (auto &[widget, to] : m_targets)
        if (widget)
            widget->move(to);
    // done is moved out and the member cleared before the call, and deletion is deferred, so done
    // may call finishNow() or start another transition without done running twice or touching a
    // deleted object.
    auto done = std::move(m_done);
    m_done = nullptr;
    deleteLater();
    if (done)
        done();
}
