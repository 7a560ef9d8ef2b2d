#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "Layout.h"

class NavigationController;
class NavigationItem;
class Window;

// One screen: owns its view, made on first use by loadView() (from the layout named at
// construction, or a plain white widget), then viewDidLoad(). The appearance calls
// (viewWillAppear ... viewDidDisappear) come in matched pairs and never twice in a row.
//
// Ownership: a controller in a navigation stack belongs to the navigation controller, a
// presented controller to its presentation, the root to the window. Controllers leaving a
// stack or a presentation are deleted with deleteLater() once they are off screen, and get
// no further calls.
class ViewController : public QObject
{
    Q_OBJECT
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    explicit ViewController(QObject *parent = nullptr);
    explicit ViewController(const QString &layoutName, QObject *parent = nullptr);
    ~ViewController() override;

    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }
    QString layoutName() const { return m_layoutName; }
    // The layout the view was loaded from (after view()), or nullptr.
    Layout *layout() const { return m_layout; }
    // An outlet of the screen's layout (loads the view first).
    template<class T>
    T *outlet(const QString &objectName)
    {
        view();
        if (!m_layout) {
            qWarning("ViewController: outlet \"%s\" asked of a screen without layout", qUtf8Printable(objectName));
            return nullptr;
        }
        return m_layout->outlet<T>(objectName);
    }

    NavigationItem *navigationItem();
    QString title() const;
    void setTitle(const QString &title);

    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    virtual void setHidesBottomBarWhenPushed(bool on) { m_hidesBottomBar = on; }

    // The container holding this screen (a navigation controller ...), or nullptr.
    ViewController *parentViewController() const { return m_parentController; }
    // The nearest navigation controller among the containers.
    NavigationController *navigationController() const;
    Window *window() const;

    // Full-screen modal presentation. The screen that is covered (this screen's outermost
    // container) gets viewWillDisappear/viewDidDisappear, and on dismissal
    // viewWillAppear/viewDidAppear again. Order on presenting: covered willDisappear,
    // presented willAppear, covered didDisappear, presented didAppear (dismissing mirrors
    // it). completion runs when the presentation is on screen.
    void presentViewController(ViewController *controller, bool animated, std::function<void()> completion = {});
    // Dismisses what this screen presents; when it presents nothing, the presentation it is
    // part of. Everything above is closed with it.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController *presentingViewController() const;
    ViewController *presentedViewController() const;

    Appearance appearance() const { return m_appearance; }
    bool isVisible() const { return m_appearance == Appearance::Appeared; }

    // Appearance driving, for containers and the window. Calls the matching view callback
    // only when the state changes, and forwards to childViewControllersForAppearance().
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // The screen's callbacks.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}

    // The child shown inside this container (what the window reports as on top).
    virtual ViewController *visibleChildViewController() const { return nullptr; }

protected:
    // Makes m_view. The default reads the layout, or makes a plain widget.
    virtual void loadView();
    void setView(QWidget *view);
    // Children that appear and disappear with this controller.
    virtual QList<ViewController *> childViewControllersForAppearance() const;

    // Containers adopt and release their children.
    void adoptChild(ViewController *child);
    void releaseChild(ViewController *child);

    ViewController *outermostController();

    QString m_layoutName;
    QPointer<Layout> m_layout;
    QPointer<QWidget> m_view;
    NavigationItem *m_navigationItem = nullptr;
    bool m_hidesBottomBar = false;
    QPointer<ViewController> m_parentController;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    bool m_beingDismissed = false;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_transitionAnimated = false;

private:
    void dismissPresented(bool animated, std::function<void()> completion);
};
