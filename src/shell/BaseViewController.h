#pragma once

#include <QPointer>

#include "Button.h"
#include "HttpRequest.h"
#include "ProgressOverlay.h"
#include "ViewController.h"

// The base of the app's screens: the back button ("backN") in the navigation bar, one
// request slot, and goBack, which cancels the screen's requests and leaves.
//
// Requests: a screen stores each request it starts with setHttpRequest() and sets itself
// as the request's delegate. The screen owns its requests. A new request replaces the
// slot without cancelling the one before it; leaving the screen (goBack, or the screen
// being destroyed) cancels every request the screen still runs, so no reply or failure
// reaches a screen after it was left.
class BaseViewController : public ViewController
{
    Q_OBJECT
public:
    // The screen's layout resource, or none. Hides the bottom bar when pushed.
    explicit BaseViewController(const QString &nibName = QString(), QObject *parent = nullptr);
    ~BaseViewController() override;

    // Places the back button as the navigation bar's left item. Derived screens call it
    // first in their own viewDidLoad.
    void viewDidLoad() override;
    void setHidesBottomBarWhenPushed(bool on) override;

    // The back button's action: cancels the screen's requests, then dismisses the modal
    // presentation when the screen is the only one on its navigation stack (without
    // animation), else pops it (animated). Screens that clean up more extend it and then
    // call this one.
    virtual void goBack();

    HttpRequest *httpRequest() const { return m_httpRequest; }
    // Puts request in the slot and makes the screen its owner.
    void setHttpRequest(HttpRequest *request);

    Button *backButton() const { return m_backButton; }

    // The screen's progress overlay, over its own view only, so leaving the screen can never
    // strand it; null while none is shown.
    ProgressOverlay *progressOverlay() const { return m_overlay; }
    void showProgress();
    void hideProgress();

    // A white bold title on the "rightBtnBG" picture as the navigation bar's right item.
    Button *setRightTitleButton(const QString &objectName, const QString &title);

protected:
    // Stops every request the screen runs; their delegates hear nothing more.
    void cancelRequests();

private:
    QPointer<HttpRequest> m_httpRequest;
    QPointer<Button> m_backButton;
    QPointer<ProgressOverlay> m_overlay;
};
