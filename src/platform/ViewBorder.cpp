/*
 * Draws a border with a transparent child widget that lies over its view. apply() finds or creates
 * the one direct child of this class, and the event filter on the view keeps its size and stacking
 * in step with the view. Painting strokes a rounded line when the view has ViewCorners, and
 * otherwise fills four edge strips.
 */
#include "ViewBorder.h"

#include <QEvent>
#include <QPainter>

#include "ViewCorners.h"

ViewBorder::ViewBorder(QWidget *view) : QWidget(view)
{
    setObjectName(QStringLiteral("qt_view_border"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(view->rect());
    view->installEventFilter(this);
}

ViewBorder *ViewBorder::of(const QWidget *view)
{
    return view ? view->findChild<ViewBorder *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ViewBorder *ViewBorder::apply(QWidget *view, int width, const QColor &color)
{
    if (!view)
        return nullptr;
    ViewBorder *border = of(view);
    // A width of zero or less deletes an existing border; with no border this does nothing and
    // still answers nullptr.
    if (width <= 0) {
        delete border;
        return nullptr;
    }
    if (!border)
        border = new ViewBorder(view);
    border->m_width = width;
    border->m_color = color;
    border->raise();
    border->show();
    border->update();
    return border;
}

bool ViewBorder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        // A child added to the view later would stack above the border, so the border raises
        // itself again.
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return false;
}

void ViewBorder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    if (const ViewCorners *corners = ViewCorners::of(parentWidget())) {
        // Along the rounded edge, inside the view's rounded shape.
        const qreal half = m_width / 2.0;
        // Example: radius 20, width 4, view 30×100 gives min(20, 15) − 2 = 13, so the stroke,
        // centred 2 px inside the edge, stays within the rounded mask.
        const qreal radius = qMax<qreal>(0, qMin(corners->radius(), qMin(r.width(), r.height()) / 2.0) - half);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_color, m_width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(r).adjusted(half, half, -half, -half), radius, radius);
        return;
    }
    // Four strips, each m_width thick and inside the bounds; the corner squares are painted twice.
    p.fillRect(QRect(0, 0, r.width(), m_width), m_color);
    p.fillRect(QRect(0, r.height() - m_width, r.width(), m_width), m_color);
    p.fillRect(QRect(0, 0, m_width, r.height()), m_color);
    p.fillRect(QRect(r.width() - m_width, 0, m_width, r.height()), m_color);
}
