/*
 * Makes one three-slot row of the hero list. The constructor loads the "heroListCell" layout into
 * the content view, sizes the cell to the layout's root, and binds a button, image and label for
 * the left, centre and right slots. button(), image() and label() return a slot's widget for index
 * 0 to 2, and null otherwise.
 */
#include "heroListCell.h"

#include "Layout.h"

heroListCell::heroListCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(StyleDefault, reuseIdentifier, parent)
{
    Layout *layout = Layout::load(QStringLiteral("heroListCell"), this, contentView());
    if (QWidget *root = layout->root()) {
        // The cell takes the root's size, so the row height follows the layout.
        resize(root->size());
        root->show();
    }
    leftBtn = layout->outlet<Button>(QStringLiteral("leftBtn"));
    centerBtn = layout->outlet<Button>(QStringLiteral("centerBtn"));
    rightBtn = layout->outlet<Button>(QStringLiteral("rightBtn"));
    leftImage = layout->outlet<ImageView>(QStringLiteral("leftImage"));
    centerImage = layout->outlet<ImageView>(QStringLiteral("centerImage"));
    rightImage = layout->outlet<ImageView>(QStringLiteral("rightImage"));
    leftLabel = layout->outlet<Label>(QStringLiteral("leftLabel"));
    centerLabel = layout->outlet<Label>(QStringLiteral("centerLabel"));
    rightLabel = layout->outlet<Label>(QStringLiteral("rightLabel"));
    // The name and the portrait lie on the button: the whole slot takes the tap.
    for (Label *l : {leftLabel.data(), centerLabel.data(), rightLabel.data()})
        if (l)
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
    setBackgroundColor(Qt::transparent);
    // No selection highlight: taps go to the slot buttons, not the row.
    setSelectionStyle(SelectionNone);
}

// Slot 0 is left, 1 centre and 2 right; any other index gives null.
Button *heroListCell::button(int slot) const
{
    switch (slot) {
    case 0:
        return leftBtn;
    case 1:
        return centerBtn;
    case 2:
        return rightBtn;
    default:
        return nullptr;
    }
}

ImageView *heroListCell::image(int slot) const
{
    switch (slot) {
    case 0:
        return leftImage;
    case 1:
        return centerImage;
    case 2:
        return rightImage;
    default:
        return nullptr;
    }
}

Label *heroListCell::label(int slot) const
{
    switch (slot) {
    case 0:
        return leftLabel;
    case 1:
        return centerLabel;
    case 2:
        return rightLabel;
    default:
        return nullptr;
    }
}
