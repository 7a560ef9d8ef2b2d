/*
 * Drives the standin server over real HTTP to check request handling. It covers routing by the m
 * parameter of the content interface, the in-memory request log and the masked log file,
 * per-method and per-service fault switches, stored click uploads, and canned reply overrides.
 * Each test sends requests through fetch() with addresses from method() or uploadUrl(), then reads
 * state back through standin() and its content part. Faults and replies set inside a test are
 * cleared with clearFaults() or clearReplies() before later calls expect the normal answers.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "ContentService.h"
#include "Endpoints.h"
#include "StandinFixture.h"
#include "StandinTestHttp.h"


class StandinServerTest : public StandinFixture
{
};

TEST_F(StandinServerTest, RoutesByMethodAndKeepsTheLog)
{
    // A valid key is sixteen Base64 characters. The token it comes with is then kept by the
    // content part.
    const Fetched apns = fetch(method("apns", "token=0a1b2c3d&key=QUJDREVGR0hJSktM"));
    EXPECT_EQ(apns.status, 200);
    EXPECT_EQ(apns.json().value("code").toInt(), 1);
    EXPECT_EQ(standin().content()->apnsTokens(), QStringList{"0a1b2c3d"});
    // A key that is not 16 characters of Base64 is refused and its token not kept.
    for (const char *key : {"", "QUJDREVGR0hJSkt", "QUJDREVGR0hJSktMTQ", "QUJDREVGR0hJ*ktM"})
        EXPECT_EQ(fetch(method("apns", QStringLiteral("token=ffff&key=") + key)).json().value("code").toInt(), 0) << key;
    EXPECT_EQ(standin().content()->apnsTokens(), QStringList{"0a1b2c3d"});

    // An unknown method, or the apns method under another controller, is not routed and answers
    // 404.
    EXPECT_EQ(fetch(method("no_such_method")).status, 404);
    EXPECT_EQ(fetch(Endpoints::contentServer() + "/index.php?c=other&m=apns&token=x&key=y").status, 404);

    // Seven content requests so far: the valid apns, four refused keys, the unknown method and the
    // wrong controller. requestsFor matches on the m value, so six of them count as apns, the
    // wrong-controller one included.
    ASSERT_EQ(standin().requests(StandinServer::Content).size(), 7);
    const QList<StandinRequest> forApns = standin().requestsFor("apns");
    ASSERT_EQ(forApns.size(), 6);
    EXPECT_EQ(forApns[0].verb, "GET");
    // method() adds imei=D1 to every address, so the logged query holds it too.
    EXPECT_EQ(forApns[0].queryValue("imei"), "D1");
    EXPECT_EQ(forApns[0].queryValue("token"), "0a1b2c3d"); // the memory log keeps values for tests
    EXPECT_TRUE(standin().requests(StandinServer::TencentWeibo).isEmpty());

    // Clearing empties the log of every service, not just the content one.
    standin().clearRequests();
    EXPECT_TRUE(standin().requests().isEmpty());
}

TEST_F(StandinServerTest, LogFileMasksSecrets)
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath("standin.log");
    // From here on, each request is also written as one line to this file.
    ASSERT_TRUE(standin().setLogFile(logPath));

    fetch(method("apns", "token=feedface&key=S3CRETKEY"));
    // The rs value carries an encoded #, which the log line shows decoded. The password, pwd,
    // appkey, secret and access_token values must not appear in the file.
    fetch(uploadUrl(), "rs=0%23D_iosjb_100_200&password=hunter2&pwd=p1&appkey=ak1&secret=s1&access_token=at1");
    fetch(method("get_last_version", "version=2.0"));

    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // One line per request, in the order sent.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains("content GET /index.php?c=mobile_interface&m=apns")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("token=***&key=***"));
    EXPECT_TRUE(lines[1].contains("POST /index.php/mobile_interface/get_user_click_info"));
    EXPECT_TRUE(lines[1].contains("rs=0#D_iosjb_100_200"));
    EXPECT_TRUE(lines[2].contains("version=2.0"));
    for (const char *secret : {"feedface", "S3CRETKEY", "hunter2", "p1&", "ak1", "s1", "at1"})
        EXPECT_FALSE(lines.join('\n').contains(secret)) << secret;
}

TEST_F(StandinServerTest, SwitchesChangeHowAMethodAnswers)
{
    // One row per fault kind: whether a reply arrives at all, and, when it does, the network
    // error, HTTP status and whether the body parses as a JSON object.
    struct Case
    {
        StandinFault::Kind kind;
        int delayMs;
        bool answers;
        int status;
        QNetworkReply::NetworkError error;
        bool json;
    };
    const Case cases[] = {
        {StandinFault::Fail, 0, true, 500, QNetworkReply::InternalServerError, false},
        {StandinFault::NonJson, 0, true, 200, QNetworkReply::NoError, false},
        {StandinFault::Empty, 0, true, 200, QNetworkReply::NoError, false},
        {StandinFault::Drop, 0, true, 0, QNetworkReply::RemoteHostClosedError, false},
        {StandinFault::Delay, 30, true, 200, QNetworkReply::NoError, true},
        {StandinFault::Stall, 0, false, 0, QNetworkReply::NoError, false},
    };
    const QString url = method("apns", "token=aa&key=MTIzNDU2Nzg5MDEy");
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        standin().setMethodFault("apns", c.kind, c.delayMs);
        // A stalled method never answers, so its wait is cut to 300 ms from 5000, and only the
        // missing reply is checked.
        const Fetched got = fetch(url, QByteArray(), c.answers ? 5000 : 300);
        ASSERT_EQ(got.finished, c.answers);
        if (!c.answers)
            continue;
        EXPECT_EQ(got.error, c.error);
        EXPECT_EQ(got.status, c.status);
        // Fail, NonJson, Empty and Drop yield no JSON object. Only Delay passes the method's real
        // answer through after its wait.
        EXPECT_EQ(!got.json().isEmpty(), c.json);
        if (c.kind == StandinFault::Empty) {
            EXPECT_TRUE(got.body.isEmpty());
        }
        // A switch on one method leaves the others alone.
        EXPECT_EQ(fetch(uploadUrl(), "rs=0").json().value("code").toInt(), 1);
    }
    // Only the delayed request reached the method itself.
    EXPECT_EQ(standin().content()->apnsTokens(), QStringList{"aa"});

    standin().clearFaults();
    // A switch on the whole content service makes every method fail, the upload included.
    standin().setServiceFault(StandinServer::Content, StandinFault::Fail);
    EXPECT_EQ(fetch(uploadUrl(), "rs=0").status, 500);
    EXPECT_EQ(fetch(method("apns", "token=aa&key=MTIzNDU2Nzg5MDEy")).status, 500);
    // A 1 ms delay on apns lets that method answer normally while the service-wide failure still
    // stands.
    standin().setMethodFault("apns", StandinFault::Delay, 1); // the narrower switch wins
    EXPECT_EQ(fetch(method("apns", "token=aa&key=MTIzNDU2Nzg5MDEy")).status, 200);
    standin().clearFaults();
    EXPECT_EQ(fetch(uploadUrl(), "rs=0").status, 200);
}

TEST_F(StandinServerTest, ClickUploadIsKeptForReadBack)
{
    const QString rs = QStringLiteral("1#D_iosjb_100_200|S004_110|S011_150#D_iosjb_300_400");
    QUrlQuery form;
    form.addQueryItem("rs", rs);
    // Any # left in the encoded form is replaced with %23, and the stored upload must equal rs
    // exactly, with its # and | marks.
    const Fetched got = fetch(uploadUrl(), form.toString(QUrl::FullyEncoded).replace("#", "%23").toUtf8());
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.json().value("code").toInt(), 1);
    EXPECT_EQ(standin().content()->uploadedClicks(), QStringList{rs});
    // value(0) yields a default request when nothing was logged, so the check fails instead of
    // reading past the list.
    EXPECT_EQ(standin().requestsFor("get_user_click_info").value(0).verb, "POST");

    // A GET or a missing field is not an upload.
    EXPECT_EQ(fetch(uploadUrl()).json().value("code").toInt(), 0);
    // A POST without an rs field is refused, and the earlier upload stays the only one stored.
    EXPECT_EQ(fetch(uploadUrl(), "other=1").json().value("code").toInt(), 0);
    EXPECT_EQ(standin().content()->uploadedClicks().size(), 1);
}

TEST_F(StandinServerTest, ReplyOverridesAndSequences)
{
    // An override replaces the answer, but the method still runs, so the upload is still stored.
    standin().setReply("get_user_click_info", R"({"code":0})");
    EXPECT_EQ(fetch(uploadUrl(), "rs=0").json().value("code").toInt(), 0);
    EXPECT_EQ(standin().content()->uploadedClicks(), QStringList{"0"}); // still kept

    // A sequence answers its entries in turn, then keeps repeating the last one.
    standin().setReplySequence("apns", {R"({"n":1})", R"({"n":2})"});
    EXPECT_EQ(fetch(method("apns")).json().value("n").toInt(), 1);
    EXPECT_EQ(fetch(method("apns")).json().value("n").toInt(), 2);
    EXPECT_EQ(fetch(method("apns")).json().value("n").toInt(), 2);

    // Once overrides are cleared, the upload method gives its own answer again.
    standin().clearReplies();
    EXPECT_EQ(fetch(uploadUrl(), "rs=0").json().value("code").toInt(), 1);
}

TEST_F(StandinServerTest, EndpointsPointAtTheRunningServices)
{
    // Every service listens on a real port; none is left at 0.
    for (const QString &service : StandinServer::serviceNames())
        EXPECT_FALSE(standin().baseUrl(service).endsWith(":0")) << service.toStdString();
    // Endpoints, from which the app builds its addresses, resolves to the running services.
    EXPECT_EQ(Endpoints::contentServer(), standin().baseUrl(StandinServer::Content));
    EXPECT_EQ(Endpoints::tencentWeibo(), standin().baseUrl(StandinServer::TencentWeibo));
    EXPECT_EQ(Endpoints::chatServer(), standin().baseUrl(StandinServer::Chat));
}
