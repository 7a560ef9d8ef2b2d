/*
 * Builds a filter-panel row from the "heroListRightCell" layout inside the content view and sizes
 * the cell to the layout's root. It records where the layout put the background and title, so
 * cellForRow can move them for one row and put them back for the others.
 */
#include "heroListRightCell.h"

#include "Layout.h"

heroListRightCell::heroListRightCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(StyleDefault, reuseIdentifier, parent)
{
    Layout *layout = Layout::load(QStringLiteral("heroListRightCell"), this, contentView());
    if (QWidget *root = layout->root()) {
        resize(root->size());
        root->show();
    }
    bgImageView = layout->outlet<ImageView>(QStringLiteral("bgImageView"));
    titleLabel = layout->outlet<Label>(QStringLiteral("titleLabel"));
    // An outlet missing from the layout leaves its saved frame as an empty QRect, and cellForRow
    // then works from that.
    if (bgImageView)
        layoutBackgroundFrame = bgImageView->geometry();
    if (titleLabel)
        layoutTitleFrame = titleLabel->geometry();
    setBackgroundColor(Qt::transparent);
    setSelectionStyle(SelectionNone);
}
