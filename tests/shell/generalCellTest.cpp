/*
 * Builds one generalCell and checks that its layout binds every outlet, that it has its fixed
 * identifier and 40-point height, and that its title label is the layout's plain-text label.
 */
#include <gtest/gtest.h>

#include "Layout.h"
#include "generalCell.h"

namespace {

TEST(generalCellTest, IsMadeFromItsLayoutWithItsFourOutlets)
{
    Layout::clearMissingOutlets();
    generalCell cell;
    EXPECT_TRUE(Layout::missingOutlets().isEmpty()) << Layout::missingOutlets().join(", ").toStdString();
    EXPECT_EQ(cell.reuseIdentifier(), QStringLiteral("Cell"));
    EXPECT_EQ(cell.height(), 40);
    ASSERT_TRUE(cell.bgImageView() && cell.accessoryImageView() && cell.textLabel() && cell.detailLabel());
    // The title is the layout's label, not the platform row's own.
    EXPECT_NE(cell.textLabel(), static_cast<TableViewCell &>(cell).textLabel());
    EXPECT_TRUE(cell.contentView()->isAncestorOf(cell.textLabel()));
    EXPECT_TRUE(cell.accessoryImageView()->isHidden()) << "the lists that want it show it";
    // Markup-like text is set to show that the label stays plain text, so the tags are shown
    // literally instead of being rendered.
    cell.textLabel()->setText(QStringLiteral("<b>清除图片缓存</b>"));
    EXPECT_EQ(cell.textLabel()->textFormat(), Qt::PlainText);
}

} // namespace
