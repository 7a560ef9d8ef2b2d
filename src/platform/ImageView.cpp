/*
 * Draws one pixmap, placed by the content mode, and turns a left-button press followed by a
 * release inside the widget into a tapped signal. The widget ignores mouse events, so they reach
 * whatever lies beneath it, until user interaction is switched on. Setting a pixmap directly
 * clears the stored image name.
 */
#include "ImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "Image.h"

ImageView::ImageView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

ImageView::ImageView(const QPixmap &image, QWidget *parent) : ImageView(parent)
{
    setImage(image);
}

void ImageView::setImage(const QPixmap &image)
{
    m_image = image;
    m_imageName.clear();
    // sizeHint follows the pixmap's size, so any layout must recompute.
    updateGeometry();
    update();
}

void ImageView::setImageName(const QString &name)
{
    setImage(Image::named(name));
    // setImage clears m_imageName, so the name has to be stored after that call.
    m_imageName = name;
}

void ImageView::setContentMode(ContentMode mode)
{
    m_mode = mode;
    update();
}

void ImageView::setUserInteractionEnabled(bool on)
{
    m_interaction = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

QRect ImageView::imageRect() const
{
    if (m_image.isNull())
        return {};
    const QSize img = m_image.deviceIndependentSize().toSize();
    QSize s = img;
    switch (m_mode) {
    case ScaleToFill:
        return rect();
    case ScaleAspectFit:
        s.scale(size(), Qt::KeepAspectRatio);
        break;
    case ScaleAspectFill:
        s.scale(size(), Qt::KeepAspectRatioByExpanding);
        break;
    case Center:
        break;
    }
    // For example, a 200x100 image in a 100x100 widget with ScaleAspectFit becomes 100x50 at (0,
    // 25). Center keeps the native size, which can give a negative origin.
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

QSize ImageView::sizeHint() const
{
    return m_image.isNull() ? QSize(0, 0) : m_image.deviceIndependentSize().toSize();
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
    if (m_image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // ScaleAspectFill and Center can give a rectangle larger than the widget.
    p.setClipRect(rect());
    p.drawPixmap(imageRect(), m_image);
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = m_interaction && event->button() == Qt::LeftButton;
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs both the press and the release inside the widget.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap && m_interaction)
        Q_EMIT tapped(this);
}
