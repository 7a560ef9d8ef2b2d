#pragma once

#include <QPixmap>
#include <QRectF>

class QPainter;

// A picture that stretches like a resizable cap image: the left cap and the top cap keep
// their size, the one column just after the left cap and the one row just after the top
// cap stretch to fill, and what lies right of and below them keeps its size too. A cap of
// 0 stretches the whole picture along that axis. Used for bubbles and buttons whose
// pictures are drawn at any size.
class StretchableImage
{
public:
    StretchableImage() = default;
    StretchableImage(const QPixmap &picture, int leftCap, int topCap);
    // A bundle picture by name (Image::named).
    static StretchableImage named(const QString &name, int leftCap, int topCap);

    bool isNull() const { return m_picture.isNull(); }
    QPixmap picture() const { return m_picture; }
    int leftCap() const { return m_left; }
    int topCap() const { return m_top; }

    // Draws the picture stretched over target (in the painter's coordinates).
    void draw(QPainter *painter, const QRectF &target) const;
    // The picture stretched to size, as a pixmap of its own.
    QPixmap rendered(const QSize &size) const;

private:
    QPixmap m_picture;
    int m_left = 0;
    int m_top = 0;
};
