#pragma once

#include <QPointer>

#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "TableView.h"
#include "TableViewCell.h"

// One row of the hero grid, from the layout "heroListCell": three slots, each a button
// holding the hero's portrait and name. Hiding a slot's button hides the whole slot.
class heroListCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit heroListCell(const QString &reuseIdentifier = QStringLiteral("Cell"), QWidget *parent = nullptr);

    // Slot 0 is the left one, 1 the centre, 2 the right one.
    Button *button(int slot) const;
    ImageView *image(int slot) const;
    Label *label(int slot) const;

    // Which configuration of the row the cell shows now; a portrait load started for an
    // earlier one no longer fits it.
    quint64 configuration() const { return m_configuration; }
    void setConfiguration(quint64 configuration) { m_configuration = configuration; }

    QPointer<Button> leftBtn;
    QPointer<Button> centerBtn;
    QPointer<Button> rightBtn;
    QPointer<ImageView> leftImage;
    QPointer<ImageView> centerImage;
    QPointer<ImageView> rightImage;
    QPointer<Label> leftLabel;
    QPointer<Label> centerLabel;
    QPointer<Label> rightLabel;

private:
    quint64 m_configuration = 0;
};
