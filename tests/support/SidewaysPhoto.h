#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTransform>

// A portrait photo as a phone's camera stores it: the picture lies on its side in the JPEG,
// and an orientation tag (6: turn a quarter clockwise to show it) says how to show it upright.
// Upright, the picture is red in its top half and blue in its bottom half.
namespace sidewaysphoto {

inline QImage uprightPicture(const QSize &size)
{
    QImage upright(size, QImage::Format_RGB32);
    upright.fill(Qt::blue);
    QPainter(&upright).fillRect(0, 0, size.width(), size.height() / 2, Qt::red);
    return upright;
}

inline QByteArray jpeg(const QSize &uprightSize)
{
    // Stored a quarter turn anticlockwise, as the tag asks to turn it back.
    const QImage stored = uprightPicture(uprightSize).transformed(QTransform().rotate(-90));
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    stored.save(&out, "JPEG", 95);
    // An APP1 segment right after the start marker: "Exif", a little-endian TIFF header and one
    // directory of one entry, Orientation (0x0112), a SHORT of value 6.
    const QByteArray exif = QByteArray("Exif\0\0", 6)
        + QByteArray::fromHex("49492A00" "08000000" "0100" "1201" "0300" "01000000" "0600" "0000" "00000000");
    const int length = int(exif.size()) + 2;
    QByteArray app1 = QByteArray::fromHex("FFE1");
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    return bytes.left(2) + app1 + bytes.mid(2);
}

// Whether a picture read from that file shows it upright: red above, blue below.
inline bool isUpright(const QImage &picture)
{
    if (picture.isNull() || picture.height() < 4)
        return false;
    const auto near = [](QColor c, QColor want) {
        return qAbs(c.red() - want.red()) < 60 && qAbs(c.green() - want.green()) < 60
            && qAbs(c.blue() - want.blue()) < 60;
    };
    const int x = picture.width() / 2;
    return near(picture.pixelColor(x, picture.height() / 8), Qt::red)
        && near(picture.pixelColor(x, picture.height() * 7 / 8), Qt::blue);
}

} // namespace sidewaysphoto
