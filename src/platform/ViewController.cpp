/*
 * Manages one screen's view, which is made on first use, along with its container link, its
 * appearance state and full-screen modal presentation. view() runs loadView() and then
 * viewDidLoad(). The begin/end appearance calls move m_appearance, fire the callbacks and recurse
 * into children. Presentation links the outermost controller to the presented one through
 * m_presented and m_presenting, and slides the view with a Transition. One shared Transition
 * pointer makes presentations and dismissals run one after another.
 */
#include "ViewController.h"

#include "Environment.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "Transition.h"
#include "Window.h"

namespace {
// Presentations and dismissals run one at a time; a new one finishes the running one first.
QPointer<Transition> &presentationTransition()
{
    // QPointer clears itself once the stored transition object is destroyed, and
    // finishRunningPresentation() then does nothing.
    static QPointer<Transition> t;
    return t;
}

void finishRunningPresentation()
{
    if (Transition *t = presentationTransition())
        t->finishNow();
}

void makeWhite(QWidget *w)
{
    // Only widgets with no fill and no style sheet are changed, so a background or style that was
    // set already is kept.
    if (!w->autoFillBackground() && w->styleSheet().isEmpty()) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, Qt::white);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
}
} // namespace

ViewController::ViewController(QObject *parent) : QObject(parent) {}

ViewController::ViewController(const QString &layoutName, QObject *parent)
    : QObject(parent), m_layoutName(layoutName)
{
}

ViewController::~ViewController()
{
    delete m_view.data();
}

QWidget *ViewController::view()
{
    // The QPointer becomes null if the widget is destroyed, and the next call then runs loadView()
    // and viewDidLoad() again.
    if (!m_view) {
        loadView();
        // A loadView() override that sets no view still ends up with a plain widget.
        if (!m_view)
            setView(new QWidget);
        makeWhite(m_view);
        viewDidLoad();
    }
    return m_view;
}

void ViewController::loadView()
{
    const auto &env = Environment::instance();
    QWidget *v = nullptr;
    if (!m_layoutName.isEmpty()) {
        m_layout = Layout::load(m_layoutName, this);
        v = m_layout->root();
    }
    // `!v` is tested first, so m_layout is never dereferenced when no layout name was given. A
    // failed load keeps its root if there is one and is sized to the screen minus the status bar.
    if (!v || !m_layout->isLoaded()) {
        v = v ? v : new QWidget;
        v->resize(env.screenWidth(), env.screenHeight() - Window::StatusBarHeight);
    }
    setView(v);
}

void ViewController::setView(QWidget *view)
{
    // Setting the current view again must return early, or the delete below would destroy the
    // widget being kept.
    if (m_view == view)
        return;
    delete m_view.data();
    m_view = view;
}

NavigationItem *ViewController::navigationItem()
{
    if (!m_navigationItem)
        m_navigationItem = new NavigationItem(this);
    return m_navigationItem;
}

QString ViewController::title() const
{
    return m_navigationItem ? m_navigationItem->title() : QString();
}

void ViewController::setTitle(const QString &title)
{
    navigationItem()->setTitle(title);
}

NavigationController *ViewController::navigationController() const
{
    // The search starts at the parent, not this, so a navigation controller asking this finds an
    // enclosing one.
    for (ViewController *p = m_parentController; p; p = p->m_parentController)
        if (auto *nav = qobject_cast<NavigationController *>(p))
            return nav;
    return nullptr;
}

Window *ViewController::window() const
{
    if (!m_view)
        return nullptr;
    return qobject_cast<Window *>(m_view->window());
}

ViewController *ViewController::outermostController()
{
    ViewController *vc = this;
    while (vc->m_parentController)
        vc = vc->m_parentController;
    return vc;
}

ViewController *ViewController::presentingViewController() const
{
    // Presentation links live only on the outermost container, so a child in a stack reports its
    // container's presentation.
    return const_cast<ViewController *>(this)->outermostController()->m_presenting;
}

ViewController *ViewController::presentedViewController() const
{
    return const_cast<ViewController *>(this)->outermostController()->m_presented;
}

QList<ViewController *> ViewController::childViewControllersForAppearance() const
{
    return {};
}

void ViewController::adoptChild(ViewController *child)
{
    // Sets both the QObject parent, which owns the child, and the container link; releaseChild()
    // clears only the link.
    child->setParent(this);
    child->m_parentController = this;
}

void ViewController::releaseChild(ViewController *child)
{
    if (child && child->m_parentController == this)
        child->m_parentController = nullptr;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    const Appearance target = appearing ? Appearance::Appearing : Appearance::Disappearing;
    // A second begin in the same direction is ignored. For example, two appearing begins fire
    // viewWillAppear once.
    const bool alreadyThere = appearing
        ? (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared)
        : (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared);
    if (alreadyThere)
        return;
    // Loading the view first makes viewDidLoad come before the first will-callback.
    view();
    m_appearance = target;
    m_transitionAnimated = animated;
    // The callback may delete this controller, and the QPointer catches that before the children
    // are reached.
    QPointer<ViewController> self(this);
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    if (!self)
        return;
    for (ViewController *child : childViewControllersForAppearance())
        if (child)
            child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    QPointer<ViewController> self(this);
    // Only a pending Appearing or Disappearing is completed; in a settled state the call does
    // nothing.
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_transitionAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_transitionAnimated);
    } else {
        return;
    }
    if (!self)
        return;
    for (ViewController *child : childViewControllersForAppearance())
        if (child)
            child->endAppearanceTransition();
}

void ViewController::presentViewController(ViewController *controller, bool animated,
                                           std::function<void()> completion)
{
    if (!controller || controller == this)
        return;
    // A controller already inside a container or already presented is refused and left as it is.
    if (controller->m_parentController || controller->m_presenting) {
        qWarning("ViewController: %s is already on screen and cannot be presented",
                 controller->metaObject()->className());
        return;
    }
    // Finishing the running transition first settles any pending m_presented or m_beingDismissed
    // before the checks below.
    finishRunningPresentation();
    ViewController *presenter = outermostController();
    Window *win = presenter->window();
    if (!win || presenter->m_presented || presenter->m_beingDismissed) {
        qWarning("ViewController: cannot present %s from %s (%s)", controller->metaObject()->className(),
                 presenter->metaObject()->className(),
                 win ? "it already presents a screen" : "it is not in a window");
        // A refused controller with no QObject parent is scheduled for deletion, since nothing
        // else owns it.
        if (!controller->parent())
            controller->deleteLater();
        return;
    }

    presenter->m_presented = controller;
    controller->m_presenting = presenter;
    controller->setParent(presenter);

    QWidget *content = win->contentView();
    QWidget *view = controller->view();
    view->setParent(content);
    view->setGeometry(content->rect());
    view->raise();
    view->show();

    // The covered screen begins before the presented one, matching the order the header promises.
    presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    QPointer<ViewController> p(presenter), c(controller);
    presentationTransition() = Transition::run(
        {{view, QPoint(0, content->height()), QPoint(0, 0)}}, animated,
        [p, c, completion = std::move(completion)] {
            // The covered view is hidden only if the presentation still stands, so a dismissal
            // that cut this transition short keeps it visible.
            if (p && p->m_view && c && p->m_presented == c)
                p->m_view->hide();
            if (p)
                p->endAppearanceTransition();
            if (c)
                c->endAppearanceTransition();
            if (completion && c)
                completion();
        },
        win);
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    ViewController *outer = outermostController();
    // Both branches act on the presenting side, so calling this from the presenter or from the
    // presented screen closes the same presentation.
    if (outer->m_presented)
        outer->dismissPresented(animated, std::move(completion));
    else if (outer->m_presenting)
        outer->m_presenting->dismissPresented(animated, std::move(completion));
}

void ViewController::dismissPresented(bool animated, std::function<void()> completion)
{
    finishRunningPresentation();
    ViewController *first = m_presented;
    // m_beingDismissed makes a second dismissal of the same screen a no-op.
    if (!first || first->m_beingDismissed)
        return;

    // The whole chain above this screen goes; only the top one is seen leaving.
    QList<QPointer<ViewController>> chain;
    // Follows m_presented upward and flags each controller. For example, if A presents B and B
    // presents C, dismissing from A gives the chain B, C, and C is the top.
    for (ViewController *vc = first; vc; vc = vc->m_presented) {
        vc->m_beingDismissed = true;
        chain.append(vc);
    }
    ViewController *top = chain.last();
    // The link is cleared before the animation, so this screen can present again at once; a new
    // presentation first finishes this transition.
    m_presented = nullptr;

    Window *win = window() ? window() : top->window();
    const int height = win ? win->contentView()->height() : (top->m_view ? top->m_view->height() : 0);
    // The covered view is shown again beneath the top view, which is raised so it slides away
    // above everything.
    if (m_view) {
        m_view->show();
        if (top->m_view)
            top->m_view->raise();
    }
    // Screens in the middle of the chain are hidden at once, so only the top one is seen leaving.
    for (const auto &vc : chain)
        if (vc != top && vc->m_view)
            vc->m_view->hide();

    top->beginAppearanceTransition(false, animated);
    beginAppearanceTransition(true, animated);
    QPointer<ViewController> self(this);
    presentationTransition() = Transition::run(
        {{top->m_view, QPoint(0, 0), QPoint(0, height)}}, animated,
        [self, chain, completion = std::move(completion)] {
            // Only the top got a begin call, so only it gets the matching end here.
            if (!chain.isEmpty() && chain.last())
                chain.last()->endAppearanceTransition();
            for (const auto &vc : chain) {
                if (!vc)
                    continue;
                if (vc->m_view)
                    vc->m_view->hide();
                // Each controller in the chain is unlinked and deleted later, after its view is
                // hidden.
                vc->m_presenting = nullptr;
                vc->deleteLater();
            }
            if (self)
                self->endAppearanceTransition();
            if (completion)
                completion();
        },
        win ? static_cast<QObject *>(win) : static_cast<QObject *>(this));
}
