#include <gtest/gtest.h>

#include "Environment.h"
#include "UrlOpener.h"

namespace {

class UrlOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UrlOpener::setDesktopHandoffEnabled(false);
        UrlOpener::clearOpenedUrls();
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
    for (const Case &c : cases) {
        const QUrl url(QString::fromUtf8(c.address));
        EXPECT_EQ(UrlOpener::canOpenURL(url), c.opens) << c.address;
        EXPECT_EQ(UrlOpener::openURL(url), c.opens) << c.address;
        if (c.opens)
            expected.append(url);
    }
    EXPECT_EQ(UrlOpener::openedUrls(), expected);
}

TEST_F(UrlOpenerTest, DesktopHandoffIsOffOnTheOffscreenPlatformByDefault)
{
    EXPECT_FALSE(UrlOpener::desktopHandoffEnabled());
}

} // namespace
