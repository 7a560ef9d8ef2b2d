/*
 * A singleton that builds a frame of buttons for the current first responder. setMenuVisible(true)
 * first tears down any previous frame, filters m_items through canPerformAction into m_shown, and
 * calls build() to place the frame in the target view's window. Taps on the buttons go through
 * choose(), which maps a title back to its action.
 */
#include "EditMenu.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

#include "FirstResponder.h"

EditMenu &EditMenu::shared()
{
    // Created on first use and never deleted.
    static EditMenu *menu = new EditMenu;
    return *menu;
}

void EditMenu::setTargetRect(const QRect &rect, QWidget *view)
{
    m_targetRect = rect;
    m_targetView = view;
}

bool EditMenu::isMenuVisible() const
{
    return m_frame && !m_shown.isEmpty();
}

QStringList EditMenu::visibleTitles() const
{
    QStringList titles;
    if (isMenuVisible()) {
        for (const Item &item : m_shown)
            titles << item.title;
    }
    return titles;
}

void EditMenu::setMenuVisible(bool visible)
{
    if (!visible) {
        // menuHidden is sent only when a menu was actually shown.
        const bool was = isMenuVisible();
        m_shown.clear();
        if (m_frame)
            m_frame->deleteLater();
        m_frame = nullptr;
        if (was)
            Q_EMIT menuHidden();
        return;
    }
    setMenuVisible(false);
    auto *target = dynamic_cast<EditActionTarget *>(FirstResponder::current());
    // Needs a first responder that takes edit actions and a target view inside a window; otherwise
    // nothing is shown.
    if (!target || !m_targetView || !m_targetView->window())
        return;
    for (const Item &item : m_items) {
        if (target->canPerformAction(item.action))
            m_shown.append(item);
    }
    if (m_shown.isEmpty())
        return;
    build();
    Q_EMIT menuShown();
}

void EditMenu::build()
{
    QWidget *window = m_targetView->window();
    m_frame = new QFrame(window);
    m_frame->setObjectName(QStringLiteral("editMenu"));
    m_frame->setStyleSheet(QStringLiteral(
        "#editMenu { background: rgba(20,20,20,225); border-radius: 6px; }"
        "#editMenu QPushButton { color: white; background: transparent; border: none; padding: 6px 10px; font-size: 14px; }"
        "#editMenu QPushButton:pressed { background: rgba(255,255,255,60); }"));
    auto *row = new QHBoxLayout(m_frame);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(0);
    for (const Item &item : m_shown) {
        auto *button = new QPushButton(item.title, m_frame);
        button->setObjectName(item.action);
        const QString title = item.title;
        QObject::connect(button, &QPushButton::clicked, this, [this, title] { choose(title); });
        row->addWidget(button);
    }
    m_frame->adjustSize();
    // Above the target, centred on it, kept inside the window; below it when there is no room.
    const QRect target(m_targetView->mapTo(window, m_targetRect.topLeft()), m_targetRect.size());
    // Example: a target at (100, 50) sized 40x20 and a frame of 120x30 give x = 120 - 60 = 60 and
    // y = 50 - 30 - 4 = 16. With a target top of 10, y would be -24, so the menu goes to the
    // target's bottom + 4 instead.
    QPoint pos(target.center().x() - m_frame->width() / 2, target.top() - m_frame->height() - 4);
    if (pos.y() < 0)
        pos.setY(target.bottom() + 4);
    // Clamped to 2 pixels from each edge; qMax keeps the upper bound at least 2 when the frame is
    // wider than the window.
    pos.setX(qBound(2, pos.x(), qMax(2, window->width() - m_frame->width() - 2)));
    m_frame->move(pos);
    m_frame->show();
    m_frame->raise();
}

bool EditMenu::choose(const QString &title)
{
    if (!isMenuVisible())
        return false;
    QString action;
    for (const Item &item : m_shown) {
        // With repeated titles, the action of the last matching entry is used.
        if (item.title == title)
            action = item.action;
    }
    if (action.isEmpty())
        return false;
    // The menu is closed before the action runs.
    setMenuVisible(false);
    if (auto *target = dynamic_cast<EditActionTarget *>(FirstResponder::current()))
        target->performAction(action);
    return true;
}
