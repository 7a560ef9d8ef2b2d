#pragma once

#include <QPixmap>
#include <QRect>

class QWidget;

// A picture of part of a view as it draws now (children included), at the screen's pixel
// scale, for transitions that slide pictures instead of live views.
class ViewSnapshot
{
public:
    // The part `rect` of view (view coordinates); the whole view when rect is null.
    static QPixmap take(QWidget *view, const QRect &rect = QRect());
};
