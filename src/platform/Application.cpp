/*
 * Implements a process-wide lifecycle state machine that calls the delegate around each state
 * change. Entry points check the current state and return quietly when a move does not apply.
 * Within each move, the "will" call comes before setState and the "did" call after it. A watched
 * window's minimise and restore drive enterBackground and enterForeground, and the application's
 * aboutToQuit drives terminate. The delegate is looked up again before each call, so a QObject
 * delegate destroyed mid-sequence is not called again.
 */
#include "Application.h"

#include "ApplicationDelegate.h"
#include "Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindowStateChangeEvent>
#include <QWidget>

Application &Application::instance()
{
    // A function-local static, built on first use and shared for the rest of the process.
    static Application app;
    return app;
}

Application::Application() = default;

void Application::setDelegate(ApplicationDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    // Remembers whether the delegate was a QObject, so a destroyed one (null QPointer) can be told
    // apart from a plain delegate, which is never tracked.
    m_delegateIsObject = !m_delegateObject.isNull();
}

ApplicationDelegate *Application::delegate() const
{
    if (m_delegateIsObject && m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void Application::setApplicationIconBadgeNumber(int number)
{
    // Negative badge numbers are stored as 0, and an unchanged value emits no signal.
    if (number < 0)
        number = 0;
    if (number == m_badge)
        return;
    m_badge = number;
    Q_EMIT badgeNumberChanged(number);
}

void Application::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

bool Application::launch(const QVariantMap &options)
{
    // Launch runs only from NotRunning; a second call returns false without calling the delegate.
    if (m_state != State::NotRunning)
        return false;
    // The quit hook is connected at most once, and only when a QCoreApplication already exists at
    // launch.
    if (!m_quitHooked && QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Application::terminate);
        m_quitHooked = true;
    }
    setState(State::Active);
    bool answer = true;
    if (ApplicationDelegate *d = delegate())
        answer = d->didFinishLaunching(options);
    // delegate() is called again because the first delegate call may have destroyed a QObject
    // delegate.
    if (ApplicationDelegate *d = delegate())
        d->didBecomeActive();
    return answer;
}

void Application::enterBackground()
{
    if (m_state != State::Active)
        return;
    if (ApplicationDelegate *d = delegate())
        d->willResignActive();
    // The state changes between willResignActive and didEnterBackground, so stateChanged listeners
    // run between the two delegate calls.
    setState(State::Background);
    if (ApplicationDelegate *d = delegate())
        d->didEnterBackground();
}

void Application::enterForeground()
{
    if (m_state != State::Background)
        return;
    if (ApplicationDelegate *d = delegate())
        d->willEnterForeground();
    setState(State::Active);
    if (ApplicationDelegate *d = delegate())
        d->didBecomeActive();
}

void Application::terminate()
{
    // Both a never-launched app and an already-terminated one are ignored, so willTerminate is
    // called at most once per launch.
    if (m_state == State::NotRunning || m_state == State::Terminated)
        return;
    setState(State::Terminated);
    if (ApplicationDelegate *d = delegate())
        d->willTerminate();
}

bool Application::openURL(const QUrl &url, const QString &sourceApplication)
{
    ApplicationDelegate *d = delegate();
    // With no delegate, or one that has been destroyed, the URL is reported as not handled.
    return d ? d->openURL(url, sourceApplication) : false;
}

bool Application::handleOpenURL(const QUrl &url)
{
    ApplicationDelegate *d = delegate();
    return d ? d->handleOpenURL(url) : false;
}

void Application::deliverRemoteNotificationToken(const QByteArray &token)
{
    if (ApplicationDelegate *d = delegate())
        d->didRegisterForRemoteNotifications(token);
}

void Application::deliverRemoteNotificationError(const QString &error)
{
    if (ApplicationDelegate *d = delegate())
        d->didFailToRegisterForRemoteNotifications(error);
}

void Application::setKeepAliveTimeout(int seconds, std::function<void()> handler)
{
    // The timeout is ignored; only the handler is kept, and hasKeepAliveTimeout reports it.
    Q_UNUSED(seconds);
    m_keepAlive = std::move(handler);
}

void Application::clearKeepAliveTimeout()
{
    m_keepAlive = nullptr;
}

void Application::watchWindow(QWidget *window)
{
    // Only one window is watched at a time: the old filter is removed first, so events no longer
    // arrive from it.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange) {
        auto *change = static_cast<QWindowStateChangeEvent *>(event);
        const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
        const bool isMinimized = m_window->windowState() & Qt::WindowMinimized;
        // Only a change into or out of the minimised state counts; maximising or a full-screen
        // change triggers neither move.
        if (!wasMinimized && isMinimized)
            enterBackground();
        else if (wasMinimized && !isMinimized)
            enterForeground();
    }
    // The event is passed on unchanged; the filter only observes it.
    return QObject::eventFilter(watched, event);
}

void Application::reset()
{
    // Removes the event filter as well as forgetting the window. m_quitHooked is kept, so a later
    // launch does not connect aboutToQuit a second time.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    m_delegate = nullptr;
    m_delegateObject = nullptr;
    m_delegateIsObject = false;
    m_state = State::NotRunning;
    m_badge = 0;
    m_keepAlive = nullptr;
}
