/*
 * Tests four things in BussinessUtil: its shared slots, how it builds content-server request URLs,
 * how it formats and parses dates, and how it chooses between a downloaded and a bundled picture.
 * The URL tests run in a fixture that points the content server at a fixed loopback address. That
 * fixture also restores the screen height the expected h values assume. The other tests change
 * process-wide state themselves and set it back at their end.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "BussinessUtil.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "DeviceIdentifier.h"
#include "Endpoints.h"
#include "Environment.h"

namespace {

// The fixed server address that starts every expected URL.
const QString kServer = QStringLiteral("http://127.0.0.1:9999");

class FormatDataURL : public ::testing::Test
{
protected:
    // Overriding the content server makes getFormatDataURLWithName begin each URL with kServer.
    void SetUp() override { Endpoints::setOverride(QStringLiteral("SHUANGLAN_CONTENT_SERVER"), kServer); }
    void TearDown() override
    {
        Endpoints::clearOverrides();
        // 480 is the height whose doubled value, 960, head() uses by default; one URL test raises
        // it to 568 before returning.
        Environment::instance().setScreenHeight(480);
    }
    // Builds the fixed front of every URL: the method name, this device's identifier, and h set to
    // twice the screen height (for example, 568 gives 1136).
    static QString head(const QString &method, int h = 960)
    {
        return kServer + QStringLiteral("/index.php?c=mobile_interface&m=") + method + QStringLiteral("&imei=")
               + DeviceIdentifier::value() + QStringLiteral("&w=640&h=%1&device=iosjb").arg(h);
    }
};

} // namespace

// The starting values are checked first, so this test relies on no earlier test in the process
// having left the slots changed.
TEST(BussinessUtil, SlotsStartEmptyAndKeepWhatIsSet)
{
    EXPECT_EQ(BussinessUtil::getHeroType(), QStringLiteral("全部英雄"));
    EXPECT_FALSE(BussinessUtil::internetReachable());
    EXPECT_TRUE(BussinessUtil::returnImageName().isEmpty());
    EXPECT_TRUE(BussinessUtil::returnTheSocket().isNull());

    BussinessUtil::setHeroType(QStringLiteral("country|魏"));
    BussinessUtil::setInternetReachable(true);
    BussinessUtil::setImageName(QStringLiteral("1001"));
    // A QPointer turns null once its QObject is destroyed, which shows whether the slot still owns
    // the socket.
    QPointer<QObject> watched;
    {
        QSharedPointer<QObject> socket(new QObject);
        watched = socket.data();
        BussinessUtil::setTheSocket(socket);
    }
    // The slot alone keeps the socket alive, until it is cleared.
    EXPECT_FALSE(watched.isNull());
    EXPECT_EQ(BussinessUtil::returnTheSocket().data(), watched.data());
    BussinessUtil::setTheSocket({});
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(BussinessUtil::getHeroType(), QStringLiteral("country|魏"));
    EXPECT_TRUE(BussinessUtil::internetReachable());
    EXPECT_EQ(BussinessUtil::returnImageName(), QStringLiteral("1001"));

    // Puts the starting values back for tests that run later in the same process; the socket slot
    // was already cleared above.
    BussinessUtil::setHeroType(QStringLiteral("全部英雄"));
    BussinessUtil::setInternetReachable(false);
    BussinessUtil::setImageName({});
}

TEST_F(FormatDataURL, ParametersArePlacedAndValuesEncodedOnTheirOwn)
{
    // Each parameter is split at its first '=', and only the value is percent-encoded. So '&',
    // '=', '+', '#', '|', '%', spaces and non-ASCII characters are escaped while '/' stays as it
    // is. A parameter with no '=' or with an empty value passes as written, and an empty method
    // still gives the full head.
    const struct
    {
        const char *method;
        QStringList params;
        const char *tail;
    } cases[] = {
        {"get_news_lists", {QStringLiteral("page=1")}, "&page=1"},
        {"get_active_lists", {QStringLiteral("page=2"), QStringLiteral("type=1")}, "&page=2&type=1"},
        {"check_is_update", {}, ""},
        {"", {}, ""},
        {"userlogin", {QStringLiteral("name=曹操")}, "&name=%E6%9B%B9%E6%93%8D"},
        {"giftpack_op", {QStringLiteral("op=search"), QStringLiteral("q=a&b=c")}, "&op=search&q=a%26b%3Dc"},
        {"apns", {QStringLiteral("token=ab12"), QStringLiteral("key=a+b/cd==")}, "&token=ab12&key=a%2Bb/cd%3D%3D"},
        {"get_wangba_lists", {QStringLiteral("city=北京 市"), QStringLiteral("rate=100%")}, "&city=%E5%8C%97%E4%BA%AC%20%E5%B8%82&rate=100%25"},
        {"x", {QStringLiteral("tag=a#b|c")}, "&tag=a%23b%7Cc"},
        {"x", {QStringLiteral("flag")}, "&flag"},
        {"x", {QStringLiteral("empty=")}, "&empty="},
    };
    for (const auto &c : cases) {
        const QString url = BussinessUtil::getFormatDataURLWithName(QString::fromUtf8(c.method), c.params);
        EXPECT_EQ(url, head(QString::fromUtf8(c.method)) + QString::fromUtf8(c.tail)) << c.method << c.tail;
    }

    // What the server reads back is exactly what was put in.
    const QString key = QStringLiteral("k+/=Zm9v=&x=1#");
    const QUrlQuery query(QUrl(BussinessUtil::getFormatDataURLWithName(
                                   QStringLiteral("apns"), {QStringLiteral("token=ff"), QStringLiteral("key=") + key}))
                              .query());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded), key);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("token")), QStringLiteral("ff"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("x")));

    // Raising the height to 568 changes only h in the head, which becomes 1136; TearDown puts 480
    // back.
    Environment::instance().setScreenHeight(568);
    EXPECT_EQ(BussinessUtil::getFormatDataURLWithName(QStringLiteral("get_news_lists"), {QStringLiteral("page=1")}),
              head(QStringLiteral("get_news_lists"), 1136) + QStringLiteral("&page=1"));
}

TEST(BussinessUtil, DatesUseTheAppFormatAndTheLengthRule)
{
    const QDateTime moment(QDate(2013, 1, 5), QTime(15, 3, 9));
    EXPECT_EQ(BussinessUtil::stringFromDate(moment), QStringLiteral("2013-01-05 15:03:09"));
    EXPECT_EQ(BussinessUtil::stringFromDate(QDateTime(QDate(2014, 11, 30), QTime(0, 0, 0))),
              QStringLiteral("2014-11-30 00:00:00"));
    // Clock::set fixes the moment currentTime reads, and Clock::reset returns it to the real
    // clock.
    Clock::set(moment);
    EXPECT_EQ(BussinessUtil::currentTime(), QStringLiteral("2013-01-05 15:03:09"));
    Clock::reset();

    // Parsing must fail when the text does not fill the format exactly: single-digit month and day
    // under MM and dd, month 13, words, and empty text. A format without a day, such as yyyy-MM,
    // gives the first of the month at midnight.
    const struct
    {
        const char *text;
        const char *format;
        QDateTime expected; // invalid: empty
    } cases[] = {
        {"2013-01-05", "yyyy-MM-dd", QDateTime(QDate(2013, 1, 5), QTime(0, 0))},
        {"2013-1-5", "yyyy-MM-dd", QDateTime()},
        {"2013-01", "yyyy-MM", QDateTime(QDate(2013, 1, 1), QTime(0, 0))},
        {"2013-01-05 15:03:09", "yyyy-MM-dd HH:mm:ss", moment},
        {"2013-13-05", "yyyy-MM-dd", QDateTime()},
        {"yesterday!", "yyyy-MM-dd", QDateTime()},
        {"", "yyyy-MM-dd", QDateTime()},
    };
    for (const auto &c : cases) {
        const QDateTime parsed = BussinessUtil::dateFromString(QString::fromUtf8(c.text), QString::fromUtf8(c.format));
        EXPECT_EQ(parsed.isValid(), c.expected.isValid()) << c.text;
        if (c.expected.isValid())
            EXPECT_EQ(parsed, c.expected) << c.text;
    }
}

// Runs against a fresh temporary home, so the download folder holds only the files written here.
TEST(BussinessUtil, DownloadedPictureWinsOverTheBundle)
{
    QTemporaryDir home;
    const QString savedHome = Environment::instance().homeDir();
    ASSERT_TRUE(Environment::instance().setHomeDir(home.path()));
    // The test uses this folder as one that already exists, since files are opened in it straight
    // away.
    const QString folder = CommonUtil::localDirectory(QStringLiteral("updateDBImage"));

    const QStringList bundled = QDir(QStringLiteral(":/images")).entryList({QStringLiteral("*.png")}, QDir::Files);
    // When the bundle has any PNG, its first one is found in :/images until a file of the same
    // name is downloaded. After that the download wins even though its bytes are no real PNG,
    // because the choice rests on the file being there, not on its content.
    if (!bundled.isEmpty()) {
        const QString name = bundled.first().chopped(4);
        EXPECT_EQ(BussinessUtil::imagePathByName(name), QStringLiteral(":/images/") + bundled.first());
        QFile copy(folder + QLatin1Char('/') + bundled.first());
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("png");
        copy.close();
        EXPECT_EQ(BussinessUtil::imagePathByName(name), copy.fileName());
    }
    QFile onlyDownloaded(folder + QStringLiteral("/9901.png"));
    ASSERT_TRUE(onlyDownloaded.open(QIODevice::WriteOnly));
    onlyDownloaded.close();
    // A picture that exists only as a download is found too. Empty, unknown and path-climbing
    // names all give an empty path.
    EXPECT_EQ(BussinessUtil::imagePathByName(QStringLiteral("9901")), onlyDownloaded.fileName());
    EXPECT_TRUE(BussinessUtil::imagePathByName(QStringLiteral("no-such-picture")).isEmpty());
    EXPECT_TRUE(BussinessUtil::imagePathByName(QString()).isEmpty());
    EXPECT_TRUE(BussinessUtil::imagePathByName(QStringLiteral("../../Documents/x")).isEmpty());

    // Restores the home folder for later tests; the temporary folder itself is removed when home
    // goes out of scope.
    Environment::instance().setHomeDir(savedHome);
}
