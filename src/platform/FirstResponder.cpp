/*
 * Keeps the single current view in a function-local QPointer, which reads null once its widget is
 * destroyed; become swaps a view in after resigning the previous one, and resign clears it and
 * hides the shared edit menu.
 */
#include "FirstResponder.h"

#include <QPointer>
#include <QWidget>

#include "EditMenu.h"

namespace {
QPointer<QWidget> &slot()
{
    static QPointer<QWidget> s;
    return s;
}
} // namespace

QWidget *FirstResponder::current()
{
    return slot().data();
}

bool FirstResponder::become(QWidget *view)
{
    if (!view || !view->isVisible() || !view->isEnabled())
        return false;
    if (slot() == view)
        return true;
    if (slot())
        resign(slot());
    slot() = view;
    return true;
}

void FirstResponder::resign(QWidget *view)
{
    if (!view || slot() != view)
        return;
    slot() = nullptr;
    EditMenu::shared().setMenuVisible(false);
}

bool FirstResponder::isFirstResponder(const QWidget *view)
{
    return view && slot() == view;
}
