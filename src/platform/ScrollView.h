#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QVariantAnimation>
#include <QWidget>

class ScrollView;

// What a scroll view tells the screen that owns it. Every call has a default that does
// nothing, so a delegate overrides only what it needs.
class ScrollViewDelegate
{
public:
    virtual ~ScrollViewDelegate() = default;
    // The content offset changed (by a drag, an animation or a call).
    virtual void scrollViewDidScroll(ScrollView *scrollView) {}
    // The user lifted the finger; willDecelerate tells whether the view keeps moving.
    virtual void scrollViewDidEndDragging(ScrollView *scrollView, bool willDecelerate) {}
    // The movement that followed the user's drag has come to rest.
    virtual void scrollViewDidEndDecelerating(ScrollView *scrollView) {}
    // An animation started by setContentOffset(offset, true) has finished.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView *scrollView) {}
};

// A view larger on the inside than on the outside. Its subviews live in a content view
// that is contentSize() big (at least as big as the scroll view) and is shown from
// contentOffset(). Subviews are placed in content coordinates; widgets that a layout puts
// inside a scroll view become its subviews at the positions the layout gives them.
//
// The user drags the content with the mouse (a drag that starts on a button or a tappable
// picture takes over from it once it has moved a few points); with paging on, the content
// comes to rest on a multiple of the view's size. Of nested scroll views, the innermost one
// that can scroll along the drag's direction takes the drag. The wheel scrolls views
// without paging.
//
// A content taller than a widget may be (QWIDGETSIZE_MAX) is shown through a window: the
// content view then covers a band of the content around the offset, starting at the content
// point contentOrigin(), and moves with the offset when it comes near the band's edges, taking
// its subviews along so that each keeps its place in the content. Subviews are then placed at
// their content position less contentOrigin(). Up to that height the origin stays at (0, 0).
//
// A view that bounces at the top (setBouncesAtTop) takes vertical drags whatever its
// content's height: pulled down past the top, the content follows the finger by half the
// distance, and when let go it springs back to the top. The spring back is the movement that
// follows the drag: scrollViewDidEndDragging with willDecelerate, then
// scrollViewDidEndDecelerating at the top.
//
// Usable from layouts as class="ScrollView" with the properties contentSize,
// pagingEnabled, scrollEnabled and tag.
class ScrollView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QSize contentSize READ contentSize WRITE setContentSize)
    Q_PROPERTY(QPoint contentOffset READ contentOffset WRITE setContentOffset)
    Q_PROPERTY(bool pagingEnabled READ isPagingEnabled WRITE setPagingEnabled)
    Q_PROPERTY(bool scrollEnabled READ isScrollEnabled WRITE setScrollEnabled)
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    // How far a press moves (Manhattan length) before it counts as a drag.
    static constexpr int DragThreshold = 6;

    explicit ScrollView(QWidget *parent = nullptr);
    ~ScrollView() override;

    void setDelegate(ScrollViewDelegate *delegate) { m_delegate = delegate; }
    ScrollViewDelegate *delegate() const { return m_delegate; }

    // The widget that holds the subviews.
    QWidget *contentView() const { return m_content; }
    // Makes view a subview at its present position (content coordinates) and shows it
    // unless it was hidden on purpose.
    void addSubview(QWidget *view);
    QList<QWidget *> subviews() const;
    // Keeps a child of the scroll view itself out of the content: it stays in place over the
    // content while that scrolls (a table's section index).
    void keepOverContent(QWidget *overlay);
    // Takes every subview out and deletes it (safely, even from one of their own handlers).
    void removeAllSubviews();

    QSize contentSize() const { return m_contentSize; }
    void setContentSize(const QSize &size);

    QPoint contentOffset() const { return m_offset; }
    // Moves at once (animated false) or over a short animation; the animated form reports
    // scrollViewDidEndScrollingAnimation at the end. The offset is not clamped, as on the
    // phone: the caller decides where the content goes.
    void setContentOffset(const QPoint &offset) { setContentOffset(offset, false); }
    void setContentOffset(const QPoint &offset, bool animated);
    // Moves the offset over the given time, as a view animation does; reports no
    // delegate call of its own. With animations off, it jumps at once.
    void animateContentOffset(const QPoint &offset, int durationMsecs);
    // The largest offset that still shows content: contentSize() - size(), at least 0.
    QPoint maximumContentOffset() const;
    // The content point at the content view's top left: (0, 0) but for a content taller than
    // a widget may be.
    QPoint contentOrigin() const { return m_origin; }

    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool on) { m_paging = on; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool on) { m_scrollEnabled = on; }
    bool bouncesAtTop() const { return m_bouncesAtTop; }
    void setBouncesAtTop(bool on) { m_bouncesAtTop = on; }

    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    bool isAnimating() const;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Whether this view can move its content along the main direction of delta.
    bool canScrollAlong(const QPoint &delta) const;

Q_SIGNALS:
    void contentOffsetChanged(const QPoint &offset);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    enum class AnimationKind { None, Plain, Scrolling, Decelerating };

    void adoptChildren();
    void applyOffset(const QPoint &offset);
    void updateContentGeometry();
    // Moves the content view to the offset, and its band of the content along when needed.
    void placeContent();
    void startAnimation(const QPoint &to, int durationMsecs, AnimationKind kind);
    void stopAnimation();
    void animationFinished();
    void beginDrag();
    void dragTo(const QPoint &globalPos);
    void endDrag();
    void settle();
    QPoint clamped(const QPoint &offset) const;
    QPoint restingOffsetAfterDrag() const;

    QWidget *m_content = nullptr;
    QList<QPointer<QWidget>> m_overlays;
    ScrollViewDelegate *m_delegate = nullptr;
    QSize m_contentSize;
    QPoint m_offset;
    QPoint m_origin;
    bool m_paging = false;
    bool m_scrollEnabled = true;
    bool m_bouncesAtTop = false;
    int m_tag = 0;

    QVariantAnimation *m_animation = nullptr;
    AnimationKind m_animationKind = AnimationKind::None;
    bool m_decelerating = false;

    // Touch tracking.
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_cancellingPress = false;
    QPointer<QWidget> m_pressTarget;
    QPoint m_pressGlobal;
    QPoint m_pressOffset;
    QPoint m_lastGlobal;
    QPointF m_velocity; // points per millisecond, in offset direction
    QElapsedTimer m_moveClock;
};
