/*
 * Holds a centre screen and a right panel screen under one root view. The right panel lies beneath
 * the centre, which slides left to uncover it, keeping a ledge of the centre visible. Opening and
 * closing run as Transitions on the centre view and bracket the right panel's appearance calls.
 * The running transition is always finished before a new one starts. While open, a tap catcher
 * over the ledge closes the panel.
 */
#include "SidePanelController.h"

#include <QEvent>
#include <QMouseEvent>

#include "NavigationItem.h"
#include "Transition.h"

namespace {

// Lies over the visible part of the centre while the panel is open: a tap there closes
// the panel, and nothing of the centre reacts underneath.
class TapCatcher : public QWidget
{
public:
    TapCatcher(QWidget *parent, std::function<void()> onTap) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("sidePanelTapCatcher"));
    }

protected:
    // The press is accepted so that nothing under the catcher sees it.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // A tap counts only when the release happens inside the catcher, so a press dragged off it
        // does nothing.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

SidePanelController::SidePanelController(ViewController *centerPanel, ViewController *rightPanel, QObject *parent)
    : ViewController(parent), m_center(centerPanel), m_right(rightPanel)
{
    if (m_center) {
        adoptChild(m_center);
        // The bar shows what the centre screen sets up for itself.
        m_navigationItem = m_center->navigationItem();
    }
    if (m_right)
        adoptChild(m_right);
}

SidePanelController::~SidePanelController()
{
    finishRunningTransition();
    m_navigationItem = nullptr;
    // Children go first, while the container's widgets still exist.
    delete m_center.data();
    delete m_right.data();
}

SidePanelController *SidePanelController::of(const ViewController *screen)
{
    // The search starts at the screen's parent, so a SidePanelController passed in itself is not
    // returned.
    for (ViewController *p = screen ? screen->parentViewController() : nullptr; p; p = p->parentViewController())
        if (auto *container = qobject_cast<SidePanelController *>(p))
            return container;
    return nullptr;
}

void SidePanelController::setRightLedge(int ledge)
{
    // A negative ledge is treated as 0, which slides the centre fully out of view.
    m_ledge = qMax(0, ledge);
    layoutPanels();
}

void SidePanelController::loadView()
{
    auto *root = new QWidget;
    root->resize(320, 416);
    root->installEventFilter(this);
    setView(root);
    if (m_right) {
        m_right->view()->setParent(root);
        // The right view goes under the centre, which is raised above it afterwards.
        m_right->view()->setVisible(m_state == RightVisible);
    }
    if (m_center) {
        m_center->view()->setParent(root);
        m_center->view()->show();
        m_center->view()->raise();
    }
    layoutPanels();
}

bool SidePanelController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Resize)
        layoutPanels();
    return ViewController::eventFilter(watched, event);
}

QPoint SidePanelController::centerOrigin() const
{
    const int w = m_view ? m_view->width() : 320;
    // With the right panel open, the centre is moved left by its width less the ledge; for
    // example, 320 wide with a 60 ledge gives x = -260, leaving 60 points of the centre at the
    // left edge.
    return m_state == RightVisible ? QPoint(m_ledge - w, 0) : QPoint(0, 0);
}

void SidePanelController::layoutPanels()
{
    if (!m_view)
        return;
    const QSize size = m_view->size();
    if (m_right && m_right->isViewLoaded())
        m_right->view()->setGeometry(QRect(QPoint(0, 0), size));
    // The centre is left alone while a transition moves it, so a resize does not cut the animation
    // short.
    if (m_center && m_center->isViewLoaded() && !m_running)
        m_center->view()->setGeometry(QRect(centerOrigin(), size));
    if (m_tapCatcher)
        m_tapCatcher->setGeometry(0, 0, qMin(m_ledge, size.width()), size.height());
}

QList<ViewController *> SidePanelController::childViewControllersForAppearance() const
{
    QList<ViewController *> children;
    if (m_center)
        children << m_center;
    // The right panel counts as a child for appearance only while it is open.
    if (m_right && m_state == RightVisible)
        children << m_right;
    return children;
}

void SidePanelController::finishRunningTransition()
{
    // A bouncing close runs in two steps; finishing the first starts the second.
    for (int i = 0; i < 4 && m_running; ++i)
        m_running->finishNow();
}

void SidePanelController::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void SidePanelController::toggleRightPanel(bool animated)
{
    if (m_state == RightVisible)
        showCenterPanel(animated);
    else
        showRightPanel(animated);
}

void SidePanelController::showRightPanel(bool animated)
{
    finishRunningTransition();
    if (!m_right || m_state == RightVisible)
        return;
    // Loads the root view so that m_view and the panel's view exist before they are placed.
    view();
    const bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    // The state is set first so that centerOrigin() below already gives the open position.
    setState(RightVisible);
    QWidget *panel = m_right->view();
    panel->setGeometry(m_view->rect());
    panel->show();
    if (onScreen)
        m_right->beginAppearanceTransition(true, animated);

    // The catcher is made once and reused; it is hidden while closing and shown again only after
    // the slide has ended.
    if (m_closesOnCenterTap) {
        if (!m_tapCatcher)
            m_tapCatcher = new TapCatcher(m_view, [this] { showCenterPanel(true); });
        m_tapCatcher->setGeometry(0, 0, qMin(m_ledge, m_view->width()), m_view->height());
    }

    QPointer<SidePanelController> self(this);
    QPointer<ViewController> right(m_right);
    QWidget *centre = m_center ? m_center->view() : nullptr;
    m_running = Transition::run(
        {{centre, centre ? centre->pos() : QPoint(), centerOrigin()}}, animated,
        [self, right, onScreen] {
            if (!self)
                return;
            self->m_running = nullptr;
            if (self->m_tapCatcher) {
                self->m_tapCatcher->show();
                self->m_tapCatcher->raise();
            }
            if (onScreen && right)
                right->endAppearanceTransition();
        },
        this);
}

void SidePanelController::showCenterPanel(bool animated, bool bounce, std::function<void()> completion)
{
    finishRunningTransition();
    if (m_state == CenterVisible) {
        // Already closed: the completion still runs, at once.
        if (completion)
            completion();
        return;
    }
    const bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    setState(CenterVisible);
    if (m_tapCatcher)
        m_tapCatcher->hide();
    if (onScreen && m_right)
        m_right->beginAppearanceTransition(false, animated);

    QPointer<SidePanelController> self(this);
    QPointer<ViewController> right(m_right);
    auto settled = [self, right, onScreen, completion = std::move(completion)] {
        if (!self)
            return;
        self->m_running = nullptr;
        // The right view is hidden only if no open has started since this close began.
        if (right && right->isViewLoaded() && self->m_state == CenterVisible)
            right->view()->hide();
        if (onScreen && right)
            right->endAppearanceTransition();
        if (completion)
            completion();
    };

    QWidget *centre = m_center ? m_center->view() : nullptr;
    const QPoint from = centre ? centre->pos() : QPoint();
    if (!bounce || !centre) {
        m_running = Transition::run({{centre, from, QPoint(0, 0)}}, animated, std::move(settled), this);
        return;
    }
    // Past the resting place first, then back.
    QPointer<QWidget> centreView(centre);
    // The bounce first moves the centre to BounceDistance, then starts a second transition back to
    // 0; m_running holds each step in turn, so finishRunningTransition can finish both.
    m_running = Transition::run(
        {{centre, from, QPoint(BounceDistance, 0)}}, animated,
        [self, centreView, animated, settled = std::move(settled)]() mutable {
            if (!self)
                return;
            self->m_running = nullptr;
            self->m_running = Transition::run({{centreView, QPoint(BounceDistance, 0), QPoint(0, 0)}}, animated,
                                              std::move(settled), self);
        },
        this);
}
