// Reachability, push registration, the device identifier and the share kits' incoming URLs.
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Application.h"
#include "ApplicationDelegate.h"
#include "DeviceIdentifier.h"
#include "Environment.h"
#include "LocalHttpServer.h"
#include "PushRegistry.h"
#include "Reachability.h"
#include "WeChatKit.h"
#include "WeiboKit.h"

namespace {

// Returns the permission bits, e.g. 0600 for owner read and write only. It returns 0 when stat
// fails, so a missing file never matches an expected mode.
unsigned modeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Points Environment's home at new temporary directories, each one standing for a separate device.
// The destructor puts back the home found at construction. Its body runs before m_dirs is
// destroyed, so the old home is back before any temporary directory is removed.
class HomeSwitch
{
public:
    HomeSwitch() : m_previous(Environment::instance().homeDir()) {}
    ~HomeSwitch() { Environment::instance().setHomeDir(m_previous); }
    QString fresh()
    {
        // Every directory stays on disk until the HomeSwitch goes, so a test can switch back to an
        // earlier home and find its files.
        m_dirs.emplace_back(std::make_unique<QTemporaryDir>());
        Environment::instance().setHomeDir(m_dirs.back()->path());
        return m_dirs.back()->path();
    }

private:
    QString m_previous;
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
};

} // namespace

TEST(ReachabilityTest, ProbeReportsFirstStatusThenOnlyChanges)
{
    auto server = std::make_unique<LocalHttpServer>();
    server->route("/", {404, "no index", {}}); // any answer means the network works
    Reachability reach(server->url("/"));
    // With system information off, the test relies on probing the server it controls.
    reach.setSystemInformationAllowed(false);
    QSignalSpy changed(&reach, &Reachability::changed);
    // Before startNotifier, the status is NotReachable.
    EXPECT_EQ(reach.currentStatus(), Reachability::NotReachable);
    reach.startNotifier();
    EXPECT_EQ(changed.size(), 0); // reports come from the event loop
    // The first probe changes the status from NotReachable to ReachableViaWiFi, which gives one
    // report.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(reach.currentStatus(), Reachability::ReachableViaWiFi);

    reach.probeNow();
    // Waits for the server to log a second request, then 50 ms more so that a late signal would
    // still be counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->received().size() >= 2; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(changed.size(), 1); // same status, no report

    // Destroying the server closes its port, so the next probe gets no answer.
    server.reset(); // the server goes away
    reach.probeNow();
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed.size(), 2);
    // The signal's first argument carries the new status.
    EXPECT_EQ(changed.last().value(0).value<Reachability::Status>(), Reachability::NotReachable);
    EXPECT_EQ(reach.currentStatus(), Reachability::NotReachable);
}

TEST(ReachabilityTest, UnreachableFromTheStartIsReportedToo)
{
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Closing it straight away leaves a local URL with
    // nothing listening.
    closed.listen(QHostAddress::LocalHost, 0);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    Reachability reach(url);
    reach.setSystemInformationAllowed(false);
    QSignalSpy changed(&reach, &Reachability::changed);
    reach.startNotifier();
    // The status never changes from the initial NotReachable, yet the first result after
    // startNotifier is still reported.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed.last().value(0).value<Reachability::Status>(), Reachability::NotReachable);
}

namespace {
class PushDelegate : public QObject, public ApplicationDelegate
{
public:
    QList<QByteArray> tokens;
    QStringList errors;
    void didRegisterForRemoteNotifications(const QByteArray &t) override { tokens << t; }
    void didFailToRegisterForRemoteNotifications(const QString &e) override { errors << e; }
};

class PushTest : public ::testing::Test
{
protected:
    // Application is a single shared instance, so it is reset on both sides of each test.
    void SetUp() override
    {
        Application::instance().reset();
        Application::instance().setDelegate(&delegate);
    }
    // TearDown runs before the members are destroyed, so the application is reset while delegate
    // is still alive. The registry's failure setting is reset as well.
    void TearDown() override
    {
        PushRegistry::instance().setFailure({});
        Application::instance().reset();
    }
    PushDelegate delegate;
    HomeSwitch homes;
};
} // namespace

TEST_F(PushTest, TokenIsDeliveredLaterAndKeptPerHome)
{
    const QString home = homes.fresh();
    auto &push = PushRegistry::instance();
    push.registerForRemoteNotifications(PushRegistry::Badge | PushRegistry::Sound | PushRegistry::Alert);
    // The three flags combine to 7, the same value the later call passes literally.
    EXPECT_EQ(push.registeredTypes(), 7);
    EXPECT_TRUE(delegate.tokens.isEmpty()); // delivered from the event loop
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.tokens.size() == 1; }, 5000));
    const QByteArray first = delegate.tokens[0];
    // A token is 32 bytes and is stored in Library/PushToken under the current home, readable and
    // writable by the owner only.
    EXPECT_EQ(first.size(), 32);
    EXPECT_EQ(modeOf(home + "/Library/PushToken"), 0600u);

    // Registering again under the same home is expected to bring back the stored token.
    push.registerForRemoteNotifications(7); // a later launch
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.tokens.size() == 2; }, 5000));
    EXPECT_EQ(delegate.tokens[1], first);

    // A new home has no stored token, so deviceToken gives a different 32-byte value.
    homes.fresh(); // another device
    EXPECT_NE(push.deviceToken(), first);
    EXPECT_EQ(push.deviceToken().size(), 32);
}

TEST_F(PushTest, FailureIsDeliveredWhenTheServiceFails)
{
    // The failure text must reach the delegate word for word, and no token may be delivered.
    PushRegistry::instance().setFailure("push service unavailable");
    PushRegistry::instance().registerForRemoteNotifications(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.errors.isEmpty(); }, 5000));
    EXPECT_EQ(delegate.errors, QStringList{"push service unavailable"});
    EXPECT_TRUE(delegate.tokens.isEmpty());
}

TEST(PushPrintedForm, EightGroupsOfEightLowerCaseHexDigits)
{
    const QByteArray token = QByteArray::fromHex(
        "0A1B2C3D4E5F60718293A4B5C6D7E8F900112233445566778899AABBCCDDEEFF");
    // 32 bytes make 64 hex digits, printed as eight groups of eight inside angle brackets.
    const QString printed = PushRegistry::printedForm(token);
    EXPECT_EQ(printed, "<0a1b2c3d 4e5f6071 8293a4b5 c6d7e8f9 00112233 44556677 8899aabb ccddeeff>");
    // The app's reading of it: brackets trimmed, blanks removed, 64 digits.
    QString digits = printed;
    // Strips the decoration the way a reader of the printed form would. What remains must equal
    // toHex(), which is lower case.
    digits.remove('<').remove('>').remove(' ');
    EXPECT_EQ(digits, QString::fromLatin1(token.toHex()));
}

TEST(DeviceIdentifierTest, StablePerHomeAndFreeOfSeparators)
{
    HomeSwitch homes;
    const QString home = homes.fresh();
    // Expected to be 32 lower-case hex digits and the same on each call, stored under the home
    // with mode 0600.
    const QString id = DeviceIdentifier::value();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(DeviceIdentifier::value(), id);
    EXPECT_EQ(modeOf(home + "/Library/DeviceIdentifier"), 0600u);

    homes.fresh();
    const QString other = DeviceIdentifier::value();
    EXPECT_NE(other, id);
    // The first home is still on disk inside homes, so its stored identifier is read back.
    Environment::instance().setHomeDir(home); // back on the first device
    EXPECT_EQ(DeviceIdentifier::value(), id);
}

namespace {
// Collects every request and response from both kits in arrival order.
class KitDelegate : public WeChatKitDelegate, public WeiboKitDelegate
{
public:
    QList<WeChatRequest> wxRequests;
    QList<WeChatResponse> wxResponses;
    QList<WeiboRequest> wbRequests;
    QList<WeiboResponse> wbResponses;
    void onReq(const WeChatRequest &r) override { wxRequests << r; }
    void onResp(const WeChatResponse &r) override { wxResponses << r; }
    void didReceiveWeiboRequest(const WeiboRequest &r) override { wbRequests << r; }
    void didReceiveWeiboResponse(const WeiboResponse &r) override { wbResponses << r; }
};

class KitTest : public ::testing::Test
{
protected:
    // Both kits keep their registration across calls, so each test clears them.
    void TearDown() override
    {
        WeChatKit::reset();
        WeiboKit::reset();
    }
    KitDelegate delegate;
};
} // namespace

TEST_F(KitTest, WeChatAnswersOnlyUrlsForItsRegistration)
{
    // Before registerApp nothing is handled, not even a URL with the scheme that is registered
    // later.
    EXPECT_FALSE(WeChatKit::handleOpenURL(QUrl("wx0123456789abcdef://resp?type=send&errCode=0"), &delegate));
    EXPECT_FALSE(WeChatKit::registerApp("not a scheme"));
    ASSERT_TRUE(WeChatKit::registerApp("wx0123456789abcdef"));
    // Only URLs whose scheme equals the registered id and whose host and type are known are
    // handled. Another id, the other kit's scheme, an unknown type and an unknown host all return
    // false and reach no delegate.
    const struct
    {
        const char *url;
        bool handled;
    } cases[] = {
        {"wx0123456789abcdef://resp?type=send&errCode=-2&errStr=%E5%8F%96%E6%B6%88", true},
        {"wx0123456789abcdef://resp?type=auth&errCode=0&code=C0DE&state=s1", true},
        {"wx0123456789abcdef://req?type=show&openID=o1&extInfo=x", true},
        {"wx0123456789abcdef://resp?type=mystery", false},
        {"wx0123456789abcdef://elsewhere", false},
        {"wxffffffffffffffff://resp?type=send&errCode=0", false},
        {"wb1234567890://response?type=send&statusCode=0", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WeChatKit::handleOpenURL(QUrl(c.url), &delegate), c.handled) << c.url;
    // Only the two handled resp URLs arrive, in order. errCode -2 becomes UserCancel and the
    // percent-encoded errStr comes out decoded.
    ASSERT_EQ(delegate.wxResponses.size(), 2);
    EXPECT_EQ(delegate.wxResponses[0].type, WeChatResponse::SendMessage);
    EXPECT_EQ(delegate.wxResponses[0].errCode, WeChatResponse::UserCancel);
    EXPECT_EQ(delegate.wxResponses[0].errStr, "取消");
    EXPECT_EQ(delegate.wxResponses[1].type, WeChatResponse::Auth);
    EXPECT_EQ(delegate.wxResponses[1].code, "C0DE");
    EXPECT_EQ(delegate.wxResponses[1].state, "s1");
    ASSERT_EQ(delegate.wxRequests.size(), 1);
    EXPECT_EQ(delegate.wxRequests[0].type, WeChatRequest::ShowMessage);
    EXPECT_EQ(delegate.wxRequests[0].openID, "o1");
    // Query items other than type and openID stay readable through fields.
    EXPECT_EQ(delegate.wxRequests[0].fields.value("extInfo"), "x");
}

TEST_F(KitTest, WeiboResponsesCarryTheirFields)
{
    // 12ab is refused, while the ten-digit id below is accepted.
    EXPECT_FALSE(WeiboKit::registerApp("12ab"));
    ASSERT_TRUE(WeiboKit::registerApp("1234567890"));
    // Percent-encoding keeps the JSON's braces, quotes and colons together as one query value.
    const QString requestInfo = QUrl::toPercentEncoding(R"({"from":"share"})");
    const QString userInfo = QUrl::toPercentEncoding(R"({"uid":"42","screen_name":"li"})");
    EXPECT_TRUE(WeiboKit::handleOpenURL(
        QUrl("wb1234567890://response?type=send&statusCode=0&requestUserInfo=" + requestInfo), &delegate));
    EXPECT_TRUE(WeiboKit::handleOpenURL(QUrl("wb1234567890://response?type=auth&statusCode=0&userID=42"
                                             "&accessToken=2.00abc&userInfo=" + userInfo
                                             + "&requestUserInfo=" + requestInfo),
                                        &delegate));
    EXPECT_TRUE(WeiboKit::handleOpenURL(
        QUrl("wb1234567890://response?type=auth&statusCode=-3&userInfo=%7Bbroken"), &delegate));
    EXPECT_TRUE(WeiboKit::handleOpenURL(QUrl("wb1234567890://request?type=provide"), &delegate));
    // A different id and an unknown type are both refused and reach no delegate.
    EXPECT_FALSE(WeiboKit::handleOpenURL(QUrl("wb1111111111://response?type=send&statusCode=0"), &delegate));
    EXPECT_FALSE(WeiboKit::handleOpenURL(QUrl("wb1234567890://response?type=other"), &delegate));

    ASSERT_EQ(delegate.wbResponses.size(), 3);
    const WeiboResponse &sent = delegate.wbResponses[0];
    EXPECT_EQ(sent.kind, WeiboResponse::SendMessage);
    EXPECT_EQ(sent.statusCode, WeiboResponse::Success);
    EXPECT_EQ(sent.requestUserInfo.value("from"), "share");
    const WeiboResponse &auth = delegate.wbResponses[1];
    EXPECT_EQ(auth.kind, WeiboResponse::Authorize);
    EXPECT_EQ(auth.userID, "42");
    EXPECT_EQ(auth.accessToken, "2.00abc");
    EXPECT_EQ(auth.userInfo.value("screen_name"), "li");
    EXPECT_EQ(auth.requestUserInfo.value("from"), "share");
    const WeiboResponse &denied = delegate.wbResponses[2];
    EXPECT_EQ(denied.statusCode, WeiboResponse::AuthDeny);
    EXPECT_TRUE(denied.userInfo.isEmpty());
    ASSERT_EQ(delegate.wbRequests.size(), 1);
    // The request type is kept as the plain string from the URL.
    EXPECT_EQ(delegate.wbRequests[0].type, "provide");
}
