// The real pocket-shuanglan program against the in-process stand-in servers.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ContentService.h"
#include "DBOperator.h"
#include "Environment.h"
#include "StandinFixture.h"

namespace {

class AppLaunch : public StandinFixture
{
protected:
    // Kills a program that a test left running, waiting up to 5 s for it, before the base
    // fixture's own TearDown.
    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
        StandinFixture::TearDown();
    }

    // With `viaShell`, the program is started by a shell that runs the arguments through
    // printf first, so that they can hold bytes a QString cannot (octal escapes).
    void start(const QStringList &arguments, bool viaShell = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString &service : StandinServer::serviceNames())
            env.insert(StandinServer::endpointName(service), url(service));
        m_app.setProcessEnvironment(env);
        // --home goes first, so a --home that a test passes later overrides it.
        const QStringList all = QStringList{QStringLiteral("--home"), m_home.path()} + arguments;
        if (viaShell) {
            m_app.setProgram(QStringLiteral("/bin/sh"));
            // The shell takes the binary as $1, then for each remaining argument appends its
            // printf expansion and shifts the original off, so the program gets only the expanded
            // arguments; "sh" fills $0.
            m_app.setArguments(QStringList{QStringLiteral("-c"),
                                           QStringLiteral("app=$1; shift; for a; do set -- \"$@\" \"$(printf -- \"$a\")\"; shift; done; "
                                                          "exec \"$app\" \"$@\""),
                                           QStringLiteral("sh"), QStringLiteral(SHUANGLAN_APP_BINARY)}
                               + all);
        } else {
            m_app.setProgram(QStringLiteral(SHUANGLAN_APP_BINARY));
            m_app.setArguments(all);
        }
        m_app.start();
        // Fails the test from this void helper if the program has not started within 10 s.
        ASSERT_TRUE(m_app.waitForStarted(10000)) << m_app.errorString().toStdString();
    }

    bool waitForExit(int timeoutMs = 30000)
    {
        // Polls, for up to 30 s by default, until the process has stopped; false on timeout.
        return waitFor([this] { return m_app.state() == QProcess::NotRunning; }, timeoutMs);
    }

    // Stderr, then stdout; reading empties QProcess's buffers, so a later call returns only newer
    // output.
    QString output() { return QString::fromUtf8(m_app.readAllStandardError() + m_app.readAllStandardOutput()); }

    QTemporaryDir m_home;
    QProcess m_app;
};

} // namespace

TEST_F(AppLaunch, UploadsThePushTokenAtLaunch)
{
    // --quit-after 60 bounds the program's run if nothing else ends it.
    start({QStringLiteral("--quit-after"), QStringLiteral("60")});
    ASSERT_TRUE(waitForRequests(QStringLiteral("apns"), 1, 30000)) << output().toStdString();
    const StandinRequest upload = standin().requestsFor(QStringLiteral("apns")).first();
    // The token must be exactly 64 lowercase hex digits.
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    EXPECT_TRUE(hex64.match(upload.queryValue(QStringLiteral("token"))).hasMatch())
        << upload.queryValue(QStringLiteral("token")).toStdString();
    // The server took the key as valid and kept the token.
    EXPECT_TRUE(waitFor([this] { return !standin().content()->apnsTokens().isEmpty(); }));
    EXPECT_EQ(upload.queryValue(QStringLiteral("device")), QStringLiteral("iosjb"));
    // With no --screen given, the upload reports 640 by 960.
    EXPECT_EQ(upload.queryValue(QStringLiteral("w")), QStringLiteral("640"));
    EXPECT_EQ(upload.queryValue(QStringLiteral("h")), QStringLiteral("960"));

    // A first launch shows the guide: its click log holds "FIRST" with 1, and "open".
    const QString savedHome = Environment::instance().homeDir();
    // Points the in-process Environment at the app's home so that DBOperator reads the app's click
    // log, then puts the old home back.
    ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));
    QStringList rows;
    for (const clickRule &row : DBOperator::getClickRecord())
        rows << row.butId + QLatin1Char(':') + (row.butId == QLatin1String("FIRST") ? row.time : QString());
    Environment::instance().setHomeDir(savedHome);
    EXPECT_EQ(rows, QStringList({QStringLiteral("FIRST:1"), QStringLiteral("open:")}));
}

TEST_F(AppLaunch, BackgroundUploadsTheClickLogAndTheConfirmationClearsIt)
{
    const QString scriptPath = m_home.path() + QStringLiteral("/script.txt");
    QFile script(scriptPath);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The program goes to the background and back, then quits; the background is what triggers the
    // upload checked below.
    script.write("wait 1500\nbackground\nwait 1500\nforeground\nwait 200\nquit\n");
    script.close();

    start({QStringLiteral("--script"), scriptPath, QStringLiteral("--quit-after"), QStringLiteral("60")});
    ASSERT_TRUE(waitForExit()) << output().toStdString();
    EXPECT_EQ(m_app.exitCode(), 0) << output().toStdString();
    const QStringList uploads = standin().content()->uploadedClicks();
    // Exactly one upload, from the single background.
    ASSERT_EQ(uploads.size(), 1) << output().toStdString();
    // A first launch: flag 1, then one period from "open" to "close".
    static const QRegularExpression period(QStringLiteral("^1#[0-9a-f]+_iosjb_[0-9]+_[0-9]+$"));
    EXPECT_TRUE(period.match(uploads.first()).hasMatch()) << uploads.first().toStdString();

    // What was sent is gone; the foreground's "FIRST" and "open" stay for the next upload.
    const QString savedHome = Environment::instance().homeDir();
    ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));
    QStringList rows;
    for (const clickRule &row : DBOperator::getClickRecord())
        rows << row.butId;
    Environment::instance().setHomeDir(savedHome);
    // The uploaded rows were removed once confirmed; the foreground's FIRST and open remain.
    EXPECT_EQ(rows.join(QLatin1Char(',')).toStdString(), "FIRST,open");
}

TEST_F(AppLaunch, ScriptTakesAShotOfTheFirstScreenAndQuits)
{
    const QString shot = m_home.path() + QStringLiteral("/shots/first.png");
    const QString scriptPath = m_home.path() + QStringLiteral("/script.txt");
    QFile script(scriptPath);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("wait 100\nshot %1\nquit\n").arg(shot).toUtf8());
    script.close();

    // --screen 568 sets the screen height, so the shot is 320 by 568.
    start({QStringLiteral("--screen"), QStringLiteral("568"), QStringLiteral("--script"), scriptPath,
           QStringLiteral("--quit-after"), QStringLiteral("60")});
    ASSERT_TRUE(waitForExit()) << output().toStdString();
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0) << output().toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(320, 568));
}

TEST_F(AppLaunch, BadStartsAreReportedWithoutACrash)
{
    // An empty plain file: a home below it cannot be made, since its parent is not a folder.
    QFile blocker(m_home.path() + QStringLiteral("/plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The \\351 and \\350 in the viaShell paths reach the shell as backslash escapes, which printf
    // turns into single bytes that are not valid UTF-8 on their own.
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char *message;
        bool viaShell = false; // the arguments are printf formats (octal escapes for raw bytes)
    } cases[] = {
        {{QStringLiteral("--home"), blocker.fileName() + QStringLiteral("/home")}, 1, "home folder"},
        // A path with a byte that is not UTF-8 names no folder the app could tell from another.
        {{QStringLiteral("--home"), m_home.path() + QStringLiteral("/bad\\351/home")}, 2, "not valid text", true},
        {{QStringLiteral("--home=") + m_home.path() + QStringLiteral("/bad\\350/home")}, 2, "not valid text", true},
        {{QStringLiteral("--screen"), QStringLiteral("600")}, 2, "--screen"},
        {{QStringLiteral("--script"), m_home.path() + QStringLiteral("/missing.txt")}, 2, "cannot read script"},
        {{QStringLiteral("--set-default"), QStringLiteral("novalue")}, 2, "KEY=VALUE"},
    };
    // m_app is reused for each case; every run is waited out before the next start().
    for (const auto &c : cases) {
        // A later --home wins over the one start() puts first.
        start(c.arguments, c.viaShell);
        ASSERT_TRUE(waitForExit()) << c.message;
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << c.message;
        EXPECT_EQ(m_app.exitCode(), c.exitCode) << c.message;
        // Each refusal names its cause in the output.
        EXPECT_TRUE(output().contains(QString::fromUtf8(c.message))) << c.message;
    }
    // Neither refused non-UTF-8 home left any entry behind.
    EXPECT_EQ(QDir(m_home.path()).entryList({QStringLiteral("bad*")}, QDir::AllEntries | QDir::Hidden), QStringList())
        << "a refused home is not made";

    // --version exits 0 and prints something, even with start()'s --home in front.
    start({QStringLiteral("--version")});
    ASSERT_TRUE(waitForExit());
    EXPECT_EQ(m_app.exitCode(), 0);
    EXPECT_FALSE(output().trimmed().isEmpty());
}
