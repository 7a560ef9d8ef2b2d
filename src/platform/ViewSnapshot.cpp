/*
 * Grabs part of a widget as a pixmap; a null view or an empty area gives an empty pixmap.
 */
#include "ViewSnapshot.h"

#include <QWidget>

QPixmap ViewSnapshot::take(QWidget *view, const QRect &rect)
{
    if (!view)
        return {};
    const QRect area = rect.isNull() ? view->rect() : rect;
    if (area.isEmpty())
        return {};
    return view->grab(area);
}
