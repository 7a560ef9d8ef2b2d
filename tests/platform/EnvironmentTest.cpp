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
