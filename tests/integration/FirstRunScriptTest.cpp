// The README's first-run script, as a newcomer would run it: a fresh install, through the
// beginner guide to the home screen and a hero.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ReadmeScript.h"

namespace {

using FirstRunScript = AppProcessFixture;

TEST_F(FirstRunScript, ReadmeScriptPassesTheGuideAndOpensAHero)
{
    // A missing README or a missing block yields an empty script, which this check catches before
    // the run.
    const QString script = readmeScript(QStringLiteral("# first run"));
    ASSERT_TRUE(script.contains(QLatin1String("swipe left"))) << "the README shows the script";
    const QString scriptPath = m_dir.path() + QStringLiteral("/first-run.txt");
    QFile file(scriptPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString &service : StandinServer::serviceNames())
        env.insert(StandinServer::endpointName(service), url(service));
    m_app.setProcessEnvironment(env);
    // The working directory is m_dir, which is where the shots below are looked for.
    m_app.setWorkingDirectory(m_dir.path());
    m_app.setProgram(QStringLiteral(SHUANGLAN_APP_BINARY));
    // The home m_dir/fresh does not exist yet, so the run starts as a fresh install.
    m_app.setArguments({QStringLiteral("--home"), m_dir.path() + QStringLiteral("/fresh"), QStringLiteral("--script"),
                        scriptPath, QStringLiteral("--quit-after"), QStringLiteral("60")});
    m_app.start();
    ASSERT_TRUE(m_app.waitForStarted(10000));
    // Allows up to 60 s for the whole script to run and the program to end.
    ASSERT_TRUE(waitFor([this] { return m_app.state() == QProcess::NotRunning; }, 60000));
    const QString output = QString::fromUtf8(m_app.readAllStandardError() + m_app.readAllStandardOutput());
    EXPECT_EQ(m_app.exitCode(), 0) << output.toStdString();
    // Both shots must exist at 320 by 480.
    for (const char *shot : {"/home.png", "/hero.png"}) {
        const QImage image(m_dir.path() + QLatin1String(shot));
        EXPECT_EQ(image.size(), QSize(320, 480)) << shot;
    }
    // A request that the home screen makes shows it was reached.
    EXPECT_TRUE(waitForRequests(QStringLiteral("get_actives_show_in_homepage"))) << "the home screen came up";
}

TEST_F(FirstRunScript, LaunchLoadsNoBrowserEngine)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString &service : StandinServer::serviceNames())
        env.insert(StandinServer::endpointName(service), url(service));
    m_app.setProcessEnvironment(env);
    m_app.setProgram(QStringLiteral(SHUANGLAN_APP_BINARY));
    m_app.setArguments({QStringLiteral("--home"), m_dir.path(), QStringLiteral("--quit-after"), QStringLiteral("60")});
    m_app.start();
    ASSERT_TRUE(m_app.waitForStarted(10000));
    // The apns request shows the program is up before its mappings are read.
    ASSERT_TRUE(waitForRequests(QStringLiteral("apns"))) << "the app is up";
    // Reads the program's memory map from Linux /proc by its process id.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("WebEngine")) << "the browser engine loads with the first web view";
    // Qt6Widgets being mapped shows that the map lists Qt libraries, so the missing WebEngine
    // entry means something.
    EXPECT_TRUE(mapped.contains("Qt6Widgets"));
}

} // namespace
