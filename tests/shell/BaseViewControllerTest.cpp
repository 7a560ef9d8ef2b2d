#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include "BarButtonItem.h"
#include "BaseViewController.h"
#include "Button.h"
#include "Endpoints.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "HttpRequestDelegate.h"
#include "Image.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "StandinFixture.h"
#include "Window.h"

namespace {

// Runs every deleteLater queued so far, so a QPointer checked right after shows whether a screen
// or request was really destroyed.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A screen that records what reaches it.
struct Screen : BaseViewController, HttpRequestDelegate
{
    // The log is not owned; each test keeps it on its own stack, where it outlives the screen.
    explicit Screen(QStringList *log) : m_log(log) {}
    void requestFinished(HttpRequest *r) override { m_log->append(QStringLiteral("finished %1").arg(r->tag())); }
    void requestFailed(HttpRequest *r) override { m_log->append(QStringLiteral("failed %1").arg(r->tag())); }
    void viewDidAppear(bool) override { m_log->append(QStringLiteral("appeared")); }

    HttpRequest *start(const QString &method, int tag)
    {
        // The method name goes into the m parameter of the content interface address, the same
        // name the tests fault and wait on.
        auto *r = new HttpRequest(QUrl(Endpoints::contentInterface() + QStringLiteral("&m=") + method));
        r->setTag(tag);
        r->setDelegate(this);
        // Stores the request in the controller's only slot; a second call replaces the first one
        // there without cancelling it, which the time-out test relies on.
        setHttpRequest(r);
        r->startAsynchronous();
        return r;
    }
    QStringList *m_log;
};

// A delegate tied to no screen, used only to learn when a later request has ended, whether it was
// answered or failed.
struct Control : QObject, HttpRequestDelegate
{
    bool done = false;
    void requestFinished(HttpRequest *) override { done = true; }
    void requestFailed(HttpRequest *) override { done = true; }
};

class BaseViewControllerTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        // With animations off, presenting and dismissing take effect at once, so the checks right
        // after a click or goBack already see the new top screen.
        Environment::instance().setAnimationsEnabled(false);
        home = new ViewController;
        window.setRootViewController(home);
        window.makeKeyAndVisible();
    }
    void TearDown() override
    {
        // A test may leave a modal stack open; closing it and flushing deletes keeps its screens
        // from outliving the test.
        if (home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        flushDeletes();
        // The time-out test shrinks the scale; setting it back to 1.0 gives later tests normal
        // time-outs.
        Environment::instance().setHttpTimeoutScale(1.0);
        StandinFixture::TearDown();
    }
    // Opened as the home screen opens a feature: root of a stack of its own, presented.
    Screen *openModally(QStringList *log)
    {
        auto *s = new Screen(log);
        home->presentViewController(new NavigationController(s), true);
        return s;
    }
    Window window;
    ViewController *home = nullptr;
};

TEST_F(BaseViewControllerTest, BackButtonIsTheLeftItem)
{
    QStringList log;
    Screen *screen = openModally(&log);
    BarButtonItem *left = screen->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(left);
    auto *back = qobject_cast<Button *>(left->customView());
    ASSERT_TRUE(back);
    EXPECT_EQ(back, screen->backButton());
    EXPECT_EQ(back->size(), QSize(60, 33));
    EXPECT_TRUE(back->title().isEmpty());
    EXPECT_EQ(back->backgroundImage().toImage(), Image::named(QStringLiteral("backN")).toImage());
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
}

TEST_F(BaseViewControllerTest, GoBackClosesTheModalStackOrPopsAPushedScreen)
{
    QStringList log;
    // Opened modally from the home screen: the back button closes back to the home screen.
    QPointer<Screen> modal = openModally(&log);
    // Kept separately so the test can check that closing releases the whole stack, not just the
    // screen.
    QPointer<NavigationController> nav = modal->navigationController();
    modal->backButton()->click();
    EXPECT_EQ(window.topViewController(), home);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    flushDeletes();
    EXPECT_TRUE(modal.isNull() && nav.isNull());

    // Pushed onto another screen's stack: it returns to that screen.
    QStringList rootLog;
    Screen *root = openModally(&rootLog);
    QPointer<Screen> pushed = new Screen(&log);
    root->navigationController()->pushViewController(pushed, true);
    ASSERT_EQ(window.topViewController(), pushed);
    // Cleared so that only the appearance caused by going back is counted.
    rootLog.clear();
    pushed->goBack();
    EXPECT_EQ(window.topViewController(), root);
    EXPECT_EQ(rootLog, QStringList{"appeared"});
    // The root's modal stack stays presented; only the pushed screen left it.
    EXPECT_EQ(home->presentedViewController(), root->navigationController());
    flushDeletes();
    EXPECT_TRUE(pushed.isNull());
}

TEST_F(BaseViewControllerTest, NoReplyOrFailureReachesAScreenAfterItWasLeft)
{
    // The control request asks for the same thing after the screen's, so once it has its
    // answer the screen's would have had one too.
    struct Case
    {
        StandinFault::Kind fault;
        double timeoutScale;
        const char *outcome;
    };
    // Delay gives a late reply at normal time-outs; Stall never answers, and a scale of 0.02 makes
    // the request time out and fail soon. Either way, the outcome comes after the screen was left.
    const Case cases[] = {
        {StandinFault::Delay, 1.0, "reply"},
        {StandinFault::Stall, 0.02, "failure (time-out)"},
    };
    for (const Case &c : cases) {
        standin().clearFaults();
        standin().setMethodFault(QStringLiteral("get_actives_show_in_homepage"), c.fault, 150);
        Environment::instance().setHttpTimeoutScale(c.timeoutScale);
        QStringList log;
        QPointer<Screen> screen = openModally(&log);
        log.clear();
        // Two requests: the slot is replaced without cancelling the first one.
        QPointer<HttpRequest> first = screen->start(QStringLiteral("get_actives_show_in_homepage"), 1);
        QPointer<HttpRequest> second = screen->start(QStringLiteral("get_actives_show_in_homepage"), 2);
        EXPECT_EQ(screen->httpRequest(), second);
        ASSERT_TRUE(waitForRequests(QStringLiteral("get_actives_show_in_homepage"), 2)) << c.outcome;

        screen->goBack();
        EXPECT_EQ(screen->httpRequest(), second) << "leaving does not empty the slot";

        Control control;
        HttpRequest controlRequest(QUrl(Endpoints::contentInterface() + QStringLiteral("&m=get_actives_show_in_homepage")));
        controlRequest.setDelegate(&control);
        controlRequest.startAsynchronous();
        // The control request goes to the same faulted method after the screen's two, so when it
        // ends the screen's replies or time-outs have had time to arrive.
        ASSERT_TRUE(waitFor([&] { return control.done; })) << c.outcome;
        EXPECT_TRUE(log.isEmpty()) << c.outcome << ": " << log.join(", ").toStdString();
        standin().clearRequests();
        flushDeletes();
        // After deferred deletes the screen and both requests are gone, even though the slot still
        // held the second request.
        EXPECT_TRUE(screen.isNull() && first.isNull() && second.isNull()) << "requests go with their screen";
    }
}

TEST_F(BaseViewControllerTest, RequestsOfAScreenThatStaysAreAnswered)
{
    QStringList log;
    Screen *screen = openModally(&log);
    log.clear();
    screen->start(QStringLiteral("get_actives_show_in_homepage"), 1);
    screen->start(QStringLiteral("get_actives_show_in_homepage"), 2);
    // The order in which the two requests end is not fixed, so the log is sorted before the
    // comparison.
    ASSERT_TRUE(waitFor([&] { return log.size() == 2; }));
    log.sort();
    EXPECT_EQ(log, QStringList({"finished 1", "finished 2"}));
}

} // namespace
