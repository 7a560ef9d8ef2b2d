#include <gtest/gtest.h>

#include <QTimer>

#include "Toast.h"
#include "Window.h"

namespace {

TEST(Toast, ReplacesTheShowingOneAndHidesAfterTwoSeconds)
{
    Window window;
    window.makeKeyAndVisible();

    Toast::show(QStringLiteral("第一条"));
    Toast *first = Toast::current();
    Toast::show(QStringLiteral("暂未开放，尽请期待"));
    EXPECT_EQ(Toast::current(), first) << "one toast at a time, nothing queued";
    EXPECT_EQ(Toast::lastText(), QStringLiteral("暂未开放，尽请期待"));
    EXPECT_EQ(Toast::current()->text(), QStringLiteral("暂未开放，尽请期待"));
    EXPECT_TRUE(Toast::isShowing());
    EXPECT_TRUE(Toast::timer()->isActive());
    EXPECT_EQ(Toast::timer()->interval(), 2000);

    // At the bottom of the window, centred.
    const QRect g = Toast::current()->geometry();
    EXPECT_EQ(g.bottom() + 1, window.height() - Toast::BottomMargin);
    EXPECT_LE(qAbs(g.center().x() - window.width() / 2), 1);

    Toast::fireTimer();
    EXPECT_FALSE(Toast::isShowing());
    EXPECT_EQ(Toast::lastText(), QStringLiteral("暂未开放，尽请期待"));

    // Markup in a toast is shown as it is.
    Toast::show(QStringLiteral("<b>x</b>"));
    EXPECT_EQ(Toast::current()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(Toast::isShowing());
    Toast::fireTimer();
}

} // namespace
