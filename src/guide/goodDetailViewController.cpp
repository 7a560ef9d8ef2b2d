/*
 * Shows one item's details. viewDidLoad takes the item set on the controller, or looks it up once
 * by goodId. It then fills the title, picture and instruction, plus a description built from the
 * price and a skill text with game-text codes removed and value tokens filled from the database by
 * type. The measured height of that text sizes the bottom scroll view. An item with a recipe also
 * gets a row of component buttons joined by "+" and ending in "=" and the item's own picture, with
 * the description below it. Tapping a component pushes another detail screen for that component's
 * id.
 */
#include "goodDetailViewController.h"

#include <QFont>
#include <QFontMetrics>

#include "BussinessUtil.h"
#include "DBOperator.h"
#include "EquipmentButton.h"
#include "GameText.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "ScrollView.h"
#include "TextView.h"
#include "ViewBorder.h"

namespace {

constexpr int kBorderWidth = 2;
const QColor kBorderColor(85, 85, 85);
const QColor kDescriptionColor(68, 65, 66);
constexpr int kTextWidth = 280;

const QString kNoPicture = QStringLiteral("0000.png");

} // namespace

goodDetailViewController::goodDetailViewController(QObject *parent)
    : BaseViewController(QStringLiteral("goodDetailViewController"), parent)
{
}

QString goodDetailViewController::fillDescription(const QString &description, int type)
{
    QString text = description;
    // "|r" is dropped and "|n" becomes a line break before codes are cut and tokens are filled.
    text.remove(QLatin1String("|r"));
    text.replace(QLatin1String("|n"), QLatin1String("\n"));
    text = GameText::removeTenCharCodes(text, true);

    // Value tokens. What a token is replaced by comes from the catalogue and may hold tokens
    // itself: it is never searched again.
    text = GameText::replaceItemTokens(text, [type](const QString &inner) -> QString {
        QString value;
        // For a token such as "Damage,LevelData", the text before the first comma ("Damage") is
        // the key for the level data. Every other token is looked up whole.
        if (inner.endsWith(QLatin1String(",LevelData")))
            value = DBOperator::getLevelDataByType(type, inner.left(inner.indexOf(QLatin1Char(','))));
        else
            value = DBOperator::getValueByType(type, inner);
        // A missing value becomes an empty string that is not null.
        return value.isNull() ? QStringLiteral("") : value;
    });

    // A loop is needed because one pass turns "\n\n\n" into "\n\n". Repeating it collapses any run
    // of blank lines into one line break.
    while (text.contains(QLatin1String("\n\n")))
        text.replace(QLatin1String("\n\n"), QLatin1String("\n"));
    return text;
}

QString goodDetailViewController::descriptionText(const QString &price, const QString &filledDescription)
{
    // The price goes on the first line and the filled description after "技能:".
    return QStringLiteral("价格：%1\n属性:\n技能:%2").arg(price, filledDescription);
}

void goodDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    goodImageView = outlet<ImageView>(QStringLiteral("goodImageView"));
    instrTextView = outlet<TextView>(QStringLiteral("instrTextView"));
    desLabel = outlet<Label>(QStringLiteral("desLabel"));
    bottomScrollView = outlet<ScrollView>(QStringLiteral("bottomScrollView"));

    // The lookup by goodId happens only when no good has been marked as set. m_hasGood then
    // prevents a second lookup if the view loads again.
    if (!m_hasGood && !goodId.isEmpty()) {
        theGood = DBOperator::queryGoodByid(goodId);
        m_hasGood = true;
    }
    // A type of 0 counts as unset and becomes 2.
    if (type == 0)
        type = 2;

    // The bar holds one line: a game-text line break ("|n") in the name is dropped there.
    setTitle(QString(theGood.name).remove(QStringLiteral("|n")));
    const QPixmap picture = BussinessUtil::imageByName(theGood.icon, kNoPicture);
    if (goodImageView) {
        goodImageView->setImage(picture);
        ViewBorder::apply(goodImageView, kBorderWidth, kBorderColor);
    }
    if (instrTextView)
        instrTextView->setText(theGood.instruction);
    if (!desLabel || !bottomScrollView)
        return;

    QPalette pal = desLabel->palette();
    pal.setColor(QPalette::WindowText, kDescriptionColor);
    desLabel->setPalette(pal);
    QFont font = desLabel->font();
    font.setPixelSize(15);
    desLabel->setFont(font);
    desLabel->setWordWrap(true);
    desLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QString text = descriptionText(theGood.price, fillDescription(theGood.description, type));
    desLabel->setText(text);
    // The height is measured with word wrap in a box 280 wide, taller than any text, inside a
    // label 300 wide.
    const int h = QFontMetrics(font).boundingRect(QRect(0, 0, kTextWidth, 100000), Qt::TextWordWrap, text).height();

    const QStringList recipe = DBOperator::itemsid(theGood.goodID);
    // With no recipe, the description sits at the top and the content is h + 20 high.
    if (recipe.isEmpty()) {
        desLabel->setGeometry(10, 10, 300, h + 10);
        bottomScrollView->setContentSize(QSize(320, h + 20));
        return;
    }

    // With a recipe, the description moves down to y = 80, below the recipe row, and the content
    // grows to h + 100.
    desLabel->setGeometry(10, 80, 300, h + 10);
    auto *heading = new Label(QStringLiteral("合成说明:"));
    heading->setObjectName(QStringLiteral("recipeHeading"));
    heading->setGeometry(10, 3, 300, 20);
    heading->setPalette(pal);
    bottomScrollView->addSubview(heading);

    const int n = int(recipe.size());
    // Component k sits at x = 10 + kRecipeStep × k, with its sign at 58 + kRecipeStep × k. Two
    // components give "A + B =" followed by the result at 10 + 2 × kRecipeStep.
    for (int k = 0; k < n; ++k) {
        const QString componentId = recipe.at(k);
        auto *button = new EquipmentButton;
        button->setObjectName(QStringLiteral("recipeItem%1").arg(k));
        button->setGeometry(10 + kRecipeStep * k, kRecipeTop, kRecipeSize, kRecipeSize);
        // Each component's icon is looked up by its id and falls back to "0000.png".
        button->setBackgroundImage(BussinessUtil::imageByName(DBOperator::queryGoodByid(componentId).icon, kNoPicture));
        button->info = componentId;
        ViewBorder::apply(button, kBorderWidth, kBorderColor);
        connect(button, &QAbstractButton::clicked, this, [this, button] { equipmentDetail(button); });
        bottomScrollView->addSubview(button);

        auto *sign = new Label(k + 1 < n ? QStringLiteral("+") : QStringLiteral("="));
        sign->setObjectName(QStringLiteral("recipeSign%1").arg(k));
        sign->setGeometry(58 + kRecipeStep * k, kRecipeTop, 10, kRecipeSize);
        sign->setAlignment(Qt::AlignCenter);
        sign->setPalette(pal);
        bottomScrollView->addSubview(sign);
    }
    auto *result = new ImageView(picture);
    result->setObjectName(QStringLiteral("recipeResult"));
    result->setGeometry(10 + kRecipeStep * n, kRecipeTop, kRecipeSize, kRecipeSize);
    ViewBorder::apply(result, kBorderWidth, kBorderColor);
    bottomScrollView->addSubview(result);
    bottomScrollView->setContentSize(QSize(320, h + 100));
}

// The new screen gets only the id, and it looks the item up when its own view loads. Without a
// navigation controller, the screen is deleted.
void goodDetailViewController::equipmentDetail(EquipmentButton *sender)
{
    if (!sender)
        return;
    auto *detail = new goodDetailViewController;
    detail->setGoodId(sender->info);
    if (NavigationController *nav = navigationController())
        nav->pushViewController(detail, true);
    else
        delete detail;
}
