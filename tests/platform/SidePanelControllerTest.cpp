/*
 * Tests SidePanelController with a centre and a right RecordingController inside a
 * NavigationController in a Window. SetUp builds this stack with animations off and a right ledge
 * of 220, then clears the shared log so each test sees only the calls it causes. Both recorders
 * append name:event entries to that log. The tests cover title forwarding and lookup through of(),
 * opening and closing with appearance calls and stateChanged, the tap catcher, a push over the
 * container, and an animated close cut short by another move.
 */
#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "BarButtonItem.h"
#include "Environment.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "RecordingController.h"
#include "SidePanelController.h"
#include "Window.h"

namespace {

class SidePanelControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Environment::instance().setAnimationsEnabled(false);
        centre = new RecordingController(QStringLiteral("centre"), &log);
        right = new RecordingController(QStringLiteral("right"), &log);
        container = new SidePanelController(centre, right);
        // When the panel is open the centre's right edge sits at 220, so x = 220 - width and a
        // 220-point strip of the centre stays on screen.
        container->setRightLedge(220);
        nav = new NavigationController(container);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        // Clears the didLoad and appearance entries produced while the stack was built.
        log.clear();
    }
    void TearDown() override { Environment::instance().setAnimationsEnabled(true); }

    // findChild returns null when there is no such child, hence the ASSERT_NE checks before it is
    // used.
    QWidget *catcher() const { return container->view()->findChild<QWidget *>(QStringLiteral("sidePanelTapCatcher")); }

    QStringList log;
    Window window;
    RecordingController *centre = nullptr;
    RecordingController *right = nullptr;
    SidePanelController *container = nullptr;
    NavigationController *nav = nullptr;
};

} // namespace

TEST_F(SidePanelControllerTest, TheCentreScreenFillsTheBarAndIsFoundFromInside)
{
    EXPECT_EQ(nav->navigationBar()->title(), QStringLiteral("centre"));
    // A title set on the centre's navigationItem must reach both the navigation bar and the
    // container's own title.
    centre->navigationItem()->setTitle(QStringLiteral("新标题"));
    EXPECT_EQ(nav->navigationBar()->title(), QStringLiteral("新标题"));
    EXPECT_EQ(container->title(), QStringLiteral("新标题"));
    EXPECT_EQ(SidePanelController::of(centre), container);
    EXPECT_EQ(SidePanelController::of(right), container);
    // of() finds the container from either child but returns null for the container itself.
    EXPECT_EQ(SidePanelController::of(container), nullptr);
    EXPECT_EQ(centre->navigationController(), nav);
    EXPECT_EQ(window.topViewController(), centre);
    // While closed, the centre fills the container's view.
    EXPECT_EQ(centre->view()->geometry(), container->view()->rect());
    EXPECT_FALSE(right->view()->isVisible());
}

TEST_F(SidePanelControllerTest, OpeningAndClosingMoveTheCentreAndSendThePanelItsAppearanceCalls)
{
    QList<SidePanelController::State> states;
    QObject::connect(container, &SidePanelController::stateChanged, [&](SidePanelController::State s) { states << s; });
    const int width = container->view()->width();

    container->toggleRightPanel(true);
    EXPECT_EQ(container->state(), SidePanelController::RightVisible);
    // e.g. with width 320 the centre's x is -100, leaving 220 points of it at the left.
    EXPECT_EQ(centre->view()->x(), 220 - width);
    EXPECT_TRUE(right->view()->isVisible());
    EXPECT_EQ(log, QStringList({"right:willAppear", "right:didAppear"}));
    ASSERT_NE(catcher(), nullptr);
    EXPECT_TRUE(catcher()->isVisible());

    // The container keeps its geometry on a resize while open.
    container->view()->resize(width, 300);
    // While open, the centre keeps its shifted x and takes the new height.
    EXPECT_EQ(centre->view()->geometry(), QRect(220 - width, 0, width, 300));

    log.clear();
    bool done = false;
    container->showCenterPanel(true, true, [&] { done = true; });
    // With animations off the completion has already run when the call returns.
    EXPECT_TRUE(done);
    EXPECT_EQ(centre->view()->pos(), QPoint(0, 0));
    EXPECT_FALSE(right->view()->isVisible());
    EXPECT_FALSE(catcher()->isVisible());
    EXPECT_EQ(log, QStringList({"right:willDisappear", "right:didDisappear"}));

    // Closing what is closed completes at once and changes nothing.
    done = false;
    log.clear();
    container->showCenterPanel(true, false, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(log.isEmpty());
    // The no-op close emitted nothing, so only the open and the first close appear.
    EXPECT_EQ(states, (QList<SidePanelController::State>{SidePanelController::RightVisible, SidePanelController::CenterVisible}));
}

TEST_F(SidePanelControllerTest, ATapBesideThePanelClosesItAndAPushedScreenCoversAll)
{
    container->showRightPanel(false);
    ASSERT_NE(catcher(), nullptr);
    // The catcher covers exactly the 220-point strip of centre left showing, so a tap there closes
    // the panel.
    EXPECT_EQ(catcher()->geometry(), QRect(0, 0, 220, container->view()->height()));
    QTest::mouseClick(catcher(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(container->state(), SidePanelController::CenterVisible);

    // The centre pushes on the stack the container is in; the container gets the calls.
    container->showRightPanel(false);
    log.clear();
    auto *next = new RecordingController(QStringLiteral("next"), &log);
    // centre's navigationController is the stack the container is in. The expected order is
    // next:didLoad, then willDisappear for centre and right before next:willAppear, then
    // didDisappear for both before next:didAppear.
    centre->navigationController()->pushViewController(next, false);
    EXPECT_EQ(log, QStringList({"next:didLoad", "centre:willDisappear", "right:willDisappear", "next:willAppear",
                                "centre:didDisappear", "right:didDisappear", "next:didAppear"}));
}

TEST_F(SidePanelControllerTest, ABouncingCloseInFlightIsFinishedByTheNextMove)
{
    container->showRightPanel(false);
    // Turned on after the panel has opened, so only the close is animated.
    Environment::instance().setAnimationsEnabled(true);
    int completions = 0;
    container->showCenterPanel(true, true, [&] { ++completions; });
    // The completion has not run yet, but the state is already CenterVisible when the close
    // begins.
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(container->state(), SidePanelController::CenterVisible);
    // Both legs of the bounce end at once, then the panel opens again.
    container->showRightPanel(false);
    // The interrupted close finishes first, running its completion once, and the panel then opens.
    // With the initial open this makes two didAppear entries and one didDisappear.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(container->state(), SidePanelController::RightVisible);
    EXPECT_EQ(centre->view()->x(), 220 - container->view()->width());
    EXPECT_TRUE(right->view()->isVisible());
    EXPECT_EQ(log.count(QStringLiteral("right:didAppear")), 2);
    EXPECT_EQ(log.count(QStringLiteral("right:didDisappear")), 1);
}
