/*
 * Turns pictures about their centre by painting them, rotated, onto a transparent canvas of the
 * same size. The QPixmap overload converts to QImage, turns it with the same routine and converts
 * back.
 */
#include "InternalMethod.h"

#include <QPainter>

QImage InternalMethod::imageRotatedByDegrees(const QImage &image, double degrees)
{
    if (image.isNull())
        return {};
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    // The canvas starts transparent so the corners the turn uncovers stay clear; parts turned
    // outside the canvas are dropped.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // In pixels, whatever the picture's scale.
    const double w = image.width() / image.devicePixelRatio();
    const double h = image.height() / image.devicePixelRatio();
    // The painter on out works in logical units because out has the same ratio. For example,
    // 400x200 pixels at ratio 2 turn about (100, 50).
    p.translate(w / 2.0, h / 2.0);
    p.rotate(degrees);
    p.translate(-w / 2.0, -h / 2.0);
    p.drawImage(QPointF(0, 0), image);
    p.end();
    return out;
}

QPixmap InternalMethod::imageRotatedByDegrees(const QPixmap &image, double degrees)
{
    if (image.isNull())
        return {};
    return QPixmap::fromImage(imageRotatedByDegrees(image.toImage(), degrees));
}
