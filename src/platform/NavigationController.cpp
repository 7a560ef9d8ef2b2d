/*
 * Keeps a stack of child screens and shows the top one in a content area under a NavigationBar,
 * with an optional Toolbar pinned to the bottom. Pushes and pops edit m_stack first. Once the
 * container view exists, they then call transition(), which installs the new top, refreshes the
 * bar and runs a Transition; its completion hides the old view, ends the appearance callbacks, and
 * releases and deletes popped screens. m_stack holds QPointers, so destroyed screens read null and
 * are skipped by viewControllers() and topViewController(). layoutChildren() recomputes all
 * geometry from contentRect() on every container resize and every bar or toolbar change.
 */
#include "NavigationController.h"

#include <QEvent>

#include "NavigationBar.h"
#include "NavigationItem.h"
#include "Toolbar.h"
#include "Transition.h"

// With no view loaded yet, this push only adopts the root and appends it; loadView() installs it
// later.
NavigationController::NavigationController(ViewController *rootViewController, QObject *parent)
    : ViewController(parent)
{
    if (rootViewController)
        pushViewController(rootViewController, false);
}

NavigationController::~NavigationController()
{
    // Children go first, while the container's widgets still exist.
    for (const auto &vc : std::as_const(m_stack))
        delete vc.data();
}

void NavigationController::loadView()
{
    // The 320x460 default matches the fallback size contentRect() uses while no view exists.
    auto *container = new QWidget;
    container->resize(320, 460);
    m_bar = new NavigationBar(container);
    m_contentArea = new QWidget(container);
    m_contentArea->setObjectName(QStringLiteral("navigationContent"));
    // The bar's back button always pops exactly one screen, animated.
    connect(m_bar, &NavigationBar::backRequested, this, [this] { popViewControllerAnimated(true); });
    // Watching the container's own resize events is what keeps the bar, content area and toolbar
    // sized to it.
    container->installEventFilter(this);
    setView(container);
    m_bar->setVisible(!m_barHidden);
    // Screens pushed before the view existed were never installed, so the current top is placed
    // here.
    if (ViewController *top = topViewController())
        install(top);
    layoutChildren();
    updateBar();
}

bool NavigationController::eventFilter(QObject *watched, QEvent *event)
{
    // Only the container's resizes trigger a relayout; every event is still passed on to the base
    // filter.
    if (watched == m_view && event->type() == QEvent::Resize)
        layoutChildren();
    return ViewController::eventFilter(watched, event);
}

// Example: a 320x460 view with the bar shown and the toolbar hidden gives QRect(0, 44, 320, 416);
// showing the toolbar also takes Toolbar::Height off the bottom.
QRect NavigationController::contentRect() const
{
    const int w = m_view ? m_view->width() : 320;
    const int h = m_view ? m_view->height() : 460;
    const int top = m_barHidden ? 0 : NavigationBar::Height;
    const int bottom = m_toolbarHidden ? 0 : Toolbar::Height;
    return QRect(0, top, w, h - top - bottom);
}

// The toolbar is created lazily and parented to the container view.
Toolbar *NavigationController::toolbar()
{
    if (!m_toolbar) {
        m_toolbar = new Toolbar(view());
        m_toolbar->setVisible(!m_toolbarHidden);
        layoutChildren();
    }
    return m_toolbar;
}

void NavigationController::setToolbarHidden(bool hidden, bool)
{
    if (m_toolbarHidden == hidden)
        return;
    m_toolbarHidden = hidden;
    // Creating the toolbar first means layoutChildren() can position it and apply the new hidden
    // state.
    toolbar();
    layoutChildren();
}

void NavigationController::layoutChildren()
{
    // Before loadView() there is nothing to lay out; m_bar and m_contentArea do not exist yet.
    if (!m_view)
        return;
    const QRect r = contentRect();
    m_bar->setGeometry(0, 0, r.width(), NavigationBar::Height);
    m_bar->setVisible(!m_barHidden);
    m_contentArea->setGeometry(r);
    if (m_toolbar) {
        // The toolbar sits on the container's bottom edge regardless of the bar, and is raised so
        // the content area never covers it.
        m_toolbar->setGeometry(0, m_view->height() - Toolbar::Height, r.width(), Toolbar::Height);
        m_toolbar->setVisible(!m_toolbarHidden);
        m_toolbar->raise();
    }
    // Only child views still parented to the content area are resized; a view moved elsewhere
    // keeps its size.
    for (const auto &vc : std::as_const(m_stack))
        if (vc && vc->isViewLoaded() && vc->view()->parentWidget() == m_contentArea)
            vc->view()->resize(r.size());
}

void NavigationController::install(ViewController *controller)
{
    QWidget *v = controller->view();
    // Reparenting is needed for screens pushed before loading and for views taken out of the area
    // elsewhere.
    if (v->parentWidget() != m_contentArea) {
        v->setParent(m_contentArea);
    }
    // This resets any offset left by a slide, so the installed view always starts at the area's
    // origin.
    v->setGeometry(QRect(QPoint(0, 0), m_contentArea->size()));
    v->show();
}

QList<ViewController *> NavigationController::viewControllers() const
{
    QList<ViewController *> list;
    for (const auto &vc : m_stack)
        if (vc)
            list.append(vc);
    return list;
}

ViewController *NavigationController::topViewController() const
{
    // The stack is scanned from the end so that a destroyed top falls through to the next live
    // screen.
    for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

ViewController *NavigationController::visibleViewController() const
{
    if (ViewController *p = presentedViewController())
        return p;
    return topViewController();
}

QList<ViewController *> NavigationController::childViewControllersForAppearance() const
{
    // Only the top screen receives forwarded appearance callbacks; screens beneath it are treated
    // as hidden.
    if (ViewController *top = topViewController())
        return {top};
    return {};
}

NavigationBar *NavigationController::navigationBar()
{
    // m_bar is created only in loadView(), so the view is requested first.
    view();
    return m_bar;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_barHidden = hidden;
    layoutChildren();
}

void NavigationController::updateBar()
{
    if (!m_bar)
        return;
    // Example: titles "Inbox" then "Mail" show Mail's item with back title "‹ Inbox"; a screen
    // below with an empty title gets a fixed label instead.
    const QList<ViewController *> list = viewControllers();
    ViewController *top = list.isEmpty() ? nullptr : list.last();
    QString backTitle;
    if (list.size() > 1) {
        backTitle = list.at(list.size() - 2)->title();
        if (backTitle.isEmpty())
            backTitle = QStringLiteral("‹ 返回");
        else
            backTitle.prepend(QStringLiteral("‹ "));
    }
    m_bar->setItem(top ? top->navigationItem() : nullptr, backTitle);
}

void NavigationController::finishRunningTransition()
{
    // Settles any slide still running before the stack is changed again, so two transitions never
    // overlap.
    if (m_running)
        m_running->finishNow();
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    // This rejects null, a screen already on this stack, and one that already has a parent or is
    // being presented.
    if (!controller || viewControllers().contains(controller) || controller->parentViewController()
        || controller->presentingViewController()) {
        qWarning("NavigationController: cannot push a screen that is already on screen");
        return;
    }
    finishRunningTransition();
    ViewController *from = topViewController();
    adoptChild(controller);
    m_stack.append(controller);
    // If a pushed screen is destroyed, the bar is rebuilt so it stops showing that screen's item
    // or back title.
    connect(controller, &QObject::destroyed, this, [this] { updateBar(); });
    // Before loading, nothing is on screen, so no transition or appearance calls are made.
    if (!m_view)
        return;
    transition(from, controller, true, animated, {});
}

ViewController *NavigationController::popViewControllerAnimated(bool animated)
{
    const QList<ViewController *> list = viewControllers();
    // A pop needs at least two screens; it pops to the second-to-last one and returns the former
    // top.
    if (list.size() < 2)
        return nullptr;
    const QList<ViewController *> popped = popToViewController(list.at(list.size() - 2), animated);
    return popped.isEmpty() ? nullptr : popped.last();
}

QList<ViewController *> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    const QList<ViewController *> list = viewControllers();
    // With only the root left, popToViewController() finds it already on top and returns an empty
    // list.
    if (list.isEmpty())
        return {};
    return popToViewController(list.first(), animated);
}

QList<ViewController *> NavigationController::popToViewController(ViewController *controller, bool animated)
{
    finishRunningTransition();
    QList<ViewController *> list = viewControllers();
    const int index = list.indexOf(controller);
    // This returns empty when the target is not on the stack or is already the top.
    if (index < 0 || index == list.size() - 1)
        return {};
    ViewController *from = list.last();
    // Example: for stack A,B,C,D popping to B, the popped list is C,D and the slide runs from D
    // back to B.
    const QList<ViewController *> popped = list.mid(index + 1);
    // Leaving screens are held as QPointers because they may be destroyed before the slide ends.
    QList<QPointer<ViewController>> leaving;
    for (ViewController *vc : popped) {
        leaving.append(vc);
        m_stack.removeAll(vc);
    }
    // With no view there is nothing to animate, so popped screens are released and deleted at
    // once.
    if (!m_view) {
        for (ViewController *vc : popped) {
            releaseChild(vc);
            vc->deleteLater();
        }
        return popped;
    }
    transition(from, controller, false, animated, leaving);
    return popped;
}

void NavigationController::transition(ViewController *from, ViewController *to, bool forward, bool animated,
                                      const QList<QPointer<ViewController>> &leaving)
{
    // Appearance callbacks are sent only while this stack is itself appearing or appeared.
    const bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    install(to);
    updateBar();
    const int w = m_contentArea->width();
    // On a push the new view slides over the old one; on a pop the old view slides off above the
    // revealed one.
    if (from && from->isViewLoaded()) {
        if (forward)
            to->view()->raise();
        else
            from->view()->raise();
    }
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    std::vector<Transition::Move> moves;
    if (from && from->isViewLoaded()) {
        // Example with w = 320: a push moves from to -106 while to enters from 320; a pop moves
        // from to 320 while to enters from -106.
        moves.push_back({from->view(), QPoint(0, 0), QPoint(forward ? -w / 3 : w, 0)});
        moves.push_back({to->view(), QPoint(forward ? w : -w / 3, 0), QPoint(0, 0)});
    }
    QPointer<ViewController> pFrom(from), pTo(to);
    QPointer<NavigationController> self(this);
    // The slide is animated only when asked for and on screen. The completion captures QPointers
    // because any of these objects may be gone by then.
    m_running = Transition::run(
        moves, animated && onScreen,
        [self, pFrom, pTo, leaving, onScreen] {
            // The old view is hidden and moved back to the origin for its next install; this is
            // skipped when it is also the destination.
            if (pFrom && pFrom->isViewLoaded() && pFrom != pTo) {
                pFrom->view()->hide();
                pFrom->view()->move(0, 0);
            }
            if (onScreen) {
                if (pFrom)
                    pFrom->endAppearanceTransition();
                if (pTo)
                    pTo->endAppearanceTransition();
            }
            // Each leaving screen that still exists is hidden, released from this controller if
            // the controller survives, and then deleted later.
            for (const auto &vc : leaving) {
                if (!vc)
                    continue;
                if (vc->isViewLoaded())
                    vc->view()->hide();
                if (self)
                    self->releaseChild(vc);
                vc->deleteLater();
            }
        },
        this);
}
