/*
 * These tests check HttpRequest, DownloadQueue and the log masking against a LocalHttpServer that
 * answers routed paths with canned replies. Those replies can be held, stalled, delayed or sent in
 * timed chunks. Small helpers build zlib/gzip bodies and encoded pictures, and runToEnd starts a
 * request and waits for its ended signal. RecordingDelegate logs every delegate callback with the
 * request's tag and userInfo. Environment's HTTP time-out scale shrinks real time-outs to
 * milliseconds; because that setting is process-wide, the fixture restores it after each test.
 */
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <zlib.h>

#include "DownloadQueue.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "HttpRequestDelegate.h"
#include "LocalHttpServer.h"
#include "LocalNotification.h"
#include "Log.h"

namespace {

// One delegate callback: its kind ("finished" or "failed") and the tag and userInfo the request
// had at that moment.
struct Event
{
    QString kind;
    int tag;
    QVariantMap userInfo;
};

// The delegate is also a QObject. The destroyed-delegate test relies on the request dropping it
// once it is deleted.
class RecordingDelegate : public QObject, public HttpRequestDelegate
{
public:
    QList<Event> events;
    void requestFinished(HttpRequest *r) override { events.append({QStringLiteral("finished"), r->tag(), r->userInfo()}); }
    void requestFailed(HttpRequest *r) override { events.append({QStringLiteral("failed"), r->tag(), r->userInfo()}); }
};

// windowBits selects the wrapper as zlib defines it: 15 + 16 gives gzip, 15 gives a zlib header,
// and -15 gives raw deflate. The output buffer is deflateBound plus slack, so a single Z_FINISH
// call completes the stream, and the buffer is then cut to total_out.
QByteArray compress(const QByteArray &data, int windowBits)
{
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&s, uLong(data.size()))) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

// Encodes the image in the named Qt format into memory, so test bodies are real picture files
// without touching disk.
QByteArray encodedPicture(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 4 x 4 red PNG: a small valid picture whose first pixel can be checked after decoding.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return encodedPicture(image, "PNG");
}

// A picture of noise, which compresses little.
QImage noisePicture(int width, int height, QImage::Format format)
{
    // Each channel mixes x and y differently modulo 256. The picture is the same on every run yet
    // varied enough that PNG or gzip shrink it little.
    QImage noise(width, height, format);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 5 + y * 101) % 256));
    return noise;
}

// Runs the request to its end (or gives up after 5 s of event loop).
bool runToEnd(HttpRequest &request)
{
    // Reports whether ended arrived within 5 s of event loop. ended comes for successes and
    // failures alike, so false means the request never ended.
    QSignalSpy ended(&request, &HttpRequest::ended);
    request.startAsynchronous();
    return ended.wait(5000);
}

class HttpRequestTest : public ::testing::Test
{
protected:
    // Several tests shrink the time-out scale. Because Environment is shared by the whole process,
    // it goes back to 1.0 after each test.
    void TearDown() override { Environment::instance().setHttpTimeoutScale(1.0); }
    // The server is up before the test body runs, so server.url() and routes are usable at once.
    // The shared delegate serves tests that need only one request.
    LocalHttpServer server;
    RecordingDelegate delegate;
};

// A download as the period tables make it: a picture to a file of its own folder, or else a
// large data set in memory, reporting to its own delegate.
struct Download
{
    // A picture goes to a file and must decode as an image. Anything else is kept in memory under
    // kMaxDataBytes instead of the default text cap.
    Download(const QUrl &url, bool picture) : request(url)
    {
        request.setDelegate(&d);
        if (picture) {
            request.setDownloadDestinationPath(dest);
            request.setRequiresImage(true);
        } else {
            request.setMaxResponseBytes(HttpRequest::kMaxDataBytes);
        }
    }
    // Runs it to its end, which must come once: finished when `ok`, else failed by its
    // time-out within two periods of T.
    void runExpecting(bool ok, int T)
    {
        // Timing starts before the request does, so elapsed covers its whole life. A time-out that
        // fired only at 2 T or later would fail the bound.
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(runToEnd(request)) << "still open";
        // Exactly one event: a time-out and a later reply must not both be reported.
        ASSERT_EQ(d.events.size(), 1);
        EXPECT_EQ(d.events[0].kind, ok ? "finished" : "failed");
        EXPECT_EQ(request.error(), ok ? HttpRequest::Error::None : HttpRequest::Error::TimedOut);
        if (!ok) {
            EXPECT_LT(clock.elapsed(), 2 * T) << "ends within two periods";
        }
    }
    // Member order matters. dir is built before dest, which reads its path, and d before request.
    // request is destroyed first, before its delegate and the folder it writes into.
    QTemporaryDir dir;
    const QString dest = dir.path() + QStringLiteral("/f.bin");
    RecordingDelegate d;
    HttpRequest request;
};

} // namespace

// The UTF-8 body is read back as text through the declared charset. The tag reaches the delegate,
// and the server's log shows the method and the target with its query.
TEST_F(HttpRequestTest, FinishedReplyReachesDelegateWithTagAndBody)
{
    server.route("/ok", {200, "你好", {{"Content-Type", "text/plain; charset=utf-8"}}});
    HttpRequest request(server.url("/ok?page=1"));
    request.setTag(7);
    request.setDelegate(&delegate);
    QSignalSpy finished(&request, &HttpRequest::finished);
    ASSERT_TRUE(runToEnd(request));
    ASSERT_EQ(delegate.events.size(), 1);
    EXPECT_EQ(delegate.events[0].kind, "finished");
    EXPECT_EQ(delegate.events[0].tag, 7);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(request.responseStatusCode(), 200);
    EXPECT_EQ(request.responseString(), QStringLiteral("你好"));
    EXPECT_EQ(server.received().value(0).method, "GET");
    EXPECT_EQ(server.received().value(0).target, "/ok?page=1");
    // Qt asks for compressed bodies itself, so that it inflates them with its own checks.
    EXPECT_TRUE(server.received().value(0).headers.value("accept-encoding").contains("gzip"));
}

// Each case uses a fresh request and delegate and expects one "failed" event with a matching error
// kind and a non-empty message. The status stays 0 when no HTTP reply arrived and is kept when one
// did.
TEST_F(HttpRequestTest, FailuresAreReportedAsFailures)
{
    server.route("/missing", {404, "no such page", {}});
    server.route("/broken", {500, "{}", {}});
    // The fourth route field set to true makes the server hold the reply, so the request can only
    // end by its time-out.
    server.route("/stall", {200, {}, {}, true});
    server.route("/badgzip", {200, "not gzip at all", {{"Content-Encoding", "gzip"}}});
    // A gzip body ends in an 8-byte trailer (CRC-32 and length, RFC 1952). Chopping 6 bytes leaves
    // a stream that inflates partly but never completes.
    server.route("/cutgzip", {200, compress(pngBytes(), 15 + 16).chopped(6), {{"Content-Encoding", "gzip"}}});
    server.route("/notpicture", {200, "<html>", {}});
    // Listening on port 0 takes a free port; closing it again gives a local address that refuses
    // connections.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort()));
    closed.close();

    struct Case
    {
        const char *name;
        QUrl url;
        HttpRequest::Error error;
        int status;
        bool image;
    };
    const Case cases[] = {
        {"not found", server.url("/missing"), HttpRequest::Error::HttpStatus, 404, false},
        {"server error", server.url("/broken"), HttpRequest::Error::HttpStatus, 500, false},
        {"refused", refused, HttpRequest::Error::Connection, 0, false},
        {"stalled", server.url("/stall"), HttpRequest::Error::TimedOut, 0, false},
        {"damaged gzip", server.url("/badgzip"), HttpRequest::Error::Decode, 200, false},
        {"damaged gzip picture", server.url("/badgzip"), HttpRequest::Error::Decode, 200, true},
        {"gzip picture cut short", server.url("/cutgzip"), HttpRequest::Error::Decode, 200, true},
        {"not a picture", server.url("/notpicture"), HttpRequest::Error::NotAnImage, 200, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The stall waits out the 10 s default time-out scaled down to 30 ms.
        Environment::instance().setHttpTimeoutScale(c.error == HttpRequest::Error::TimedOut ? 0.003 : 1.0);
        RecordingDelegate d;
        HttpRequest request(c.url);
        request.setDelegate(&d);
        request.setRequiresImage(c.image);
        ASSERT_TRUE(runToEnd(request));
        ASSERT_EQ(d.events.size(), 1);
        EXPECT_EQ(d.events[0].kind, "failed");
        EXPECT_EQ(request.error(), c.error) << request.errorString().toStdString();
        EXPECT_EQ(request.responseStatusCode(), c.status);
        EXPECT_FALSE(request.errorString().isEmpty());
    }
}

// Both ways of cancelling are run. The test waits until the server has the request, cancels, and
// then makes the server answer. A reply that arrives after cancelling must reach no delegate and
// raise neither finished nor failed.
TEST_F(HttpRequestTest, CancelledRequestDeliversNothing)
{
    server.route("/held", {200, {}, {}, true});
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "clearDelegatesAndCancel" : "cancel");
        RecordingDelegate d;
        HttpRequest request(server.url("/held"));
        request.setDelegate(&d);
        QSignalSpy finished(&request, &HttpRequest::finished);
        QSignalSpy failed(&request, &HttpRequest::failed);
        const qsizetype before = server.received().size();
        request.startAsynchronous();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.received().size() > before; }, 5000));
        if (clear)
            request.clearDelegatesAndCancel();
        else
            request.cancel();
        server.answerHeld({200, "late", {}});
        QTest::qWait(100); // time for the reply to arrive, had it been listened to
        EXPECT_TRUE(d.events.isEmpty());
        EXPECT_EQ(finished.size() + failed.size(), 0);
        EXPECT_TRUE(request.isCancelled());
    }
}

// Deleting the delegate before the start leaves delegate() null. The request still runs and emits
// finished once, with no callback.
TEST_F(HttpRequestTest, DestroyedDelegateIsNotCalled)
{
    server.route("/ok", {200, "body", {}});
    auto *d = new RecordingDelegate;
    HttpRequest request(server.url("/ok"));
    request.setDelegate(d);
    delete d;
    EXPECT_EQ(request.delegate(), nullptr);
    QSignalSpy finished(&request, &HttpRequest::finished);
    ASSERT_TRUE(runToEnd(request)); // would crash calling the dead delegate
    EXPECT_EQ(finished.size(), 1);
}

// Adding a post value switches the method to POST. Values are UTF-8 percent-encoded with a space
// as %20, and "&", "=" and "+" are escaped so they cannot split or change a pair. Pairs keep the
// order they were added.
TEST_F(HttpRequestTest, FormPostIsUrlEncodedUtf8)
{
    server.route("/post", {200, "ok", {}});
    HttpRequest request(server.url("/post"));
    request.addPostValue(QStringLiteral("name"), QStringLiteral("霜 岚&x=1+2"));
    request.addPostValue(QStringLiteral("id"), QStringLiteral("42"));
    EXPECT_EQ(request.requestMethod(), "POST");
    ASSERT_TRUE(runToEnd(request));
    const auto &got = server.received().value(0);
    EXPECT_EQ(got.method, "POST");
    EXPECT_TRUE(got.headers.value("content-type").startsWith("application/x-www-form-urlencoded"));
    EXPECT_EQ(got.body, "name=%E9%9C%9C%20%E5%B2%9A%26x%3D1%2B2&id=42");
}

// The cases cross three encodings (gzip, zlib-wrapped deflate, raw deflate) with four ways of
// receiving: plain call, capped data in memory, file, and picture. The multi-member gzip must come
// back whole in each way.
TEST_F(HttpRequestTest, CompressedBodiesAreDecoded)
{
    const QByteArray text = QStringLiteral("{\"information\":\"霜岚传\"}").toUtf8().repeated(50);
    // A gzip body may be a series of members (RFC 1952), each compressed on its own; the body
    // is all of them, in order.
    const auto members = [](const QByteArray &data) {
        // Each half is compressed separately and the results are concatenated, giving two gzip
        // members.
        const qsizetype half = data.size() / 2;
        return compress(data.left(half), 15 + 16) + compress(data.mid(half), 15 + 16);
    };
    const QImage noise = noisePicture(40, 30, QImage::Format_RGB32);
    const QByteArray png = encodedPicture(noise, "PNG");
    ASSERT_FALSE(png.isEmpty());
    const QList<QPair<QByteArray, QByteArray>> gzip = {{"Content-Encoding", "gzip"}};
    server.route("/gzip", {200, compress(text, 15 + 16), gzip});
    server.route("/zlib", {200, compress(text, 15), {{"Content-Encoding", "deflate"}}});
    // Raw deflate is sent under the same "deflate" header as the zlib form. The decoder has to
    // accept both.
    server.route("/raw", {200, compress(text, -15), {{"Content-Encoding", "deflate"}}});
    server.route("/members", {200, members(text), gzip});
    server.route("/pictureMembers", {200, members(png), gzip});
    enum Kind { Call, Delta, File, Picture };
    const struct
    {
        const char *path;
        Kind kind; // a call's body is inflated by Qt, the others' as they come
        QByteArray body;
    } cases[] = {
        {"/gzip", Call, text},        {"/zlib", Call, text},    {"/raw", Call, text},
        {"/gzip", Delta, text},       {"/zlib", Delta, text},   {"/raw", Delta, text},
        {"/members", Call, text},     {"/members", Delta, text}, {"/members", File, text},
        {"/pictureMembers", Picture, png},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " as kind " + std::to_string(int(c.kind)));
        QTemporaryDir dir;
        const QString dest = dir.path() + QStringLiteral("/f.bin");
        HttpRequest request(server.url(QString::fromLatin1(c.path)));
        // Raising the cap to kMaxDataBytes is what makes this a Delta case.
        if (c.kind == Delta)
            request.setMaxResponseBytes(HttpRequest::kMaxDataBytes);
        if (c.kind == File || c.kind == Picture)
            request.setDownloadDestinationPath(dest);
        request.setRequiresImage(c.kind == Picture);
        ASSERT_TRUE(runToEnd(request));
        EXPECT_EQ(request.error(), HttpRequest::Error::None);
        EXPECT_EQ(request.responseData(), c.body);
        if (c.kind == File || c.kind == Picture) {
            QFile file(dest);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.body);
        }
        if (c.kind == Picture) {
            // The source is converted to whatever format the decoder produced. Pixels are
            // compared, not the QImage format PNG decoding happens to choose.
            EXPECT_EQ(request.responseImage(), noise.convertToFormat(request.responseImage().format()));
        }
    }
}

// The bomb is under 64 KB on the wire, so it is the inflated 8 MiB that breaks the default text
// cap. /big is one byte over kMaxTextBytes and /fits is exactly kMaxTextBytes, which shows the cap
// is inclusive. An over-cap body fails as TooLarge with no data kept.
TEST_F(HttpRequestTest, BodiesOverTheirCapFailWithoutBeingKept)
{
    const QByteArray zeros(8 * 1024 * 1024, '\0');
    const QByteArray bomb = compress(zeros, 15 + 16); // some 8 KB that inflate to 8 MB
    ASSERT_LT(bomb.size(), 64 * 1024);
    server.route("/bomb", {200, bomb, {{"Content-Encoding", "gzip"}, {"Content-Type", "application/json"}}});
    server.route("/big", {200, QByteArray(HttpRequest::kMaxTextBytes + 1, 'x'), {}});
    server.route("/fits", {200, QByteArray(HttpRequest::kMaxTextBytes, 'x'), {}});
    struct Case
    {
        const char *path;
        qint64 cap; // 0: the request's own by kind
        bool ok;
    };
    const Case cases[] = {
        {"/bomb", 0, false},
        {"/big", 0, false},
        {"/fits", 0, true},
        {"/bomb", 16 * 1024 * 1024, true}, // a large data set may be larger, when its caller says so
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
        RecordingDelegate d;
        HttpRequest request(server.url(QString::fromLatin1(c.path)));
        request.setDelegate(&d);
        if (c.cap)
            request.setMaxResponseBytes(c.cap);
        ASSERT_TRUE(runToEnd(request));
        ASSERT_EQ(d.events.size(), 1);
        EXPECT_EQ(d.events[0].kind, c.ok ? "finished" : "failed");
        if (c.ok) {
            EXPECT_EQ(request.error(), HttpRequest::Error::None);
            // The 8 MB bomb is inflated over several turns of the event loop, and whole.
            if (c.cap)
                EXPECT_EQ(request.responseData(), zeros);
        } else {
            EXPECT_EQ(request.error(), HttpRequest::Error::TooLarge);
            EXPECT_TRUE(request.responseData().isEmpty());
        }
    }
    // Pictures and downloads have a larger cap than text.
    HttpRequest picture(server.url(QStringLiteral("/big")));
    picture.setRequiresImage(true);
    EXPECT_EQ(picture.maxResponseBytes(), HttpRequest::kMaxPictureBytes);
    HttpRequest text(server.url(QStringLiteral("/big")));
    EXPECT_EQ(text.maxResponseBytes(), HttpRequest::kMaxTextBytes);
}

// The PNG header is rewritten to claim 100000 x 100000 pixels with a correct checksum, so only a
// size limit can reject it. An SVG is refused as a picture as well, and both fail as NotAnImage
// with no image kept.
TEST_F(HttpRequestTest, PicturesAreDecodedOnceAndOnlyWhenSmallEnough)
{
    const QByteArray png = pngBytes();
    // The same picture claiming 100000 x 100000 pixels in its header (with a valid checksum).
    QByteArray huge = png;
    // indexOf finds the chunk type. Width is the 4 big-endian bytes after it and height the next
    // 4.
    const int ihdr = int(huge.indexOf("IHDR"));
    ASSERT_GT(ihdr, 0);
    for (int i = 0; i < 2; ++i) {
        const quint32 side = 100000;
        for (int b = 0; b < 4; ++b)
            huge[ihdr + 4 + i * 4 + b] = char((side >> (24 - 8 * b)) & 0xff);
    }
    // The CRC covers the 4-byte type and the 13-byte header data (17 bytes) and is stored
    // big-endian right after them, at ihdr + 17.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(huge.constData() + ihdr), 17);
    for (int b = 0; b < 4; ++b)
        huge[ihdr + 17 + b] = char((crc >> (24 - 8 * b)) & 0xff);
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    server.route("/pic", {200, png, {}});
    server.route("/huge", {200, huge, {}});
    server.route("/svg", {200, svg, {}});

    HttpRequest ok(server.url(QStringLiteral("/pic")));
    ok.setRequiresImage(true);
    ASSERT_TRUE(runToEnd(ok));
    EXPECT_EQ(ok.error(), HttpRequest::Error::None);
    EXPECT_EQ(ok.responseImage().size(), QSize(4, 4));
    EXPECT_EQ(ok.responseImage().pixelColor(0, 0), QColor(Qt::red));

    for (const char *path : {"/huge", "/svg"}) {
        SCOPED_TRACE(path);
        HttpRequest bad(server.url(QString::fromLatin1(path)));
        bad.setRequiresImage(true);
        ASSERT_TRUE(runToEnd(bad));
        EXPECT_EQ(bad.error(), HttpRequest::Error::NotAnImage);
        EXPECT_TRUE(bad.responseImage().isNull());
    }
}

// With three attempts, the 404 reaches the server three times and attempt() reads 3. Only the last
// failure reaches the delegate, as one "failed" event.
TEST_F(HttpRequestTest, FailedAttemptsAreMadeAgainByTimerAndOnlyTheLastIsReported)
{
    server.route("/gone", {404, "no", {}});
    Environment::instance().setHttpTimeoutScale(0.01); // pauses of 10 and 20 ms
    RecordingDelegate d;
    HttpRequest request(server.url(QStringLiteral("/gone")));
    request.setDelegate(&d);
    request.setNumberOfAttempts(3);
    ASSERT_TRUE(runToEnd(request));
    EXPECT_EQ(server.received().size(), 3);
    EXPECT_EQ(request.attempt(), 3);
    ASSERT_EQ(d.events.size(), 1);
    EXPECT_EQ(d.events[0].kind, "failed");

    // Cancelled in a pause: no further attempt, nothing reported.
    RecordingDelegate quiet;
    HttpRequest cancelled(server.url(QStringLiteral("/gone")));
    cancelled.setDelegate(&quiet);
    cancelled.setNumberOfAttempts(3);
    // A long pause keeps the request executing between its first and second attempts, so cancel
    // lands inside the pause.
    cancelled.setRetryPauseSeconds(100);
    cancelled.startAsynchronous();
    // Four received requests means the three of the first request plus this request's first
    // attempt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received().size() == 4; }, 5000));
    QTest::qWait(50);
    EXPECT_TRUE(cancelled.isExecuting()) << "waiting for its next attempt";
    cancelled.cancel();
    QTest::qWait(50);
    EXPECT_EQ(server.received().size(), 4);
    EXPECT_TRUE(quiet.events.isEmpty());
}

TEST_F(HttpRequestTest, TimeOutsHoldAgainstTricklingReplies)
{
    // The 10 s time-out scaled to 400 ms. A call fails that long after its start however its
    // reply trickles; a download goes on while it gets 16 KB a period, and fails when not.
    Environment::instance().setHttpTimeoutScale(0.04);
    // The route fields after the hold flag give the chunk size in bytes and the milliseconds
    // between chunks. /drip needs 2000 × 20 ms = 40 s, far beyond 400 ms. /slowfile brings 10
    // chunks of 1 KB, 10 KB a period, which is under 16 KB. /steadyfile brings 16 KB every 20 ms
    // and needs about 750 ms in all, so it outlasts one period and still passes.
    server.route("/drip", {200, QByteArray(2000, 'x'), {}, false, 1, 20});
    server.route("/slowfile", {200, QByteArray(200 * 1024, 'y'), {}, false, 1024, 40});
    server.route("/steadyfile", {200, QByteArray(600 * 1024, 'z'), {}, false, 16 * 1024, 20});
    struct Case
    {
        const char *name;
        const char *path;
        bool toFile;
        qint64 cap;
        bool ok;
    };
    const Case cases[] = {
        {"call trickling", "/drip", false, 0, false},
        {"download trickling", "/slowfile", true, 0, false},
        {"large data set trickling", "/slowfile", false, HttpRequest::kMaxDataBytes, false},
        {"download slower than a period but steady", "/steadyfile", true, 0, true},
        {"large data set slower than a period but steady", "/steadyfile", false, HttpRequest::kMaxDataBytes, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString dest = dir.path() + QStringLiteral("/f.bin");
        RecordingDelegate d;
        HttpRequest request(server.url(QString::fromLatin1(c.path)));
        request.setDelegate(&d);
        if (c.toFile)
            request.setDownloadDestinationPath(dest);
        if (c.cap)
            request.setMaxResponseBytes(c.cap);
        ASSERT_TRUE(runToEnd(request)) << "still open";
        ASSERT_EQ(d.events.size(), 1);
        EXPECT_EQ(d.events[0].kind, c.ok ? "finished" : "failed");
        EXPECT_EQ(request.error(), c.ok ? HttpRequest::Error::None : HttpRequest::Error::TimedOut);
        if (c.toFile) {
            // A download that fails leaves no file at its destination.
            EXPECT_EQ(QFileInfo::exists(dest), c.ok);
        }
    }
}

TEST_F(HttpRequestTest, DownloadPeriodsStartAtTheBodysFirstByte)
{
    // The 10 s time-out scaled to T = 600 ms, so a second of the real line is T / 10. A
    // download's first period starts at its body's first byte (the reply must still begin
    // within T); a period passes with 16 KB, or with at least what is still missing.
    Environment::instance().setHttpTimeoutScale(0.06);
    const int T = 600;
    // A catalogue delta whose server answers after 7.5 s and then sends 4 KB a second.
    server.route("/delta", {200, QByteArray(120 * 1024, 'd'), {}, false, 4 * 1024, T / 10, 3 * T / 4});
    // An 11.3 KB picture at 1 KB a second: a period brings 10 KB, the rest comes in the next.
    const QByteArray bmp = encodedPicture(noisePicture(64, 60, QImage::Format_RGB888), "BMP");
    ASSERT_GT(bmp.size(), 11 * 1024);
    // The BMP is 64 × 60 × 3 bytes of pixels plus its header, about 11.3 KB. The first period
    // brings 10 KB; the second brings the remaining 1.3 KB, which is all that is missing, so it
    // passes.
    server.route("/slowpicture", {200, bmp, {}, false, 1024, T / 10});
    // One byte every half second; a reply that has not begun within T.
    server.route("/trickle", {200, QByteArray(2000, 't'), {}, false, 1, T / 20});
    server.route("/lateReply", {200, QByteArray(64 * 1024, 'r'), {}, false, 0, 0, 3 * T / 2});
    struct Case
    {
        const char *name;
        const char *path;
        bool picture; // to a file, as a picture; else a large data set in memory
        qsizetype bytes; // the body, when it comes whole; 0 when the request fails
    };
    const Case cases[] = {
        {"delta starting late, then steady", "/delta", false, 120 * 1024},
        {"small picture a little slower than a period", "/slowpicture", true, bmp.size()},
        {"reply trickling", "/trickle", true, 0},
        {"reply not begun within the time-out", "/lateReply", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Download download(server.url(QString::fromLatin1(c.path)), c.picture);
        const bool ok = c.bytes > 0;
        // runExpecting is a void helper whose ASSERTs return only from itself. This makes those
        // failures end the test instead of running on with a broken request.
        ASSERT_NO_FATAL_FAILURE(download.runExpecting(ok, T));
        if (ok) {
            EXPECT_EQ(download.request.responseData().size(), c.bytes);
        }
        if (c.picture) {
            EXPECT_EQ(QFileInfo::exists(download.dest), ok);
            EXPECT_EQ(download.request.responseImage().isNull(), !ok);
        }
    }
}

TEST_F(HttpRequestTest, CompressedDownloadsAreJudgedByTheBytesOnTheWire)
{
    // T = 600 ms, as above. A compressed body's period counts the bytes that came over the
    // line, not what they inflate to: 4 MB of zeros are some 4 KB of gzip, which at 1 KB a
    // period inflate to 1 MB a period yet stall the line; a body that brings 20 KB a period
    // over the line goes on whatever it inflates to.
    Environment::instance().setHttpTimeoutScale(0.06);
    const int T = 600;
    // 4 MiB of zeros shrink below 8 KB. At 100 bytes every T / 10 that is 1000 wire bytes a
    // period: under 16 KB, and under what is still missing, so the delta fails however much it
    // inflates to.
    const QByteArray zeros = compress(QByteArray(4 * 1024 * 1024, '\0'), 15 + 16);
    ASSERT_LT(zeros.size(), 8 * 1024);
    QByteArray noise(60 * 1024, '\0');
    quint32 seed = 42;
    for (char &c : noise) {
        // A fixed-seed linear congruential step whose high byte fills the buffer. The noise is the
        // same each run and does not compress, which keeps the gzip of mixed above 60 KB.
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    const QByteArray mixed = noise + QByteArray(200 * 1024, 'm'); // 260 KB inflated
    const QByteArray mixedGzip = compress(mixed, 15 + 16);
    ASSERT_GT(mixedGzip.size(), 60 * 1024);
    const QList<QPair<QByteArray, QByteArray>> gzip = {{"Content-Encoding", "gzip"}};
    server.route("/zeros", {200, zeros, gzip, false, 100, T / 10});
    // At 2 KB every T / 10, /mixed brings 20 KB a period on the wire, over 16 KB. It passes across
    // several periods whatever its inflated size.
    server.route("/mixed", {200, mixedGzip, gzip, false, 2 * 1024, T / 10});
    // Some 1 KB of gzip at 100 bytes a second: a period brings 1,000 bytes, fewer than 16 KB
    // but more than the 46 still missing of the length the reply declares, so it goes on.
    QByteArray json = "{\"list\":[0";
    // Entries are added until the gzip of the finished document is at least 1046 bytes. The first
    // period then brings 1000 bytes and leaves at least 46 missing. The second period brings all
    // of the rest, so the request ends in its second period.
    for (int i = 0; compress(json + "]}", 15 + 16).size() < 1046; ++i)
        json += ",{\"id\":" + QByteArray::number(i * 7919 % 100003) + ",\"v\":\"" + noise.mid(i * 9, 6).toHex() + "\"}";
    json += "]}";
    const QByteArray jsonGzip = compress(json, 15 + 16);
    ASSERT_LT(jsonGzip.size(), 2000);
    server.route("/slowJson", {200, jsonGzip, gzip, false, 100, T / 10});
    struct Case
    {
        const char *name;
        const char *path;
        bool picture; // to a file, as a picture; else a large data set in memory
        QByteArray body; // what the body inflates to when it comes whole; empty when it fails
    };
    const Case cases[] = {
        {"compressed delta trickling", "/zeros", false, {}},
        {"compressed picture trickling", "/zeros", true, {}},
        {"compressed delta steady on the wire", "/mixed", false, mixed},
        {"compressed delta of known length, slow but ending in its second period", "/slowJson", false, json},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Download download(server.url(QString::fromLatin1(c.path)), c.picture);
        const bool ok = !c.body.isEmpty();
        ASSERT_NO_FATAL_FAILURE(download.runExpecting(ok, T));
        if (ok) {
            EXPECT_EQ(download.request.responseData(), c.body);
        }
        if (c.picture) {
            // A failed picture download never lands as a file.
            EXPECT_FALSE(QFileInfo::exists(download.dest));
        }
    }
}

// The destination already holds "old". Only a successful, non-empty and, when required, decodable
// body replaces it. An empty body, a 404 or HTML given for a picture leave it untouched. Either
// way the folder holds only a.png, hidden files included, so no temporary file stays behind.
TEST_F(HttpRequestTest, DownloadLandsOnlyOnSuccess)
{
    const QByteArray png = pngBytes();
    server.route("/file", {200, "fresh", {}});
    server.route("/empty", {200, {}, {}});
    server.route("/gone", {404, "error page", {}});
    server.route("/pic", {200, png, {}});
    server.route("/html", {200, "<html>", {}});
    struct Case
    {
        const char *path;
        bool image;
        bool ok;
        QByteArray expected; // file contents afterwards ("old" = untouched)
    };
    const Case cases[] = {
        {"/file", false, true, "fresh"},
        {"/empty", false, false, "old"},
        {"/gone", false, false, "old"},
        {"/pic", true, true, png},
        {"/html", true, false, "old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        QTemporaryDir dir;
        const QString dest = dir.path() + QStringLiteral("/pics/a.png");
        QDir().mkpath(dir.path() + QStringLiteral("/pics"));
        QFile old(dest);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        HttpRequest request(server.url(QString::fromLatin1(c.path)));
        request.setDownloadDestinationPath(dest);
        request.setRequiresImage(c.image);
        ASSERT_TRUE(runToEnd(request));
        EXPECT_EQ(request.error() == HttpRequest::Error::None, c.ok);
        QFile file(dest);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.expected);
        // No temporary file is left behind.
        EXPECT_EQ(QDir(dir.path() + QStringLiteral("/pics")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("a.png")});
    }
    // A download into a fresh folder creates it.
    QTemporaryDir dir;
    HttpRequest request(server.url(QStringLiteral("/file")));
    // The folder new does not exist yet, so the download has to create it.
    request.setDownloadDestinationPath(dir.path() + QStringLiteral("/new/b.jpg"));
    ASSERT_TRUE(runToEnd(request));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/new/b.jpg")));
}

// Each case expects the last path segment, percent-decoded once, with query and fragment ignored.
// The result is empty when the segment is empty, "." or "..", or starts with a dot once decoded.
// It is also empty when the name decodes to hold a slash, backslash or NUL, or when the path holds
// a dot segment, written or encoded.
TEST(HttpRequestNames, CacheFileNameIsTheLastSegmentAsWritten)
{
    const struct
    {
        const char *url;
        const char *name;
    } cases[] = {
        {"http://h/img/photo.jpg", "photo.jpg"},
        {"http://h/img/photo.jpg?x=1/y.png#z/w.png", "photo.jpg"},
        {"http://h/img/%E5%9B%BE.png", "图.png"},
        {"http://h/img/图.png", "图.png"},
        {"http://h/img/a%20b.png", "a b.png"},
        {"http://h/img/a%252F.png", "a%2F.png"},
        {"http://h/img/", ""},
        {"http://h", ""},
        {"http://h/img/..", ""},
        {"http://h/img/.", ""},
        {"http://h/img/%2E%2E", ""},
        {"http://h/img/%2e.png", ""},
        {"http://h/img/a%2F..", ""},
        {"http://h/img/a%2fb.png", ""},
        {"http://h/img/..%2F..%2Fetc", ""},
        {"http://h/img/a%5C..%5Cb", ""},
        {"http://h/img/a%5cb.png", ""},
        {"http://h/img/a\\b.png", ""},
        {"http://h/img/a%00b", ""},
        {"http://h/../../etc/passwd", ""},
        {"http://h/img/./b.png", ""},
        {"http://h/img/%2E%2E/b.png", ""},
        {"http://h/img/..b/c..png", "c..png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HttpRequest::cacheFileName(QString::fromUtf8(c.url)), QString::fromUtf8(c.name)) << c.url;
}

// Each case expects the values of token, key, password, pwd, access_token, appkey and secret, in
// any case, to become ***. Keys that only contain one of those words, such as news_token, monkey
// or tokens, stay. A bare pair after a space is masked too.
TEST(LogMasking, SecretValuesAreMasked)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"http://h/i?m=apns&token=abc123&key=QUJD==&w=640", "http://h/i?m=apns&token=***&key=***&w=640"},
        {"user=li&password=s3cret&pwd=x", "user=li&password=***&pwd=***"},
        {"access_token=T&appkey=K&SECRET=S", "access_token=***&appkey=***&SECRET=***"},
        {"news_token=1&monkey=2&tokens=3", "news_token=1&monkey=2&tokens=3"},
        {"POST http://h/p token=a", "POST http://h/p token=***"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Log::maskSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Each case masks more credential keys, in the query and in a fragment, including pairs split by
// ";". It also masks tel: links and phone-like numbers in free text, plain or with percent-encoded
// spaces and "+". Ids, time stamps, device ids, versions and dates stay, as do keys that merely
// begin alike.
TEST(LogMasking, CredentialsAndPhoneNumbersAreMaskedInQueryAndFragment)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        // The binding request: the number and the login's token go, the rest stays readable.
        {"GET http://h/index.php?c=mobile_interface&m=userlogin&imei=5f2c&w=640&op=send_verify_msg&phone=13900001111"
         "&id=10001&token=t0k",
         "GET http://h/index.php?c=mobile_interface&m=userlogin&imei=5f2c&w=640&op=send_verify_msg&phone=***"
         "&id=10001&token=***"},
        {"http://h/cb#access_token=AbC.1&expires_in=7200&uid=10001", "http://h/cb#access_token=***&expires_in=7200&uid=10001"},
        {"?REFRESH_TOKEN=r&Oauth_Token=o&oauth_verifier=v&page=2", "?REFRESH_TOKEN=***&Oauth_Token=***&oauth_verifier=***&page=2"},
        {"?passwd=a&pass=b&API_KEY=c&sid=d&Session=e&ticket=f&Phone=g", "?passwd=***&pass=***&API_KEY=***&sid=***&Session=***&ticket=***&Phone=***"},
        {"https://h/p?x=1#sid=s;ticket=t", "https://h/p?x=1#sid=***;ticket=***"},
        // Dialler links, and phone numbers in a chat text, plain or percent-encoded.
        {"UrlOpener: open tel://13900001111", "UrlOpener: open tel://***"},
        {"open TEL:0571-88065437 now", "open TEL:*** now"},
        {"call 13900001111, +86 139-0000-1111 or 0571-88065437", "call ***, *** or ***"},
        {"msg=call%2013900001111%20or%20%2B8613900001111", "msg=call%20***%20or%20***"},
        // Ordinary ids, versions, dates and time stamps stay, and so do keys that only look alike.
        {"?m=news&id=20131023&uid=10001&time=1390000111122&imei=356938035643809&version=2.2.0&compile=2013-10-23",
         "?m=news&id=20131023&uid=10001&time=1390000111122&imei=356938035643809&version=2.2.0&compile=2013-10-23"},
        {"?passport=x&sessions=3&keys=1&hotel:abc&sidebar=1", "?passport=x&sessions=3&keys=1&hotel:abc&sidebar=1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Log::maskSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Scheduling a notification writes one info line in the platform category. The line names the text
// before the first ":" as the sender, masked when it looks like a phone number, and drops what
// follows. When that part is not taken as a sender (no colon, or a long phrase), the line names
// none.
TEST(LogMasking, ANotificationIsLoggedWithoutWhatItSays)
{
    // A chat notification reads "sender:text": the log names the sender, never the text.
    static QStringList lines;
    lines.clear();
    // The category accessor returns a const reference, hence the const_cast. Enabling info
    // messages here makes the lines appear whatever logging rules the run has.
    const_cast<QLoggingCategory &>(lcPlatform()).setEnabled(QtInfoMsg, true);
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &m) {
        if (qstrcmp(context.category, "shuanglan.platform") == 0)
            lines << m;
    });
    const struct
    {
        const char *body;
        const char *line;
    } cases[] = {
        {"常山赵子龙:call me on 13900001111 or 0571-88065437, token=abc", "local notification shown, from 常山赵子龙"},
        {"13900001111:我在网吧", "local notification shown, from ***"},
        {"接收到好友请求", "local notification shown"},
        {"a text with no sender that goes on and on: 13900001111", "local notification shown"},
    };
    for (const auto &c : cases) {
        LocalNotification notification;
        notification.alertBody = QString::fromUtf8(c.body);
        LocalNotificationCenter::instance().scheduleLocalNotification(notification);
    }
    // The previous handler goes back before any check, so later output is not swallowed. reset()
    // returns the process-wide notification center to its starting state for other tests.
    qInstallMessageHandler(previous);
    LocalNotificationCenter::instance().reset();
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines.at(i), QString::fromUtf8(cases[i].line));
}

namespace {
// Collects the messages of the HTTP log category only. A free function serves as the handler so
// the list can be a plain namespace global.
QStringList g_httpLog;
void captureHttpLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "shuanglan.http") == 0)
        g_httpLog.append(message);
}
} // namespace

TEST_F(HttpRequestTest, LogLinesCarryNoSecrets)
{
    server.route("/i", {200, "ok", {}});
    g_httpLog.clear();
    // Whatever the logging rules of the run say, the lines are made.
    const_cast<QLoggingCategory &>(lcHttp()).setEnabled(QtInfoMsg, true);
    const QtMessageHandler previous = qInstallMessageHandler(captureHttpLog);
    // The GET line must carry the method and the full URL with its secret query values masked. The
    // POST body must be logged with only the password masked. None of the three raw values may
    // appear in any line.
    HttpRequest get(server.url("/i?m=apns&token=deadbeef&key=c2VjcmV0"));
    ASSERT_TRUE(runToEnd(get));
    HttpRequest post(server.url("/i"));
    post.addPostValue(QStringLiteral("username"), QStringLiteral("li"));
    post.addPostValue(QStringLiteral("password"), QStringLiteral("hunter2"));
    ASSERT_TRUE(runToEnd(post));
    qInstallMessageHandler(previous);
    const QString all = g_httpLog.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("GET ") + server.base() + QStringLiteral("/i?m=apns&token=***&key=***")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("username=li&password=***"))) << all.toStdString();
    for (const char *secret : {"deadbeef", "c2VjcmV0", "hunter2"})
        EXPECT_FALSE(all.contains(QLatin1String(secret))) << secret;
}

// The queue runs its requests and reports each through its own delegate, carrying that request's
// userInfo. Completion order is not fixed, so the outcomes are keyed by path. Afterwards the queue
// counts no operations.
TEST_F(HttpRequestTest, QueueReportsEachRequestWithItsUserInfo)
{
    server.route("/a", {200, "a", {}});
    server.route("/b", {404, "b", {}});
    server.route("/c", {200, "c", {}});
    QObject owner;
    // The queue is parented to the stack owner, so it is destroyed when the test ends.
    auto *queue = new DownloadQueue(&owner);
    queue->setDelegate(&delegate);
    for (const char *path : {"/a", "/b", "/c"}) {
        auto *r = new HttpRequest(server.url(QString::fromLatin1(path)));
        r->setUserInfo({{QStringLiteral("path"), QString::fromLatin1(path)}});
        queue->addRequest(r);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.events.size() == 3; }, 5000));
    QMap<QString, QString> outcome;
    for (const Event &e : delegate.events)
        outcome.insert(e.userInfo.value(QStringLiteral("path")).toString(), e.kind);
    EXPECT_EQ(outcome.value("/a"), "finished");
    EXPECT_EQ(outcome.value("/b"), "failed");
    EXPECT_EQ(outcome.value("/c"), "finished");
    EXPECT_TRUE(QTest::qWaitFor([&] { return queue->operationCount() == 0; }, 5000));
}

TEST_F(HttpRequestTest, QueueLimitsConcurrencyAndCancelsWhole)
{
    server.route("/stall", {200, {}, {}, true});
    auto *owner = new QObject;
    auto *queue = new DownloadQueue(owner);
    queue->setDelegate(&delegate);
    // With at most two running, addRequest starts the first two at once and the third waits.
    queue->setMaxConcurrentOperationCount(2);
    QList<QPointer<HttpRequest>> requests;
    for (int i = 0; i < 3; ++i) {
        requests.append(new HttpRequest(server.url(QStringLiteral("/stall"))));
        queue->addRequest(requests.last());
    }
    EXPECT_TRUE(requests[0]->isExecuting());
    EXPECT_TRUE(requests[1]->isExecuting());
    EXPECT_FALSE(requests[2]->isExecuting());
    requests.append(new HttpRequest(server.url(QStringLiteral("/stall"))));
    queue->addRequest(requests.last());
    // Cancelling a waiting request takes it out of the queue: 2 running + 2 waiting becomes 3.
    requests[3]->cancel(); // a waiting request is dropped, never started
    EXPECT_EQ(queue->operationCount(), 3);
    // Cancelling a running request starts the next waiting one at once, so two remain, both
    // running.
    requests[0]->cancel(); // frees a slot
    EXPECT_TRUE(requests[2]->isExecuting());
    EXPECT_EQ(queue->operationCount(), 2);
    QTest::qWait(20);
    // The QPointer may already be null, since a cancelled request can be destroyed.
    EXPECT_FALSE(requests[3] && requests[3]->isExecuting());

    queue->cancelAll();
    EXPECT_EQ(queue->operationCount(), 0);
    requests.append(new HttpRequest(server.url(QStringLiteral("/stall"))));
    queue->addRequest(requests.last());
    // After cancelAll and one further request, deleting the owner destroys the queue. Every
    // request it was given ends up destroyed, and no cancelled request reaches the delegate.
    delete owner; // the queue dies with its owner and stops what it holds
    QTest::qWait(50);
    for (const auto &r : requests)
        EXPECT_TRUE(r.isNull());
    EXPECT_TRUE(delegate.events.isEmpty());
}
