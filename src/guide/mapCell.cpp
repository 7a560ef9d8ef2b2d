/*
 * Builds a two-map row from the "mapCell" layout in the content view and sizes the cell to the
 * layout's root. It picks up the button, picture and label of each side. The cell is transparent,
 * cannot be selected and shows no separator.
 */
#include "mapCell.h"

#include "Layout.h"

mapCell::mapCell(const QString &reuseIdentifier, QWidget *parent) : TableViewCell(StyleDefault, reuseIdentifier, parent)
{
    Layout *layout = Layout::load(QStringLiteral("mapCell"), this, contentView());
    if (QWidget *root = layout->root()) {
        resize(root->size());
        root->show();
    }
    // An outlet missing from the layout stays null, so each use of these pointers has to check it.
    leftBtn = layout->outlet<Button>(QStringLiteral("leftBtn"));
    rightBtn = layout->outlet<Button>(QStringLiteral("rightBtn"));
    leftImageView = layout->outlet<ImageView>(QStringLiteral("leftImageView"));
    rightImageView = layout->outlet<ImageView>(QStringLiteral("rightImageView"));
    leftLabel = layout->outlet<Label>(QStringLiteral("leftLabel"));
    rightLabel = layout->outlet<Label>(QStringLiteral("rightLabel"));
    // The name lies on the button: the whole slot takes the tap.
    for (Label *l : {leftLabel.data(), rightLabel.data()})
        if (l)
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
    setBackgroundColor(Qt::transparent);
    setSelectionStyle(SelectionNone);
    setSeparatorVisible(false);
}
