/*
 * Builds a table row from the "generalCell" layout inside the cell's content view and keeps
 * guarded pointers to its four outlets.
 */
#include "generalCell.h"

#include "Layout.h"

generalCell::generalCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(StyleDefault, reuseIdentifier, parent)
{
    Layout *layout = Layout::load(QStringLiteral("generalCell"), this, contentView());
    if (QWidget *root = layout->root()) {
        // The cell takes the root's size, so the layout sets the row height; without a root the
        // cell keeps its default size.
        resize(root->size());
        root->show();
    }
    m_bgImageView = layout->outlet<ImageView>(QStringLiteral("bgImageView"));
    m_accessoryImageView = layout->outlet<ImageView>(QStringLiteral("accessoryImageView"));
    m_textLabel = layout->outlet<Label>(QStringLiteral("textLabel"));
    m_detailLabel = layout->outlet<Label>(QStringLiteral("detailLabel"));
}
