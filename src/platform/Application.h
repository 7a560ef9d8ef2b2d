#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class ApplicationDelegate;
class QWidget;

// The application's lifecycle, as the phone would drive it. main() and tests call the entry
// points (launch, enterBackground, enterForeground, terminate, openURL); the delegate hears
// them in the phone's order:
//   launch:          didFinishLaunching, didBecomeActive
//   enterBackground: willResignActive, didEnterBackground      (only while active)
//   enterForeground: willEnterForeground, didBecomeActive      (only while in the background)
//   terminate:       willTerminate                             (once)
// On the desktop a watched window drives them: minimising it is the move to the background,
// restoring it the return to the foreground, and quitting the program is termination.
// Focus changes are not lifecycle events.
class Application : public QObject
{
    Q_OBJECT
public:
    enum class State { NotRunning, Active, Background, Terminated };
    Q_ENUM(State)

    static Application &instance();

    // The delegate is not owned. When it is a QObject, it is tracked and forgotten when
    // destroyed; any other delegate must be cleared by its owner before it goes away.
    void setDelegate(ApplicationDelegate *delegate);
    ApplicationDelegate *delegate() const;

    State state() const { return m_state; }

    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int number);

    // Launch runs once per process (until reset()); it returns the delegate's answer, or
    // false when the application was already launched.
    bool launch(const QVariantMap &options = {});
    void enterBackground();
    void enterForeground();
    void terminate();

    // Opens a URL in this app as another app would; returns the delegate's answer.
    bool openURL(const QUrl &url, const QString &sourceApplication = {});
    bool handleOpenURL(const QUrl &url);

    // The push service's answer to a registration (called by PushRegistry).
    void deliverRemoteNotificationToken(const QByteArray &token);
    void deliverRemoteNotificationError(const QString &error);

    // A handler the phone would run when its keep-alive time runs out in the background.
    // The desktop never suspends the program, so it is only kept until cleared.
    void setKeepAliveTimeout(int seconds, std::function<void()> handler);
    void clearKeepAliveTimeout();
    bool hasKeepAliveTimeout() const { return bool(m_keepAlive); }

    // Makes minimising / restoring `window` move the app to the background / foreground.
    void watchWindow(QWidget *window);

    // Back to "not running" with no delegate and badge 0 (tests).
    void reset();

Q_SIGNALS:
    void stateChanged(Application::State state);
    void badgeNumberChanged(int number);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Application();
    void setState(State state);

    ApplicationDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    State m_state = State::NotRunning;
    int m_badge = 0;
    std::function<void()> m_keepAlive;
    QPointer<QWidget> m_window;
    bool m_quitHooked = false;
};
