/*
 * Wraps either a custom view or a title-only button that is created the first time view() is asked
 * for. triggered fires only while the item is enabled. The item owns its view and deletes it when
 * the item is destroyed.
 */
#include "BarButtonItem.h"

#include "Button.h"

BarButtonItem::BarButtonItem(QWidget *customView, QObject *parent)
    : QObject(parent), m_custom(true), m_view(customView)
{
}

BarButtonItem::BarButtonItem(const QString &title, QObject *parent) : QObject(parent), m_title(title) {}

BarButtonItem::BarButtonItem(const QString &title, std::function<void()> action, QObject *parent)
    : BarButtonItem(title, parent)
{
    if (action)
        connect(this, &BarButtonItem::triggered, this, std::move(action));
}

BarButtonItem::~BarButtonItem()
{
    // Deletes the view whether it was made here or passed in as a custom view, unless it is
    // already gone.
    delete m_view.data();
}

QWidget *BarButtonItem::view()
{
    // The button is made on first request and copies the title and enabled state stored up to that
    // point.
    if (!m_view && !m_custom) {
        auto *button = new Button;
        button->setTitle(m_title);
        button->setEnabled(m_enabled);
        QFont f = button->font();
        f.setPixelSize(15);
        button->setFont(f);
        // Width follows the title's size hint; the height is fixed at 30.
        button->resize(button->sizeHint().width(), 30);
        connect(button, &QAbstractButton::clicked, this, &BarButtonItem::trigger);
        m_view = button;
    }
    return m_view;
}

void BarButtonItem::setTitle(const QString &title)
{
    m_title = title;
    // A custom view is never retitled; only the stored title changes.
    if (!m_custom)
        if (auto *button = qobject_cast<Button *>(m_view.data())) {
            button->setTitle(title);
            button->resize(button->sizeHint().width(), 30);
        }
}

void BarButtonItem::setEnabled(bool on)
{
    m_enabled = on;
    if (m_view)
        m_view->setEnabled(on);
}

void BarButtonItem::trigger()
{
    // Checked here as well as on the button, so a direct call to trigger() on a disabled item does
    // nothing.
    if (m_enabled)
        Q_EMIT triggered();
}
