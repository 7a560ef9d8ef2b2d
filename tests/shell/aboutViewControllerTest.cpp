/*
 * Checks the about screen as the settings flow opens it: a window with a home controller presents
 * a navigation stack, and the about controller is pushed as its second entry. The fixture turns
 * animations off so that each check made right after a present, push or click sees the final
 * state. It rebuilds the window whenever the screen height changes, because the window takes the
 * current screen height when it is made. Teardown dismisses whatever home still presents, flushes
 * deferred deletions and sets the height back to 480.
 */
#include <QCoreApplication>
#include <QPointer>

#include <memory>

#include <gtest/gtest.h>

#include "BarButtonItem.h"
#include "Button.h"
#include "CommonUtil.h"
#include "Environment.h"
#include "InAppBrowserController.h"
#include "Label.h"
#include "Layout.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "ScreenGallery.h"
#include "ScrollView.h"
#include "StandinFixture.h"
#include "WebView.h"
#include "Window.h"
#include "aboutViewController.h"

namespace {

// Runs only the deleteLater requests already posted, so controllers closed by a dismissal or a pop
// are destroyed before the next step and any QPointer watching them reads as null.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class AboutTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        Environment::instance().setAnimationsEnabled(false);
        makeWindow();
    }
    // A window of the current screen height with a home screen as its root.
    void makeWindow()
    {
        // The old window is released and its deferred deletions flushed before the new one is
        // made, so two windows never exist together and nothing pending from the old one reaches
        // the new one.
        window.reset();
        flushDeletes();
        window = std::make_unique<Window>();
        // home is allocated raw and only watched through the QPointer field, so the fixture sees
        // null rather than a dangling pointer if it is deleted.
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Only a stack that is still presented needs closing; tests that already dismissed it, or
        // never opened one, skip this.
        if (home && home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        flushDeletes();
        // The height is a global Environment setting, so restoring it keeps the 568 from the
        // height loop out of later tests.
        Environment::instance().setScreenHeight(480);
        StandinFixture::TearDown();
    }

    // As the settings screen shows it: pushed onto the settings' stack.
    aboutViewController *openAbout()
    {
        auto *settings = new ViewController;
        auto *nav = new NavigationController(settings);
        // The stack is presented before the push, so the about screen becomes the second
        // controller on the settings stack and popping it leaves exactly one.
        home->presentViewController(nav, true);
        auto *about = new aboutViewController;
        nav->pushViewController(about, true);
        return about;
    }

    std::unique_ptr<Window> window;
    QPointer<ViewController> home;
};

TEST_F(AboutTest, ShowsTheClientVersion)
{
    // Both heights must give the same 320 by 520 scroll content, so the layout must not depend on
    // screen height; one gallery shot is saved per height.
    for (int height : {480, 568}) {
        SCOPED_TRACE(height);
        Environment::instance().setScreenHeight(height);
        makeWindow();
        // The missing-outlet record is global, so it is cleared just before view() loads the
        // layout and then checked for this load alone.
        Layout::clearMissingOutlets();
        aboutViewController *about = openAbout();
        // view() forces the layout to load; the outlet accessors below are only checked after it.
        about->view();
        EXPECT_TRUE(Layout::missingOutlets().isEmpty()) << Layout::missingOutlets().join(u',').toStdString();
        EXPECT_EQ(about->title(), QStringLiteral("关于口袋霜岚传"));
        ASSERT_TRUE(about->versionLabel());
        EXPECT_EQ(about->versionLabel()->text(), QStringLiteral("口袋霜岚传 %1").arg(CommonUtil::getClientVersion()));
        ASSERT_TRUE(about->scrollView());
        EXPECT_EQ(about->scrollView()->contentSize(), QSize(320, 520));
        ASSERT_TRUE(about->termsButton());
        // The layout's widgets are placed inside the scrolling content.
        QCoreApplication::processEvents();
        EXPECT_TRUE(about->scrollView()->contentView()->isAncestorOf(about->termsButton()));
        // The height is part of the shot's name so the two shots do not overwrite each other; a
        // non-empty result counts as saved.
        EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("aboutViewController_%1").arg(height)).isEmpty());

        // The back button returns to the settings.
        NavigationController *nav = about->navigationController();
        // The pop leaves only the settings controller; the stack is then dismissed and flushed so
        // the next height starts from a bare home.
        about->backButton()->click();
        EXPECT_EQ(nav->viewControllers().size(), 1);
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}

TEST_F(AboutTest, TermsOpenInTheInAppBrowserWithoutShare)
{
    aboutViewController *about = openAbout();
    // Requests are cleared after opening, so waitForRequests below sees only the terms page load.
    standin().clearRequests();
    about->termsButton()->click();

    // The terms page is presented modally from the about screen inside its own navigation stack
    // with one entry.
    auto *nav = qobject_cast<NavigationController *>(about->presentedViewController());
    ASSERT_TRUE(nav);
    auto *browser = qobject_cast<InAppBrowserController *>(nav->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(nav->viewControllers().size(), 1);
    EXPECT_EQ(browser->url(), QUrl(url(StandinServer::Content) + QStringLiteral("/index.php?/mobile_interface/fuwu")));
    // Neither a share button nor a right bar item may appear, so the terms page offers no way to
    // share.
    EXPECT_FALSE(browser->shareButton());
    EXPECT_FALSE(browser->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(waitForRequests(QStringLiteral("fuwu")));
    // The title is only expected once the web view has stopped loading, so it is polled for
    // together with the load state.
    EXPECT_TRUE(waitFor([browser] { return !browser->webView()->isLoading() && browser->title() == QStringLiteral("服务条款"); }));

    // Its back button closes it back to the about screen.
    browser->backButton()->click();
    // After the browser closes, the about screen is again the window's top controller.
    EXPECT_EQ(window->topViewController(), about);
}

} // namespace
