/*
 * A widget that scrolls a content widget beneath itself: children are moved into m_content, and
 * the content offset places m_content at minus the offset. Mouse drags are caught by an
 * application-wide event filter, which lets a press through to the child under it and takes over
 * once the move passes a threshold in a direction this view can scroll; on release the offset
 * settles, animated or at once. Programmatic scrolls, settling and wheel-free moves share one
 * QVariantAnimation whose kind decides which delegate end callback follows. Content taller than a
 * widget may be is covered by a band that moves along with the offset.
 */
#include "ScrollView.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

#include "Environment.h"

namespace {

// Durations of the movements the view makes on its own.
// The dynamic property that keeps a child of the scroll view out of its content.
constexpr char kOverContent[] = "scrollViewOverContent";
// Duration of an animated setContentOffset() and of a settle without paging.
constexpr int kScrollAnimationMsecs = 300;
// Duration of the settle to a page boundary.
constexpr int kPageSettleMsecs = 250;
// A release faster than this (points per millisecond) flicks to the next page.
constexpr double kFlickVelocity = 0.3;
// The band of a content taller than a widget may be that the content view covers.
constexpr int kContentBand = 1 << 23;

} // namespace

ScrollView::ScrollView(QWidget *parent) : QWidget(parent)
{
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("qt_scrollview_content"));
    m_content->setAttribute(Qt::WA_NoSystemBackground);
    m_content->move(0, 0);
    // The content starts at the view's size; updateContentGeometry() keeps it at least that large.
    m_content->resize(size());
    // Children are clipped to the scroll view, as on the phone.
    setAttribute(Qt::WA_NoSystemBackground);
    // A filter on the application sees mouse events for every descendant before they do, which
    // drag tracking in eventFilter() needs.
    qApp->installEventFilter(this);
}

ScrollView::~ScrollView()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void ScrollView::addSubview(QWidget *view)
{
    if (!view || view == m_content)
        return;
    // setParent() hides a widget, so its visibility and geometry are saved first and restored;
    // only a widget hidden explicitly stays hidden.
    const bool hiddenOnPurpose = view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide);
    const QRect geometry = view->geometry();
    if (view->parentWidget() != m_content)
        view->setParent(m_content);
    view->setGeometry(geometry);
    view->setVisible(!hiddenOnPurpose);
}

QList<QWidget *> ScrollView::subviews() const
{
    // Strays are adopted first, so children added since the last adoption are listed too.
    const_cast<ScrollView *>(this)->adoptChildren();
    return m_content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

void ScrollView::removeAllSubviews()
{
    const QList<QWidget *> views = subviews();
    for (QWidget *view : views) {
        // Hidden and unparented at once so they vanish now, though deletion waits for the event
        // loop.
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
}

void ScrollView::setContentSize(const QSize &size)
{
    adoptChildren();
    // Negative dimensions become 0.
    m_contentSize = size.expandedTo(QSize(0, 0));
    updateContentGeometry();
}

void ScrollView::setContentOffset(const QPoint &offset, bool animated)
{
    if (animated && Environment::instance().animationsEnabled()) {
        startAnimation(offset, kScrollAnimationMsecs, AnimationKind::Scrolling);
        return;
    }
    // Read before stopAnimation(), which resets the kind.
    const bool wasScrollingAnimation = m_animationKind == AnimationKind::Scrolling;
    stopAnimation();
    applyOffset(offset);
    // A jump still reports an animation end when one was asked for with animations off, or when a
    // scrolling animation was cut short here.
    if (animated || wasScrollingAnimation) {
        if (m_delegate)
            m_delegate->scrollViewDidEndScrollingAnimation(this);
    }
}

void ScrollView::animateContentOffset(const QPoint &offset, int durationMsecs)
{
    if (!Environment::instance().animationsEnabled() || durationMsecs <= 0) {
        stopAnimation();
        applyOffset(offset);
        return;
    }
    // Plain animations end without a delegate callback.
    startAnimation(offset, durationMsecs, AnimationKind::Plain);
}

QPoint ScrollView::maximumContentOffset() const
{
    // Example: content 320×1000 in a 320×480 view gives (0, 520); content smaller than the view
    // gives 0 on that axis.
    return QPoint(qMax(0, m_contentSize.width() - width()), qMax(0, m_contentSize.height() - height()));
}

bool ScrollView::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

bool ScrollView::canScrollAlong(const QPoint &delta) const
{
    if (!m_scrollEnabled || !isEnabled())
        return false;
    // The larger component picks the axis: a drag of (3, -10) is vertical. Vertically,
    // bouncesAtTop allows a pull even when the content fits.
    if (std::abs(delta.x()) >= std::abs(delta.y()))
        return m_contentSize.width() > width();
    return m_contentSize.height() > height() || m_bouncesAtTop;
}

bool ScrollView::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        auto *child = static_cast<QChildEvent *>(event)->child();
        // A widget made with the scroll view as parent (a layout does this) is still being
        // built here; move it into the content once it is complete.
        if (child != m_content && child->isWidgetType())
            QMetaObject::invokeMethod(this, &ScrollView::adoptChildren, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void ScrollView::adoptChildren()
{
    // Direct children other than the content, windows and over-content children move into the
    // content.
    const QList<QWidget *> strays = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : strays) {
        // A child marked kOverContent stays over the content, in place while it scrolls (a
        // table's section index).
        if (w != m_content && !w->isWindow() && !w->property(kOverContent).toBool())
            addSubview(w);
    }
}

void ScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateContentGeometry();
}

void ScrollView::showEvent(QShowEvent *event)
{
    adoptChildren();
    QWidget::showEvent(event);
}

void ScrollView::updateContentGeometry()
{
    const int height = qMax(m_contentSize.height(), this->height());
    // The content is at least the view's size; beyond QWIDGETSIZE_MAX (16777215) it is only the
    // band high, and placeContent() moves the band.
    m_content->resize(qMax(m_contentSize.width(), width()), height > QWIDGETSIZE_MAX ? kContentBand : height);
    placeContent();
    // Lowering keeps the content beneath over-content children.
    m_content->lower();
}

void ScrollView::placeContent()
{
    const int height = qMax(m_contentSize.height(), this->height());
    int origin = 0;
    if (height > QWIDGETSIZE_MAX) {
        // The band keeps the view in its middle half; it moves to centre the view again when
        // the view leaves that (or the content shrank under it).
        const int last = height - kContentBand;
        const int top = m_offset.y();
        const int bottom = top + this->height();
        const int margin = kContentBand / 4;
        origin = m_origin.y();
        // Example: content 20,000,000 high in an 800-high view gives band 8,388,608, last
        // 11,611,392 and margin 2,097,152. With the origin at 0 and offset 7,000,000 the bottom
        // 7,000,800 passes 6,291,456, so the origin becomes 7,000,000 + 400 − 4,194,304 =
        // 2,806,096 and the view's middle lands at the band's middle.
        if (origin > last || (origin > 0 && top < origin + margin) || (origin < last && bottom > origin + kContentBand - margin))
            origin = qBound(0, top + this->height() / 2 - kContentBand / 2, last);
    }
    if (origin != m_origin.y()) {
        // Children keep their content positions: moving the origin down by d moves them up by d
        // within the band.
        const QPoint shift(0, m_origin.y() - origin);
        m_origin.setY(origin);
        const QList<QWidget *> views = m_content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *view : views)
            view->move(view->pos() + shift);
    }
    // The content's top sits at origin minus offset, so a content point at y shows at y − offset
    // in the view.
    m_content->move(-m_offset.x(), m_origin.y() - m_offset.y());
}

void ScrollView::applyOffset(const QPoint &offset)
{
    // Unchanged offsets emit nothing, so delegates see one scrollViewDidScroll per real move.
    if (offset == m_offset)
        return;
    m_offset = offset;
    placeContent();
    Q_EMIT contentOffsetChanged(m_offset);
    if (m_delegate)
        m_delegate->scrollViewDidScroll(this);
}

void ScrollView::startAnimation(const QPoint &to, int durationMsecs, AnimationKind kind)
{
    stopAnimation();
    // Created once and reused, so its connections are made once.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { applyOffset(v.toPoint()); });
        connect(m_animation, &QVariantAnimation::finished, this, &ScrollView::animationFinished);
    }
    m_animationKind = kind;
    m_decelerating = kind == AnimationKind::Decelerating;
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(to);
    m_animation->setDuration(durationMsecs);
    // Plain moves ease in and out; scrolling and settling start fast and slow down.
    m_animation->setEasingCurve(kind == AnimationKind::Plain ? QEasingCurve::InOutQuad : QEasingCurve::OutCubic);
    m_animation->start();
}

void ScrollView::stopAnimation()
{
    if (m_animation && m_animation->state() != QAbstractAnimation::Stopped) {
        // Stopped early: the movement ends where it is, without its end report.
        m_animation->blockSignals(true);
        m_animation->stop();
        m_animation->blockSignals(false);
    }
    // The kind is cleared even when nothing ran, so a later end report reads None.
    m_animationKind = AnimationKind::None;
    m_decelerating = false;
}

void ScrollView::animationFinished()
{
    // Read before applyOffset(), whose scrollViewDidScroll may start another movement and change
    // the kind.
    const AnimationKind kind = m_animationKind;
    // The offset is set from the end value, so the movement lands exactly on it.
    applyOffset(m_animation->endValue().toPoint());
    m_animationKind = AnimationKind::None;
    m_decelerating = false;
    if (!m_delegate)
        return;
    if (kind == AnimationKind::Scrolling)
        m_delegate->scrollViewDidEndScrollingAnimation(this);
    else if (kind == AnimationKind::Decelerating)
        m_delegate->scrollViewDidEndDecelerating(this);
}

QPoint ScrollView::clamped(const QPoint &offset) const
{
    const QPoint max = maximumContentOffset();
    // Example: a maximum of (0, 520) turns (10, 600) into (0, 520) and (0, -30) into (0, 0).
    return QPoint(qBound(0, offset.x(), max.x()), qBound(0, offset.y(), max.y()));
}

bool ScrollView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    // Skips the synthetic release that beginDrag() sends.
    if (m_cancellingPress || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Events for widgets outside this view are left alone; nested scroll views each see the same
    // event through their own filters.
    if (widget != this && !isAncestorOf(widget))
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    const QPoint global = me->globalPosition().toPoint();

    switch (type) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton)
            return false;
        m_tracking = true;
        m_dragging = false;
        m_pressTarget = widget;
        m_pressGlobal = global;
        m_lastGlobal = global;
        m_velocity = QPointF();
        // A touch stops a movement under way, where it is.
        if (m_animationKind == AnimationKind::Decelerating)
            stopAnimation();
        // The press is not eaten, so the child under it still receives it.
        return false;
    case QEvent::MouseMove: {
        if (!m_tracking || !(me->buttons() & Qt::LeftButton))
            return false;
        if (!m_dragging) {
            const QPoint delta = global - m_pressGlobal;
            // Moves under the threshold stay with the child.
            if (delta.manhattanLength() < ScrollView::DragThreshold)
                return false;
            // The innermost scroll view that can move along the drag takes it.
            ScrollView *owner = nullptr;
            for (QWidget *w = widget; w; w = w->parentWidget()) {
                auto *sv = qobject_cast<ScrollView *>(w);
                if (sv && sv->canScrollAlong(delta)) {
                    owner = sv;
                    break;
                }
            }
            // Every enclosing scroll view runs this same search; only the one that finds itself
            // keeps tracking, the others drop this press.
            if (owner != this) {
                m_tracking = false;
                return false;
            }
            beginDrag();
        }
        dragTo(global);
        // Once dragging, moves are eaten, so children no longer see them.
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_tracking || me->button() != Qt::LeftButton)
            return false;
        m_tracking = false;
        if (!m_dragging) {
            // A touch that stopped the spring back lets the content go back to the top.
            if (m_offset.y() < 0)
                settle();
            return false;
        }
        endDrag();
        // The release is eaten too; the press target already got its cancelling release in
        // beginDrag().
        return true;
    default:
        return false;
    }
}

void ScrollView::beginDrag()
{
    stopAnimation();
    m_dragging = true;
    m_pressOffset = m_offset;
    m_moveClock.start();
    // The widget under the finger had the press; it gets a release far outside itself, so
    // it lets go without acting on it.
    if (m_pressTarget) {
        // Far outside any widget, so the target sees a release away from itself rather than a
        // click.
        const QPointF outside(-100000, -100000);
        QMouseEvent cancel(QEvent::MouseButtonRelease, outside, m_pressTarget->mapToGlobal(outside),
                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        m_cancellingPress = true;
        QApplication::sendEvent(m_pressTarget, &cancel);
        m_cancellingPress = false;
    }
}

void ScrollView::dragTo(const QPoint &globalPos)
{
    const QPoint delta = globalPos - m_pressGlobal;
    const QPoint max = maximumContentOffset();
    // The offset counts from where it was at the press, and an axis moves only when the content is
    // larger along it, or vertically when bouncesAtTop.
    QPoint next = m_pressOffset;
    if (max.x() > 0)
        next.setX(m_pressOffset.x() - delta.x());
    if (max.y() > 0 || m_bouncesAtTop)
        next.setY(m_pressOffset.y() - delta.y());
    // The unclamped y is kept so a pull past the top can be shown after clamping.
    const int pulled = next.y();
    next = clamped(next);
    // Past the top, the content follows the finger by half the distance.
    if (m_bouncesAtTop && pulled < 0)
        next.setY(pulled / 2);

    // At least 1 ms, so two moves in the same millisecond do not divide by zero.
    const qint64 elapsed = qMax<qint64>(1, m_moveClock.restart());
    const QPoint step = globalPos - m_lastGlobal;
    // Smoothed velocity of the content offset (opposite to the finger).
    const QPointF instant(-step.x() / double(elapsed), -step.y() / double(elapsed));
    // Example: a finger moving 10 points down in 20 ms gives an instant y of −0.5 points per ms;
    // from rest the smoothed velocity becomes −0.3.
    m_velocity = m_velocity * 0.4 + instant * 0.6;
    m_lastGlobal = globalPos;
    applyOffset(next);
}

QPoint ScrollView::restingOffsetAfterDrag() const
{
    const QPoint max = maximumContentOffset();
    if (m_paging) {
        auto settle = [](int offset, int page, double velocity, int maxOffset) {
            // A view with no size along the axis rests at 0.
            if (page <= 0)
                return 0;
            const double position = double(offset) / page;
            double target;
            if (velocity > kFlickVelocity)
                target = std::ceil(position);
            else if (velocity < -kFlickVelocity)
                target = std::floor(position);
            else
                target = std::round(position);
            // Example: offset 500, page 320, position 1.5625; velocity 0.5 goes to page 2 (640),
            // −0.5 to page 1 (320) and 0 rounds to 640, each bounded by the maximum offset.
            return qBound(0, int(target) * page, maxOffset);
        };
        return QPoint(settle(m_offset.x(), width(), m_velocity.x(), max.x()),
                      settle(m_offset.y(), height(), m_velocity.y(), max.y()));
    }
    // Without paging the content glides on a little after a quick release.
    const QPointF glide = m_velocity * 200.0;
    // Example: a velocity y of 1.5 glides 300 points further before clamping; an offset pulled
    // above the top clamps back to 0.
    return clamped(m_offset + glide.toPoint());
}

void ScrollView::endDrag()
{
    m_dragging = false;
    // A rest of over 100 ms since the last move cancels the flick.
    if (m_moveClock.isValid() && m_moveClock.elapsed() > 100)
        m_velocity = QPointF(); // the finger rested before lifting
    const QPoint target = restingOffsetAfterDrag();
    // Only a change of offset counts as decelerating; a drag that ended at its resting offset gets
    // no settle and no end-of-decelerating report.
    const bool willDecelerate = target != m_offset;
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(this, willDecelerate);
    if (willDecelerate)
        settle();
}

void ScrollView::settle()
{
    const QPoint target = restingOffsetAfterDrag();
    if (Environment::instance().animationsEnabled()) {
        // Marked Decelerating, so a press during the settle stops it where it is.
        startAnimation(target, m_paging ? kPageSettleMsecs : kScrollAnimationMsecs, AnimationKind::Decelerating);
        return;
    }
    applyOffset(target);
    // Without animations the end report follows at once.
    if (m_delegate)
        m_delegate->scrollViewDidEndDecelerating(this);
}

void ScrollView::wheelEvent(QWheelEvent *event)
{
    QPoint delta = event->pixelDelta();
    if (delta.isNull())
        delta = event->angleDelta() / 8 * 2; // 15 degrees per notch -> 30 points
    // Paging views and directions this view cannot scroll leave the event to the parent.
    if (m_paging || !m_scrollEnabled || delta.isNull() || !canScrollAlong(delta)) {
        event->ignore();
        return;
    }
    const QPoint before = m_offset;
    stopAnimation();
    applyOffset(clamped(m_offset - delta));
    // A wheel step that moved nothing, at a limit, is ignored so it propagates to the parent.
    if (m_offset == before)
        event->ignore();
    else
        event->accept();
}
