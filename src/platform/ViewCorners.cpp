/*
 * Rounds a widget's corners with a widget mask rather than by painting. apply() finds or creates
 * the one direct child object of this class, and its resize filter rebuilds the mask from shape()
 * whenever the size changes.
 */
#include "ViewCorners.h"

#include <QEvent>
#include <QRegion>
#include <QWidget>

ViewCorners::ViewCorners(QWidget *view) : QObject(view), m_view(view)
{
    setObjectName(QStringLiteral("qt_view_corners"));
    view->installEventFilter(this);
}

ViewCorners *ViewCorners::of(const QWidget *view)
{
    return view ? view->findChild<ViewCorners *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ViewCorners *ViewCorners::apply(QWidget *view, qreal radius)
{
    if (!view)
        return nullptr;
    ViewCorners *corners = of(view);
    // Removing the corners also clears the mask, since deleting the object alone would leave the
    // last clip in place.
    if (radius <= 0) {
        if (corners) {
            delete corners;
            view->clearMask();
            view->update();
        }
        return nullptr;
    }
    if (!corners)
        corners = new ViewCorners(view);
    corners->m_radius = radius;
    corners->clip();
    return corners;
}

QPainterPath ViewCorners::shape(const QSize &size) const
{
    QPainterPath path;
    // A radius beyond half the shorter side would bend the edges inwards.
    const qreal r = qMin(m_radius, qMin(size.width(), size.height()) / 2.0);
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), r, r);
    return path;
}

void ViewCorners::clip()
{
    const QSize size = m_view->size();
    if (size.isEmpty()) {
        m_view->clearMask();
        return;
    }
    // The mask clips the view's own drawing and that of its children, in grabs too.
    m_view->setMask(QRegion(shape(size).toFillPolygon().toPolygon()));
    m_view->update();
}

bool ViewCorners::eventFilter(QObject *watched, QEvent *event)
{
    // Every event passes on to the view; the filter only reacts to resizes.
    if (watched == m_view && event->type() == QEvent::Resize)
        clip();
    return false;
}
