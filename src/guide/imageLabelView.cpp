/*
 * Loads the "imageLabelView" layout into the tile, moves the layout's root to the origin and sizes
 * the tile to fit it, then keeps the icon and name outlets.
 */
#include "imageLabelView.h"

#include "Layout.h"

imageLabelView::imageLabelView(QWidget *parent) : QWidget(parent)
{
    Layout *layout = Layout::load(QStringLiteral("imageLabelView"), this, this);
    if (QWidget *root = layout->root()) {
        resize(root->size());
        root->move(0, 0);
        root->show();
    }
    m_imageView = layout->outlet<ImageView>(QStringLiteral("imageView"));
    m_nameLabel = layout->outlet<Label>(QStringLiteral("nameLabel"));
}
