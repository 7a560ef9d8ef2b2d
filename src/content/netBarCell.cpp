/*
 * Builds a café list row from a named layout. Each constructor loads its layout into the content
 * view, sizes the cell to the layout's root and picks up the five outlets by name. The star and
 * activity marks let mouse events pass through to the row. The cell gets a fixed background and no
 * selection highlight.
 */
#include "netBarCell.h"

#include "Layout.h"

netBarCell::netBarCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(StyleDefault, reuseIdentifier, parent)
{
    load(QStringLiteral("netBarCell"));
}

netBarCell::netBarCell(const QString &layoutName, const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(StyleDefault, reuseIdentifier, parent)
{
    load(layoutName);
}

void netBarCell::load(const QString &layoutName)
{
    m_layout = Layout::load(layoutName, this, contentView());
    if (QWidget *root = m_layout->root()) {
        // The cell takes the root's size, so the layout, not the caller, decides the row's size.
        resize(root->size());
        root->show();
    }
    nameLabel = m_layout->outlet<Label>(QStringLiteral("nameLabel"));
    addressLabel = m_layout->outlet<Label>(QStringLiteral("addressLabel"));
    distanceLabel = m_layout->outlet<Label>(QStringLiteral("distanceLabel"));
    rankBtn = m_layout->outlet<Button>(QStringLiteral("rankBtn"));
    actBtn = m_layout->outlet<Button>(QStringLiteral("actBtn"));
    // The marks only show; a tap anywhere on them is a tap on the row.
    for (QWidget *w : {static_cast<QWidget *>(rankBtn.data()), static_cast<QWidget *>(actBtn.data())})
        if (w)
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    setBackgroundColor(QColor(250, 249, 246));
    setSelectionStyle(SelectionNone);
}
