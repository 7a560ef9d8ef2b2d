#pragma once

#include <QPointer>
#include <QWidget>

class Timer;
class ViewController;

// The phone's screen: 320 points wide and as high as the main screen, shown at one pixel
// per point. A 20-point status bar strip runs along the top; screens fill the rest.
// The window owns its root view controller.
class Window : public QWidget
{
    Q_OBJECT
public:
    enum StatusBarStyle { StatusBarDefault = 0, StatusBarLightContent = 1, StatusBarOpaqueBlack = 2 };
    static constexpr int StatusBarHeight = 20;

    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    // The window made key last (alerts, toasts and overlays go there), or nullptr.
    static Window *keyWindow();

    ViewController *rootViewController() const;
    // Replaces the root; the old one gets its disappear calls and is deleted later.
    void setRootViewController(ViewController *controller);
    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }

    // What the user sees on top: the last presented screen, and inside containers their
    // visible child (the top of a navigation stack).
    ViewController *topViewController() const;

    StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(int style);

    // The status bar's clock ("HH:mm" of Clock::now()); it is repainted as each minute begins.
    QString statusBarTime() const;
    // The timer that fires at the start of the next minute (tests fire it).
    Timer *statusBarClockTimer() const { return m_clockTimer; }

    // Where screens are placed: everything below the status bar.
    QWidget *contentView() const { return m_content; }
    QRect contentRect() const { return m_content->rect(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void scheduleClockTick();

    QWidget *m_content = nullptr;
    QPointer<ViewController> m_root;
    StatusBarStyle m_statusBarStyle = StatusBarDefault;
    Timer *m_clockTimer = nullptr;
};
