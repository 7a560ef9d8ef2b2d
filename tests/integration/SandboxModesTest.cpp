// What the app keeps in its sandbox is its user's alone: after a run against the stand-ins,
// every folder it made is owner-only and every file it wrote is readable by its owner only.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ReadmeScript.h"

namespace {

using SandboxModes = AppProcessFixture;

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Everything below home that others may read, write or enter, with its mode.
QStringList openToOthers(const QString &home)
{
    QStringList open;
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (modeOf(path) & 077)
            open << path.mid(home.size()) + QLatin1Char(' ') + QString::number(modeOf(path), 8);
    }
    return open;
}

TEST_F(SandboxModes, FilesTheAppWritesArePrivateInAFreshOrAGivenHome)
{
    const struct
    {
        const char *name;
        bool exists; // the home is made beforehand, open to all to read
    } cases[] = {{"fresh", false}, {"existing", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = m_dir.path() + QLatin1Char('/') + QLatin1String(c.name);
        if (c.exists) {
            ASSERT_TRUE(QDir().mkpath(home));
            ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0755), 0);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString &service : StandinServer::serviceNames())
            env.insert(StandinServer::endpointName(service), url(service));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProgram(QStringLiteral(SHUANGLAN_APP_BINARY));
        app.setArguments({QStringLiteral("--home"), home, QStringLiteral("--quit-after"), QStringLiteral("60")});
        app.start();
        ASSERT_TRUE(app.waitForStarted(10000));
        // Up, with its databases, preferences, device identifier and push token written.
        EXPECT_TRUE(waitForRequests(QStringLiteral("apns"), 1, 40000));
        EXPECT_TRUE(waitFor([&] {
            return QFile::exists(home + QStringLiteral("/Library/PushToken"))
                   && !QDir(home + QStringLiteral("/Library/Caches/Private Documents")).isEmpty();
        }, 20000));
        app.kill();
        app.waitForFinished(5000);

        EXPECT_EQ(modeOf(home), c.exists ? 0755u : 0700u);
        EXPECT_EQ(openToOthers(home), QStringList());
    }
}

} // namespace
