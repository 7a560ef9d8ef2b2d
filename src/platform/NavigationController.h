#pragma once

#include <QList>
#include <QPointer>

#include "ViewController.h"

class NavigationBar;
class Toolbar;
class Transition;

// A stack of screens under a navigation bar. Pushing slides the new screen in from the
// right, popping slides it out; while the stack is on screen, the screen that leaves gets
// viewWillDisappear/viewDidDisappear and the one that shows viewWillAppear/viewDidAppear,
// in the order: leaving willDisappear, showing willAppear, leaving didDisappear, showing
// didAppear. Popped screens are deleted later.
class NavigationController : public ViewController
{
    Q_OBJECT
public:
    explicit NavigationController(ViewController *rootViewController = nullptr, QObject *parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController *controller, bool animated);
    // Returns the popped screen (deleted later), or nullptr when only the root is left.
    ViewController *popViewControllerAnimated(bool animated);
    QList<ViewController *> popToViewController(ViewController *controller, bool animated);
    QList<ViewController *> popToRootViewControllerAnimated(bool animated);

    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    ViewController *visibleViewController() const;
    ViewController *visibleChildViewController() const override { return topViewController(); }

    NavigationBar *navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // The bar of buttons along the bottom, hidden until a screen asks for it; the screens'
    // area ends above it while it is shown.
    Toolbar *toolbar();
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);

    // The area screens are shown in (below the bar when it is shown).
    QRect contentRect() const;

protected:
    void loadView() override;
    QList<ViewController *> childViewControllersForAppearance() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    void layoutChildren();
    void updateBar();
    void install(ViewController *controller);
    void finishRunningTransition();
    // Moves from the current top to 'to' (already in place in m_stack order).
    void transition(ViewController *from, ViewController *to, bool forward, bool animated,
                    const QList<QPointer<ViewController>> &leaving);

    QList<QPointer<ViewController>> m_stack;
    QPointer<NavigationBar> m_bar;
    QPointer<QWidget> m_contentArea;
    QPointer<Transition> m_running;
    bool m_barHidden = false;
    QPointer<Toolbar> m_toolbar;
    bool m_toolbarHidden = true;
};
