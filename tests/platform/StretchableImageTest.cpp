#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "StretchableImage.h"

namespace {

// A 5×3 picture: a red left cap column, a green stretch column, a blue right part of three
// columns; the top row dark, the rest light (to see the top cap).
QPixmap capPicture()
{
    QImage image(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const int shade = y == 0 ? 100 : 255;
            const QColor c = x == 0 ? QColor(shade, 0, 0) : x == 1 ? QColor(0, shade, 0) : QColor(0, 0, shade);
            image.setPixelColor(x, y, c);
        }
    return QPixmap::fromImage(image);
}

TEST(StretchableImage, KeepsTheCapsAndStretchesTheLineAfterThem)
{
    const QImage out = StretchableImage(capPicture(), 1, 1).rendered(QSize(40, 20)).toImage();
    // Left cap: one column of red; stretched: green up to the right part; right: three blue.
    EXPECT_EQ(out.pixelColor(0, 10), QColor(255, 0, 0));
    EXPECT_EQ(out.pixelColor(1, 10), QColor(0, 255, 0));
    EXPECT_EQ(out.pixelColor(36, 10), QColor(0, 255, 0));
    EXPECT_EQ(out.pixelColor(37, 10), QColor(0, 0, 255));
    EXPECT_EQ(out.pixelColor(39, 10), QColor(0, 0, 255));
    // Top cap: one dark row; the stretched row and the bottom part are light.
    EXPECT_EQ(out.pixelColor(20, 0), QColor(0, 100, 0));
    EXPECT_EQ(out.pixelColor(20, 1), QColor(0, 255, 0));
    EXPECT_EQ(out.pixelColor(20, 19), QColor(0, 255, 0));

    // A top cap of 0 stretches the whole picture vertically: the dark row grows with it.
    const QImage tall = StretchableImage(capPicture(), 1, 0).rendered(QSize(40, 30)).toImage();
    EXPECT_EQ(tall.pixelColor(20, 4).green(), 100);
    EXPECT_EQ(tall.pixelColor(20, 25).green(), 255);
    EXPECT_EQ(tall.pixelColor(39, 25), QColor(0, 0, 255));
}

TEST(StretchableImage, NullOrEmptyDrawsNothing)
{
    EXPECT_TRUE(StretchableImage::named(QStringLiteral("no_such_picture"), 10, 0).isNull());
    const QImage out = StretchableImage().rendered(QSize(10, 10)).toImage();
    EXPECT_EQ(out.pixelColor(5, 5).alpha(), 0);
    EXPECT_TRUE(StretchableImage(capPicture(), 1, 1).rendered(QSize(0, 5)).isNull() ||
                StretchableImage(capPicture(), 1, 1).rendered(QSize(0, 5)).size().isEmpty());
}

} // namespace
