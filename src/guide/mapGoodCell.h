#pragma once

#include <QPointer>

#include "ImageView.h"
#include "Label.h"
#include "TableView.h"
#include "TableViewCell.h"

// One row of a drop list or of the search results, from the layout "mapGoodCell": a
// picture, a name and a description on a background, with a separator picture under it.
class mapGoodCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit mapGoodCell(const QString &reuseIdentifier = QStringLiteral("Cell"), QWidget *parent = nullptr);

    QPointer<ImageView> imageView;
    QPointer<Label> nameLabel;
    QPointer<Label> desLabel;
    QPointer<ImageView> seporateImage;
    QPointer<ImageView> bgImageView;
};
