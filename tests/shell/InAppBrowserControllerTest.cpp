/*
 * Drives InAppBrowserController inside a real window, with the StandinFixture servers behind it.
 * The fixture resets Environment, UrlOpener and Outbox. open() presents each browser as the root
 * of a NavigationController over the home controller, so every test starts with one modal stack.
 * loaded() and pageDrawn() poll until the web view is idle with the expected title, or until dark
 * pixels appear. toolbarState() turns the toolbar into names such as "back(off)" for comparison
 * with expected lists. The tests follow the toolbar through loading, history, stopping, failure
 * and leaving mid-load, then the action sheet, the chromeURL and shareText rules and the share
 * button.
 */
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ActionSheet.h"
#include "ActivityIndicator.h"
#include "AlertView.h"
#include "BarButtonItem.h"
#include "BottomSheet.h"
#include "Button.h"
#include "Environment.h"
#include "InAppBrowserController.h"
#include "MailComposer.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "NetworkActivity.h"
#include "Outbox.h"
#include "PageService.h"
#include "ScreenGallery.h"
#include "StandinFixture.h"
#include "Toolbar.h"
#include "UrlOpener.h"
#include "WebView.h"
#include "Window.h"
#include "shareViewController.h"

namespace {

// Delivers the DeferredDelete events already posted for every object, and no other kind, so
// objects scheduled for deletion are really gone before a test checks for them.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class InAppBrowserTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        auto &env = Environment::instance();
        // With animations off, presenting and dismissing take effect at once, so the checks can
        // follow each call directly.
        env.setAnimationsEnabled(false);
        // By default no extra schemes are installed and mail can be sent; the action sheet's
        // entries depend on both, and tests needing otherwise set them themselves.
        env.setInstalledSchemes({});
        env.setCanSendMail(true);
        // Opened addresses are only recorded, and the record starts empty, so openedUrls() holds
        // just this test's choices.
        UrlOpener::setDesktopHandoffEnabled(false);
        UrlOpener::clearOpenedUrls();
        Outbox::clear();
        home = new ViewController;
        window.setRootViewController(home);
        window.makeKeyAndVisible();
    }
    void TearDown() override
    {
        // A browser still on screen is dismissed and its deletion flushed before StandinFixture's
        // own teardown runs, so no web view outlives the test's setup.
        if (home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        flushDeletes();
        Environment::instance().setInstalledSchemes({});
        Outbox::clear();
        StandinFixture::TearDown();
    }

    // page("title.html") gives the content server's address followed by /pages/title.html.
    QUrl page(const QString &name) const { return QUrl(url(StandinServer::Content) + QStringLiteral("/pages/") + name); }

    // Opens the browser as the home screen opens it: the root of a stack presented modally.
    InAppBrowserController *open(const QString &name, const std::function<void(InAppBrowserController *)> &setUp = {})
    {
        // setUp runs on the bare controller before it is put in its navigation stack and
        // presented, so flags such as the share button's are in place from the start.
        auto *browser = new InAppBrowserController(page(name));
        if (setUp)
            setUp(browser);
        home->presentViewController(new NavigationController(browser), true);
        return browser;
    }

    static bool loaded(InAppBrowserController *browser, const QString &title)
    {
        // Needs both an idle web view and the expected title, for up to 15 s; a failed load leaves
        // the title empty and so never satisfies it.
        return waitFor([&] { return !browser->webView()->isLoading() && browser->title() == title; }, 15000);
    }

    // Lists the toolbar items in order, naming each by which of the browser's items it is and
    // adding "(off)" when disabled. Stop and reload never both appear, so each list shows
    // whichever is present; an unknown item shows as "?".
    static QStringList toolbarState(InAppBrowserController *b)
    {
        QStringList state;
        for (BarButtonItem *item : b->navigationController()->toolbar()->buttonItems()) {
            QString name = item == b->backBarButtonItem()      ? QStringLiteral("back")
                         : item == b->forwardBarButtonItem()   ? QStringLiteral("forward")
                         : item == b->stopBarButtonItem()      ? QStringLiteral("stop")
                         : item == b->refreshBarButtonItem()   ? QStringLiteral("reload")
                         : item == b->actionBarButtonItem()    ? QStringLiteral("action")
                                                               : QStringLiteral("?");
            state.append(name + (item->isEnabled() ? QString() : QStringLiteral("(off)")));
        }
        return state;
    }

    // The engine draws a page a moment after it has loaded; the gallery waits for it.
    static bool pageDrawn(InAppBrowserController *browser)
    {
        return waitFor([&] {
            // Samples every second pixel in both directions, a quarter of them, and succeeds on
            // the first with a gray level below 128; a uniformly light grab never passes.
            const QImage shot = browser->view()->grab().toImage();
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    if (qGray(shot.pixel(x, y)) < 128)
                        return true;
            return false;
        });
    }

    // A fresh window and home controller exist for each test, since gtest builds the fixture anew
    // every time.
    Window window;
    ViewController *home = nullptr;
};

TEST_F(InAppBrowserTest, ToolbarFollowsALoadAndTheTitleComesFromTheDocument)
{
    InAppBrowserController *browser = open(QStringLiteral("title.html"));
    NavigationController *nav = browser->navigationController();
    ASSERT_TRUE(nav);
    QStringList whileLoading;
    bool activityWhileLoading = false;
    // Records the state at loadStarted, while the page is still loading; the checks made after
    // loaded() can no longer see that state.
    QObject::connect(browser->webView(), &WebView::loadStarted, browser, [&] {
        whileLoading = toolbarState(browser);
        activityWhileLoading = NetworkActivity::isVisible();
    });
    EXPECT_EQ(window.topViewController(), browser);
    EXPECT_FALSE(nav->isToolbarHidden());
    ASSERT_TRUE(browser->activityView());
    EXPECT_TRUE(browser->activityView()->isAnimating());
    // A 50 by 50 spinner whose centre falls at (160, 175).
    EXPECT_EQ(browser->activityView()->geometry(), QRect(135, 150, 50, 50));
    EXPECT_EQ(browser->navigationItem()->rightBarButtonItem(), nullptr) << "no share button unless asked for";
    ASSERT_TRUE(browser->navigationItem()->leftBarButtonItem());

    // The expected title is the page document's own title, which the browser takes over once the
    // load finishes.
    ASSERT_TRUE(loaded(browser, QStringLiteral("霜岚传测试页")));
    // While loading, the stop item stands where reload will be, and the action item stays
    // disabled.
    EXPECT_EQ(whileLoading, QStringList({"back(off)", "forward(off)", "stop", "action(off)"}));
    EXPECT_TRUE(activityWhileLoading);
    EXPECT_EQ(toolbarState(browser), QStringList({"back(off)", "forward(off)", "reload", "action"}));
    EXPECT_FALSE(NetworkActivity::isVisible());
    // Once the page is shown the spinner is removed entirely, not just hidden.
    EXPECT_TRUE(browser->activityView() == nullptr) << "the spinner goes once the page is there";
    // The toolbar runs along the bottom of the screen under the page.
    Toolbar *bar = nav->toolbar();
    // The toolbar's bottom edge, mapped into window coordinates, equals the window height.
    EXPECT_EQ(bar->mapTo(&window, QPoint(0, bar->height())).y(), window.height());
    // The page view ends at or above the toolbar's top edge, so the toolbar covers none of it.
    EXPECT_LE(browser->view()->mapTo(&window, QPoint(0, browser->view()->height())).y(),
              bar->mapTo(&window, QPoint()).y());

    EXPECT_TRUE(pageDrawn(browser));
    ScreenGallery::save(&window, QStringLiteral("InAppBrowserController"));
}

TEST_F(InAppBrowserTest, BackAndForwardFollowTheHistory)
{
    InAppBrowserController *browser = open(QStringLiteral("first.html"));
    ASSERT_TRUE(loaded(browser, QStringLiteral("第一页")));
    // A user's tap on the link (going back skips pages that were left without one).
    QPoint link;
    // Script finds the centre of the element with id next. The result arrives through an
    // asynchronous callback, hence the wait on link.
    browser->webView()->evaluateJavaScript(
        QStringLiteral("(function(){var r=document.getElementById('next').getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2];})()"),
        [&](const QVariant &v) { link = QPoint(v.toList().value(0).toInt(), v.toList().value(1).toInt()); });
    ASSERT_TRUE(waitFor([&] { return !link.isNull(); }));
    // The click goes to the focus proxy of the engine view, the widget that takes input for the
    // page.
    QWidget *surface = browser->webView()->engineView()->focusProxy();
    ASSERT_TRUE(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, link);
    ASSERT_TRUE(loaded(browser, QStringLiteral("第二页")));
    EXPECT_EQ(toolbarState(browser), QStringList({"back", "forward(off)", "reload", "action"}));

    // Going back enables forward and disables back, since the first page is the start of the
    // history.
    browser->backBarButtonItem()->trigger();
    ASSERT_TRUE(loaded(browser, QStringLiteral("第一页")));
    EXPECT_EQ(toolbarState(browser), QStringList({"back(off)", "forward", "reload", "action"}));

    browser->forwardBarButtonItem()->trigger();
    ASSERT_TRUE(loaded(browser, QStringLiteral("第二页")));
    EXPECT_EQ(toolbarState(browser), QStringList({"back", "forward(off)", "reload", "action"}));
    // The URL check shows that forward reached second.html itself, not just a page with a matching
    // title.
    EXPECT_EQ(browser->webView()->url(), page(QStringLiteral("second.html")));
}

TEST_F(InAppBrowserTest, StopWhileLoadingThenReload)
{
    auto *pages = standin().part<PageService>();
    ASSERT_TRUE(pages);
    // With a 60 s delay the slow page is certain to still be loading when stop is pressed.
    pages->setSlowPageDelay(60000);
    InAppBrowserController *browser = open(QStringLiteral("slow.html"));
    // Waiting for the server to see the request makes sure the load has really started before it
    // is stopped.
    ASSERT_TRUE(waitForRequests(QStringLiteral("pages/slow.html")));
    EXPECT_EQ(toolbarState(browser), QStringList({"back(off)", "forward(off)", "stop", "action(off)"}));

    browser->stopBarButtonItem()->trigger();
    ASSERT_TRUE(waitFor([&] { return !browser->webView()->isLoading(); }));
    EXPECT_EQ(toolbarState(browser), QStringList({"back(off)", "forward(off)", "reload", "action"}));
    EXPECT_FALSE(NetworkActivity::isVisible());
    EXPECT_EQ(AlertView::visibleAlert(), nullptr) << "a stopped page shows no message";

    // With the delay removed, reload finishes at once. The toolbar ends as after an ordinary first
    // load, because the history still has one entry.
    pages->setSlowPageDelay(0);
    browser->refreshBarButtonItem()->trigger();
    ASSERT_TRUE(loaded(browser, QStringLiteral("慢速页面")));
    EXPECT_EQ(toolbarState(browser), QStringList({"back(off)", "forward(off)", "reload", "action"}));
}

TEST_F(InAppBrowserTest, AFailedLoadLeavesReloadUsableAndSaysNothing)
{
    // The page name "fail" is the one this test expects to end in loadFailed.
    InAppBrowserController *browser = open(QStringLiteral("fail"));
    QSignalSpy failed(browser->webView(), &WebView::loadFailed);
    // The spy is connected before waiting, so a failure signalled during the wait is caught, for
    // up to 15 s.
    ASSERT_TRUE(failed.wait(15000));
    EXPECT_EQ(toolbarState(browser), QStringList({"back(off)", "forward(off)", "reload", "action"}));
    EXPECT_FALSE(NetworkActivity::isVisible());
    // A successful load removes the spinner, but a failure leaves it showing.
    EXPECT_TRUE(browser->activityView() && browser->activityView()->isVisible()) << "the spinner stays";
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    EXPECT_TRUE(browser->title().isEmpty());
}

TEST_F(InAppBrowserTest, LeavingWhileAPageLoads)
{
    // The page answers 400 ms after it was asked for, when the browser is long gone.
    standin().part<PageService>()->setSlowPageDelay(400);
    // QPointer turns null when the browser is deleted, which the checks below rely on.
    QPointer<InAppBrowserController> browser = open(QStringLiteral("slow.html"));
    ASSERT_TRUE(waitForRequests(QStringLiteral("pages/slow.html")));
    ASSERT_TRUE(NetworkActivity::isVisible());

    // The back button dismisses the whole modal stack, not just a page of history.
    browser->backButton()->click();
    EXPECT_EQ(window.topViewController(), home);
    // The browser is deleted through a posted DeferredDelete, so it survives until this flush.
    flushDeletes();
    EXPECT_TRUE(browser.isNull());
    EXPECT_FALSE(NetworkActivity::isVisible());
    // The page server answering late reaches nothing: no screen, no spinner, no message.
    QTest::qWait(600);
    EXPECT_EQ(window.topViewController(), home);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_FALSE(NetworkActivity::isVisible());
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    EXPECT_TRUE(window.findChildren<WebView *>().isEmpty());
}

TEST_F(InAppBrowserTest, ActionSheetOffersWhatThePhoneCanDo)
{
    InAppBrowserController *browser = open(QStringLiteral("title.html"));
    ASSERT_TRUE(loaded(browser, QStringLiteral("霜岚传测试页")));
    struct Case
    {
        bool chrome;
        bool mail;
        QStringList entries;
    };
    // One case for each pairing of an installed scheme and mail; cancel is always the last entry.
    const Case cases[] = {
        {false, false, {"Open in Safari", "Cancel"}},
        {true, false, {"Open in Safari", "Open in Chrome", "Cancel"}},
        {false, true, {"Open in Safari", "Mail Link to this Page", "Cancel"}},
        {true, true, {"Open in Safari", "Open in Chrome", "Mail Link to this Page", "Cancel"}},
    };
    // The same browser asks again each time: the sheet is made anew after every choice.
    for (const Case &c : cases) {
        Environment::instance().setInstalledSchemes(c.chrome ? QStringList{QStringLiteral("googlechrome")} : QStringList{});
        Environment::instance().setCanSendMail(c.mail);
        browser->actionBarButtonItem()->trigger();
        ActionSheet *sheet = ActionSheet::visibleSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->buttonTitles(), c.entries) << c.chrome << c.mail;
        // The sheet's title is the page address as a string.
        EXPECT_EQ(sheet->title(), page(QStringLiteral("title.html")).toString());
        EXPECT_EQ(sheet->cancelButtonIndex(), c.entries.size() - 1);
        sheet->tapButton(sheet->cancelButtonIndex());
        // After a choice the controller drops its sheet, which is why each round builds a new one.
        EXPECT_EQ(browser->pageActionSheet(), nullptr);
    }
    EXPECT_TRUE(UrlOpener::openedUrls().isEmpty()) << "cancel opens nothing";
}

TEST_F(InAppBrowserTest, ActionSheetChoicesOpenThePageElsewhereOrMailIt)
{
    Environment::instance().setInstalledSchemes({QStringLiteral("googlechrome")});
    InAppBrowserController *browser = open(QStringLiteral("title.html"));
    ASSERT_TRUE(loaded(browser, QStringLiteral("霜岚传测试页")));
    const QUrl address = page(QStringLiteral("title.html"));
    // Opens a fresh sheet and taps the entry with the given title. ASSERT_TRUE inside the lambda
    // only leaves the lambda, not the test.
    auto choose = [&](const QString &entry) {
        browser->actionBarButtonItem()->trigger();
        ActionSheet *sheet = ActionSheet::visibleSheet();
        ASSERT_TRUE(sheet);
        sheet->tapButton(sheet->buttonTitles().indexOf(entry));
    };

    choose(QStringLiteral("Open in Safari"));
    choose(QStringLiteral("Open in Chrome"));
    EXPECT_EQ(UrlOpener::openedUrls(),
              (QList<QUrl>{address, QUrl(QStringLiteral("googlechrome") + address.toString().mid(4))}));

    choose(QStringLiteral("Mail Link to this Page"));
    // The composer is waited for, not expected at once, after the mail entry is chosen.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<MailComposer *>(window.topViewController()) != nullptr; }));
    auto *composer = qobject_cast<MailComposer *>(window.topViewController());
    EXPECT_EQ(composer->subject(), QStringLiteral("霜岚传测试页"));
    // The body is the bare address as plain text, and the subject is the page title.
    EXPECT_EQ(composer->messageBody(), address.toString());
    EXPECT_FALSE(composer->isBodyHTML());
    composer->send();
    EXPECT_EQ(window.topViewController(), browser) << "the composer is dismissed whatever the result";
    // Sending leaves exactly one mail record, whose body is the address.
    const auto mails = Outbox::records(QStringLiteral("mail"));
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].value("body").toString(), address.toString());
}

TEST(InAppBrowserAddresses, ChromeAddressKeepsEverythingAfterTheScheme)
{
    struct Case
    {
        const char *page;
        const char *chrome;
    };
    // "https" becomes "googlechromes" because the same mid(4) keeps the "s". Port, query, percent
    // escapes and fragment pass through as written, and any other scheme gives an empty URL.
    const Case cases[] = {
        {"http://bbs.example.org/forum.php?mod=a&b=%E4%B8%AD#top", "googlechrome://bbs.example.org/forum.php?mod=a&b=%E4%B8%AD#top"},
        {"https://example.org:8443/a/b", "googlechromes://example.org:8443/a/b"},
        {"ftp://example.org/file", ""},
        {"file:///tmp/page.html", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InAppBrowserController::chromeURL(QUrl(QString::fromUtf8(c.page))).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(c.chrome))
            << c.page;
}

TEST(InAppBrowserShareText, ChosenByOriginWithUnsetFieldsEmpty)
{
    struct Case
    {
        const char *origin;
        const char *title;
        const char *link;
        const char *download;
        const char *text; // nullptr: no text at all
    };
    // Only activity_share and news_share produce text. Any other origin, the empty one included,
    // gives a null string, which is distinct from an empty one.
    const Case cases[] = {
        {"activity_share", "周末双倍经验", "http://s/a1", "http://s/dl",
         "<周末双倍经验>想参加快点击http://s/a1！更多活动请关注口袋霜岚传！http://s/dl"},
        {"news_share", "新版本上线", "http://s/n1", "http://s/dl",
         "如此高端大气上档次，狂酷拽炫叼炸天的资讯不能一人独享！<新版本上线>http://s/n1，更多内容请关注口袋霜岚传！http://s/dl"},
        // today's activities set no download link: the text ends with an empty place
        {"activity_share", "签到", "http://s/a2", "", "<签到>想参加快点击http://s/a2！更多活动请关注口袋霜岚传！"},
        {"news_share", "", "", "", "如此高端大气上档次，狂酷拽炫叼炸天的资讯不能一人独享！<>，更多内容请关注口袋霜岚传！"},
        // server texts are filled in as they are, never read as a pattern
        {"activity_share", "100%2 %1", "http://s/?q=%3", "x", "<100%2 %1>想参加快点击http://s/?q=%3！更多活动请关注口袋霜岚传！x"},
        {"other", "t", "l", "d", nullptr},
        {"", "t", "l", "d", nullptr},
    };
    for (const Case &c : cases) {
        const QString text = InAppBrowserController::shareText(QString::fromUtf8(c.origin), QString::fromUtf8(c.title),
                                                                QString::fromUtf8(c.link), QString::fromUtf8(c.download));
        // A case with nullptr text expects isNull(), not just isEmpty().
        if (c.text)
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.origin << " " << c.title;
        else
            EXPECT_TRUE(text.isNull()) << c.origin;
    }
}

TEST_F(InAppBrowserTest, ShareButtonOpensTheShareSheetWithTheOriginsText)
{
    // The share button's flag, origin, title and link are set before the browser is shown.
    InAppBrowserController *browser = open(QStringLiteral("title.html"), [](InAppBrowserController *b) {
        b->setRightBtnFlag(true);
        b->setComeFrom(QStringLiteral("activity_share"));
        b->setTitleStr(QStringLiteral("周末双倍经验"));
        b->setLinkStr(QStringLiteral("http://s/a1"));
    });
    ASSERT_TRUE(loaded(browser, QStringLiteral("霜岚传测试页")));
    Button *share = browser->shareButton();
    ASSERT_TRUE(share);
    // The share button is the custom view of the right bar item, 50 by 30.
    EXPECT_EQ(browser->navigationItem()->rightBarButtonItem()->customView(), share);
    EXPECT_EQ(share->title(), QStringLiteral("分享"));
    EXPECT_EQ(share->size(), QSize(50, 30));

    share->click();
    // Exactly one bottom sheet is open, and it holds a shareViewController.
    ASSERT_EQ(BottomSheet::visibleSheets().size(), 1);
    BottomSheet *sheet = BottomSheet::visibleSheets().first();
    auto *shareSheet = qobject_cast<shareViewController *>(sheet->controller());
    ASSERT_TRUE(shareSheet);
    EXPECT_EQ(sheet->sheetHeight(), 160);
    EXPECT_EQ(shareSheet->title(), QStringLiteral("霜岚传测试页"));
    // No download link was set, so the text ends where the link would go, as in the matching
    // shareText case.
    EXPECT_EQ(shareSheet->sendMessage(), QStringLiteral("<周末双倍经验>想参加快点击http://s/a1！更多活动请关注口袋霜岚传！"));
    // The 160-high sheet's bottom edge lies on the window's bottom edge.
    EXPECT_EQ(shareSheet->view()->mapTo(&window, QPoint(0, 160)).y(), window.height());

    EXPECT_TRUE(pageDrawn(browser));
    ScreenGallery::save(&window, QStringLiteral("shareViewController"));
    // Closing the share controller removes its bottom sheet as well.
    shareSheet->closeModal();
    EXPECT_TRUE(BottomSheet::visibleSheets().isEmpty());
}

} // namespace
