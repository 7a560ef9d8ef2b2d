/*
 * Exercises the strategy article page the way the hero detail opens it. The fixture builds a fresh
 * window around a navigation controller, creates the page by name from ScreenRegistry, hands it a
 * heroRaiderRule through setHeroRaider and pushes it without animation; loadEnded then waits for
 * the web view and the spinner to settle. Whether the article carries description text decides
 * what the page loads and whether it offers a share button, and only some kinds of link are loaded
 * at all. TearDown restores the shared Environment and CommonUtil settings so each test starts at
 * height 480 with animations on.
 */
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "ActivityIndicator.h"
#include "BarButtonItem.h"
#include "BottomSheet.h"
#include "Button.h"
#include "CommonUtil.h"
#include "Environment.h"
#include "GuideScreens.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "WebView.h"
#include "Window.h"
#include "shareViewController.h"
#include "strategyController.h"

namespace {

// Builds an article with a fixed rid and heroID; only the title, description and link vary between
// tests.
heroRaiderRule article(const QString &title, const QString &description, const QString &link)
{
    heroRaiderRule r;
    r.rid = QStringLiteral("R900");
    r.heroID = QStringLiteral("H001");
    r.title = title;
    r.description = description;
    r.link = link;
    return r;
}

class StrategyArticleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerGuideScreens();
        Environment::instance().setAnimationsEnabled(false);
    }

    void TearDown() override
    {
        // Sheets are dismissed before the window goes, so no sheet outlives the page that
        // presented it.
        for (BottomSheet *sheet : BottomSheet::visibleSheets())
            sheet->dismiss();
        m_window.reset();
        // Runs the pending deleteLater calls now, so the previous window's objects are gone before
        // the next test builds its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Environment::instance().setAnimationsEnabled(true);
        // open() may have set 568; both screen-height settings go back to 480 so later tests start
        // alike.
        Environment::instance().setScreenHeight(480);
        CommonUtil::setScreensize(480);
    }

    // The page as the hero detail opens it: plain init, setHeroRaider, pushed.
    strategyController *open(const heroRaiderRule &raider, int height = 480)
    {
        Environment::instance().setScreenHeight(height);
        CommonUtil::setScreensize(height);
        // A new window on each call replaces the previous one, so a loop can call open() again and
        // again.
        m_window = std::make_unique<Window>();
        m_nav = new NavigationController(new ViewController);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        auto *page = qobject_cast<strategyController *>(ScreenRegistry::create(QStringLiteral("strategyController")));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used
        // in a function that returns a pointer.
        EXPECT_NE(page, nullptr);
        // Called through the meta-object by name, as the hero detail does; if the call fails, its
        // false result is ignored and the page opens without an article.
        QMetaObject::invokeMethod(page, "setHeroRaider", Q_ARG(heroRaiderRule, raider));
        m_nav->pushViewController(page, false);
        return page;
    }

    static bool loadEnded(strategyController *page)
    {
        // Polls for up to 20 s while processing events, until the web view stops loading and the
        // spinner stops; false on timeout.
        return QTest::qWaitFor([&] { return !page->webView()->isLoading() && !page->activity()->isAnimating(); }, 20000);
    }

    std::unique_ptr<Window> m_window;
    NavigationController *m_nav = nullptr;
};

} // namespace

TEST_F(StrategyArticleTest, AnArticleWithTextShowsItWithoutShareButton)
{
    for (int height : {480, 568}) {
        strategyController *page = open(article(QStringLiteral("曹操&nbsp;进阶攻略"),
                                                QStringLiteral("<p><b>技能加点</b>：主一副二。</p>"),
                                                QStringLiteral("http://127.0.0.1:1/R001.html")),
                                        height);
        // The title is shown as given, with its &nbsp; entity left unconverted.
        EXPECT_EQ(page->title(), QStringLiteral("曹操&nbsp;进阶攻略"));
        ASSERT_NE(page->webView(), nullptr);
        // The web view takes the full 320 width and the height less 64: 416 at 480, 504 at 568.
        EXPECT_EQ(page->webView()->geometry(), QRect(0, 0, 320, height - 64));
        // An article with description text gets no share button, and the right bar item stays
        // empty.
        EXPECT_EQ(page->shareButton(), nullptr);
        EXPECT_EQ(page->navigationItem()->rightBarButtonItem(), nullptr);
        ASSERT_NE(page->activity(), nullptr);
        // The 50-wide spinner is centred horizontally: (320 - 50) / 2 = 135.
        EXPECT_EQ(page->activity()->geometry(), QRect(135, 160, 50, 50));
        EXPECT_EQ(page->activity()->style(), ActivityIndicator::Gray);

        ASSERT_TRUE(loadEnded(page));
        EXPECT_FALSE(page->activity()->isVisible());
        // The text is shown from memory, not from the link.
        EXPECT_NE(page->webView()->url().host(), QStringLiteral("127.0.0.1"));
        // Saves one screenshot per height; a non-empty result counts as saved.
        EXPECT_FALSE(ScreenGallery::save(m_window.get(), QStringLiteral("strategyController_%1").arg(height)).isEmpty());
    }
}

TEST_F(StrategyArticleTest, ALinkOnlyArticleLoadsItsLinkAndSharesTitleAndLink)
{
    // Nothing listens on port 1: the load fails, and the page says nothing of it.
    const QString link = QStringLiteral("http://127.0.0.1:1/raiders/R002.html");
    // With no description the page loads the link; the %1 in the title would be lost if the title
    // went through argument substitution.
    strategyController *page = open(article(QStringLiteral("曹操 100%1 视频"), QString(), link));
    Button *share = page->shareButton();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(page->navigationItem()->rightBarButtonItem()->customView(), share);
    EXPECT_EQ(share->title(), QStringLiteral("分享"));
    EXPECT_EQ(share->size(), QSize(50, 30));
    EXPECT_EQ(share->backgroundImageName(), QStringLiteral("rightBtnBG"));
    // The failed load still ends: loading stops and the spinner hides.
    ASSERT_TRUE(loadEnded(page));
    EXPECT_FALSE(page->activity()->isVisible());

    // Clicking share opens exactly one bottom sheet, 160 high, presented by the page and holding a
    // shareViewController.
    share->click();
    ASSERT_EQ(BottomSheet::visibleSheets().size(), 1);
    BottomSheet *sheet = BottomSheet::visibleSheets().first();
    EXPECT_EQ(sheet->sheetHeight(), 160);
    EXPECT_EQ(sheet->presenter(), page);
    auto *shareSheet = qobject_cast<shareViewController *>(sheet->controller());
    ASSERT_NE(shareSheet, nullptr);
    EXPECT_EQ(shareSheet->title(), QStringLiteral("曹操 100%1 视频"));
    // The message wraps the title in angle brackets and follows it with the link.
    EXPECT_EQ(shareSheet->sendMessage(),
              QStringLiteral("英雄攻略：如此高端大气上档次，狂酷拽炫叼炸天的攻略不能一人独享！<曹操 100%1 视频>"
                             "http://127.0.0.1:1/raiders/R002.html，更多内容请关注口袋霜岚传！"));
}

TEST_F(StrategyArticleTest, OnlyWebLinksAreLoaded)
{
    // The page runs scripts: a link of any other kind from the catalogue loads nothing.
    for (const char *link : {"javascript:document.title='x'", "file:///etc/hostname", "data:text/html,<b>x</b>",
                             "ftp://127.0.0.1/R002.html", "http:///no-host", ""}) {
        // Names the link in the output of any assertion that fails in this iteration.
        SCOPED_TRACE(link);
        strategyController *page = open(article(QStringLiteral("曹操"), QString(), QString::fromLatin1(link)));
        ASSERT_NE(page->webView(), nullptr);
        EXPECT_FALSE(page->webView()->isLoading());
        // Nothing was loaded: the URL is empty or about:blank.
        EXPECT_TRUE(page->webView()->url().isEmpty() || page->webView()->url() == QUrl(QStringLiteral("about:blank")))
            << page->webView()->url().toString().toStdString();
        EXPECT_FALSE(page->activity()->isAnimating());
        // The article still offers its share button, as every article without text does.
        EXPECT_NE(page->shareButton(), nullptr);
        // Dropped here as well as in TearDown, so each link gets a fresh page and the old one is
        // deleted first.
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
