#pragma once

#include <QPointer>

#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "TableView.h"
#include "TableViewCell.h"

// One row of a map list, from the layout "mapCell": two maps side by side, each a button
// holding the map's picture and name.
class mapCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit mapCell(const QString &reuseIdentifier = QStringLiteral("Cell"), QWidget *parent = nullptr);

    QPointer<Button> leftBtn;
    QPointer<Button> rightBtn;
    QPointer<ImageView> leftImageView;
    QPointer<ImageView> rightImageView;
    QPointer<Label> leftLabel;
    QPointer<Label> rightLabel;
};
