/*
 * Hands a community screen's managed object context to the next screen and pushes that screen onto
 * the navigation stack; pushScreen takes ownership of next and deletes it when there is no stack.
 */
#include "socketViewController.h"

#include "NavigationController.h"


socketViewController::socketViewController(const QString &nibName, QObject *parent)
    : BaseViewController(nibName, parent)
{
}

void socketViewController::handOnContext(ViewController *next) const
{
    // Only socketViewController screens receive the context; any other screen gets nothing.
    if (auto *screen = qobject_cast<socketViewController *>(next))
        screen->setManagedObjectContext(m_managedObjectContext);
}

void socketViewController::pushScreen(ViewController *next)
{
    handOnContext(next);
    if (NavigationController *nav = navigationController())
        nav->pushViewController(next, true);
    else
        delete next;
}
