#pragma once

#include <QImage>
#include <QPixmap>

// Picture helpers of the route page.
class InternalMethod
{
public:
    // A new picture of the same pixel size (and scale), the old one drawn turned about its
    // centre by degrees (positive: clockwise on screen), neither cut by the turn's own
    // arithmetic nor scaled.
    static QImage imageRotatedByDegrees(const QImage &image, double degrees);
    static QPixmap imageRotatedByDegrees(const QPixmap &image, double degrees);
};
