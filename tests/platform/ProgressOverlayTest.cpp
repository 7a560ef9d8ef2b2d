/*
 * Checks that ProgressOverlay::show places a visible overlay over the key window's whole area,
 * with its label, as the widget that receives taps, and that hide() clears visibleOverlay() at
 * once and frees the overlay once deferred deletes run.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include "ProgressOverlay.h"
#include "Window.h"

namespace {

TEST(ProgressOverlay, CoversTheWindowUntilHidden)
{
    Window window;
    window.makeKeyAndVisible();
    QPointer<ProgressOverlay> hud = ProgressOverlay::show(QStringLiteral("正在搜索..."));
    ASSERT_TRUE(hud);
    EXPECT_TRUE(hud->isVisible());
    EXPECT_EQ(hud->parentWidget(), &window);
    EXPECT_EQ(hud->geometry(), window.rect());
    EXPECT_EQ(hud->labelText(), QStringLiteral("正在搜索..."));
    EXPECT_EQ(ProgressOverlay::visibleOverlay(), hud);
    // It takes the taps meant for the screen beneath.
    EXPECT_EQ(window.childAt(160, 300), hud.data());

    hud->hide();
    EXPECT_EQ(ProgressOverlay::visibleOverlay(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hud.isNull());
}

} // namespace
