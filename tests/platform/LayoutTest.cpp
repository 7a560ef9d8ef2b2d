/*
 * Tests for Layout, which loads a named layout resource into a tree of widgets and hands out typed
 * outlets by name, and for ViewController, which builds its view from such a layout. Layout picks
 * a resource variant from the screen height in Environment, and records every outlet it cannot
 * supply both on the Layout and in a process-wide list. Both Environment and that list outlive a
 * test, so the fixture resets them around each one. Callers own the returned root widget and
 * delete it themselves.
 */
#include <QObject>

#include <gtest/gtest.h>

#include "Button.h"
#include "Environment.h"
#include "ImageView.h"
#include "PageControl.h"
#include "ScrollView.h"
#include "TableView.h"
#include "TextField.h"
#include "Label.h"
#include "Layout.h"
#include "ViewController.h"

namespace {

class LayoutTest : public ::testing::Test
{
protected:
    // Clearing before each test means every expectation on missingOutlets() sees only this test's
    // entries.
    void SetUp() override { Layout::clearMissingOutlets(); }
    void TearDown() override
    {
        // The variant tests change the shared screen height; putting it back to 480 keeps later
        // tests on the default-height resources.
        Environment::instance().setScreenHeight(480);
        Layout::clearMissingOutlets();
    }
    // Passed as owner to every load. The tests delete only the root widgets and never the Layout
    // objects.
    QObject owner;
};

// One row of the variant table: the screen height to set, the layout name to load, the resource
// path expected back, and whether a view named tallOnly should exist.
struct VariantCase
{
    int screenHeight;
    const char *name;
    const char *resource;
    bool tallOnlyPart;
};

class LayoutVariantTest : public LayoutTest, public ::testing::WithParamInterface<VariantCase>
{
};

TEST_P(LayoutVariantTest, TallScreenTakesThe568VariantWhenThereIsOne)
{
    const VariantCase c = GetParam();
    Environment::instance().setScreenHeight(c.screenHeight);
    Layout *layout = Layout::load(QString::fromLatin1(c.name), &owner);
    ASSERT_TRUE(layout->isLoaded());
    EXPECT_EQ(layout->resource(), QString::fromLatin1(c.resource));
    // Only the 568 resource defines tallOnly, so this shows which file was actually parsed, not
    // just which path was reported.
    EXPECT_EQ(layout->find(QStringLiteral("tallOnly")) != nullptr, c.tallOnlyPart);
    // The caller owns the root widget, so it is freed here.
    delete layout->root();
}

// test_screen has a 568 variant and switches to it at height 568. test_plain has none, so it stays
// on its single resource at both heights.
INSTANTIATE_TEST_SUITE_P(Variants, LayoutVariantTest,
                         ::testing::Values(VariantCase{480, "test_screen", ":/layouts/test_screen.ui", false},
                                           VariantCase{568, "test_screen", ":/layouts/test_screen_568.ui", true},
                                           VariantCase{480, "test_plain", ":/layouts/test_plain.ui", false},
                                           VariantCase{568, "test_plain", ":/layouts/test_plain.ui", false}));

TEST_F(LayoutTest, OurViewClassesComeOutOfLayoutsWithTheirProperties)
{
    Layout *layout = Layout::load(QStringLiteral("test_screen"), &owner);
    std::unique_ptr<QWidget> root(layout->root());

    auto *ok = layout->outlet<Button>(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->tag(), 3);
    EXPECT_EQ(ok->title(), QStringLiteral("确定"));
    EXPECT_FALSE(ok->backgroundImage().isNull());
    EXPECT_EQ(ok->geometry(), QRect(20, 20, 120, 40));

    auto *picture = layout->outlet<ImageView>(QStringLiteral("picture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->contentMode(), ImageView::ScaleAspectFit);
    EXPECT_TRUE(picture->isUserInteractionEnabled());
    EXPECT_FALSE(picture->image().isNull());

    // Every label of a layout shows its text as it is, markup included.
    auto *label = layout->outlet<Label>(QStringLiteral("titleLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>short</b>"));

    // Tags 9 and 7 are found by searching the tree under the root. No view carries tag 42, so that
    // search yields nullptr.
    EXPECT_EQ(Layout::viewWithTag(root.get(), 9), layout->find(QStringLiteral("panel")));
    EXPECT_EQ(Layout::viewWithTag(root.get(), 7), picture);
    EXPECT_EQ(Layout::viewWithTag(root.get(), 42), nullptr);
    // Every outlet asked for above existed with the right type, so neither the per-layout list nor
    // the global list gains an entry.
    EXPECT_TRUE(layout->missing().isEmpty());
    EXPECT_TRUE(Layout::missingOutlets().isEmpty());
}

TEST_F(LayoutTest, EveryPlatformViewClassCanBeNamedInALayout)
{
    Layout *layout = Layout::load(QStringLiteral("test_plain"), &owner);
    std::unique_ptr<QWidget> root(layout->root());
    EXPECT_NE(layout->outlet<ScrollView>(QStringLiteral("scroller")), nullptr);
    EXPECT_NE(layout->outlet<TableView>(QStringLiteral("table")), nullptr);
    EXPECT_NE(layout->outlet<TextField>(QStringLiteral("field")), nullptr);
    EXPECT_NE(layout->outlet<PageControl>(QStringLiteral("pager")), nullptr);
    EXPECT_TRUE(Layout::missingOutlets().isEmpty());
}

TEST_F(LayoutTest, MissingAndMistypedOutletsAreRecorded)
{
    Layout *layout = Layout::load(QStringLiteral("test_screen"), &owner);
    std::unique_ptr<QWidget> root(layout->root());
    EXPECT_EQ(layout->outlet<Button>(QStringLiteral("noSuchButton")), nullptr);
    // The view exists but the cast fails, and that counts as missing just like an absent name.
    EXPECT_EQ(layout->outlet<Button>(QStringLiteral("picture")), nullptr) << "an ImageView is not a Button";
    // The per-layout list holds bare names in the order they were asked for. The global list
    // prefixes each with the layout name and a dot.
    EXPECT_EQ(layout->missing(), QStringList({"noSuchButton", "picture"}));
    EXPECT_EQ(Layout::missingOutlets(), QStringList({"test_screen.noSuchButton", "test_screen.picture"}));
}

TEST_F(LayoutTest, MissingLayoutGivesAnEmptyViewAndIsRecorded)
{
    // The second name points at a real layout through a relative path, yet the test expects it to
    // load no more than an absent name does.
    for (const QString &name : {QStringLiteral("test_absent"), QStringLiteral("../layouts/test_screen")}) {
        Layout *layout = Layout::load(name, &owner);
        std::unique_ptr<QWidget> root(layout->root());
        EXPECT_FALSE(layout->isLoaded()) << name.toStdString();
        // Even an unloaded layout gives a root widget, so callers never have to check for null.
        ASSERT_NE(layout->root(), nullptr);
        EXPECT_EQ(layout->outlet<Button>(QStringLiteral("okButton")), nullptr);
    }
    // With no outlet in question, the global entry is the layout name followed by an empty outlet
    // part.
    EXPECT_TRUE(Layout::missingOutlets().contains(QStringLiteral("test_absent.")));
}

TEST_F(LayoutTest, ScreenTakesItsViewAndOutletsFromItsLayout)
{
    ViewController screen(QStringLiteral("test_screen"));
    auto *ok = screen.outlet<Button>(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    // Sharing a window with the controller's view shows the outlet sits inside the widget tree the
    // controller took from the layout.
    EXPECT_EQ(ok->window(), screen.view());
    EXPECT_EQ(screen.view()->size(), QSize(320, 460));
    EXPECT_EQ(screen.layout()->name(), QStringLiteral("test_screen"));
}

} // namespace
