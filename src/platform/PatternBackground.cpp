/*
 * Tiles a named picture as a widget's window brush at the screen's pixel scale; a null view or a
 * missing picture leaves the widget untouched.
 */
#include "PatternBackground.h"

#include <QPalette>
#include <QWidget>

#include "Environment.h"
#include "Image.h"

bool PatternBackground::apply(QWidget *view, const QString &imageName)
{
    if (!view)
        return false;
    QPixmap tile = Image::named(imageName);
    if (tile.isNull())
        return false;
    // With the ratio set, each tile is laid out at its logical size, so a 2x picture on a 2x
    // screen repeats every half its pixel width.
    tile.setDevicePixelRatio(Environment::instance().screenScale());
    QPalette p = view->palette();
    p.setBrush(QPalette::Window, QBrush(tile));
    view->setPalette(p);
    view->setAutoFillBackground(true);
    return true;
}
