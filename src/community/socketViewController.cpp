#include "socketViewController.h"


socketViewController::socketViewController(const QString &nibName, QObject *parent)
    : BaseViewController(nibName, parent)
{
}

void socketViewController::handOnContext(ViewController *next) const
{
    if (auto *screen = qobject_cast<socketViewController *>(next))
        screen->setManagedObjectContext(m_managedObjectContext);
}
