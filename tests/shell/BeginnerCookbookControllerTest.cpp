/*
 * Tests the beginner guide, a five-page picture tour ending in a start button. The guide is
 * checked at two screen heights, under swipes, and through both exits of its start button: from
 * launch it puts a home screen in the window, and from settings it dismisses itself. A launch
 * fixture then runs the whole application through AppDelegate. It checks that the stored guide
 * version decides whether the guide or the home screen comes first. The home screen is a plain
 * ViewController registered under the home screen's name, so a test can see whether the guide
 * asked for it.
 */
#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "AppDelegate.h"
#include "Application.h"
#include "BeginnerCookbookController.h"
#include "Button.h"
#include "CommonUtil.h"
#include "Environment.h"
#include "Image.h"
#include "ImageView.h"
#include "Layout.h"
#include "PageControl.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "ScrollView.h"
#include "StandinFixture.h"
#include "UserDefaults.h"
#include "Window.h"

namespace {

// Runs every queued deleteLater now, so a QPointer check shows whether the guide was destroyed
// along with an old root.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

const QString kHome = QStringLiteral("FirstViewController");
const QString kGuide = QStringLiteral("BeginnerCookbookController");

// The home screen as the guide finds it: whatever is registered under its name.
void registerHomeStandIn(QPointer<ViewController> *made)
{
    // Each call makes a new plain screen named like the real home screen and records it through
    // made. Because made is a QPointer, it turns null again once that screen is destroyed.
    ScreenRegistry::registerFactory(kHome, [made] {
        auto *home = new ViewController;
        home->setObjectName(kHome);
        *made = home;
        return home;
    });
}

class BeginnerCookbookControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bundle version is saved here and put back in TearDown, because each test fixes it at
        // 2.3.1 to know which version the start button stores.
        m_savedVersion = Environment::instance().bundleVersion();
        Environment::instance().setAnimationsEnabled(false);
        Environment::instance().setBundleVersion(QStringLiteral("2.3.1"));
        // Removing the key makes every test begin as a first install, with no guide version
        // stored.
        UserDefaults::standard().remove(BeginnerCookbookController::kBeginnerVersionKey);
        registerHomeStandIn(&madeHome);
    }
    void TearDown() override
    {
        ScreenRegistry::restoreAppScreens();
        Environment::instance().setBundleVersion(m_savedVersion);
        // The height is reset because the layout test changes it, and 480 is the height the other
        // tests expect.
        Environment::instance().setScreenHeight(480);
        Environment::instance().setAnimationsEnabled(true);
        flushDeletes();
    }

    QString storedVersion() const
    {
        return UserDefaults::standard().stringValue(BeginnerCookbookController::kBeginnerVersionKey);
    }

    QPointer<ViewController> madeHome;
    QString m_savedVersion;
};

TEST_F(BeginnerCookbookControllerTest, PagesAndStartButtonFollowTheScreenHeight)
{
    struct Case { int height; QString firstPicture; QString lastPicture; int startY; };
    // The taller screen uses pictures whose names end in _568. The start button's top sits 120
    // above the bottom: 480 − 120 = 360 and 568 − 120 = 448.
    const Case cases[] = {
        {480, QStringLiteral("01"), QStringLiteral("05"), 360},
        {568, QStringLiteral("01_568"), QStringLiteral("05_568"), 448},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        Environment::instance().setScreenHeight(c.height);
        // Cleared before each build so the check below reports only outlets this guide's layout
        // failed to find.
        Layout::clearMissingOutlets();
        Window window;
        auto *guidePtr = new BeginnerCookbookController;
        BeginnerCookbookController &guide = *guidePtr;
        window.setRootViewController(guidePtr);
        window.makeKeyAndVisible();

        EXPECT_TRUE(Layout::missingOutlets().isEmpty()) << Layout::missingOutlets().join(u',').toStdString();
        const QStringList names = guide.pageImageNames();
        ASSERT_EQ(names.size(), 5);
        EXPECT_EQ(names.first(), c.firstPicture);
        EXPECT_EQ(names.last(), c.lastPicture);

        // Every page shows its own bundle picture, side by side.
        ScrollView *sv = guide.scrollView();
        ASSERT_TRUE(sv);
        // Five pages of 320 each make the content 1600 wide, as tall as the scroll view.
        EXPECT_EQ(sv->contentSize(), QSize(320 * 5, sv->height()));
        const QList<ImageView *> pictures = sv->contentView()->findChildren<ImageView *>();
        ASSERT_EQ(pictures.size(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(pictures[i]->imageName(), names[i] + QStringLiteral(".jpg"));
            EXPECT_FALSE(pictures[i]->image().isNull()) << names[i].toStdString();
            // Page i starts at 320·i, so the third picture (i = 2) sits at x 640.
            EXPECT_EQ(pictures[i]->mapTo(sv->contentView(), QPoint(0, 0)), QPoint(320 * i, 0));
            EXPECT_EQ(pictures[i]->size(), QSize(320, c.height));
        }

        Button *start = guide.startButton();
        ASSERT_TRUE(start);
        // An x of 1360 is 1280 + 80, which puts the button 80 into the fifth page, so it is only
        // seen on the last page.
        EXPECT_EQ(start->geometry(), QRect(1360, c.startY, 163, 33));
        EXPECT_EQ(start->title(), QStringLiteral("开启霜岚传"));
        EXPECT_FALSE(start->backgroundImage().isNull());
        EXPECT_EQ(guide.pageIndicator()->numberOfPages(), 5);
        // The guide hides these three items from the layout it uses, so they must not be visible.
        for (const char *hidden : {"topView", "titleLbl", "returnBtn"})
            EXPECT_FALSE(guide.layout()->find(QString::fromLatin1(hidden))->isVisible()) << hidden;

        const QString size = QString::number(c.height);
        EXPECT_FALSE(ScreenGallery::save(&window, QStringLiteral("BeginnerCookbook_%1_first").arg(size)).isEmpty());
        // Four left swipes move from the first page to the fifth, so the second picture shows the
        // last page.
        for (int i = 0; i < 4; ++i)
            guide.handleSwipeFrom(BeginnerCookbookController::SwipeLeft);
        EXPECT_FALSE(ScreenGallery::save(&window, QStringLiteral("BeginnerCookbook_%1_last").arg(size)).isEmpty());
    }
}

TEST_F(BeginnerCookbookControllerTest, SwipesTurnOnePageWithinTheFive)
{
    using G = BeginnerCookbookController;
    struct Case { const char *name; QList<int> swipes; int page; };
    // The page is held between 0 and 4: swipes past either end leave it unchanged, and every move
    // shifts the offset by 320, e.g. page 3 is at x 960.
    const Case cases[] = {
        {"five left swipes reach the last page", {G::SwipeLeft, G::SwipeLeft, G::SwipeLeft, G::SwipeLeft, G::SwipeLeft}, 4},
        {"a sixth left swipe changes nothing", {G::SwipeLeft, G::SwipeLeft, G::SwipeLeft, G::SwipeLeft, G::SwipeLeft, G::SwipeLeft}, 4},
        {"then a right swipe shows the fourth page",
         {G::SwipeLeft, G::SwipeLeft, G::SwipeLeft, G::SwipeLeft, G::SwipeLeft, G::SwipeLeft, G::SwipeRight}, 3},
        {"a right swipe on the first page changes nothing", {G::SwipeRight}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BeginnerCookbookController guide;
        // Loads the view without a window, which is enough for swipes to move the pages.
        guide.view();
        for (int direction : c.swipes)
            guide.handleSwipeFrom(direction);
        EXPECT_EQ(guide.currentPage(), c.page);
        EXPECT_EQ(guide.pageIndicator()->currentPage(), c.page);
        EXPECT_EQ(guide.scrollView()->contentOffset(), QPoint(320 * c.page, 0));
    }
}

TEST_F(BeginnerCookbookControllerTest, StartAtLaunchStoresTheVersionAndMakesTheHomeScreenTheRoot)
{
    Window window;
    QPointer<BeginnerCookbookController> guide = new BeginnerCookbookController;
    // Not from settings, so start acts as the end of a launch and hands the window to the home
    // screen.
    guide->setIsFromSetting(false);
    window.setRootViewController(guide);
    window.makeKeyAndVisible();

    guide->startButton()->click();

    EXPECT_EQ(storedVersion(), QStringLiteral("2.3.1"));
    ASSERT_TRUE(madeHome);
    // The registered home screen replaced the guide as the root, and the window stayed key.
    EXPECT_EQ(window.rootViewController(), madeHome.data());
    EXPECT_TRUE(madeHome->isVisible());
    EXPECT_EQ(Window::keyWindow(), &window);
    flushDeletes();
    // The guide is destroyed with the old root once deferred deletes run.
    EXPECT_TRUE(guide.isNull());
}

TEST_F(BeginnerCookbookControllerTest, WithoutAHomeScreenTheGuideStaysAndTheVersionIsStored)
{
    // With nothing registered under the home screen's name, start can only store the version; the
    // guide stays as root and is not deleted.
    ScreenRegistry::unregister(kHome);
    Window window;
    QPointer<BeginnerCookbookController> guide = new BeginnerCookbookController;
    window.setRootViewController(guide);
    window.makeKeyAndVisible();

    guide->startButton()->click();

    EXPECT_EQ(storedVersion(), QStringLiteral("2.3.1"));
    EXPECT_EQ(window.rootViewController(), guide.data());
    flushDeletes();
    EXPECT_FALSE(guide.isNull());
}

TEST_F(BeginnerCookbookControllerTest, StartFromSettingsStoresTheVersionAndReturnsToSettings)
{
    Window window;
    auto *settings = new ViewController;
    window.setRootViewController(settings);
    window.makeKeyAndVisible();
    QPointer<BeginnerCookbookController> guide = new BeginnerCookbookController;
    guide->setIsFromSetting(true);
    // Presented over a settings screen, as opening the guide from settings would do.
    settings->presentViewController(guide, true);
    ASSERT_EQ(window.topViewController(), guide.data());

    // This is the step that start runs when the guide came from settings: it stores the version
    // and dismisses the guide.
    guide->dismissModelView();

    EXPECT_EQ(storedVersion(), QStringLiteral("2.3.1"));
    EXPECT_EQ(settings->presentedViewController(), nullptr);
    EXPECT_EQ(window.rootViewController(), settings);
    EXPECT_EQ(window.topViewController(), settings);
    EXPECT_TRUE(settings->isVisible());
    // No home screen was ever made, since the guide only returned to settings.
    EXPECT_FALSE(madeHome);
    flushDeletes();
    EXPECT_TRUE(guide.isNull());
}

// The guide at launch: shown while the stored version is missing or another one, then giving
// way to the home screen for good.
class BeginnerGuideLaunch : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        m_savedHome = Environment::instance().homeDir();
        Environment::instance().setAnimationsEnabled(false);
        // Resetting the application first makes each launch start from a blank application.
        Application::instance().reset();
        // The app's own guide, with a stand-in for the home screen.
        ScreenRegistry::restoreAppScreens();
        registerHomeStandIn(&m_madeHome);
    }
    void TearDown() override
    {
        // The application is reset before the delegate it was given is destroyed.
        Application::instance().reset();
        m_delegate.reset();
        ScreenRegistry::restoreAppScreens();
        Environment::instance().reset();
        Environment::instance().setHomeDir(m_savedHome);
        flushDeletes();
        StandinFixture::TearDown();
    }

    void launch()
    {
        Application::instance().reset();
        // A new delegate for each launch, so each one builds its own window and root.
        m_delegate = std::make_unique<AppDelegate>();
        Application::instance().setDelegate(m_delegate.get());
        ASSERT_TRUE(Application::instance().launch());
    }
    // Null when the delegate has no window yet, so a failed launch fails the checks instead of
    // crashing.
    ViewController *root() const { return m_delegate->window() ? m_delegate->window()->rootViewController() : nullptr; }
    QString stored() const { return UserDefaults::standard().stringValue(BeginnerCookbookController::kBeginnerVersionKey); }

    QString m_savedHome;
    QPointer<ViewController> m_madeHome;
    std::unique_ptr<AppDelegate> m_delegate;
};

TEST_F(BeginnerGuideLaunch, TheGuideComesFirstUntilStartIsPressedForThisVersion)
{
    const QString current = CommonUtil::getClientVersion();
    ASSERT_FALSE(current.isEmpty());
    const struct
    {
        const char *label;
        std::optional<QString> stored; // nullopt: the key is missing
        bool guideFirst;
    } cases[] = {
        {"missing", std::nullopt, true},
        {"older", QStringLiteral("0.9"), true},
        {"current", current, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir home;
        // Each case gets an empty home directory of its own, so nothing left by an earlier case is
        // found there.
        ASSERT_TRUE(Environment::instance().setHomeDir(home.path()));
        if (c.stored)
            UserDefaults::standard().setString(BeginnerCookbookController::kBeginnerVersionKey, *c.stored);
        else
            UserDefaults::standard().remove(BeginnerCookbookController::kBeginnerVersionKey);

        launch();
        auto *guide = qobject_cast<BeginnerCookbookController *>(root());
        if (!c.guideFirst) {
            EXPECT_FALSE(guide);
            EXPECT_EQ(root(), m_madeHome.data());
            m_delegate.reset();
            continue;
        }
        ASSERT_TRUE(guide);
        EXPECT_FALSE(guide->fromSetting());
        EXPECT_TRUE(guide->isVisible());
        // Launching with the guide must leave the stored value as it was, i.e. still missing or
        // still 0.9.
        EXPECT_EQ(stored(), c.stored.value_or(QString())) << "nothing is written before start";

        QPointer<BeginnerCookbookController> watched = guide;
        guide->startButton()->click();
        EXPECT_EQ(stored(), current);
        ASSERT_TRUE(m_madeHome);
        EXPECT_EQ(root(), m_madeHome.data());
        EXPECT_TRUE(m_madeHome->isVisible());
        EXPECT_TRUE(m_delegate->window()->isKeyWindow());
        flushDeletes();
        // The guide was the old root; once deferred deletes run it must be gone.
        EXPECT_TRUE(watched.isNull()) << "the guide goes with the old root";

        // The next launch of this version starts with the home screen.
        m_delegate.reset();
        launch();
        EXPECT_FALSE(qobject_cast<BeginnerCookbookController *>(root()));
        EXPECT_EQ(root(), m_madeHome.data());
        m_delegate.reset();
    }
}

} // namespace
