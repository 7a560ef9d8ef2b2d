/*
 * Builds the expanded café row from the layout named "netBarSelectedCell", handed to the collapsed
 * row's constructor, then binds the row's extra labels, buttons and photo strip to that layout's
 * outlets by name.
 */
#include "netBarSelectedCell.h"

#include "Layout.h"

netBarSelectedCell::netBarSelectedCell(const QString &reuseIdentifier, QWidget *parent)
    : netBarCell(QStringLiteral("netBarSelectedCell"), reuseIdentifier, parent)
{
    // The base constructor has already loaded the layout, so its outlets can be looked up here.
    Layout *l = cellLayout();
    mobileLabel = l->outlet<Label>(QStringLiteral("mobileLabel"));
    voteNumLabel = l->outlet<Label>(QStringLiteral("voteNumLabel"));
    supportBtn = l->outlet<Button>(QStringLiteral("supportBtn"));
    navigationBtn = l->outlet<Button>(QStringLiteral("navigationBtn"));
    imageScrollView = l->outlet<ScrollView>(QStringLiteral("imageScrollView"));
    computerLabel = l->outlet<Label>(QStringLiteral("computerLabel"));
    boxLabel = l->outlet<Label>(QStringLiteral("boxLabel"));
}
