#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "AlertView.h"
#include "AppDelegate.h"
#include "Application.h"
#include "BeginnerCookbookController.h"
#include "BussinessUtil.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "ContentService.h"
#include "Environment.h"
#include "FirstViewController.h"
#include "NotificationCenter.h"
#include "Reachability.h"
#include "ScreenRegistry.h"
#include "StandinFixture.h"
#include "UserDefaults.h"
#include "ViewController.h"
#include "Window.h"

namespace {

// Launches a fresh delegate in a home of its own, with two named stand-in screens.
class AppDelegateLaunch : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        m_savedHome = Environment::instance().homeDir();
        // A fresh home keeps user defaults and the click database of one run away from the next;
        // the saved path is put back in TearDown.
        ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));
        Application::instance().reset();
        for (const QString &name : {QStringLiteral("FirstViewController"), QStringLiteral("BeginnerCookbookController")}) {
            // name is captured by value so each factory keeps its own string after the loop ends.
            ScreenRegistry::registerFactory(name, [name] {
                auto *screen = new ViewController;
                screen->setObjectName(name);
                return screen;
            });
        }
    }
    void TearDown() override
    {
        // Any alert still showing is dismissed through button 0 without animation, so none
        // outlives the test.
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // Application is reset before the delegate it was given is freed.
        Application::instance().reset();
        m_delegate.reset();
        ScreenRegistry::restoreAppScreens();
        Environment::instance().reset();
        Environment::instance().setHomeDir(m_savedHome);
        StandinFixture::TearDown();
    }

    AppDelegate &launch()
    {
        m_delegate = std::make_unique<AppDelegate>();
        Application::instance().setDelegate(m_delegate.get());
        // A launch succeeds once per Application reset; a second call returns false.
        EXPECT_TRUE(Application::instance().launch());
        return *m_delegate;
    }
    QString rootName() const
    {
        // Empty when there is no window or no root, as after a failed launch.
        ViewController *root = m_delegate->window() ? m_delegate->window()->rootViewController() : nullptr;
        return root ? root->objectName() : QString();
    }

    QTemporaryDir m_home;
    QString m_savedHome;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace

TEST_F(AppDelegateLaunch, FirstScreenFollowsTheGuideVersion)
{
    // The guide screen comes first unless the stored beginner version equals the client version; a
    // missing, empty or older value all choose the guide.
    const QString current = CommonUtil::getClientVersion();
    const struct
    {
        const char *label;
        std::optional<QString> stored; // nullopt: key missing
        const char *firstScreen;
        const char *firstFlag;
    } cases[] = {
        {"missing", std::nullopt, "BeginnerCookbookController", "1"},
        {"empty", QString(), "BeginnerCookbookController", "1"},
        {"older", QStringLiteral("0.9"), "BeginnerCookbookController", "1"},
        {"equal", current, "FirstViewController", "0"},
    };
    for (const auto &c : cases) {
        Application::instance().reset();
        QTemporaryDir caseHome;
        // Each case gets its own home, so its defaults and click rows start empty.
        ASSERT_TRUE(Environment::instance().setHomeDir(caseHome.path()));
        if (c.stored)
            UserDefaults::standard().setString(QStringLiteral("KEY_CURRENT_BEGINNER_VERSION"), *c.stored);
        else
            UserDefaults::standard().remove(QStringLiteral("KEY_CURRENT_BEGINNER_VERSION"));
        launch();
        EXPECT_EQ(rootName(), QString::fromLatin1(c.firstScreen)) << c.label;
        EXPECT_TRUE(m_delegate->window()->isVisible()) << c.label;
        // The launch writes the "FIRST" row and "open".
        QStringList rows;
        // Only the FIRST row keeps its time field, which holds the flag: 1 when the guide was
        // shown and 0 otherwise. Other rows' times vary, so they are blanked.
        for (const clickRule &row : DBOperator::getClickRecord())
            rows << row.butId + QLatin1Char(':') + (row.butId == QLatin1String("FIRST") ? row.time : QString());
        EXPECT_EQ(rows, QStringList({QStringLiteral("FIRST:") + QLatin1String(c.firstFlag), QStringLiteral("open:")}))
            << c.label;
        // Freed before the next case so that case builds a new delegate.
        m_delegate.reset();
    }
}

TEST_F(AppDelegateLaunch, OnlyTheHomeScreenMadeAtLaunchGetsTheChatStore)
{
    // The real screens are used here, so the root can be cast to its actual class.
    ScreenRegistry::restoreAppScreens();
    const QString store = AppDelegate::applicationDocumentsDirectory() + QStringLiteral("/chatRecords.sqlite");
    UserDefaults::standard().remove(QStringLiteral("KEY_CURRENT_BEGINNER_VERSION"));
    launch();
    EXPECT_TRUE(qobject_cast<BeginnerCookbookController *>(m_delegate->window()->rootViewController()));
    EXPECT_FALSE(QFileInfo::exists(store)) << "the guide leaves the chat store to its first use";
    m_delegate.reset();

    Application::instance().reset();
    UserDefaults::standard().setString(QStringLiteral("KEY_CURRENT_BEGINNER_VERSION"), CommonUtil::getClientVersion());
    launch();
    auto *home = qobject_cast<FirstViewController *>(m_delegate->window()->rootViewController());
    ASSERT_TRUE(home);
    // The home screen gets the delegate's own managedObjectContext, the very same object.
    EXPECT_NE(home->managedObjectContext, nullptr);
    EXPECT_EQ(home->managedObjectContext, m_delegate->managedObjectContext());
}

TEST_F(AppDelegateLaunch, LaunchSetsTheProcessWideValues)
{
    // Set before launch, which copies them into CommonUtil and sizes the window.
    Environment::instance().setScreenHeight(568);
    Environment::instance().setOsVersion(QStringLiteral("7.0.4"));
    Application::instance().setApplicationIconBadgeNumber(5);
    BussinessUtil::setTheSocket(QSharedPointer<QObject>(new QObject));
    launch();
    EXPECT_EQ(CommonUtil::screensize(), 568);
    // The OS version "7.0.4" is reported as 7.0.
    EXPECT_FLOAT_EQ(CommonUtil::versionOS(), 7.0f);
    // The launch drops any socket left in BussinessUtil and zeroes the icon badge.
    EXPECT_TRUE(BussinessUtil::returnTheSocket().isNull());
    EXPECT_EQ(Application::instance().applicationIconBadgeNumber(), 0);
    EXPECT_EQ(m_delegate->window()->statusBarStyle(), Window::StatusBarOpaqueBlack);
    EXPECT_EQ(m_delegate->window()->height(), 568);
    // Launch runs once.
    EXPECT_FALSE(Application::instance().launch());
}

TEST_F(AppDelegateLaunch, LifecycleNotificationsComeInOrder)
{
    launch();
    // Reachable, so entering the background starts the click upload.
    BussinessUtil::setInternetReachable(true);
    // "FIRST" rows carry a flag, not a time; "FIRST" sorts with its period.
    auto ids = [] {
        QStringList out;
        for (const clickRule &row : DBOperator::getClickRecord())
            out << row.butId;
        return out;
    };
    // Click uploads started so far (the delegate's POST requests).
    auto uploads = [this] {
        int n = 0;
        for (HttpRequest *r : m_delegate->findChildren<HttpRequest *>())
            n += r->requestMethod() == QLatin1String("POST") ? 1 : 0;
        return n;
    };
    ASSERT_EQ(ids(), QStringList({QStringLiteral("FIRST"), QStringLiteral("open")}));

    // What had happened when each notification was heard.
    QStringList heard;
    QList<QStringList> rowsWhenHeard;
    QList<int> uploadsWhenHeard;
    QObject listener;
    for (const QString &name : {QStringLiteral("GO_BACKGROUND"), QStringLiteral("GO_FORGROUND")})
        NotificationCenter::defaultCenter().addObserver(&listener, name, [&](const Notification &n) {
            heard << n.name;
            rowsWhenHeard << ids();
            uploadsWhenHeard << uploads();
        });

    Application::instance().enterBackground();
    ASSERT_EQ(heard, QStringList{QStringLiteral("GO_BACKGROUND")});
    // Posted first: before "close" is written and before the upload starts.
    EXPECT_EQ(rowsWhenHeard.at(0), QStringList({QStringLiteral("FIRST"), QStringLiteral("open")}));
    EXPECT_EQ(uploadsWhenHeard.at(0), 0);
    // Exactly one POST has started once enterBackground returns.
    EXPECT_EQ(uploads(), 1);
    ASSERT_TRUE(waitFor([&] { return !standin().content()->uploadedClicks().isEmpty(); }));
    // Every row was in the upload, "close" included, so every row is cleared.
    ASSERT_TRUE(waitFor([&] { return ids().isEmpty(); })) << "the uploaded rows are cleared";

    // A keep-alive timeout is set so the foreground transition can be seen removing it.
    Application::instance().setKeepAliveTimeout(600, [] {});
    Application::instance().enterForeground();
    EXPECT_EQ(heard, QStringList({QStringLiteral("GO_BACKGROUND"), QStringLiteral("GO_FORGROUND")}));
    // Posted last: after "FIRST" and "open".
    EXPECT_EQ(rowsWhenHeard.at(1), QStringList({QStringLiteral("FIRST"), QStringLiteral("open")}));
    EXPECT_FALSE(Application::instance().hasKeepAliveTimeout());
    // Returning starts no upload.
    QCoreApplication::processEvents();
    EXPECT_EQ(uploads(), 0) << "the finished upload is gone and no other started";
    EXPECT_EQ(standin().content()->uploadedClicks().size(), 1);
    // One get_user_click_info request in all, from the single background upload.
    EXPECT_EQ(standin().requestsFor(QStringLiteral("get_user_click_info")).size(), 1);
}

TEST_F(AppDelegateLaunch, AMissingFirstScreenFailsTheLaunchWithAMessage)
{
    // Static so the capture-less message handler can append to it.
    static QStringList critical;
    critical.clear();
    // Without the guide's factory, a launch with no stored version has no first screen to build.
    ScreenRegistry::unregister(QStringLiteral("BeginnerCookbookController"));
    UserDefaults::standard().remove(QStringLiteral("KEY_CURRENT_BEGINNER_VERSION"));
    m_delegate = std::make_unique<AppDelegate>();
    Application::instance().setDelegate(m_delegate.get());
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &m) {
        if (type == QtCriticalMsg)
            critical << m;
    });
    const bool launched = Application::instance().launch();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(launched);
    ASSERT_EQ(critical.size(), 1);
    // The single critical message names the missing screen in quotes.
    EXPECT_TRUE(critical.first().contains(QStringLiteral("\"BeginnerCookbookController\""))) << critical.first().toStdString();
    ASSERT_TRUE(m_delegate->window());
    // The window exists, but it stays hidden and has no root.
    EXPECT_FALSE(m_delegate->window()->isVisible()) << "no blank window";
    EXPECT_EQ(m_delegate->window()->rootViewController(), nullptr);
}

TEST_F(AppDelegateLaunch, BackgroundUploadsTheClickLogAndClearsWhatWasSent)
{
    launch();
    BussinessUtil::setInternetReachable(true);
    Application::instance().enterBackground();
    ASSERT_TRUE(waitFor([&] { return !standin().content()->uploadedClicks().isEmpty(); }));
    const QString rs = standin().content()->uploadedClicks().constFirst();
    // Period from "open" to "close"; the guide is not completed, so the flag is 1.
    EXPECT_TRUE(rs.startsWith(QStringLiteral("1#"))) << rs.toStdString();
    EXPECT_TRUE(rs.contains(QStringLiteral("_iosjb_"))) << rs.toStdString();
    // Rows that were sent are removed from the database after the upload.
    ASSERT_TRUE(waitFor([] { return DBOperator::getClickRecord().isEmpty(); }));

    // The chat store is made on first use and saved on termination.
    ASSERT_NE(m_delegate->managedObjectContext(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(AppDelegate::applicationDocumentsDirectory() + QStringLiteral("/chatRecords.sqlite")));
}

TEST_F(AppDelegateLaunch, DeviceTokenIsUploadedAsHexWithAnIntactKey)
{
    QByteArray token;
    // 32 bytes running 0xf0 to 0xff twice; deviceTokenText writes each byte as two lowercase hex
    // digits, 64 characters with no separators.
    for (int i = 0; i < 32; ++i)
        token.append(char(0xf0 + (i % 16)));
    EXPECT_EQ(AppDelegate::deviceTokenText(token),
              QStringLiteral("f0f1f2f3f4f5f6f7f8f9fafbfcfdfefff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));

    // The push service's own token arrives at launch; its upload never gets an answer.
    standin().setMethodFault(QStringLiteral("apns"), StandinFault::Stall);
    launch();
    ASSERT_TRUE(waitForRequests(QStringLiteral("apns")));
    // httpRequest() is the delegate's slot for the current push upload.
    QPointer<HttpRequest> first = m_delegate->httpRequest();
    ASSERT_TRUE(first);
    // A new upload takes the slot and leaves the one under way running.
    m_delegate->didRegisterForRemoteNotifications(token);
    // The second registration takes the slot without cancelling the first request, which keeps
    // running.
    EXPECT_NE(m_delegate->httpRequest(), first.data());
    ASSERT_TRUE(waitForRequests(QStringLiteral("apns"), 2));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isCancelled());
    EXPECT_TRUE(first->isExecuting());
    const QString tokenText = AppDelegate::deviceTokenText(token);
    // The launch's upload carried the push service's own token, not this one, so the matching
    // request is looked up among all apns requests.
    EXPECT_NE(standin().requestsFor(QStringLiteral("apns")).at(0).queryValue(QStringLiteral("token")), tokenText);
    StandinRequest upload;
    for (const StandinRequest &r : standin().requestsFor(QStringLiteral("apns")))
        if (r.queryValue(QStringLiteral("token")) == tokenText)
            upload = r;
    EXPECT_EQ(upload.queryValue(QStringLiteral("token")), tokenText);
    const QString key = upload.queryValue(QStringLiteral("key"));
    // The key comes from the token text through pushUploadKey: 16 characters that come back
    // unchanged from a base64 round trip.
    EXPECT_EQ(key, AppDelegate::pushUploadKey(tokenText));
    EXPECT_EQ(key.size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).toBase64(), key.toLatin1());

    // The key follows its setting.
    Environment::instance().setSetting(QStringLiteral("push.keyMaterial"), QStringLiteral("other material"));
    EXPECT_NE(AppDelegate::pushUploadKey(tokenText), key);
}

TEST_F(AppDelegateLaunch, ReachabilityReportsSetTheFlagAndPost)
{
    launch();
    ASSERT_NE(m_delegate->internetReach(), nullptr);
    EXPECT_TRUE(m_delegate->internetReach()->isRunning());
    // Only the probe below may report: the app's own monitor would post too.
    m_delegate->internetReach()->stopNotifier();
    BussinessUtil::setInternetReachable(false);

    int posted = 0;
    QObject listener;
    NotificationCenter::defaultCenter().addObserver(&listener, QStringLiteral("reachability"),
                                                    [&posted](const Notification &) { ++posted; });
    Reachability probe(QUrl(url(StandinServer::Content) + QLatin1Char('/')));
    probe.setSystemInformationAllowed(false);
    // Each change goes through the delegate's reachabilityChanged, which sets BussinessUtil's flag
    // and posts "reachability".
    QObject::connect(&probe, &Reachability::changed, [&] { m_delegate->reachabilityChanged(&probe); });
    probe.startNotifier();
    ASSERT_TRUE(waitFor([&] { return posted == 1; }));
    EXPECT_TRUE(BussinessUtil::internetReachable());

    standin().setServiceFault(StandinServer::Content, StandinFault::Drop);
    probe.probeNow();
    ASSERT_TRUE(waitFor([&] { return posted == 2; }));
    EXPECT_FALSE(BussinessUtil::internetReachable());
}

namespace {

// Records which kit answered the delegate.
class RoutingDelegate : public AppDelegate
{
public:
    // Names of the kits whose callbacks ran, in order.
    QStringList heard;
    void onResp(const WeChatResponse &) override { heard << QStringLiteral("wechat"); }
    void didReceiveWeiboResponse(const WeiboResponse &response) override
    {
        heard << QStringLiteral("weibo");
        // The base handler still runs, so it can show its alert for an authorisation response.
        AppDelegate::didReceiveWeiboResponse(response);
    }
};

} // namespace

TEST_F(AppDelegateLaunch, IncomingURLsGoToTheKitTheyNameAndAuthorisationShowsNoToken)
{
    // A local delegate of this subclass is used instead of launch(), so m_delegate stays empty.
    RoutingDelegate delegate;
    Application::instance().setDelegate(&delegate);
    ASSERT_TRUE(Application::instance().launch());
    // Incoming URLs use the WeChat app id as their scheme, or "wb" followed by the Weibo app key.
    const QString weChat = AppDelegate::weChatAppId();
    const QString weibo = QStringLiteral("wb") + AppDelegate::weiboAppKey();

    const struct
    {
        QString url;
        bool older; // through the older entry point without the opener's name
        bool answer;
        const char *heard;
    } cases[] = {
        {weChat + QStringLiteral("://resp?type=send&errCode=0"), false, true, "wechat"},
        {weibo + QStringLiteral("://response?type=send&statusCode=0"), false, true, "weibo"},
        // The WeChat id anywhere in the text sends it to WeChat, which refuses a foreign scheme.
        {weibo + QStringLiteral("://response?type=send&statusCode=0&from=") + weChat, false, false, ""},
        {weChat + QStringLiteral("://resp?type=send&errCode=0"), true, true, "wechat"},
        {weibo + QStringLiteral("://response?type=send&statusCode=0"), true, false, ""},
    };
    for (const auto &c : cases) {
        delegate.heard.clear();
        // openURL passes the opener's name; handleOpenURL is the older entry point with none, and
        // it passes the Weibo URL to no kit.
        const bool answer = c.older ? Application::instance().handleOpenURL(QUrl(c.url))
                                    : Application::instance().openURL(QUrl(c.url), QStringLiteral("com.other.app"));
        EXPECT_EQ(answer, c.answer) << c.url.toStdString();
        EXPECT_EQ(delegate.heard.join(QLatin1Char(',')), QString::fromLatin1(c.heard)) << c.url.toStdString();
    }
    // A sent message's response shows nothing.
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);

    // An authorisation response whose token and user info must not appear in the alert.
    const QString authorised = weibo + QStringLiteral("://response?type=auth&statusCode=0&userID=1234567"
                                                      "&accessToken=SECRET-TOKEN-42&userInfo=%7B%22uid%22%3A%22SECRET-UID%22%7D"
                                                      "&requestUserInfo=%7B%22SSO_From%22%3A%22share%22%7D");
    ASSERT_TRUE(Application::instance().openURL(QUrl(authorised), {}));
    AlertView *alert = AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("认证结果"));
    // The message shows only the status code and the user id.
    EXPECT_EQ(alert->message(), QStringLiteral("响应状态: 0\nresponse.userId: 1234567"));
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("确定"));
    // Reset while the local delegate is still alive, so Application drops it before it is
    // destroyed.
    Application::instance().reset();
}
