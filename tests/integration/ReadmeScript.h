#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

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
    QTemporaryDir m_dir;
    QProcess m_app;
};
