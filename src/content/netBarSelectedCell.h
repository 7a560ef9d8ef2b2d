#pragma once

#include "ScrollView.h"
#include "netBarCell.h"

// The expanded café row, from the layout "netBarSelectedCell": the collapsed row's parts plus
// the telephone, the vote count with the support button, the hand-off button and the photo
// strip. computerLabel and boxLabel stay as the layout has them.
class netBarSelectedCell : public netBarCell
{
    Q_OBJECT
public:
    static constexpr int kHeight = 160;

    explicit netBarSelectedCell(const QString &reuseIdentifier = {}, QWidget *parent = nullptr);

    QPointer<Label> mobileLabel;
    QPointer<Label> voteNumLabel;
    QPointer<Button> supportBtn;
    QPointer<Button> navigationBtn;
    QPointer<ScrollView> imageScrollView;
    QPointer<Label> computerLabel;
    QPointer<Label> boxLabel;
};
