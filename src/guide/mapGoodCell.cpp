/*
 * Builds one drop row from the "mapGoodCell" layout inside the cell's content view, sizes the cell
 * to the layout's root and picks up its five views by name.
 */
#include "mapGoodCell.h"

#include "Layout.h"

mapGoodCell::mapGoodCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(StyleDefault, reuseIdentifier, parent)
{
    Layout *layout = Layout::load(QStringLiteral("mapGoodCell"), this, contentView());
    // Without a root view the cell keeps its default size.
    if (QWidget *root = layout->root()) {
        resize(root->size());
        root->show();
    }
    imageView = layout->outlet<ImageView>(QStringLiteral("imageView"));
    nameLabel = layout->outlet<Label>(QStringLiteral("nameLabel"));
    desLabel = layout->outlet<Label>(QStringLiteral("desLabel"));
    seporateImage = layout->outlet<ImageView>(QStringLiteral("seporateImage"));
    bgImageView = layout->outlet<ImageView>(QStringLiteral("bgImageView"));
    // The table's own line is hidden; the separator picture from the layout is what a row shows.
    setSeparatorVisible(false);
}
