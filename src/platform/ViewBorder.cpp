#include "ViewBorder.h"

#include <QEvent>
#include <QPainter>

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
    p.fillRect(QRect(0, 0, r.width(), m_width), m_color);
    p.fillRect(QRect(0, r.height() - m_width, r.width(), m_width), m_color);
    p.fillRect(QRect(0, 0, m_width, r.height()), m_color);
    p.fillRect(QRect(r.width() - m_width, 0, m_width, r.height()), m_color);
}
