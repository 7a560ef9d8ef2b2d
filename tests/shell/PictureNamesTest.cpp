// One rule names every picture the app caches from an address (the last segment as written,
// never an encoded separator or dot, never a dot-segment), so no address can reach another's
// file. Each caller refuses the same addresses, and a refused one is neither fetched nor
// written.
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../platform/LocalHttpServer.h"
#include "ActivityPictures.h"
#include "BussinessUtil.h"
#include "CommonUtil.h"
#include "DownloadQueue.h"
#include "Environment.h"
#include "FirstViewController.h"
#include "HttpRequest.h"
#include "ImagesViewController.h"
#include "Models.h"

namespace {

QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Paths on the picture server, and the file each is cached as ("" when refused).
const struct
{
    const char *path;
    const char *file;
} kAddresses[] = {
    {"/images/act_01.png", "act_01.png"},
    {"/images/%E6%B4%BB%E5%8A%A8.png", "活动.png"},
    {"/images/a%2Fb.png", ""},
    {"/images/a%2fb.png", ""},
    {"/images/..%5Cb.png", ""},
    {"/images/a\\b.png", ""},
    {"/images/%2E%2E", ""},
    {"/images/%2e.png", ""},
    {"/images/..", ""},
    {"/images/", ""},
    {"/images/./b.png", ""},
    {"/../../etc/passwd", ""},
};

class PictureNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedHome = Environment::instance().homeDir();
        ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));
        for (const auto &a : kAddresses) {
            if (*a.file)
                m_server.route(QByteArray(a.path), {200, pngBytes(), {{"Content-Type", "image/png"}}});
        }
    }
    void TearDown() override { Environment::instance().setHomeDir(m_savedHome); }

    QString address(const char *path) const { return m_server.base() + QString::fromUtf8(path); }

    // Every file below the home, relative to it.
    QStringList files() const
    {
        QStringList out;
        QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next().mid(m_home.path().size() + 1);
        out.sort();
        return out;
    }

    QTemporaryDir m_home;
    QString m_savedHome;
    LocalHttpServer m_server;
};

} // namespace

TEST_F(PictureNames, EveryCallerRefusesTheSameAddressesAndFetchesNothingForThem)
{
    // The path each caller would write, "" when it refuses the address.
    using Decide = std::function<QString(const QString &address)>;
    const QString images = CommonUtil::getAppImageDirectory();
    const auto inImages = [images](const QString &name) { return name.isEmpty() ? QString() : images + QLatin1Char('/') + name; };
    const struct
    {
        const char *caller;
        Decide decide;
    } deciders[] = {
        {"café photo", [](const QString &a) { return ImagesViewController::cachePath(a); }},
        // The sign-in activity pictures and the gift icons name their files by the rule itself.
        {"sign-in activity picture", [&](const QString &a) { return inImages(HttpRequest::cacheFileName(a)); }},
        {"gift icon", [&](const QString &a) { return inImages(HttpRequest::cacheFileName(a)); }},
    };
    for (const auto &a : kAddresses) {
        for (const auto &d : deciders) {
            EXPECT_EQ(d.decide(address(a.path)), inImages(QString::fromUtf8(a.file))) << d.caller << " " << a.path;
        }
    }

    // Callers that fetch: each is given every address; only the plain ones are requested and
    // only their files appear.
    using Fetch = std::function<DownloadQueue *(const QStringList &addresses, QObject *owner)>;
    const struct
    {
        const char *caller;
        QString folder;
        Fetch fetch;
    } fetchers[] = {
        {"banner", QDir(m_home.path()).relativeFilePath(images),
         [](const QStringList &addresses, QObject *owner) {
             auto *home = new FirstViewController(owner);
             home->actImageQueue = new DownloadQueue(home);
             for (const QString &a : addresses) {
                 activityRule activity;
                 activity.imageUrl = a;
                 home->downloadArray.append(activity);
             }
             home->downloadImage();
             return home->actImageQueue.data();
         }},
        {"activity picture", QDir(m_home.path()).relativeFilePath(images),
         [](const QStringList &addresses, QObject *owner) {
             auto *pictures = new ActivityPictures(owner);
             QList<activityRule> records;
             for (const QString &a : addresses) {
                 activityRule activity;
                 activity.imageUrl = a;
                 records.append(activity);
             }
             pictures->load(records);
             // Each file is read first; the missing ones are then fetched.
             EXPECT_TRUE(QTest::qWaitFor([pictures] { return !pictures->isReading(); }, 10000));
             return pictures->queue();
         }},
        {"catalogue icon", QDir(m_home.path()).relativeFilePath(CommonUtil::localDirectory(QStringLiteral("updateDBImage"))),
         [](const QStringList &addresses, QObject *owner) {
             auto *queue = new DownloadQueue(owner);
             for (const QString &a : addresses)
                 CommonUtil::synchronusDownloadImage(a, HttpRequest::cacheFileName(a), QStringLiteral("updateDBImage"), queue);
             return queue;
         }},
    };
    QStringList all;
    QStringList plainTargets;
    for (const auto &a : kAddresses) {
        all << address(a.path);
        if (*a.file)
            plainTargets << QString::fromUtf8(a.path);
    }
    for (const auto &f : fetchers) {
        SCOPED_TRACE(f.caller);
        const QStringList before = files();
        const qsizetype seen = m_server.received().size();
        QObject owner;
        DownloadQueue *queue = f.fetch(all, &owner);
        ASSERT_TRUE(QTest::qWaitFor([queue] { return queue->operationCount() == 0; }, 10000));
        QStringList requested;
        for (qsizetype i = seen; i < m_server.received().size(); ++i)
            requested << QString::fromUtf8(m_server.received().at(i).target);
        requested.sort();
        QStringList expected = plainTargets;
        expected.sort();
        EXPECT_EQ(requested, expected);

        QStringList added = files();
        for (const QString &file : before)
            added.removeOne(file);
        QStringList landed;
        for (const auto &a : kAddresses) {
            if (*a.file)
                landed << f.folder + QLatin1Char('/') + QString::fromUtf8(a.file);
        }
        landed.sort();
        EXPECT_EQ(added.join(QLatin1Char(' ')).toStdString(), landed.join(QLatin1Char(' ')).toStdString());
        for (const QString &file : std::as_const(added))
            QFile::remove(m_home.path() + QLatin1Char('/') + file);
    }
}

TEST_F(PictureNames, ChatAvatarsArePlainPictureIds)
{
    // A chat avatar is a picture id of the bundle or the icon folder, never a path.
    const struct
    {
        const char *id;
        bool plain;
    } cases[] = {
        {"H001", true}, {"hero_12", true}, {"../H001", false}, {"H001.png", false},
        {"a%2Fb", false}, {"a/b", false}, {"..", false}, {"", false},
    };
    for (const auto &c : cases) {
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(CommonUtil::isPlainPictureId(id), c.plain) << c.id;
        if (!c.plain)
            EXPECT_TRUE(BussinessUtil::imagePathByName(id).isEmpty()) << c.id;
    }
}
