#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "ViewController.h"

class Transition;

// A container with a centre screen and a panel screen on its right. The panel lies under
// the centre; opening it slides the centre to the left until only rightLedge() points of
// it stay visible at the left edge, and the panel shows in the strip beside them. While
// the panel is open, a tap on the visible part of the centre closes it.
//
// The centre screen's navigation item is the container's: its title and bar buttons show
// in the bar of the navigation stack the container is in. The centre always gets the
// container's appearance calls; the panel gets them while it is open, and when it opens
// or closes.
class SidePanelController : public ViewController
{
    Q_OBJECT
public:
    enum State { CenterVisible, RightVisible };
    Q_ENUM(State)

    // How far a bouncing close carries the centre past its place before it settles.
    static constexpr int BounceDistance = 12;

    // Takes both screens over.
    SidePanelController(ViewController *centerPanel, ViewController *rightPanel, QObject *parent = nullptr);
    ~SidePanelController() override;

    ViewController *centerPanel() const { return m_center; }
    ViewController *rightPanel() const { return m_right; }

    // The width of the centre that stays visible while the panel is open.
    int rightLedge() const { return m_ledge; }
    void setRightLedge(int ledge);

    State state() const { return m_state; }

    // Whether a tap on the visible part of the centre closes the panel (the default). Off,
    // the panel closes only when told to, and the centre takes taps while it is open.
    void setClosesOnCenterTap(bool on) { m_closesOnCenterTap = on; }

    void toggleRightPanel(bool animated);
    void showRightPanel(bool animated);
    // Closes the panel. With bounce, the centre overshoots its place a little first.
    // completion runs once the centre is back in place (at once when nothing was open).
    void showCenterPanel(bool animated, bool bounce = false, std::function<void()> completion = {});

    // The side-panel container that holds screen (or one of its containers), or nullptr.
    static SidePanelController *of(const ViewController *screen);

    ViewController *visibleChildViewController() const override { return m_center; }

Q_SIGNALS:
    void stateChanged(SidePanelController::State state);

protected:
    void loadView() override;
    QList<ViewController *> childViewControllersForAppearance() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPanels();
    QPoint centerOrigin() const;
    void finishRunningTransition();
    void setState(State state);

    QPointer<ViewController> m_center;
    QPointer<ViewController> m_right;
    QPointer<QWidget> m_tapCatcher;
    QPointer<Transition> m_running;
    int m_ledge = 220;
    bool m_closesOnCenterTap = true;
    State m_state = CenterVisible;
};
