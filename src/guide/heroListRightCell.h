#pragma once

#include <QPointer>

#include "ImageView.h"
#include "Label.h"
#include "TableView.h"
#include "TableViewCell.h"

// One row of the hero filter panel, from the layout "heroListRightCell": a background
// picture and the row's text, in the strip of the panel that shows beside the grid.
class heroListRightCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit heroListRightCell(const QString &reuseIdentifier = QStringLiteral("Cell"), QWidget *parent = nullptr);

    QPointer<ImageView> bgImageView;
    QPointer<Label> titleLabel;
    // Where the layout puts the two (rows may move them and put them back).
    QRect layoutBackgroundFrame;
    QRect layoutTitleFrame;
};
