/*
 * Keeps one app-wide visibility flag in a lazily created singleton. setVisible() emits changed()
 * only when the flag actually flips.
 */
#include "NetworkActivity.h"

#include <QCoreApplication>

NetworkActivity *NetworkActivity::instance()
{
    static NetworkActivity *self = [] {
        auto *n = new NetworkActivity;
        // When an application object exists, it becomes the parent, so the singleton is deleted
        // along with it.
        if (QCoreApplication::instance())
            n->setParent(QCoreApplication::instance());
        return n;
    }();
    return self;
}

bool NetworkActivity::isVisible()
{
    return instance()->m_visible;
}

void NetworkActivity::setVisible(bool on)
{
    NetworkActivity *n = instance();
    if (n->m_visible == on)
        return;
    n->m_visible = on;
    Q_EMIT n->changed(on);
}
