#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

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

TEST(Environment, OnlyTheSandboxsOwnEntriesAreMadePrivateAndOnlyOnce)
{
    // A home given inside a folder of other content, as an earlier build left it. Created in
    // this order, modes set in the reverse order (so a folder is closed after its content).
    // The home is open to all to read, or one its owner may enter but not list (0311).
    const QString before = Environment::instance().homeDir();
    const uid_t other = 65534; // another user's entries can only be made by root
    // Run as root, the tree is given to an ordinary user and the app runs as that user, so
    // that modes bind it as they bind a player.
    const bool asRoot = ::geteuid() == 0;
    const uid_t owner = 4242;
    for (const mode_t homeMode : {mode_t(0755), mode_t(0311)}) {
        SCOPED_TRACE("home " + std::to_string(homeMode));
        QTemporaryDir tmp;
        const QString root = tmp.path() + QLatin1Char('/');
        const struct
        {
            const char *path;
            char kind; // 'd' folder, 'f' file, 'h' a second link to outside/shared.txt
            mode_t before;
            mode_t after; // after the first start
            bool othersOwn = false;
        } entries[] = {
            {"outside", 'd', 0755, 0755},
            {"outside/shared.txt", 'f', 0644, 0644},
            {"home", 'd', homeMode, homeMode},
            // The user's own content beside the sandbox folders.
            {"home/public_html", 'd', 0755, 0755},
            {"home/public_html/index.html", 'f', 0644, 0644},
            {"home/bin", 'd', 0755, 0755},
            {"home/bin/tool", 'f', 0755, 0755},
            {"home/notes.txt", 'f', 0666, 0666},
            // The sandbox folders.
            {"home/Documents", 'd', 0755, 0700},
            {"home/Documents/game.db", 'f', 0644, 0600},
            {"home/Documents/theirs.txt", 'f', 0644, 0644, true},
            {"home/Documents/theirs", 'd', 0755, 0755, true},
            {"home/Library", 'd', 0755, 0700},
            {"home/Library/Caches", 'd', 0755, 0700},
            {"home/Library/Caches/shared.txt", 'h', 0644, 0644}, // one file with the one outside
            {"home/Library/Caches/locked", 'd', 0333, 0700},
            {"home/Library/Caches/locked/open.txt", 'f', 0666, 0600},
            {"home/tmp", 'd', 0777, 0700},
            {"home/tmp/sealed", 'd', 0000, 0700},
            {"home/tmp/sealed/run.sh", 'f', 0777, 0700},
        };
        if (asRoot) {
            ASSERT_EQ(::chown(QFile::encodeName(tmp.path()).constData(), owner, owner), 0);
        }
        for (const auto &e : entries) {
            const QByteArray path = QFile::encodeName(root + QLatin1String(e.path));
            if (e.kind == 'd') {
                ASSERT_EQ(::mkdir(path.constData(), 0700), 0) << e.path;
            } else if (e.kind == 'h') {
                ASSERT_EQ(::link(QFile::encodeName(root + QStringLiteral("outside/shared.txt")).constData(), path.constData()), 0);
            } else {
                QFile file(root + QLatin1String(e.path));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << e.path;
            }
            if (asRoot) {
                const uid_t uid = e.othersOwn ? other : owner;
                ASSERT_EQ(::lchown(path.constData(), uid, uid), 0);
            }
        }
        const auto setModes = [&] {
            for (auto e = std::rbegin(entries); e != std::rend(entries); ++e)
                ASSERT_EQ(::chmod(QFile::encodeName(root + QLatin1String(e->path)).constData(), e->before), 0) << e->path;
        };
        setModes();
        const QString home = root + QStringLiteral("home");
        const auto start = [&] {
            if (asRoot) {
                EXPECT_EQ(::seteuid(owner), 0);
                // A change of user leaves a process's /proc entries to root; a player's own
                // process keeps them.
                ::prctl(PR_SET_DUMPABLE, 1);
            }
            const bool ok = Environment::instance().setHomeDir(home);
            if (asRoot)
                EXPECT_EQ(::seteuid(0), 0);
            return ok;
        };

        // The first start (no record of an earlier walk) makes the sandbox's own entries
        // private; a second start finds the record and walks nothing.
        const auto belowAClosedFolder = [&](const QString &path) {
            for (const auto &e : entries) {
                if (e.kind == 'd' && !(e.before & S_IXUSR) && path.startsWith(QLatin1String(e.path) + QLatin1Char('/')))
                    return true;
            }
            return false;
        };
        for (const bool second : {false, true}) {
            SCOPED_TRACE(second ? "second start" : "first start");
            if (second)
                setModes(); // as the earlier build left them
            ASSERT_TRUE(start());
            for (const auto &e : entries) {
                if (!asRoot && (e.othersOwn || (second && belowAClosedFolder(QLatin1String(e.path)))))
                    continue; // made by this user it would be theirs; a closed folder hides it from them
                EXPECT_EQ(modeOf(root + QLatin1String(e.path)), second ? e.before : e.after) << e.path;
            }
        }
        // So the temporary folder can be removed.
        for (const char *locked : {"home/Library/Caches/locked", "home/tmp/sealed", "home"})
            ::chmod(QFile::encodeName(root + QLatin1String(locked)).constData(), 0700);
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
