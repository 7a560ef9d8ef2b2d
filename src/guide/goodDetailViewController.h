#pragma once

#include <QPointer>
#include <QString>

#include "BaseViewController.h"
#include "Models.h"

class EquipmentButton;
class ImageView;
class Label;
class ScrollView;
class TextView;

// One item of the game database: its picture and usage text, its price and description
// (skill values filled in from the skill table of the game mode the user came from), and,
// for an item made of others, its recipe as a row of tappable components followed by the
// item itself. A tapped component opens its own detail, to any depth.
//
// Opened with setTheGood() (catalogue, hero builds, search) or setGoodId() (a recipe row),
// and setType(): 1 fun-mode skills, 2 normal skills, 3 stage skills; 0 counts as 2.
class goodDetailViewController : public BaseViewController
{
    Q_OBJECT
public:
    // Frames of the recipe row.
    static constexpr int kRecipeTop = 28;
    static constexpr int kRecipeStep = 60;
    static constexpr int kRecipeSize = 46;

    explicit goodDetailViewController(QObject *parent = nullptr);

    Q_INVOKABLE void setTheGood(const goodRule &good) { theGood = good; m_hasGood = true; }
    Q_INVOKABLE void setGoodId(const QString &itemId) { goodId = itemId; }
    Q_INVOKABLE void setType(int skillType) { type = skillType; }

    void viewDidLoad() override;

    // Opens the component the button stands for.
    void equipmentDetail(EquipmentButton *sender);

    // The description as shown: codes removed, value tokens filled from the skill table of
    // type, double line breaks made single.
    static QString fillDescription(const QString &description, int type);
    // The text of desLabel.
    static QString descriptionText(const QString &price, const QString &filledDescription);

    goodRule theGood;
    QString goodId;
    int type = 0;

    QPointer<ImageView> goodImageView;
    QPointer<TextView> instrTextView;
    QPointer<Label> desLabel;
    QPointer<ScrollView> bottomScrollView;

private:
    bool m_hasGood = false;
};
