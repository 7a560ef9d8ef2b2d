/*
 * Checks which addresses UrlOpener accepts. http and https open, and any other scheme opens only
 * when Environment lists it as installed, compared without regard to case. Each accepted address
 * is recorded in call order for openedUrls(). With desktop handoff on, web and store links are
 * also passed to a replaceable desktop handler, with store schemes rewritten to https. A run with
 * no browser writes the address to the log. The fixture resets these process-wide settings around
 * each test.
 */
#include <gtest/gtest.h>

#include "Environment.h"
#include "UrlOpener.h"

namespace {

class UrlOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With handoff off, openURL only records and logs addresses; the handoff test turns it on
        // and off itself.
        UrlOpener::setDesktopHandoffEnabled(false);
        UrlOpener::clearOpenedUrls();
        // Only these two schemes count as installed, so every other app scheme in the cases is
        // refused.
        Environment::instance().setInstalledSchemes({QStringLiteral("googlechrome"), QStringLiteral("weixin")});
    }
    void TearDown() override
    {
        Environment::instance().setInstalledSchemes({});
        UrlOpener::clearOpenedUrls();
    }
};

TEST_F(UrlOpenerTest, OpensWebAddressesAndInstalledSchemesOnly)
{
    struct Case
    {
        const char *address;
        bool opens;
    };
    const Case cases[] = {
        {"http://example.org/a?b=1", true},
        {"https://example.org/", true},
        {"googlechromes://example.org/", false}, // only "googlechrome" is installed
        {"googlechrome://example.org/", true},
        {"GoogleChrome://example.org/", true},   // schemes are case-insensitive
        {"weixin://app/x", true},
        {"baidumap://map/direction", false},
        {"not an address", false},
        {"", false},
    };
    QList<QUrl> expected;
    // canOpenURL and openURL must agree on every case; the unparsable and empty addresses fail
    // both.
    for (const Case &c : cases) {
        const QUrl url(QString::fromUtf8(c.address));
        EXPECT_EQ(UrlOpener::canOpenURL(url), c.opens) << c.address;
        EXPECT_EQ(UrlOpener::openURL(url), c.opens) << c.address;
        if (c.opens)
            expected.append(url);
    }
    // openedUrls() holds only the accepted addresses, in call order, so refused ones leave no
    // trace.
    EXPECT_EQ(UrlOpener::openedUrls(), expected);
}

TEST_F(UrlOpenerTest, DesktopHandoffIsOffOnTheOffscreenPlatformByDefault)
{
    EXPECT_FALSE(UrlOpener::desktopHandoffEnabled());
}

// A function-local static gives the capture-less message handler below somewhere to write, because
// a QtMessageHandler is a plain function pointer and cannot capture.
QStringList &capturedLog()
{
    static QStringList lines;
    return lines;
}

TEST_F(UrlOpenerTest, AHeadlessRunWritesTheAddressToTheLog)
{
    // The new-version link and the store's review page, with no browser to take them.
    capturedLog().clear();
    // Installed for the two calls only and restored right after, so no other output is captured.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        capturedLog().append(text);
    });
    const QString update = QStringLiteral("http://127.0.0.1:18080/download/pocket-shuanglan-2.2.0.html");
    const QString review = QStringLiteral("itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=766321408");
    EXPECT_TRUE(UrlOpener::openURL(QUrl(update)));
    // The store scheme is not installed and handoff is off, yet this returns true; the log shows
    // the https form of the address.
    EXPECT_TRUE(UrlOpener::openURL(QUrl(QStringLiteral("itms-apps://") + review)));
    qInstallMessageHandler(previous);
    const QString log = capturedLog().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(update)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("https://") + review)) << log.toStdString();
}

TEST_F(UrlOpenerTest, WebAndStoreLinksGoToTheDesktopsBrowser)
{
    QList<QUrl> handed;
    bool browserThere = true;
    // The handler takes the place of the desktop browser; its return value says whether a browser
    // took the address.
    UrlOpener::setDesktopHandoffEnabled(true);
    UrlOpener::setDesktopHandler([&](const QUrl &url) {
        handed.append(url);
        return browserThere;
    });
    const QString review = QStringLiteral("itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=766321408");
    const struct
    {
        QString address;
        QString desktop; // what the browser gets; empty: nothing
    } cases[] = {
        {QStringLiteral("itms-apps://") + review, QStringLiteral("https://") + review},
        {QStringLiteral("itms://") + review, QStringLiteral("https://") + review},
        {QStringLiteral("http://127.0.0.1:18080/download/pocket-shuanglan-2.2.0.html"),
         QStringLiteral("http://127.0.0.1:18080/download/pocket-shuanglan-2.2.0.html")},
        {QStringLiteral("weixin://app/x"), QString()},
    };
    for (const auto &c : cases) {
        handed.clear();
        EXPECT_TRUE(UrlOpener::openURL(QUrl(c.address))) << c.address.toStdString();
        // Store links reach the handler rewritten to https, web links reach it unchanged, and an
        // installed app scheme does not reach it.
        EXPECT_EQ(handed, c.desktop.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(c.desktop)}) << c.address.toStdString();
    }
    // Without a browser the address is still taken (and logged); with a store app it goes there.
    browserThere = false;
    EXPECT_TRUE(UrlOpener::openURL(QUrl(QStringLiteral("itms-apps://") + review)));
    // A store address with no host has nothing to rewrite to https, so it is refused.
    EXPECT_FALSE(UrlOpener::openURL(QUrl(QStringLiteral("itms-apps:no-host"))));
    handed.clear();
    Environment::instance().setInstalledSchemes({QStringLiteral("itms-apps")});
    // Once the store scheme is installed, the app takes the link and the desktop handler is
    // skipped.
    EXPECT_TRUE(UrlOpener::openURL(QUrl(QStringLiteral("itms-apps://") + review)));
    EXPECT_TRUE(handed.isEmpty());

    // Reset by hand because TearDown leaves the handler and the handoff flag as they are.
    UrlOpener::setDesktopHandler({});
    UrlOpener::setDesktopHandoffEnabled(false);
}

} // namespace
