/*
 * Tests the item detail screen in two ways: the static fillDescription text filter on its own, and
 * the laid-out screen. The screen is shown as the root of a navigation stack after its item and
 * type are passed in by invoking setTheGood and setType by name. Recipe parts are found as direct
 * children of the bottom scroll view's content view by object name. Description geometry is
 * checked against the wrapped text height, measured with the description label's own font. Each
 * test starts from the reset sample database with animations off.
 */
#include <QCoreApplication>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "DBOperator.h"
#include "Environment.h"
#include "EquipmentButton.h"
#include "GuideScreens.h"
#include "GuideTestSupport.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "ScrollView.h"
#include "TextView.h"
#include "ViewBorder.h"
#include "Window.h"
#include "goodDetailViewController.h"

using namespace guidetest;

namespace {

class ItemDetailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerGuideScreens();
        Environment::instance().setAnimationsEnabled(false);
        // Each test reads items and skill values from a fresh sample database.
        resetGameDatabase();
    }

    void TearDown() override
    {
        // The window is removed and its events processed before the global height is restored.
        m_window.reset();
        QCoreApplication::processEvents();
        Environment::instance().setAnimationsEnabled(true);
        Environment::instance().setScreenHeight(480);
    }

    // The detail of an item as a screen that opened it with setTheGood/setType shows it.
    goodDetailViewController *showDetail(const QString &itemId, int type = 0, int height = 480)
    {
        Environment::instance().setScreenHeight(height);
        m_window = std::make_unique<Window>();
        auto *screen = qobject_cast<goodDetailViewController *>(ScreenRegistry::create(QStringLiteral("goodDetailViewController")));
        EXPECT_NE(screen, nullptr);
        // invokeMethod calls by name, so these methods must be known to the meta-object system.
        // The item comes straight from DBOperator, and type 0 skips setType, leaving the screen's
        // own default.
        QMetaObject::invokeMethod(screen, "setTheGood", Q_ARG(goodRule, DBOperator::queryGoodByid(itemId)));
        if (type)
            QMetaObject::invokeMethod(screen, "setType", Q_ARG(int, type));
        m_nav = new NavigationController(screen);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        // Events are processed so the screen has laid itself out before the tests read geometry.
        QCoreApplication::processEvents();
        return screen;
    }

    template<class T>
    static T *child(goodDetailViewController *screen, const QString &name)
    {
        // Searches only direct children of the content view and returns null when no child has
        // that name.
        return screen->bottomScrollView->contentView()->findChild<T *>(name, Qt::FindDirectChildrenOnly);
    }

    static int textHeight(goodDetailViewController *screen)
    {
        // Height of the description wrapped at 280 points, inside a tall bound so that nothing is
        // cut off. The label's frame and the content size are expected to follow from this value.
        return QFontMetrics(screen->desLabel->font())
            .boundingRect(QRect(0, 0, 280, 100000), Qt::TextWordWrap, screen->desLabel->text())
            .height();
    }

    std::unique_ptr<Window> m_window;
    NavigationController *m_nav = nullptr;
};

} // namespace

TEST_F(ItemDetailTest, DescriptionsLoseTheirCodesAndGetTheirSkillValues)
{
    // The test needs A002's stage and normal level data to differ, so that it shows which table
    // the type selects.
    const QString level3 = DBOperator::getLevelDataByType(3, QStringLiteral("A002"));
    const QString level2 = DBOperator::getLevelDataByType(2, QStringLiteral("A002"));
    const QString value2 = DBOperator::getValueByType(2, QStringLiteral("A003,ValueB"));
    ASSERT_FALSE(level3.isEmpty());
    ASSERT_NE(level3, level2);
    ASSERT_FALSE(value2.isEmpty());

    struct Case
    {
        const char *name;
        QString text;
        int type;
        QString expected;
    };
    // Colour codes (|c plus eight hex digits, and |r) are removed, but a |c with too few
    // characters left stays. <Id,Field> tokens become that skill's value for the type: type 3
    // reads the stage skills and type 2 the normal ones. An unknown skill gives empty text, and a
    // "<" without ">" is kept with everything after it.
    const Case cases[] = {
        {"codes", QStringLiteral("|cffffcc00唯一被动：|r攻击力+10"), 2, QStringLiteral("唯一被动：攻击力+10")},
        {"two line codes give one break", QStringLiteral("护甲+8|n|n闪避"), 2, QStringLiteral("护甲+8\n闪避")},
        {"level data of the stage skills", QStringLiteral("造成<A002,LevelData>。"), 3, QStringLiteral("造成%1。").arg(level3)},
        {"level data of the normal skills", QStringLiteral("造成<A002,LevelData>。"), 2, QStringLiteral("造成%1。").arg(level2)},
        {"every occurrence of a token", QStringLiteral("<A003,ValueB>/<A003,ValueB>"), 2, value2 + QLatin1Char('/') + value2},
        {"an unknown skill is removed", QStringLiteral("x<Z999,ValueA>y<Z999,LevelData>z"), 2, QStringLiteral("xyz")},
        {"a code too close to the end stays", QStringLiteral("伤害|cff"), 2, QStringLiteral("伤害|cff")},
        {"an open bracket without close stays", QStringLiteral("a<A003,ValueB>b<c"), 2, QStringLiteral("a%1b<c").arg(value2)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(goodDetailViewController::fillDescription(c.text, c.type), c.expected) << c.name;
}

TEST_F(ItemDetailTest, AValueHoldingItsOwnTokenIsInsertedAsItStands)
{
    // Skill values come with the catalogue update, so a value may hold tokens itself: the
    // text is read once, and what was put in is never read again.
    ASSERT_TRUE(execGameSql(QStringLiteral(
        "update NormalSkill set TypeB='伤害', ValueB='1#<A003,ValueB><A003,ValueB>' where Id='A003'")));
    const QString value = QStringLiteral("<A003,ValueB><A003,ValueB>");
    EXPECT_EQ(goodDetailViewController::fillDescription(QStringLiteral("a<A003,ValueB>b<A003,ValueB>c"), 2),
              QStringLiteral("a%1b%1c").arg(value));
    // The token's value goes in, and the unclosed "<x" after it stays.
    EXPECT_EQ(goodDetailViewController::fillDescription(QStringLiteral("<A003,ValueB><x"), 2), value + QStringLiteral("<x"));
}

TEST_F(ItemDetailTest, ARecipeReadsComponentsPlusComponentsEqualsTheItem)
{
    // 青龙偃月刀 (I004) is made of 精钢刀 (I003) and its scroll (I082).
    goodDetailViewController *screen = showDetail(QStringLiteral("I004"), 1);
    EXPECT_EQ(screen->title(), QStringLiteral("青龙偃月刀"));
    ASSERT_NE(child<Label>(screen, QStringLiteral("recipeHeading")), nullptr);
    EXPECT_EQ(child<Label>(screen, QStringLiteral("recipeHeading"))->text(), QStringLiteral("合成说明:"));
    // Heading at (10, 3). Components 46 wide sit at x 10 and 70, with signs at 58 and 118 between
    // them, and the result sits at 130: one slot every 60 points.
    EXPECT_EQ(child<Label>(screen, QStringLiteral("recipeHeading"))->geometry(), QRect(10, 3, 300, 20));

    auto *first = child<EquipmentButton>(screen, QStringLiteral("recipeItem0"));
    auto *second = child<EquipmentButton>(screen, QStringLiteral("recipeItem1"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->geometry(), QRect(10, 28, 46, 46));
    EXPECT_EQ(second->geometry(), QRect(70, 28, 46, 46));
    EXPECT_EQ(first->info, QStringLiteral("I003"));
    EXPECT_EQ(second->info, QStringLiteral("I082"));
    EXPECT_EQ(child<Label>(screen, QStringLiteral("recipeSign0"))->text(), QStringLiteral("+"));
    EXPECT_EQ(child<Label>(screen, QStringLiteral("recipeSign0"))->x(), 58);
    EXPECT_EQ(child<Label>(screen, QStringLiteral("recipeSign1"))->text(), QStringLiteral("="));
    EXPECT_EQ(child<Label>(screen, QStringLiteral("recipeSign1"))->x(), 118);
    auto *result = child<ImageView>(screen, QStringLiteral("recipeResult"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->geometry(), QRect(130, 28, 46, 46));
    // The first component, the result and the item's picture each carry a 2-point border.
    for (QWidget *framed : {static_cast<QWidget *>(first), static_cast<QWidget *>(result),
                            static_cast<QWidget *>(screen->goodImageView.data())}) {
        ASSERT_NE(ViewBorder::of(framed), nullptr);
        EXPECT_EQ(ViewBorder::of(framed)->borderWidth(), 2);
    }

    // With a recipe the description starts at y 80 and is h + 10 high. The content is h + 100
    // high, its bottom (80 + h + 10) plus 10.
    const int h = textHeight(screen);
    EXPECT_EQ(screen->desLabel->geometry(), QRect(10, 80, 300, h + 10));
    EXPECT_EQ(screen->bottomScrollView->contentSize(), QSize(320, h + 100));
    EXPECT_TRUE(screen->desLabel->text().startsWith(QStringLiteral("价格：600\n属性:\n技能:攻击力+65\n唯一被动·青龙：")));
    // The description text is drawn in RGB (68, 65, 66).
    EXPECT_EQ(screen->desLabel->palette().color(QPalette::WindowText), QColor(68, 65, 66));
    EXPECT_EQ(screen->instrTextView->text(), QStringLiteral("装备后提升攻击力。"));
}

TEST_F(ItemDetailTest, AnItemWithoutRecipeStartsItsDescriptionAtTheTop)
{
    goodDetailViewController *screen = showDetail(QStringLiteral("I001"));
    EXPECT_EQ(child<Label>(screen, QStringLiteral("recipeHeading")), nullptr);
    EXPECT_EQ(child<EquipmentButton>(screen, QStringLiteral("recipeItem0")), nullptr);
    const int h = textHeight(screen);
    // Without a recipe the description starts at y 10, so the content is 10 + h + 10 + 10 = h + 20
    // high.
    EXPECT_EQ(screen->desLabel->geometry(), QRect(10, 10, 300, h + 10));
    EXPECT_EQ(screen->bottomScrollView->contentSize(), QSize(320, h + 20));
    // Search and recipe rows pass no type: the normal skills fill the text.
    EXPECT_EQ(screen->type, 2);
}

TEST_F(ItemDetailTest, AComponentOpensItsOwnDetailWithTheNormalSkills)
{
    // 方天画戟 (I006) holds 倚天剑 (I007), itself made of two swords.
    goodDetailViewController *screen = showDetail(QStringLiteral("I006"), 3);
    auto *component = child<EquipmentButton>(screen, QStringLiteral("recipeItem0"));
    ASSERT_NE(component, nullptr);
    // A component pushes its own detail with type 2, although the screen it comes from has type 3.
    QTest::mouseClick(component, Qt::LeftButton);
    auto *next = qobject_cast<goodDetailViewController *>(m_nav->topViewController());
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, screen);
    EXPECT_EQ(next->goodId, QStringLiteral("I007"));
    EXPECT_EQ(next->type, 2);
    EXPECT_EQ(next->title(), QStringLiteral("倚天剑"));

    // Recipes can be followed further, one pushed screen per step.
    auto *deeper = child<EquipmentButton>(next, QStringLiteral("recipeItem1"));
    ASSERT_NE(deeper, nullptr);
    // Following a recipe one level further pushes a third detail, for I002.
    QTest::mouseClick(deeper, Qt::LeftButton);
    EXPECT_EQ(m_nav->viewControllers().size(), 3);
    EXPECT_EQ(qobject_cast<goodDetailViewController *>(m_nav->topViewController())->theGood.goodID, QStringLiteral("I002"));
}

TEST_F(ItemDetailTest, AnUnknownItemShowsThePlaceholderAndNoRecipe)
{
    Environment::instance().setScreenHeight(480);
    m_window = std::make_unique<Window>();
    // Built directly and given only an id that no item has, without setTheGood.
    auto *screen = new goodDetailViewController;
    screen->setGoodId(QStringLiteral("I999"));
    m_nav = new NavigationController(screen);
    m_window->setRootViewController(m_nav);
    m_window->makeKeyAndVisible();
    EXPECT_TRUE(screen->title().isEmpty());
    EXPECT_EQ(screen->goodImageView->image().toImage(), Image::named(QStringLiteral("0000.png")).toImage());
    // Price, attribute and skill headings remain, with nothing after them.
    EXPECT_EQ(screen->desLabel->text(), QStringLiteral("价格：\n属性:\n技能:"));
    EXPECT_EQ(child<EquipmentButton>(screen, QStringLiteral("recipeItem0")), nullptr);
}

TEST_F(ItemDetailTest, ItemDetailInTheGallery)
{
    for (int height : {480, 568}) {
        // The title, the item's picture, and its recipe's first component.
        goodDetailViewController *screen = showDetail(QStringLiteral("I006"), 1, height);
        const QString recipe = ScreenGallery::save(m_window.get(), QStringLiteral("goodDetailViewController_%1").arg(height));
        EXPECT_TRUE(shotHasBarTitle(recipe, m_window.get()));
        EXPECT_TRUE(shotShows(recipe, m_window.get(), screen->goodImageView));
        EXPECT_TRUE(shotShows(recipe, m_window.get(), child<EquipmentButton>(screen, QStringLiteral("recipeItem0"))));
        screen = showDetail(QStringLiteral("I027"), 3, height);
        const QString plain = ScreenGallery::save(m_window.get(), QStringLiteral("goodDetailViewController_plain_%1").arg(height));
        EXPECT_TRUE(shotHasBarTitle(plain, m_window.get()));
        EXPECT_TRUE(shotShows(plain, m_window.get(), screen->goodImageView));
    }
}

TEST_F(ItemDetailTest, TheTitleKeepsToOneLine)
{
    // 方天画戟's name carries a game-text line break.
    goodDetailViewController *screen = showDetail(QStringLiteral("I006"), 1);
    // The line break in the item's name does not reach the title.
    EXPECT_EQ(screen->title(), QStringLiteral("方天画戟(神兵)"));
}
