#include "StretchableImage.h"

#include <QPainter>
#include <QtWidgets/qdrawutil.h>

#include "Image.h"

StretchableImage::StretchableImage(const QPixmap &picture, int leftCap, int topCap)
    : m_picture(picture), m_left(qMax(0, leftCap)), m_top(qMax(0, topCap))
{
}

StretchableImage StretchableImage::named(const QString &name, int leftCap, int topCap)
{
    return StretchableImage(Image::named(name), leftCap, topCap);
}

namespace {

// The fixed parts before and after the one stretched line of an axis of length size (in
// the picture's points), for a cap c: c before, size - c - 1 after; no cap stretches all.
QPair<int, int> fixedParts(int size, int cap)
{
    if (cap <= 0 || cap >= size)
        return {0, 0};
    return {cap, size - cap - 1};
}

} // namespace

void StretchableImage::draw(QPainter *painter, const QRectF &target) const
{
    if (m_picture.isNull() || target.isEmpty())
        return;
    const QSizeF points = m_picture.deviceIndependentSize();
    const qreal ratio = m_picture.devicePixelRatio();
    const auto h = fixedParts(qRound(points.width()), m_left);
    const auto v = fixedParts(qRound(points.height()), m_top);
    // A target smaller than the caps squeezes the caps, as the picture would be drawn whole.
    const qreal sx = h.first + h.second > target.width() ? target.width() / (h.first + h.second) : 1.0;
    const qreal sy = v.first + v.second > target.height() ? target.height() / (v.first + v.second) : 1.0;
    const QMargins source(qRound(h.first * ratio), qRound(v.first * ratio), qRound(h.second * ratio),
                          qRound(v.second * ratio));
    const QMargins dest(qRound(h.first * sx), qRound(v.first * sy), qRound(h.second * sx), qRound(v.second * sy));
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    qDrawBorderPixmap(painter, target.toRect(), dest, m_picture, m_picture.rect(), source);
    painter->restore();
}

QPixmap StretchableImage::rendered(const QSize &size) const
{
    QPixmap out(size);
    out.fill(Qt::transparent);
    if (size.isEmpty())
        return out;
    QPainter painter(&out);
    draw(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return out;
}
