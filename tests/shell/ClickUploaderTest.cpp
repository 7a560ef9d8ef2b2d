// The click upload: the text it builds, when it is sent, and which rows a reply deletes.
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "BussinessUtil.h"
#include "ClickUploader.h"
#include "Clock.h"
#include "ContentService.h"
#include "DBOperator.h"
#include "DeviceIdentifier.h"
#include "Endpoints.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "StandinFixture.h"
#include "StandinHttpService.h"

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Turns a string like "open=100 S004=110" into one clickRule per space-separated piece, with the
// id before '=' and the time after it; an empty string gives an empty list.
QList<clickRule> parseRows(const QString &rows)
{
    QList<clickRule> list;
    for (const QString &row : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = row.split(QLatin1Char('='));
        list << clickRule{parts.at(0), parts.at(1)};
    }
    return list;
}

// Each case runs the builder with the device id "D". An "open" row starts a period and a "close"
// row ends it as D_iosjb_open_close, and the clicks between follow as id_time. FIRST rows are
// absorbed, and the flag leads the text. Rows after the last close are marked 0, as in "11100".
TEST(ClickUploadText, IsBuiltPeriodByPeriod)
{
    const struct {
        const char *name;
        int flag;
        const char *rows;   // butId=time, in log order
        const char *text;
        const char *sent;   // per row: 1 accounted for by the text, 0 kept for later
    } cases[] = {
        {"one period with clicks", 0, "open=100 S004=110 S011=150 close=200",
         "0#D_iosjb_100_200|S004_110|S011_150", "1111"},
        {"first use", 1, "FIRST=1 open=100 S004=110 close=200", "1#D_iosjb_100_200|S004_110", "1111"},
        {"a period without clicks", 0, "FIRST=0 open=100 close=200", "0#D_iosjb_100_200", "111"},
        {"two periods", 0, "FIRST=0 FIRST=0 open=100 S004=110 close=200 open=300 S011=350 close=400",
         "0#D_iosjb_100_200|S004_110#D_iosjb_300_400|S011_350", "11111111"},
        {"only first-use rows", 0, "FIRST=0 FIRST=0", "0", "11"},
        {"an empty log", 0, "", "0", ""},
        {"a period cut short without close", 0, "open=100 S004=110 open=300 S005=310 close=400",
         "0#D_iosjb_300_400|S004_110|S005_310", "11111"},
        {"a period still running", 0, "FIRST=0 open=100 close=200 open=300 S004=310",
         "0#D_iosjb_100_200", "11100"},
        {"a close without open", 0, "S004=110 close=200", "0#D_iosjb__200|S004_110", "11"},
        {"a later close keeps the open time", 0, "open=100 close=200 S004=210 close=300",
         "0#D_iosjb_100_200#D_iosjb_100_300|S004_210", "1111"},
    };
    // The sent flags are joined into a 1/0 string, one character per input row, so a whole case
    // compares in one line.
    for (const auto &c : cases) {
        QList<bool> sent;
        EXPECT_EQ(ClickUploader::buildUserClickRecord(c.flag, parseRows(QString::fromUtf8(c.rows)), "D", &sent),
                  QString::fromUtf8(c.text)) << c.name;
        QString sentText;
        for (bool s : sent)
            sentText += s ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(sentText, QString::fromUtf8(c.sent)) << c.name;
    }
}

// A content server that holds every upload until the test answers it, so the test decides
// in which order overlapping uploads are confirmed.
class HoldingServer : public QObject
{
public:
    // Listens on loopback at a port the system picks. Every accepted socket sends its readyRead to
    // read(), so several uploads can be held at once.
    HoldingServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }
    // Uses the port chosen at listen time; the test points the content endpoint here.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int held() const { return int(m_held.size()); }
    // Answers the held upload whose "rs" text contains marker (or the one without it).
    bool confirm(const QString &marker, bool containing)
    {
        // Takes the first match in hash order. It answers with a fixed {"code":1} and closes, then
        // stops holding that socket. It returns false when no held upload matches.
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            if (it.value().contains(marker) != containing)
                continue;
            const QByteArray body = R"({"code":1})";
            it.key()->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                            "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            it.key()->disconnectFromHost();
            m_held.erase(it);
            return true;
        }
        return false;
    }

private:
    // Gathers bytes per socket until the headers end and the body is complete, then keeps the
    // decoded "rs" form value. For example, with the headers ending at index 200 and
    // "Content-Length: 30", the body is whole once the buffer holds 234 bytes.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
            // "content-length:" is 15 characters, so mid(15) is the number. Without the header the
            // length stays 0 and the body is read as empty.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QUrlQuery form(QString::fromUtf8(buffer.mid(headerEnd + 4, length)));
        m_held.insert(socket, form.queryItemValue(QStringLiteral("rs"), QUrl::FullyDecoded));
        m_buffers.remove(socket);
    }

    QTcpServer m_server;
    // Partial request bytes per socket, dropped once the request is complete.
    QHash<QTcpSocket *, QByteArray> m_buffers;
    // Complete uploads waiting for confirm(), keyed by the socket that will get the reply.
    QHash<QTcpSocket *, QString> m_held;
};

// The app's own chatdata.db in a fresh home, the stand-in on loopback, the network up.
class ClickUpload : public StandinFixture
{
protected:
    // Moves the home directory to a fresh temporary one so the uploader uses an empty chatdata.db,
    // and saves the old home for TearDown. It marks the network reachable, because
    // postUserClickRecord returns nullptr otherwise.
    void SetUp() override
    {
        StandinFixture::SetUp();
        savedHome = Environment::instance().homeDir();
        ASSERT_TRUE(Environment::instance().setHomeDir(home.path()));
        BussinessUtil::setInternetReachable(true);
        device = DeviceIdentifier::value();
    }
    // Undoes every global change SetUp and the tests make: reachability, the timeout scale, the
    // home directory and the fixed clock.
    void TearDown() override
    {
        BussinessUtil::setInternetReachable(false);
        Environment::instance().setHttpTimeoutScale(1.0);
        Environment::instance().setHomeDir(savedHome);
        Clock::reset();
        StandinFixture::TearDown();
    }

    // Fixes the clock first, so the row's time is exactly these seconds.
    static void log(qint64 seconds, const QString &id)
    {
        Clock::set(QDateTime::fromSecsSinceEpoch(seconds));
        ASSERT_TRUE(DBOperator::insertStatisticData(id));
    }
    // Writes one whole period. For example, period(100, {"S004","S011"}, 200) writes FIRST, open
    // at 100, S004 at 101, S011 at 102 and close at 200, which is the text checked later.
    static void period(qint64 open, const QStringList &clicks, qint64 close)
    {
        ASSERT_TRUE(DBOperator::insertStatisticFirstFlag("FIRST", 0));
        log(open, "open");
        qint64 t = open;
        for (const QString &c : clicks)
            log(++t, c);
        log(close, "close");
    }
    static QStringList logRows()
    {
        QStringList out;
        for (const clickRule &c : DBOperator::getClickRecord())
            out << c.butId + "_" + c.time;
        return out;
    }
    // Waits until the upload's reply (or failure) has been handled.
    static bool settled(HttpRequest *request)
    {
        QPointer<HttpRequest> guard(request);
        return waitFor([&] { return guard.isNull(); });
    }
    QStringList uploaded() { return standin().content()->uploadedClicks(); }

    QTemporaryDir home;
    QString savedHome;
    QString device;
};

// Rows written after postUserClickRecord has read the log must survive that upload's confirmation;
// only the four rows of the first period go.
TEST_F(ClickUpload, AConfirmedUploadDeletesWhatItReadAndNothingElse)
{
    period(100, {"S004", "S011"}, 200);
    ClickUploader uploader;
    HttpRequest *request = uploader.postUserClickRecord();
    ASSERT_NE(request, nullptr);
    // Written after the read: not part of this upload.
    ASSERT_TRUE(DBOperator::insertStatisticFirstFlag("FIRST", 1));
    log(200, "S004");

    ASSERT_TRUE(settled(request));
    EXPECT_EQ(uploaded(), QStringList{"0#" + device + "_iosjb_100_200|S004_101|S011_102"});
    EXPECT_EQ(logRows(), (QStringList{"FIRST_1", "S004_200"}));
}

// With no network no request is created and nothing reaches the server. All four rows (FIRST,
// open, S004, close) stay in the log.
TEST_F(ClickUpload, AnUnreachableNetworkSendsNothingAndKeepsTheRows)
{
    period(100, {"S004"}, 200);
    BussinessUtil::setInternetReachable(false);
    ClickUploader uploader;
    EXPECT_EQ(uploader.postUserClickRecord(), nullptr);
    EXPECT_TRUE(standin().requestsFor("get_user_click_info").isEmpty());
    EXPECT_EQ(logRows().size(), 4);
}

TEST_F(ClickUpload, RepliesThatDoNotConfirmDeleteNothing)
{
    period(100, {"S004"}, 200);
    Environment::instance().setHttpTimeoutScale(0.02);   // a stalled server gives up after 0.2 s
    const QString key = QStringLiteral("get_user_click_info");
    // Transport failures, and replies whose body is not an object with code 1, must each leave the
    // log unchanged.
    const struct { const char *name; StandinFault::Kind fault; const char *body; } cases[] = {
        {"server error", StandinFault::Fail, nullptr},
        {"not JSON", StandinFault::NonJson, nullptr},
        {"empty body", StandinFault::Empty, nullptr},
        {"connection dropped", StandinFault::Drop, nullptr},
        {"no answer in time", StandinFault::Stall, nullptr},
        {"another code", StandinFault::None, R"({"code":0,"msg":"失败"})"},
        {"code missing", StandinFault::None, R"({"msg":"ok"})"},
        {"a list", StandinFault::None, R"([{"code":1}])"},
    };
    for (const auto &c : cases) {
        // Clearing faults and replies lets each case run alone. Since no case deletes anything,
        // every case uploads the same four rows.
        standin().clearFaults();
        standin().clearReplies();
        if (c.fault != StandinFault::None)
            standin().setMethodFault(key, c.fault);
        if (c.body)
            standin().setReply(key, c.body);
        ClickUploader uploader;
        HttpRequest *request = uploader.postUserClickRecord();
        ASSERT_NE(request, nullptr) << c.name;
        ASSERT_TRUE(settled(request)) << c.name;
        EXPECT_EQ(logRows().size(), 4) << c.name;
    }
}

TEST_F(ClickUpload, OverlappingUploadsEachDeleteOnlyTheirOwnRead)
{
    // The server confirms the upload that does not hold S099 and refuses the one that does.
    standin().http(StandinServer::Content)->route("/index.php/mobile_interface/get_user_click_info",
                                                  [](const StandinRequest &r) {
        // Only the upload holding S099 is refused. A reads four rows and gets confirmed; B reads
        // all eight and is refused, so just the second period remains.
        const int code = r.formValue("rs").contains("S099") ? 0 : 1;
        return StandinReply::json(QJsonDocument(QJsonObject{{"code", code}}));
    });
    period(100, {"S004"}, 200);
    ClickUploader uploader;
    QPointer<HttpRequest> a = uploader.postUserClickRecord();   // reads the first period
    period(300, {"S099"}, 400);
    QPointer<HttpRequest> b = uploader.postUserClickRecord();   // reads both, before A's reply
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(waitFor([&] { return a.isNull() && b.isNull(); }));
    EXPECT_EQ(standin().requestsFor("get_user_click_info").size(), 2);
    EXPECT_EQ(logRows(), (QStringList{"FIRST_0", "open_300", "S099_301", "close_400"}));
}

TEST_F(ClickUpload, ALateConfirmationKeepsRowsLoggedAfterAnEarlierOne)
{
    HoldingServer server;
    Endpoints::setOverride(StandinServer::endpointName(StandinServer::Content), server.url());
    period(100, {"S004"}, 200);
    ClickUploader uploader;
    QPointer<HttpRequest> a = uploader.postUserClickRecord();   // reads the first period
    period(300, {"S099"}, 400);
    QPointer<HttpRequest> b = uploader.postUserClickRecord();   // reads both
    ASSERT_TRUE(a && b);
    // Both bodies must be held before either one is answered.
    ASSERT_TRUE(waitFor([&] { return server.held() == 2; }));

    // B is confirmed first: the log is empty, and SQLite hands the freed row ids out again.
    ASSERT_TRUE(server.confirm("S099", true));
    ASSERT_TRUE(waitFor([&] { return b.isNull(); }));
    ASSERT_EQ(logRows(), QStringList());
    // These rows are written into an empty log after B's deletion, so they may take the ids A
    // read; A's late confirmation must still leave them.
    ASSERT_TRUE(DBOperator::insertStatisticFirstFlag("FIRST", 0));   // just as A read it
    log(500, "open");
    log(501, "S041");

    // A's confirmation comes last and must not take them.
    ASSERT_TRUE(server.confirm("S099", false));
    ASSERT_TRUE(waitFor([&] { return a.isNull(); }));
    EXPECT_EQ(logRows(), (QStringList{"FIRST_0", "open_500", "S041_501"}));
}

TEST_F(ClickUpload, AnUnusableDatabaseSendsTheFlagAlone)
{
    // Writes 4096 bytes of 'x' where the app keeps chatdata.db. This is not a valid SQLite file,
    // so the upload reads no rows.
    const QString working = home.path() + "/Library/Caches/Private Documents/chatdata.db";
    QDir().mkpath(QFileInfo(working).path());
    QFile junk(working);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();

    ClickUploader uploader;
    // An upload is still created and sent, and its text is just the flag "0", as in the empty-log
    // case.
    ASSERT_TRUE(settled(uploader.postUserClickRecord()));
    EXPECT_EQ(uploaded(), QStringList{"0"});
}

} // namespace
