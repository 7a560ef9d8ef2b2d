/*
 * Tests the settings screen FourthViewController end to end: it is presented inside a navigation
 * stack over a home screen, then its table layout, version check, update link handling, cache
 * cleaning and remaining rows are checked. SettingsTest fixes the environment for each test (OS
 * 7.0, animations off, only http and https installed, all three push types allowed) and builds a
 * fresh window. TearDown dismisses any alerts and the presented stack, then restores push types,
 * schemes and a 480 screen height so the next test starts from the same state. SettingsCacheTest
 * swaps the home directory for a temporary one around the base fixture. After each action, the
 * click ids read back from DBOperator are compared with the expected ones.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>

#include <memory>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "ClickRecords.h"
#include "AlertView.h"
#include "BeginnerCookbookController.h"
#include "Button.h"
#include "CommonUtil.h"
#include "ContentService.h"
#include "DBOperator.h"
#include "Environment.h"
#include "FourthViewController.h"
#include "ImageView.h"
#include "Label.h"
#include "Layout.h"
#include "NavigationController.h"
#include "ProgressOverlay.h"
#include "PushRegistry.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "StandinFixture.h"
#include "Toast.h"
#include "UrlOpener.h"
#include "UserDefaults.h"
#include "Window.h"
#include "aboutViewController.h"
#include "generalCell.h"

namespace {

// Objects released with deleteLater are only destroyed once DeferredDelete events are dispatched,
// so the QPointer null checks in the tests depend on calling this first.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Lets the cache cleaning's thread end and its result arrive.
void finishBackgroundWork()
{
    // waitForDone blocks until every pool task has ended, and processEvents then delivers any
    // result those tasks queued back to the main thread, so a toast raised from that result is
    // visible to the next check.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void touch(const QString &path)
{
    QFile file(path);
    // An ASSERT inside a void helper returns only from the helper, so the calling test carries on
    // after a failed open and reports the path given here.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// The settings screen as the home menu opens it: the root of a navigation stack presented
// over the home screen.
class SettingsTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first; the settings below are applied on top of what it prepares.
        StandinFixture::SetUp();
        auto &env = Environment::instance();
        env.setAnimationsEnabled(false);
        env.setInstalledSchemes({QStringLiteral("http"), QStringLiteral("https")});
        // Version 7.0 gives the cell style the layout test expects; the push row test lowers it to
        // 6.1 to get the older style.
        CommonUtil::setversionOS(7.0f);
        UrlOpener::setDesktopHandoffEnabled(false);
        UrlOpener::clearOpenedUrls();
        // Registering for and allowing all three types makes the push row read as switched on
        // unless a test clears the allowed types.
        PushRegistry::instance().registerForRemoteNotifications(PushRegistry::Badge | PushRegistry::Sound | PushRegistry::Alert);
        PushRegistry::instance().setAllowedTypes(PushRegistry::Badge | PushRegistry::Sound | PushRegistry::Alert);
        clearClicks();
        // A toast left over from an earlier test would make the Toast::isShowing checks pass for
        // the wrong reason, so its timer is fired to end it.
        if (Toast::isShowing())
            Toast::fireTimer();
        makeWindow();
    }
    // A window of the current screen height with a home screen as its root.
    void makeWindow()
    {
        // The old window and the controllers it owned are destroyed and their deferred deletes
        // flushed before the new home is built; home is a QPointer, so it reads null if the window
        // deletes it.
        window.reset();
        flushDeletes();
        window = std::make_unique<Window>();
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Alerts are closed with button 0 and no animation, so no alert carries over into the next
        // test.
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // home can be null here, and an already dismissed stack is left alone.
        if (home && home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        flushDeletes();
        // These restore the values SetUp or a test changed; 480 is the height the layout test
        // starts from.
        PushRegistry::instance().setAllowedTypes(PushRegistry::Badge | PushRegistry::Sound | PushRegistry::Alert);
        Environment::instance().setInstalledSchemes({});
        Environment::instance().setScreenHeight(480);
        StandinFixture::TearDown();
    }

    // Although presentation asks for animation, SetUp turned animations off, and the tests read
    // the screen straight after this call relying on that.
    FourthViewController *openSettings()
    {
        auto *settings = new FourthViewController;
        home->presentViewController(new NavigationController(settings), true);
        return settings;
    }
    static generalCell *cellAt(FourthViewController *settings, int section, int row)
    {
        // qobject_cast yields null when there is no cell at that index or it is not a generalCell,
        // so callers must check the result.
        return qobject_cast<generalCell *>(settings->tableView()->cellForRow(IndexPath::forRow(row, section)));
    }
    static void tap(FourthViewController *settings, int section, int row)
    {
        TableViewCell *cell = settings->tableView()->cellForRow(IndexPath::forRow(row, section));
        // A failed ASSERT here leaves only tap, not the test; the message names the section and
        // row.
        ASSERT_TRUE(cell) << section << "/" << row;
        settings->tableView()->cellTapped(cell);
    }
    // Everything the user defaults hold on disk.
    static QVariantMap storedDefaults()
    {
        // synchronize writes pending values to the file first, so the INI read below sees what the
        // guide stored.
        UserDefaults::standard().synchronize();
        QSettings file(UserDefaults::standard().filePath(), QSettings::IniFormat);
        QVariantMap all;
        for (const QString &key : file.allKeys())
            all.insert(key, file.value(key));
        return all;
    }
    static QStringList clicks()
    {
        QStringList ids;
        // Ids come back in the order getClickRecord returns them, which the tests compare as exact
        // lists.
        for (const clickRule &row : DBOperator::getClickRecord())
            ids << row.butId;
        return ids;
    }
    // Taps the version row and waits for the reply to be handled (the overlay goes).
    void checkVersion(FourthViewController *settings)
    {
        // Old requests are cleared so waitForRequests waits for the request from this tap and not
        // an earlier one.
        standin().clearRequests();
        tap(settings, 0, 0);
        // The overlay must appear as soon as the row is tapped, before any reply arrives.
        EXPECT_TRUE(settings->progressOverlay());
        ASSERT_TRUE(waitForRequests(QStringLiteral("get_last_version")));
        // The overlay going away is the signal that the reply has been handled, so later checks
        // see its alert or toast.
        EXPECT_TRUE(waitFor([settings] { return !settings->progressOverlay(); })) << "the overlay is hidden";
    }

    std::unique_ptr<Window> window;
    QPointer<ViewController> home;
};

TEST_F(SettingsTest, TableShowsThreeSectionsOfGeneralCells)
{
    // Each pass rebuilds the window at the given height; for 568 the table must be 568 - 64 = 504
    // tall.
    for (int height : {480, 568}) {
        SCOPED_TRACE(height);
        Environment::instance().setScreenHeight(height);
        makeWindow();
        Layout::clearMissingOutlets();
        FourthViewController *settings = openSettings();
        ASSERT_TRUE(settings->tableView());
        EXPECT_TRUE(Layout::missingOutlets().isEmpty()) << Layout::missingOutlets().join(u',').toStdString();
        EXPECT_EQ(settings->title(), QStringLiteral("设置"));
        EXPECT_TRUE(settings->backButton());
        TableView *table = settings->tableView();
        EXPECT_EQ(table->height(), height - 64) << "the table fills the screen below the bar";

        ASSERT_EQ(table->numberOfSections(), 3);
        const QStringList headers = {
            QStringLiteral("更新设置"),
            QStringLiteral("如果你要关闭或开启消息通知，请在iphone的“设置”-“通知”功能中，找到“口袋霜岚传”进行修改"),
            QStringLiteral("其他"),
        };
        for (int s = 0; s < 3; ++s) {
            QWidget *header = table->headerViewForSection(s);
            ASSERT_TRUE(header) << s;
            auto *label = header->findChild<Label *>();
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), headers[s]);
            // The second header holds the long note and is 70 tall; the other two are 30.
            EXPECT_EQ(table->rectForHeader(s).height(), s == 1 ? 70 : 30);
        }

        struct Row { int section; int row; QString text; QString detail; bool arrow; };
        const Row rows[] = {
            {0, 0, QStringLiteral("检测更新"), CommonUtil::getClientVersion(), true},
            {1, 0, QStringLiteral("消息推送"), QStringLiteral("已开启"), false},
            {2, 0, QStringLiteral("清除图片缓存"), QString(), true},
            {2, 1, QStringLiteral("给我们评分"), QString(), true},
            {2, 2, QStringLiteral("关于口袋霜岚传"), QString(), true},
            {2, 3, QStringLiteral("欢迎页"), QString(), true},
        };
        for (const Row &r : rows) {
            generalCell *cell = cellAt(settings, r.section, r.row);
            ASSERT_TRUE(cell) << r.text.toStdString();
            EXPECT_EQ(cell->reuseIdentifier(), QStringLiteral("Cell"));
            EXPECT_EQ(cell->textLabel()->text(), r.text);
            EXPECT_EQ(cell->detailLabel()->text(), r.detail);
            EXPECT_EQ(cell->accessoryImageView()->isVisible(), r.arrow) << r.text.toStdString();
            EXPECT_EQ(cell->selectionStyle(), TableViewCell::SelectionNone);
            EXPECT_EQ(cell->backgroundColor().alpha(), 0);
            EXPECT_EQ(table->rectForRow(IndexPath::forRow(r.row, r.section)).height(), 40);
            const QImage background = cell->bgImageView()->image().toImage();
            ASSERT_FALSE(background.isNull());
            // The middle pixel of the background image must have the row colour, which proves an
            // image is drawn.
            EXPECT_EQ(background.pixelColor(background.width() / 2, background.height() / 2), QColor(226, 224, 224));
        }
        // The detail labels are moved from generalCell's layout place (x 200, 84 wide).
        EXPECT_EQ(cellAt(settings, 0, 0)->detailLabel()->geometry(), QRect(0, 0, 274, 40));
        EXPECT_EQ(cellAt(settings, 1, 0)->detailLabel()->geometry(), QRect(190, 0, 91, 40));

        // A screenshot is saved for each height; an empty result counts as a failure.
        EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("FourthViewController_%1").arg(height)).isEmpty());
        // The stack is dismissed and its deletes flushed so the next height starts without the
        // previous screen.
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}

TEST_F(SettingsTest, PushRowFollowsTheSystemSettingAndOldSystemsGetPlainRows)
{
    // With no push types allowed, the push row must show the "off" text instead.
    PushRegistry::instance().setAllowedTypes(0);
    CommonUtil::setversionOS(6.1f);
    FourthViewController *settings = openSettings();
    EXPECT_EQ(cellAt(settings, 1, 0)->detailLabel()->text(), QStringLiteral("未开启"));
    // Below OS 7 the row itself takes the colour and the platform's disclosure mark.
    generalCell *update = cellAt(settings, 0, 0);
    // Below OS 7 the cell gets the colour directly and no background image is needed for the
    // check.
    EXPECT_EQ(update->backgroundColor(), QColor(226, 224, 224));
    EXPECT_EQ(update->accessoryType(), TableViewCell::AccessoryDisclosureIndicator);
    EXPECT_EQ(cellAt(settings, 1, 0)->accessoryType(), TableViewCell::AccessoryNone);
}

TEST_F(SettingsTest, VersionCheckSendsTheClientVersionAndAnswersEachReply)
{
    struct Case
    {
        const char *label;
        QByteArray reply;           // empty: the stand-in's own answer for a newer version
        StandinFault::Kind fault;
        bool alert;
        QString toast;
    };
    // Only the default newer-version answer gives an update alert and only the same-version reply
    // gives a toast; cut-off, malformed or wrongly shaped JSON and server faults must give
    // neither.
    const Case cases[] = {
        {"newer version", {}, StandinFault::None, true, {}},
        {"same version", R"({"version":{"update":0,"msg":"","url":""}})", StandinFault::None, false,
         QStringLiteral("已经是最新版本")},
        {"cut-off JSON", R"({"version":{"update":1,"msg":"新)", StandinFault::None, false, {}},
        {"no update value", R"({"version":{"msg":"m","url":"http://x/y"}})", StandinFault::None, false, {}},
        {"update not a number", R"({"version":{"update":"soon","msg":"m"}})", StandinFault::None, false, {}},
        {"no version object", R"({"status":1})", StandinFault::None, false, {}},
        {"empty object", "{}", StandinFault::None, false, {}},
        {"a list", "[1,2]", StandinFault::None, false, {}},
        {"server error", {}, StandinFault::Fail, false, {}},
        {"connection dropped", {}, StandinFault::Drop, false, {}},
    };
    FourthViewController *settings = openSettings();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        standin().clearFaults();
        standin().clearReplies();
        // An empty reply means the content service's own newer-version answer is used instead of a
        // fixed body.
        if (!c.reply.isEmpty())
            standin().setReply(QStringLiteral("get_last_version"), c.reply);
        else
            standin().content()->setVersionReply(ContentService::VersionReply::Newer);
        if (c.fault != StandinFault::None)
            standin().setMethodFault(QStringLiteral("get_last_version"), c.fault);
        // Clicks and toasts are reset for each case, so exactly one S045 and only this case's
        // toast are expected.
        clearClicks();
        if (Toast::isShowing())
            Toast::fireTimer();

        checkVersion(settings);
        EXPECT_FALSE(ProgressOverlay::visibleOverlay());
        // Each tap on the version row records S045 once, whether or not the reply is usable.
        EXPECT_EQ(clicks(), QStringList{QStringLiteral("S045")});
        const QList<StandinRequest> sent = standin().requestsFor(QStringLiteral("get_last_version"));
        // (The network layer tries a dropped GET once more on its own.)
        ASSERT_FALSE(sent.isEmpty());
        // The last request is checked, so a repeated GET after a dropped connection still has to
        // carry the same query.
        EXPECT_EQ(sent.last().queryValue(QStringLiteral("system")), QStringLiteral("ios"));
        EXPECT_EQ(sent.last().queryValue(QStringLiteral("appid")), QStringLiteral("111"));
        EXPECT_EQ(sent.last().queryValue(QStringLiteral("version")), CommonUtil::getClientVersion());
        EXPECT_EQ(sent.last().queryValue(QStringLiteral("compile")), QStringLiteral("2013-10-23"));

        AlertView *alert = AlertView::visibleAlert();
        EXPECT_EQ(alert != nullptr, c.alert);
        EXPECT_EQ(Toast::isShowing(), !c.toast.isEmpty());
        if (!c.toast.isEmpty())
            EXPECT_EQ(Toast::lastText(), c.toast);
        if (alert) {
            EXPECT_EQ(alert->title(), QStringLiteral("更新提示"));
            EXPECT_TRUE(alert->message().startsWith(QStringLiteral("口袋霜岚传")));
            EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("取消"));
            EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("马上更新"));
            EXPECT_EQ(alert->tag(), FourthViewController::AlertUpdate);
            EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("FourthViewController_update")).isEmpty());
            // Button 0 closes the alert without opening any link, and the settings screen stays on
            // top.
            alert->tapButton(0);
            EXPECT_TRUE(UrlOpener::openedUrls().isEmpty()) << "取消 stays";
        }
        EXPECT_EQ(window->topViewController(), settings);
    }
}

TEST_F(SettingsTest, UpdateOpensOnlyAWebLink)
{
    // Only http and https links are expected to reach UrlOpener; other schemes and an empty link
    // open nothing.
    struct Case { const char *label; QString link; bool opened; };
    const Case cases[] = {
        {"http", url(StandinServer::Content) + QStringLiteral("/download/pocket.html"), true},
        {"https", QStringLiteral("https://example.org/pocket"), true},
        {"another scheme", QStringLiteral("file:///etc/passwd"), false},
        {"a script", QStringLiteral("javascript:alert(1)"), false},
        {"empty", QString(), false},
    };
    FourthViewController *settings = openSettings();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        UrlOpener::clearOpenedUrls();
        const QJsonObject version{{QStringLiteral("update"), 1}, {QStringLiteral("msg"), QStringLiteral("有新版本")},
                                  {QStringLiteral("url"), c.link}};
        standin().setReply(QStringLiteral("get_last_version"),
                           QJsonDocument(QJsonObject{{QStringLiteral("version"), version}}).toJson());
        checkVersion(settings);
        AlertView *alert = AlertView::visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), QStringLiteral("有新版本"));
        // The link is stored exactly as received, even when it is not one that will be opened.
        EXPECT_EQ(settings->updateWebLink, c.link);
        // Button 1 is the update button and is the only path that opens the stored link.
        alert->tapButton(1);
        const QList<QUrl> opened = UrlOpener::openedUrls();
        if (c.opened)
            EXPECT_EQ(opened, QList<QUrl>{QUrl(c.link)});
        else
            EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(SettingsTest, LeavingDuringTheCheckTakesTheOverlayAlongAndHearsNoReply)
{
    // The reply is held back 150 ms, giving time to leave the screen while the request is still
    // open.
    standin().setMethodFault(QStringLiteral("get_last_version"), StandinFault::Delay, 150);
    standin().content()->setVersionReply(ContentService::VersionReply::Newer);
    QPointer<FourthViewController> settings = openSettings();
    tap(settings, 0, 0);
    QPointer<ProgressOverlay> overlay = settings->progressOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(settings->view()->isAncestorOf(overlay));
    // The overlay is a child of the settings view and covers all of it, so it goes when the view
    // is deleted.
    EXPECT_EQ(overlay->geometry(), settings->view()->rect());
    ASSERT_TRUE(waitForRequests(QStringLiteral("get_last_version")));

    // The back button of the root settings screen dismisses the whole stack, so after the flush
    // both the controller and its overlay are gone.
    settings->backButton()->click();
    flushDeletes();
    EXPECT_TRUE(settings.isNull());
    EXPECT_TRUE(overlay.isNull());
    EXPECT_FALSE(ProgressOverlay::visibleOverlay());
    // The reply would have come by now; nobody shows it.
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(AlertView::visibleAlert());
    EXPECT_EQ(window->topViewController(), home.data());
}

// Cache cleaning, against a home folder of its own.
class SettingsCacheTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        // The home directory is switched before the base SetUp so that everything it creates under
        // home lands in the temporary folder; a failed ASSERT here skips the test body.
        m_savedHome = Environment::instance().homeDir();
        ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));
        SettingsTest::SetUp();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order, so the base fixture still sees the temporary home
        // while it cleans up.
        SettingsTest::TearDown();
        Environment::instance().setHomeDir(m_savedHome);
    }
    void answerCleanAlert(FourthViewController *settings, int button)
    {
        // Section 2 row 0 is the clean row; tapping it only raises the confirmation alert, and the
        // cleaning waits for button 1.
        tap(settings, 2, 0);
        AlertView *alert = AlertView::visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), QStringLiteral("提示"));
        EXPECT_EQ(alert->message(), QStringLiteral("缓存清理后，相关图片将重新下载，确定清理？"));
        EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("取消"));
        EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("确定"));
        alert->tapButton(button);
    }

    QTemporaryDir m_home;
    QString m_savedHome;
};

TEST_F(SettingsCacheTest, CleaningRemovesOnlyPicturesDirectlyInTheCache)
{
    const QString cache = CommonUtil::getAppImageDirectory();
    const QString updates = CommonUtil::localDirectory(QStringLiteral("updateDBImage"));
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/sub")));
    // A folder named like a picture checks that only regular files are removed.
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/folder.png")));
    const QStringList removed = {cache + QStringLiteral("/a.jpg"), cache + QStringLiteral("/b.png"),
                                 cache + QStringLiteral("/c.png.part")};
    const QStringList kept = {cache + QStringLiteral("/notes.txt"), cache + QStringLiteral("/sub/c.png"),
                              cache + QStringLiteral("/folder.png/d.jpg"), updates + QStringLiteral("/icon.png")};
    // Every file is created before the screen opens, so the state of each one afterwards depends
    // only on the answer given.
    for (const QString &file : removed + kept)
        touch(file);

    FourthViewController *settings = openSettings();
    // "取消" keeps everything.
    answerCleanAlert(settings, 0);
    // Waiting for background work after the cancel button makes sure no late cleaning runs before
    // the files are checked.
    finishBackgroundWork();
    for (const QString &file : removed + kept)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_FALSE(Toast::isShowing());

    answerCleanAlert(settings, 1);
    // Cleaning runs off the main thread, so the test waits for the success toast before checking
    // files.
    ASSERT_TRUE(waitFor([] { return Toast::isShowing(); }));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("清理成功"));
    for (const QString &file : removed)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    for (const QString &file : kept)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    // Each tap on the clean row records S046, and the row is tapped twice here, once per answer.
    EXPECT_EQ(clicks(), (QStringList{QStringLiteral("S046"), QStringLiteral("S046")}));
}

TEST_F(SettingsCacheTest, CleaningWithoutACacheFolderShowsNothing)
{
    // The caches folder is a file, so the picture cache can never be made.
    const QString caches = Environment::instance().cachesDir();
    // Replacing the caches folder with a plain file means the picture folder beneath it cannot
    // exist.
    ASSERT_TRUE(QDir(caches).removeRecursively());
    touch(caches);
    ASSERT_FALSE(QFileInfo(CommonUtil::getAppImageDirectory()).isDir());
    // The static cleaner reports failure when its folder is missing, and the screen then shows no
    // toast.
    EXPECT_FALSE(FourthViewController::removeCachedPictures(CommonUtil::getAppImageDirectory()));

    FourthViewController *settings = openSettings();
    answerCleanAlert(settings, 1);
    finishBackgroundWork();
    EXPECT_FALSE(Toast::isShowing());
    // The caches folder is put back for the fixture's teardown.
    QFile::remove(caches);
    QDir().mkpath(caches);
}

TEST_F(SettingsTest, OtherRowsOpenTheRatingPageTheAboutScreenAndTheGuide)
{
    // The rating link uses a scheme that counts as openable only once it is added here.
    Environment::instance().setInstalledSchemes({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("itms-apps")});
    FourthViewController *settings = openSettings();
    NavigationController *nav = settings->navigationController();
    ASSERT_TRUE(nav);

    tap(settings, 2, 1);
    ASSERT_EQ(UrlOpener::openedUrls().size(), 1);
    const QUrl review = UrlOpener::openedUrls().first();
    EXPECT_EQ(review.scheme(), QStringLiteral("itms-apps"));
    EXPECT_EQ(review.path(), QStringLiteral("/WebObjects/MZStore.woa/wa/viewContentsUserReviews"));
    EXPECT_TRUE(review.query().startsWith(QStringLiteral("type=Purple+Software&id="))) << review.toString().toStdString();
    // Every tap in the third section records S046 first, followed by an id for the particular row.
    EXPECT_EQ(clicks(), (QStringList{QStringLiteral("S046"), QStringLiteral("S048")}));

    clearClicks();
    tap(settings, 2, 2);
    auto *about = qobject_cast<aboutViewController *>(nav->topViewController());
    ASSERT_TRUE(about);
    EXPECT_EQ(clicks(), (QStringList{QStringLiteral("S046"), QStringLiteral("S049")}));
    about->backButton()->click();
    EXPECT_EQ(nav->topViewController(), settings);

    // The guide in its settings mode: start brings the settings back and stores the version,
    // and nothing else.
    clearClicks();
    // The version key is removed first, so the guide's start button must add exactly that key and
    // change nothing else.
    UserDefaults::standard().remove(BeginnerCookbookController::kBeginnerVersionKey);
    const QVariantMap before = storedDefaults();
    tap(settings, 2, 3);
    // The guide is presented over the whole window, not pushed onto the settings navigation stack.
    QPointer<BeginnerCookbookController> guide = qobject_cast<BeginnerCookbookController *>(window->topViewController());
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->fromSetting());
    EXPECT_EQ(clicks(), QStringList{QStringLiteral("S046")});
    guide->startButton()->click();
    QVariantMap expected = before;
    expected.insert(BeginnerCookbookController::kBeginnerVersionKey, CommonUtil::getClientVersion());
    EXPECT_EQ(storedDefaults(), expected);
    // Closing the guide leaves home as the root and the settings screen on top and visible, and
    // the guide is deleted after the flush.
    EXPECT_EQ(window->rootViewController(), home.data());
    EXPECT_EQ(window->topViewController(), settings);
    EXPECT_TRUE(settings->isVisible());
    flushDeletes();
    EXPECT_TRUE(guide.isNull());
}

TEST_F(SettingsTest, TheSettingsScreenIsMadeByName)
{
    // The unique_ptr owns the screen because it is never presented, so nothing else deletes it.
    std::unique_ptr<ViewController> screen(ScreenRegistry::create(QStringLiteral("FourthViewController")));
    EXPECT_TRUE(qobject_cast<FourthViewController *>(screen.get()));
}

} // namespace
