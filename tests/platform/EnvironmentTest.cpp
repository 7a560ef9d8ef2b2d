#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Environment.h"

namespace {
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

TEST(Environment, HomeCreatesTheSandboxFoldersOwnerOnly)
{
    const QString before = Environment::instance().homeDir();
    QTemporaryDir tmp;
    // A home that exists keeps its mode; what the app makes in it is its user's alone.
    const QString given = tmp.path() + QStringLiteral("/given");
    ASSERT_TRUE(QDir().mkpath(given));
    ASSERT_EQ(::chmod(QFile::encodeName(given).constData(), 0755), 0);
    for (const QString &home : {tmp.path() + QStringLiteral("/nested/home"), given}) {
        QString error;
        ASSERT_TRUE(Environment::instance().setHomeDir(home, &error)) << error.toStdString();
        EXPECT_EQ(modeOf(home), home == given ? 0755u : 0700u);
        for (const QString &sub : {QStringLiteral("/Documents"), QStringLiteral("/Library"), QStringLiteral("/Library/Caches"),
                                   QStringLiteral("/Library/Preferences"), QStringLiteral("/tmp")}) {
            EXPECT_TRUE(QFileInfo(home + sub).isDir()) << sub.toStdString();
            EXPECT_EQ(modeOf(home + sub), 0700u) << sub.toStdString();
        }
        QFile file(home + QStringLiteral("/Documents/note.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_EQ(modeOf(file.fileName()), 0600u);
    }
    Environment::instance().setHomeDir(before);
}

TEST(Environment, AnOlderHomeBecomesOwnerOnlyInOnePass)
{
    // A home an earlier build left readable by others: folders 0755, files 0644, with links
    // to a file and a folder outside it.
    const QString before = Environment::instance().homeDir();
    QTemporaryDir tmp;
    const QString home = tmp.path() + QStringLiteral("/home");
    const QString outside = tmp.path() + QStringLiteral("/outside");
    const QStringList folders = {QStringLiteral("Documents"), QStringLiteral("Library"), QStringLiteral("Library/Caches"),
                                 QStringLiteral("Library/Caches/images"), QStringLiteral("Library/Preferences"),
                                 QStringLiteral("tmp")};
    const QStringList files = {QStringLiteral("Documents/community.sqlite"), QStringLiteral("Documents/game.db"),
                               QStringLiteral("Library/deviceid"), QStringLiteral("Library/pushtoken"),
                               QStringLiteral("Library/Caches/images/H011.png"), QStringLiteral("Library/Outbox.jsonl"),
                               QStringLiteral("Library/Preferences/com.shuanglan.pocket.ini")};
    ASSERT_TRUE(QDir().mkpath(outside));
    for (const QString &folder : folders)
        ASSERT_TRUE(QDir().mkpath(home + QLatin1Char('/') + folder));
    for (const QString &name : files + QStringList{QStringLiteral("../outside/note.txt")}) {
        QFile file(home + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    const auto setMode = [](const QString &path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    ASSERT_TRUE(setMode(home, 0755));
    ASSERT_TRUE(setMode(outside, 0755));
    ASSERT_TRUE(setMode(outside + QStringLiteral("/note.txt"), 0644));
    for (const QString &folder : folders)
        ASSERT_TRUE(setMode(home + QLatin1Char('/') + folder, 0755));
    for (const QString &name : files)
        ASSERT_TRUE(setMode(home + QLatin1Char('/') + name, 0644));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/note.txt"), home + QStringLiteral("/Documents/link.txt")));
    ASSERT_TRUE(QFile::link(outside, home + QStringLiteral("/Library/Caches/elsewhere")));

    ASSERT_TRUE(Environment::instance().setHomeDir(home));
    EXPECT_EQ(modeOf(home), 0755u); // the home keeps the mode its owner gave it
    for (const QString &folder : folders)
        EXPECT_EQ(modeOf(home + QLatin1Char('/') + folder), 0700u) << folder.toStdString();
    for (const QString &name : files)
        EXPECT_EQ(modeOf(home + QLatin1Char('/') + name), 0600u) << name.toStdString();
    // Nothing outside the home, reached through a link, changed.
    EXPECT_EQ(modeOf(outside), 0755u);
    EXPECT_EQ(modeOf(outside + QStringLiteral("/note.txt")), 0644u);
    Environment::instance().setHomeDir(before);
}

TEST(Environment, UnwritableHomeIsReportedNotCrashed)
{
    QTemporaryDir tmp;
    QFile blocker(tmp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    // A home below a plain file cannot be made.
    EXPECT_FALSE(Environment::instance().setHomeDir(blocker.fileName() + QStringLiteral("/home"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Environment, ScreenHeightIsEither480Or568)
{
    auto &env = Environment::instance();
    env.setScreenHeight(568);
    EXPECT_EQ(env.screenHeight(), 568);
    env.setScreenHeight(1000);
    EXPECT_EQ(env.screenHeight(), 480);
}
