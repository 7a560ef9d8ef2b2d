/*
 * Checks how Toolbar lays out a row of fixed spaces, flexible spaces and buttons in a 320 px bar.
 * A second setItems swaps one button for another and must leave the old one hidden. Disabling an
 * item must stop its taps.
 */
#include <QAbstractButton>
#include <QPixmap>

#include <gtest/gtest.h>

#include "BarButtonItem.h"
#include "Toolbar.h"

namespace {

TEST(ToolbarTest, SpacesShareTheWidthAndSwappedItemsLeave)
{
    Toolbar bar;
    bar.resize(320, Toolbar::Height);
    QPixmap arrow(36, 40);
    // Image items take the 36 by 40 pixmap with a width of 18 and a drop of 2 px, as the layout
    // checks below show.
    BarButtonItem *back = Toolbar::imageItem(arrow, 18, 2, &bar);
    BarButtonItem *forward = Toolbar::imageItem(arrow, 18, 2, &bar);
    BarButtonItem *stop = Toolbar::systemItem(Toolbar::Stop, &bar);
    BarButtonItem *reload = Toolbar::systemItem(Toolbar::Refresh, &bar);
    BarButtonItem *action = Toolbar::systemItem(Toolbar::Action, &bar);
    auto items = [&](BarButtonItem *third) {
        return QList<Toolbar::Item>{Toolbar::fixedSpace(5), Toolbar::button(back), Toolbar::flexibleSpace(),
                                    Toolbar::button(forward), Toolbar::flexibleSpace(), Toolbar::button(third),
                                    Toolbar::flexibleSpace(), Toolbar::button(action), Toolbar::fixedSpace(5)};
    };
    bar.setItems(items(stop));
    bar.show();

    // 320 - (5 + 18 + 18 + 44 + 44 + 5) = 186 points shared by three flexible spaces.
    EXPECT_EQ(back->view()->x(), 5);
    // Arrows are 18 wide and system items 44, leaving 186 / 3 = 62 per flexible space. Forward
    // sits at 5 + 18 + 62 = 85, stop at 85 + 18 + 62 = 165 and action at 165 + 44 + 62 = 271,
    // ending at 271 + 44 = 315.
    EXPECT_EQ(forward->view()->x(), 85);
    EXPECT_EQ(stop->view()->x(), 165);
    EXPECT_EQ(action->view()->x(), 271);
    EXPECT_EQ(action->view()->geometry().right() + 1, 315);
    EXPECT_EQ(back->view()->y(), stop->view()->y() + 2) << "the arrows sit 2 points lower";
    EXPECT_EQ(Toolbar::systemKind(stop), Toolbar::Stop);
    EXPECT_EQ(Toolbar::systemKind(back), -1);

    // An item not in the new list leaves: stop's view is hidden and reload takes its place at x =
    // 165.
    bar.setItems(items(reload));
    EXPECT_EQ(bar.buttonItems(), (QList<BarButtonItem *>{back, forward, reload, action}));
    EXPECT_FALSE(stop->view()->isVisible());
    EXPECT_TRUE(reload->view()->isVisible());
    EXPECT_EQ(reload->view()->x(), 165);

    action->setEnabled(false);
    EXPECT_FALSE(action->view()->isEnabled());
    int taps = 0;
    QObject::connect(action, &BarButtonItem::triggered, [&] { ++taps; });
    // Clicks the view directly; triggered must not fire while the item is disabled.
    static_cast<QAbstractButton *>(action->view())->click();
    EXPECT_EQ(taps, 0) << "a disabled item does not react";
    action->setEnabled(true);
    static_cast<QAbstractButton *>(action->view())->click();
    EXPECT_EQ(taps, 1);
}

} // namespace
