/*
 * Implements the shared screen base: viewDidLoad builds the back button whose click runs goBack,
 * the request slot parents each stored request to the screen, and cancelRequests stops the
 * screen's direct child requests whenever the screen is left or destroyed. The progress overlay is
 * kept only while shown and is dropped on hide.
 */
#include "BaseViewController.h"

#include "BarButtonItem.h"
#include "Button.h"
#include "HttpRequest.h"
#include "NavigationController.h"
#include "NavigationItem.h"

BaseViewController::BaseViewController(const QString &nibName, QObject *parent)
    : ViewController(nibName, parent)
{
    setHidesBottomBarWhenPushed(true);
}

BaseViewController::~BaseViewController()
{
    // Cancelling here clears the delegates, so no reply can reach a screen that is being
    // destroyed.
    cancelRequests();
}

void BaseViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto *back = new Button;
    back->setObjectName(QStringLiteral("backButton"));
    back->setGeometry(0, 0, 60, 33);
    back->setBackgroundImage(QStringLiteral("backN"));
    QFont f = back->font();
    f.setPixelSize(14);
    back->setFont(f);
    connect(back, &QAbstractButton::clicked, this, [this] { goBack(); });
    m_backButton = back;
    navigationItem()->setLeftBarButtonItem(new BarButtonItem(back));
}

void BaseViewController::setHidesBottomBarWhenPushed(bool on)
{
    ViewController::setHidesBottomBarWhenPushed(on);
}

void BaseViewController::setHttpRequest(HttpRequest *request)
{
    HttpRequest *previous = m_httpRequest;
    m_httpRequest = request;
    // Parenting the request to the screen lets cancelRequests find it among the screen's children.
    if (request && request->parent() != this)
        request->setParent(this);
    // A request that has ended and left the slot is of no further use.
    if (previous && previous != request && !previous->isExecuting())
        previous->deleteLater();
}

void BaseViewController::cancelRequests()
{
    // Only direct children are searched, so the second step also reaches a slot request that was
    // later moved to another parent.
    const auto requests = findChildren<HttpRequest *>(Qt::FindDirectChildrenOnly);
    for (HttpRequest *r : requests)
        r->clearDelegatesAndCancel();
    if (m_httpRequest && m_httpRequest->parent() != this)
        m_httpRequest->clearDelegatesAndCancel();
}

void BaseViewController::goBack()
{
    cancelRequests();
    NavigationController *nav = navigationController();
    if (nav) {
        // With one screen on the stack there is nothing to pop back to, so the modal presentation
        // is closed. With three screens, the top one is popped.
        if (nav->viewControllers().size() == 1)
            dismissViewControllerAnimated(false);
        else
            nav->popViewControllerAnimated(true);
    } else if (presentingViewController()) {
        dismissViewControllerAnimated(false);
    }
}

void BaseViewController::showProgress()
{
    // Hiding first keeps a second call from leaving an earlier overlay on screen.
    hideProgress();
    if (QWidget *v = view())
        m_overlay = ProgressOverlay::showOn(v);
}

void BaseViewController::hideProgress()
{
    if (m_overlay)
        m_overlay->hide();
    m_overlay = nullptr;
}

Button *BaseViewController::setRightTitleButton(const QString &objectName, const QString &title)
{
    auto *button = new Button;
    button->setObjectName(objectName);
    button->resize(50, 30);
    button->setTitle(title);
    button->setTitleColor(Qt::white, Button::Normal);
    QFont f = button->font();
    f.setPixelSize(15);
    f.setBold(true);
    button->setFont(f);
    button->setBackgroundImage(QStringLiteral("rightBtnBG"));
    navigationItem()->setRightBarButtonItem(new BarButtonItem(button));
    return button;
}
