/*
 * Holds what a screen shows in the navigation bar: its title, left and right bar button items, an
 * optional title view and a hide-back flag. Every setter emits changed() so that whatever shows
 * the item can refresh.
 */
#include "NavigationItem.h"

#include "BarButtonItem.h"

NavigationItem::~NavigationItem()
{
    // The title view may sit on a bar that outlives the item.
    delete m_titleView;
}

void NavigationItem::setTitleView(QWidget *view)
{
    if (m_titleView == view)
        return;
    // The replaced title view is deleted later rather than at once.
    if (m_titleView)
        m_titleView->deleteLater();
    m_titleView = view;
    Q_EMIT changed();
}

BarButtonItem *NavigationItem::leftBarButtonItem() const { return m_left; }
BarButtonItem *NavigationItem::rightBarButtonItem() const { return m_right; }

void NavigationItem::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT changed();
}

void NavigationItem::adopt(BarButtonItem *item)
{
    // Items that already have an owner keep it; only unowned ones become children of this item.
    if (item && !item->parent())
        item->setParent(this);
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem *item)
{
    adopt(item);
    m_left = item;
    Q_EMIT changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItem *item)
{
    adopt(item);
    m_right = item;
    Q_EMIT changed();
}

void NavigationItem::setHidesBackButton(bool on)
{
    // Unlike setTitle(), this emits changed() even when the flag is unchanged.
    m_hidesBackButton = on;
    Q_EMIT changed();
}
