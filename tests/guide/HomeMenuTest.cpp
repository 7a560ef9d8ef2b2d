/*
 * Google Test checks that home-screen buttons and the search field each present a navigation stack
 * with the expected screen on top, record the expected click codes, and close again through the
 * back button. The fixture builds the same state as the hero guide's home test: an empty location
 * track, a fixed clock, stored defaults, a reset database and an empty click log. Each test builds
 * its own Window with a FirstViewController at the root.
 */
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "Button.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "ContentScreens.h"
#include "Environment.h"
#include "FirstViewController.h"
#include "GuideScreens.h"
#include "GuideTestSupport.h"
#include "NavigationController.h"
#include "ScrollView.h"
#include "StandinFixture.h"
#include "UserDefaults.h"
#include "Window.h"
#include "equipmentViewController.h"
#include "goodDetailViewController.h"
#include "ThirdViewController.h"
#include "imageLabelView.h"
#include "mapViewController.h"
#include "netBarListController.h"

using namespace guidetest;

namespace {

class HomeMenuTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        registerGuideScreens();
        Environment::instance().setAnimationsEnabled(false);
        Environment::instance().setScreenHeight(480);
        QFile track(m_tmp.filePath(QStringLiteral("empty.nmea")));
        ASSERT_TRUE(track.open(QIODevice::WriteOnly));
        track.close();
        Environment::instance().setLocationTrack(track.fileName());
        Clock::set(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        // Today's activities were shown already.
        UserDefaults::standard().setString(QStringLiteral("todayActivityShowFlag"), QStringLiteral("2026-12-14"));
        UserDefaults::standard().setString(QStringLiteral("KEY_CURRENT_BEGINNER_VERSION"), CommonUtil::getClientVersion());
        resetGameDatabase();
        clearClicks();
    }

    void TearDown() override
    {
        m_window.reset();
        QCoreApplication::processEvents();
        Environment::instance().setLocationTrack(QString());
        Environment::instance().setAnimationsEnabled(true);
        Clock::reset();
        StandinFixture::TearDown();
    }

    QTemporaryDir m_tmp;
    std::unique_ptr<Window> m_window;
};

} // namespace

TEST_F(HomeMenuTest, MenuButtonTwoOpensTheCatalogueInAStackAndItsBackButtonClosesIt)
{
    m_window = std::make_unique<Window>();
    auto *home = new FirstViewController;
    m_window->setRootViewController(home);
    m_window->makeKeyAndVisible();

    QTest::mouseClick(home->equipmentBtn, Qt::LeftButton);
    auto *stack = qobject_cast<NavigationController *>(home->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto *catalogue = qobject_cast<equipmentViewController *>(stack->topViewController());
    ASSERT_NE(catalogue, nullptr);
    // Waits until page 0 has stopped loading and exists, since the tile lookup below needs its
    // content.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catalogue->isLoading(0) && catalogue->pageOf(0); }, 10000));
    EXPECT_EQ(clicks(), (QStringList{QStringLiteral("S006"), QStringLiteral("S029")}));

    // The first imageLabelView found on page 0; clicking its centre pushes the goods detail.
    auto *tile = catalogue->pageOf(0)->contentView()->findChild<imageLabelView *>();
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    auto *detail = qobject_cast<goodDetailViewController *>(stack->topViewController());
    ASSERT_NE(detail, nullptr);
    // A tile from this catalogue opens the detail with type 1.
    EXPECT_EQ(detail->type, 1);

    QTest::mouseClick(detail->backButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack->topViewController(), catalogue);
    QTest::mouseClick(catalogue->backButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(home->presentedViewController(), nullptr);
    // Neither back tap records a click, so the two opening codes stay the only ones.
    EXPECT_EQ(clicks().size(), 2);
}

TEST_F(HomeMenuTest, MenuButtonSixAndTheSearchFieldOpenTheMapGuideAndTheSearch)
{
    m_window = std::make_unique<Window>();
    auto *home = new FirstViewController;
    m_window->setRootViewController(home);
    m_window->makeKeyAndVisible();

    QTest::mouseClick(home->mapBtn, Qt::LeftButton);
    auto *stack = qobject_cast<NavigationController *>(home->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto *maps = qobject_cast<mapViewController *>(stack->topViewController());
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(clicks(), QStringList{QStringLiteral("S005")});
    QTest::mouseClick(maps->backButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The map stack must be gone before the search presents its own.
    ASSERT_EQ(home->presentedViewController(), nullptr);

    clearClicks();
    home->inputField->setText(QStringLiteral("诸葛"));
    // Return in the field starts the search, opens ThirdViewController with the typed key and
    // empties the field.
    QTest::keyClick(home->inputField, Qt::Key_Return);
    stack = qobject_cast<NavigationController *>(home->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto *search = qobject_cast<ThirdViewController *>(stack->topViewController());
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->keyString, QStringLiteral("诸葛"));
    EXPECT_FALSE(search->heroArray.isEmpty());
    EXPECT_TRUE(home->inputField->text().isEmpty());
    EXPECT_EQ(clicks(), QStringList{QStringLiteral("S001")});
}

TEST_F(HomeMenuTest, MenuButtonEightOpensTheCafeListInAStackAndItsBackButtonClosesIt)
{
    // Registered only in this test, ahead of building the home screen, for the cafe list.
    registerContentScreens();
    m_window = std::make_unique<Window>();
    auto *home = new FirstViewController;
    m_window->setRootViewController(home);
    m_window->makeKeyAndVisible();

    QTest::mouseClick(home->netBarBtn, Qt::LeftButton);
    auto *stack = qobject_cast<NavigationController *>(home->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto *cafes = qobject_cast<netBarListController *>(stack->topViewController());
    ASSERT_NE(cafes, nullptr);
    EXPECT_EQ(cafes->title(), QStringLiteral("附近网吧"));
    // Waits until the named request has been sent; the second click code is checked after that.
    ASSERT_TRUE(waitForRequests(QStringLiteral("get_wangba_lists")));
    EXPECT_EQ(clicks(), (QStringList{QStringLiteral("S009"), QStringLiteral("S041")}));

    QTest::mouseClick(cafes->backButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(home->presentedViewController(), nullptr);
}
