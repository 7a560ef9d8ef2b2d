#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Environment.h"

TEST(Environment, HomeCreatesTheSandboxFolders)
{
    QTemporaryDir tmp;
    const QString home = tmp.path() + QStringLiteral("/nested/home");
    QString error;
    ASSERT_TRUE(Environment::instance().setHomeDir(home, &error)) << error.toStdString();
    for (const QString &sub : {QStringLiteral("/Documents"), QStringLiteral("/Library/Caches"),
                               QStringLiteral("/Library/Preferences"), QStringLiteral("/tmp")})
        EXPECT_TRUE(QFileInfo(home + sub).isDir()) << sub.toStdString();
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
