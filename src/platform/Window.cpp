/*
 * Draws a phone-sized top-level widget. A painted status bar strip with the time and a battery
 * glyph runs across the top, and a content child below it holds the root view controller's view.
 * setRootViewController swaps roots and wraps the swap in appearance transitions only while the
 * window is visible. makeKeyAndVisible records the key window and sends the first appear calls
 * when the window first shows. While the window is shown, a one-shot Timer repaints the strip and
 * rearms itself for the next minute.
 */
#include "Window.h"

#include <QPainter>
#include <QTime>

#include "Clock.h"
#include "Environment.h"
#include "Timer.h"
#include "ViewController.h"

namespace {
// The key window is held in a QPointer, so after that window is deleted keyWindow() returns
// nullptr rather than a dangling pointer.
QPointer<Window> &key()
{
    static QPointer<Window> w;
    return w;
}
} // namespace

Window::Window(QWidget *parent) : QWidget(parent)
{
    const auto &env = Environment::instance();
    setWindowTitle(QStringLiteral("口袋霜岚传"));
    setFixedSize(env.screenWidth(), env.screenHeight());
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("windowContent"));
    // Example: a window 320 by 480 gives a content area 320 by 460 that starts at y 20.
    m_content->setGeometry(0, StatusBarHeight, width(), height() - StatusBarHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    m_clockTimer = new Timer(this);
    // One-shot: each firing works out the delay to the next minute again, rather than repeating a
    // fixed 60 seconds that would drift.
    m_clockTimer->setRepeats(false);
    m_clockTimer->setHandler([this] {
        update(0, 0, width(), StatusBarHeight);
        scheduleClockTick();
    });
    // Kept idle until showEvent schedules the first tick.
    m_clockTimer->invalidate();
}

Window::~Window()
{
    // The screens go with the window; none of them is told anything any more.
    delete m_root.data();
}

Window *Window::keyWindow() { return key(); }

ViewController *Window::rootViewController() const { return m_root; }

void Window::setRootViewController(ViewController *controller)
{
    // Setting the same controller again would otherwise send it disappear calls and delete it.
    if (controller == m_root)
        return;
    ViewController *old = m_root;
    const bool onScreen = isVisible();
    m_root = controller;
    if (controller) {
        // The controller keeps no QObject parent; the window deletes it, in its destructor or
        // through deleteLater when it is replaced.
        controller->setParent(nullptr);
        QWidget *view = controller->view();
        view->setParent(m_content);
        view->setGeometry(m_content->rect());
    }
    // Appearance calls go out only when the window is on screen; for a hidden window,
    // makeKeyAndVisible sends the first ones later.
    if (onScreen) {
        if (old)
            old->beginAppearanceTransition(false, false);
        if (controller)
            controller->beginAppearanceTransition(true, false);
    }
    if (controller)
        controller->view()->show();
    // isViewLoaded keeps view() from being called on an old controller whose view was never made.
    if (old && old->isViewLoaded())
        old->view()->hide();
    if (onScreen) {
        if (old)
            old->endAppearanceTransition();
        if (controller)
            controller->endAppearanceTransition();
    }
    // Deleted later, not now, so the old controller is not destroyed while this call may still be
    // running inside its code.
    if (old)
        old->deleteLater();
}

void Window::makeKeyAndVisible()
{
    key() = this;
    const bool wasVisible = isVisible();
    show();
    activateWindow();
    // Only the first show sends the appear calls; calling this again on a visible window only
    // makes it key.
    if (!wasVisible && m_root) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

ViewController *Window::topViewController() const
{
    ViewController *vc = m_root;
    while (vc) {
        // A presented screen is followed before a container's child; the loop goes down until it
        // reaches a controller that has neither.
        if (ViewController *p = vc->presentedViewController()) {
            vc = p;
            continue;
        }
        if (ViewController *child = vc->visibleChildViewController()) {
            vc = child;
            continue;
        }
        break;
    }
    return vc;
}

void Window::setStatusBarStyle(int style)
{
    // Example: 5 becomes StatusBarOpaqueBlack (2), and -1 becomes StatusBarDefault.
    m_statusBarStyle = static_cast<StatusBarStyle>(qBound(0, style, 2));
    update();
}

QString Window::statusBarTime() const
{
    return Clock::now().time().toString(QStringLiteral("HH:mm"));
}

void Window::scheduleClockTick()
{
    // Half a second past the minute, so that a timer firing a little early still sees it.
    const QTime now = Clock::now().time();
    const int intoMinute = now.second() * 1000 + now.msec();
    // Example: at 12:03:41.200, intoMinute is 41200 and the timer fires after 19300 ms, at
    // 12:04:00.500.
    m_clockTimer->setInterval(60000 - intoMinute + 500);
    m_clockTimer->start();
}

void Window::showEvent(QShowEvent *)
{
    scheduleClockTick();
}

void Window::hideEvent(QHideEvent *)
{
    m_clockTimer->invalidate();
}

void Window::resizeEvent(QResizeEvent *)
{
    m_content->setGeometry(0, StatusBarHeight, width(), height() - StatusBarHeight);
}

void Window::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect bar(0, 0, width(), StatusBarHeight);
    // LightContent and OpaqueBlack both draw the dark bar with white text.
    const bool dark = m_statusBarStyle != StatusBarDefault;
    p.fillRect(bar, dark ? QColor(Qt::black) : QColor(247, 247, 247));
    p.setPen(dark ? Qt::white : Qt::black);
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.drawText(bar, Qt::AlignCenter, statusBarTime());
    // Battery.
    const QRect battery(width() - 30, 6, 22, 9);
    p.drawRect(battery);
    p.fillRect(battery.adjusted(2, 2, -6, -1), p.pen().color());
    // A 2 by 4 nub just to the right of the outline.
    p.fillRect(QRect(battery.right() + 1, 9, 2, 4), p.pen().color());
}
