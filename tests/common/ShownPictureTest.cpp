#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ShownPicture.h"
#include "SidewaysPhoto.h"

namespace {

// A portrait phone photo, stored on its side with an orientation tag, is read upright at the
// size it is shown, on the caller's thread and on the picture worker.
TEST(ShownPictureTest, APhonePhotoStoredOnItsSideIsReadUpright)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("portrait.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sidewaysphoto::jpeg(QSize(60, 120)));
    file.close();

    const struct
    {
        QSize box;
        ShownPicture::Fit fit;
        QSize shown;
    } cases[] = {
        {{200, 200}, ShownPicture::Fit::Inside, {60, 120}},   // smaller than its box: its own size
        {{30, 30}, ShownPicture::Fit::Inside, {15, 30}},      // shrunk into the box, upright
        {{40, 100}, ShownPicture::Fit::Fill, {40, 100}},
    };
    for (const auto &c : cases) {
        const ShownPicture::Result r = ShownPicture::read(path, c.box, c.fit);
        EXPECT_EQ(r.original, QSize(60, 120)) << c.box.width();
        EXPECT_EQ(r.picture.size(), c.shown) << c.box.width();
        EXPECT_TRUE(sidewaysphoto::isUpright(r.picture)) << c.box.width();
    }

    QObject receiver;
    ShownPicture::Result delivered;
    bool done = false;
    ShownPicture::readLater(&receiver, path, QSize(30, 30), ShownPicture::Fit::Inside, [&](const ShownPicture::Result &r) {
        delivered = r;
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_EQ(delivered.picture.size(), QSize(15, 30));
    EXPECT_TRUE(sidewaysphoto::isUpright(delivered.picture));
}

} // namespace
