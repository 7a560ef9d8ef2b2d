/*
 * Tests CommonUtil's text helpers (HTML filtering, Base64, display widths, code-point cuts,
 * picture-id checks), its image scaling, its start-up values and messages, and its asynchronous
 * image download. The download tests talk to CannedHttpServer, which replays a scripted list of
 * HTTP replies on loopback. They drain a DownloadQueue with waitFor, which spins the Qt event loop
 * because the server and the downloads both run on that loop. The CommonUtilDownload fixture swaps
 * the home folder and scales HTTP timeouts down before each test, and restores both afterwards.
 */
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CommonUtil.h"
#include "DownloadQueue.h"
#include "HttpRequest.h"
#include "Environment.h"
#include "ProgressOverlay.h"
#include "Toast.h"

namespace {

// A loopback HTTP server that answers each request with the next canned reply (the last
// one repeats) and closes the connection.
class CannedHttpServer : public QObject
{
public:
    // One scripted answer: the HTTP status code and the exact body bytes to send.
    struct Reply
    {
        int status;
        QByteArray body;
    };

    explicit CannedHttpServer(QList<Reply> replies) : m_replies(std::move(replies))
    {
        // Port 0 lets the system pick a free port, and url() reads it back, so parallel runs do
        // not collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Every pending connection is drained in the loop, because one newConnection signal
            // can stand for several sockets.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Bytes are gathered per socket until the blank line that ends the headers
                    // arrives, since a request can come in several reads; any request body is
                    // ignored.
                    m_buffer[socket] += socket->readAll();
                    if (!m_buffer[socket].contains("\r\n\r\n"))
                        return;
                    // The reply index is clamped to the last entry: with three replies, the fourth
                    // and later requests all get the third reply again.
                    const Reply reply = m_replies.at(qMin(m_served, m_replies.size() - 1));
                    ++m_served;
                    // Content-Length together with Connection: close tells the client where the
                    // body ends; the reason phrase is a fixed placeholder that clients do not
                    // need.
                    socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Length: "
                                  + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n"
                                  + reply.body);
                    socket->disconnectFromHost();
                });
                // Each socket deletes itself once the client or the server side has closed it.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }
    // Counts requests that got a full header block, so tests can check how many attempts a
    // download made.
    int served() const { return m_served; }

private:
    QTcpServer m_server;
    QList<Reply> m_replies;
    QHash<QTcpSocket *, QByteArray> m_buffer;
    int m_served = 0;
};

// Runs the event loop (where the server and the downloads live) until the queue is empty.
bool waitFor(const DownloadQueue &queue)
{
    // Waits at most 10 seconds, handling events for up to 20 ms per turn. It returns false if
    // operations are still queued when the time runs out.
    QDeadlineTimer deadline(10000);
    while (queue.operationCount() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return queue.operationCount() == 0;
}

class CommonUtilDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedHome = Environment::instance().homeDir();
        ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));
        // Short pauses between attempts, yet a time-out (0.5 s) that a loaded machine's
        // loopback answer never hits.
        Environment::instance().setHttpTimeoutScale(0.05);
        // Called after the home switch, so the first call of this test fixes the download folder
        // inside the temporary home.
        m_folder = CommonUtil::localDirectory(QStringLiteral("updateDBImage"));
    }
    void TearDown() override
    {
        Environment::instance().setHttpTimeoutScale(1.0);
        Environment::instance().setHomeDir(m_savedHome);
    }

    QTemporaryDir m_home;
    QString m_savedHome;
    QString m_folder;
    DownloadQueue m_queue;
};

} // namespace

TEST(CommonUtil, FilterHTMLRemovesTagsAndNonBreakingSpaces)
{
    // Tags are removed and &nbsp; becomes a space, while other entities such as &amp; stay as
    // written. A lone "<" with no closing ">" is kept, an unclosed tag such as "<i>" is still
    // removed, and empty input gives empty output.
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"<p>a&nbsp;b</p>", "a b"},
        {"plain text &amp; more&nbsp;", "plain text &amp; more "},
        {"<b>关羽</b>的<br/>技能<br/>", "关羽的技能"},
        {"<a href=\"x\">link</a> and <a href=\"x\">again</a>", "link and again"},
        {"a < b and no close", "a < b and no close"},
        {"x <i>y", "x y"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommonUtil::filterHTML(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(CommonUtil, Base64AndCharacterWidths)
{
    const struct
    {
        const char *in;
        const char *base64;
    } encoded[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"中", "5Lit"},
        {"<?>", "PD8+"},
        {"?a?", "P2E/"},
    };
    // The encoding works on the UTF-8 bytes with '=' padding. "<?>" and "?a?" produce '+' and '/',
    // which shows the standard alphabet is used, not the URL-safe one.
    for (const auto &c : encoded)
        EXPECT_EQ(CommonUtil::base64StringFromText(QString::fromUtf8(c.in)), QLatin1String(c.base64)) << c.in;
    // A long text stays on one line.
    EXPECT_FALSE(CommonUtil::base64StringFromText(QString(200, QLatin1Char('x'))).contains(QLatin1Char('\n')));

    const struct
    {
        const char *in;
        int width;
    } widths[] = {{"", 0}, {"a", 1}, {"中", 2}, {"a中1", 4}, {"\xc4\x80", 1}, {"\xf0\x9f\x98\x80", 3}};
    for (const auto &c : widths)
        EXPECT_EQ(CommonUtil::convertToInt(QString::fromUtf8(c.in)), c.width) << c.in;
}

TEST(CommonUtil, CutsOnCodePointsAndKnowsPlainPictureIds)
{
    // The emoji is a surrogate pair, so cutting between its two units would leave half a
    // character.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // two UTF-16 units
    const struct
    {
        QString in;
        int max;
        QString out;
    } cuts[] = {
        {QString(), 30, QString()},
        {QString(31, QLatin1Char('a')), 30, QString(30, QLatin1Char('a'))},
        {QString(29, QLatin1Char('a')) + emoji, 30, QString(29, QLatin1Char('a'))},
        {QString(28, QLatin1Char('a')) + emoji + QStringLiteral("b"), 30, QString(28, QLatin1Char('a')) + emoji},
        {QStringLiteral("签名"), 0, QString()},
        {QStringLiteral("\n"), 30, QStringLiteral("\n")},
    };
    for (const auto &c : cuts)
        EXPECT_EQ(CommonUtil::cutAtCodePoint(c.in, c.max), c.out) << c.in.toStdString();

    // Accepted ids here use only ASCII letters, digits and underscores. Path parts, extensions,
    // percent escapes, non-ASCII text, spaces, resource prefixes and the empty string are all
    // rejected.
    for (const char *ok : {"1001", "hero_12", "A"})
        EXPECT_TRUE(CommonUtil::isPlainPictureId(QString::fromUtf8(ok))) << ok;
    for (const char *bad : {"", "../x", "a.png", "a/b", "%2F", "头像", "a b", ":/images/x"})
        EXPECT_FALSE(CommonUtil::isPlainPictureId(QString::fromUtf8(bad))) << bad;
}

TEST(CommonUtil, ImageIsStretchedToExactlyTheSizeAtScaleOne)
{
    // The source is 4×2 with pixel ratio 2, and the result must be exactly 30×90 at ratio 1. The
    // aspect ratio is not kept, and both opposite corners must stay red.
    QImage source(4, 2, QImage::Format_ARGB32);
    source.fill(Qt::red);
    source.setDevicePixelRatio(2.0);
    const QImage scaled = CommonUtil::imageWithImage(source, QSize(30, 90));
    EXPECT_EQ(scaled.size(), QSize(30, 90));
    EXPECT_EQ(scaled.devicePixelRatio(), 1.0);
    EXPECT_EQ(QColor(scaled.pixel(29, 89)), QColor(Qt::red));
    EXPECT_EQ(QColor(scaled.pixel(0, 0)), QColor(Qt::red));
}

TEST(CommonUtil, StartUpValuesAndMessages)
{
    EXPECT_EQ(CommonUtil::getClientVersion(), Environment::instance().bundleVersion());
    EXPECT_FALSE(CommonUtil::getClientVersion().isEmpty());

    // Toast::lastText exposes the most recent toast text, so the message can be checked without
    // looking at the screen.
    CommonUtil::showToast(QStringLiteral("暂未开放，尽请期待"));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("暂未开放，尽请期待"));
    ProgressOverlay *overlay = CommonUtil::showHUDProgress(QStringLiteral("正在搜索..."));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->labelText(), QStringLiteral("正在搜索..."));
    // The overlay is hidden so it does not stay up after the test.
    overlay->hide();
}

TEST_F(CommonUtilDownload, BodyIsWrittenAfterFailedAttempts)
{
    QByteArray png;
    {
        // The buffer writes into png and goes out of scope before the bytes are used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(2, 2, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    // A server error, then a body that is not a picture, then the picture.
    CannedHttpServer server({{500, "oops"}, {200, "<html>not a picture</html>"}, {200, png}});
    HttpRequest *request = CommonUtil::synchronusDownloadImage(server.url(QStringLiteral("icons/1001.png")),
                                                               QStringLiteral("1001.png"),
                                                               QStringLiteral("updateDBImage"), &m_queue);
    ASSERT_NE(request, nullptr);
    // The download is queued and the call returns while the request is still running, despite the
    // function's name.
    EXPECT_TRUE(request->isExecuting()) << "the call returns at once";
    ASSERT_TRUE(waitFor(m_queue));
    QFile file(m_folder + QStringLiteral("/1001.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
    EXPECT_EQ(server.served(), 3);
    // The saved file must have no read permission for group or others.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST_F(CommonUtilDownload, NothingIsWrittenAfterTheLastFailureOrForAnUnsafeName)
{
    CannedHttpServer failing({{404, "<html>not here</html>"}});
    ASSERT_TRUE(CommonUtil::synchronusDownloadImage(failing.url(QStringLiteral("x.png")), QStringLiteral("x.png"),
                                                    QStringLiteral("updateDBImage"), &m_queue));
    ASSERT_TRUE(waitFor(m_queue));
    // The single 404 reply repeats, so the server sees every one of the kDownloadAttempts tries,
    // and nothing is saved afterwards.
    EXPECT_EQ(failing.served(), CommonUtil::kDownloadAttempts);
    EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/x.png")));

    // Names that are not plain, and addresses that are not on the web, start nothing.
    CannedHttpServer good({{200, "DATA"}});
    // An unsafe name, "..", or an empty name returns nullptr before any request is made.
    for (const QString &name : {QStringLiteral("../escape.png"), QStringLiteral(".."), QString()})
        EXPECT_EQ(CommonUtil::synchronusDownloadImage(good.url(QStringLiteral("y.png")), name,
                                                      QStringLiteral("updateDBImage"), &m_queue), nullptr);
    // File, data and relative addresses are also refused, which the zero request count and the
    // empty queue below confirm.
    for (const QString &address : {QStringLiteral("file:///etc/hostname"), QStringLiteral("data:image/png;base64,AA"),
                                   QStringLiteral("/icons/y.png")})
        EXPECT_EQ(CommonUtil::synchronusDownloadImage(address, QStringLiteral("y.png"), QStringLiteral("updateDBImage"),
                                                      &m_queue), nullptr);
    EXPECT_EQ(good.served(), 0);
    EXPECT_EQ(m_queue.operationCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/../escape.png")));

    // A dead address gives up after its attempts.
    ASSERT_TRUE(CommonUtil::synchronusDownloadImage(QStringLiteral("http://127.0.0.1:1/z.png"), QStringLiteral("z.png"),
                                                    QStringLiteral("updateDBImage"), &m_queue));
    // The queue still drains once the refused connection has used up its attempts.
    ASSERT_TRUE(waitFor(m_queue));
    EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/z.png")));
}
