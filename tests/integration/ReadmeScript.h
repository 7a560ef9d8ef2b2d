#pragma once

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "ChatServerService.h"
#include "ChatService.h"
#include "CommonUtil.h"
#include "StandinFixture.h"

// The README's script block whose first line is firstLine (such as "# first run"), without
// its fences; empty when the README has none.
inline QString readmeScript(const QString &firstLine)
{
    QFile readme(QStringLiteral(SHUANGLAN_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf(QLatin1String("```\n") + firstLine);
    if (start < 0)
        return {};
    const qsizetype from = start + 4;
    const qsizetype end = text.indexOf(QLatin1String("```"), from);
    return end < 0 ? QString() : text.mid(from, end - from);
}

// The stand-ins plus the app as a process of its own, killed if a test leaves it running.
class AppProcessFixture : public StandinFixture
{
protected:
    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
        StandinFixture::TearDown();
    }
    // Runs the app on a fresh home (m_dir's "home") with the script text, logged in as the
    // chat stand-in's demo account the way the README's demo options log it in, and waits
    // until it ends. Answers whether it ended by itself; its output goes to *output.
    bool runWithDemoLogin(const QString &script, const QString &name, QString *output)
    {
        const QString scriptPath = m_dir.path() + QLatin1Char('/') + name;
        QFile file(scriptPath);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(script.toUtf8());
        file.close();
        const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
        const ChatDirectory &demo = standin().part<ChatServerService>()->directory();
        QStringList args = {QStringLiteral("--home"), homePath(), QStringLiteral("--script"), scriptPath,
                            QStringLiteral("--quit-after"), QStringLiteral("90")};
        for (const QString &kv : {QStringLiteral("KEY_CURRENT_BEGINNER_VERSION=%1").arg(CommonUtil::getClientVersion()),
                                  QStringLiteral("friend_login_uid=%1").arg(demo.demoUid()),
                                  QStringLiteral("friend_login_username=%1").arg(demo.demoUsername()),
                                  QStringLiteral("friend_login_token=%1").arg(demo.demoToken()),
                                  QStringLiteral("host_ip=127.0.0.1"),
                                  QStringLiteral("host_port=%1").arg(standin().chat()->port()),
                                  QStringLiteral("last_login_time=%1").arg(now),
                                  QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE=30.27415"),
                                  QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE=120.15515")})
            args << QStringLiteral("--set-default") << kv;
        return runApp(args, output);
    }
    // Runs the app offscreen against these stand-ins, in m_dir, with args, and waits until
    // it ends. Answers whether it ended by itself; its output goes to *output.
    bool runApp(const QStringList &args, QString *output)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString &service : StandinServer::serviceNames())
            env.insert(StandinServer::endpointName(service), url(service));
        m_app.setProcessEnvironment(env);
        m_app.setWorkingDirectory(m_dir.path());
        m_app.setProgram(QStringLiteral(SHUANGLAN_APP_BINARY));
        m_app.setArguments(args);
        m_app.start();
        if (!m_app.waitForStarted(10000))
            return false;
        const bool ended = waitFor([this] { return m_app.state() == QProcess::NotRunning; }, 90000);
        *output = QString::fromUtf8(m_app.readAllStandardError() + m_app.readAllStandardOutput());
        return ended;
    }
    QString homePath() const { return m_dir.path() + QStringLiteral("/home"); }

    QTemporaryDir m_dir;
    QProcess m_app;
};
