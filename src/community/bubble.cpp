/*
 * Paints the chat bubble by stretching two bundle pictures over the widget: a 20-point top strip
 * and, below it, the rest of the height. On each paint, leftORright picks which picture pair and
 * which left cap are used.
 */
#include "bubble.h"

#include <QPainter>

#include "Environment.h"
#include "Image.h"
#include "StretchableImage.h"

namespace {

// The bundle's bubble pictures are drawn at the screen's pixel scale.
StretchableImage piece(const QString &name, int leftCap, int topCap)
{
    QPixmap picture = Image::named(name);
    picture.setDevicePixelRatio(Environment::instance().screenScale());
    return StretchableImage(picture, leftCap, topCap);
}

} // namespace

bubble::bubble(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void bubble::paintEvent(QPaintEvent *)
{
    // Only the exact text "left_bubble" selects the left pictures; any other value, the empty
    // string included, selects the right pair.
    const bool own = leftORright == QLatin1String("left_bubble");
    const int leftCap = own ? 10 : 20;
    const QString side = own ? QStringLiteral("left") : QStringLiteral("right");
    QPainter painter(this);
    const QRectF r = rect();
    piece(side + QStringLiteral("_paopao_top"), leftCap, 20).draw(&painter, QRectF(r.x(), r.y(), r.width(), 20));
    // The bottom piece starts at y 20 and takes the widget's height less the 20 points of the top
    // strip.
    piece(side + QStringLiteral("_paopao_bottom"), leftCap, 10).draw(&painter, QRectF(r.x(), 20, r.width(), r.height() - 20));
}
