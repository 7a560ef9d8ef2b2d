/*
 * Draws an annotation's picture centred on its anchor point, shifted by the centre offset, and
 * owns a right callout accessory until a callout gives it a parent. PinAnnotationView reports a
 * fixed pin size and draws a pin picture that is built once per colour and cached. It shifts the
 * pin up so its needle tip stands on the point, and lifts it further by m_dropLift when drawing.
 */
#include "MapAnnotationView.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "MapAnnotation.h"

MapAnnotationView::MapAnnotationView(MapAnnotation *annotation, const QString &reuseIdentifier, QObject *parent)
    : QObject(parent), m_annotation(annotation), m_reuseIdentifier(reuseIdentifier)
{
}

MapAnnotationView::~MapAnnotationView()
{
    // An accessory not handed to a callout is the view's own.
    if (m_rightAccessory && !m_rightAccessory->parentWidget())
        delete m_rightAccessory;
}

void MapAnnotationView::setRightCalloutAccessoryView(QWidget *view)
{
    // Setting the same view again must not delete it.
    if (m_rightAccessory == view)
        return;
    if (m_rightAccessory && !m_rightAccessory->parentWidget())
        delete m_rightAccessory;
    m_rightAccessory = view;
}

QSizeF MapAnnotationView::size() const
{
    if (m_image.isNull())
        return {};
    // The size is in logical units: a 40×40 pixmap at ratio 2 gives 20×20.
    return QSizeF(m_image.size()) / m_image.devicePixelRatio();
}

QRectF MapAnnotationView::frameAt(const QPointF &anchor) const
{
    const QSizeF s = size();
    const QPointF centre = anchor + m_centerOffset;
    // For example, anchor (100,100), offset (0,-15) and size 18×30 give centre (100,85) and frame
    // (91,70,18,30).
    return QRectF(centre.x() - s.width() / 2, centre.y() - s.height() / 2, s.width(), s.height());
}

void MapAnnotationView::draw(QPainter &painter, const QPointF &anchor) const
{
    if (m_image.isNull())
        return;
    painter.drawPixmap(frameAt(anchor).topLeft(), m_image);
}

// ---------------------------------------------------------------- pins

namespace {

constexpr double kPinWidth = 18;
constexpr double kPinHeight = 30;

QColor pinFill(int color)
{
    switch (color) {
    case PinAnnotationView::Green:
        return QColor(46, 164, 79);
    case PinAnnotationView::Purple:
        return QColor(142, 68, 173);
    default:
        return QColor(214, 48, 49);
    }
}

// One picture per colour at the screen's scale, drawn once.
const QPixmap &pinPicture(int color)
{
    // The cache is keyed by the colour value; an unknown value is drawn red but gets its own
    // entry.
    static QHash<int, QPixmap> pictures;
    auto it = pictures.find(color);
    if (it != pictures.end())
        return *it;
    // The picture is drawn at a fixed scale of 2: 36×60 pixels that paint as 18×30.
    const qreal scale = 2.0;
    QPixmap pm(int(kPinWidth * scale), int(kPinHeight * scale));
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = pinFill(color);
    // The needle, then the head.
    p.setPen(QPen(QColor(90, 90, 90), 2));
    // The needle runs from mid-height down to the bottom edge, under the head drawn next.
    p.drawLine(QPointF(kPinWidth / 2, kPinHeight / 2), QPointF(kPinWidth / 2, kPinHeight - 1));
    p.setPen(QPen(fill.darker(140), 1));
    // The gradient's centre sits left of the middle and near the top, so the head's highlight is
    // off-centre.
    QRadialGradient g(QPointF(kPinWidth / 2 - 3, 6), kPinWidth / 2);
    g.setColorAt(0, fill.lighter(160));
    g.setColorAt(1, fill);
    p.setBrush(g);
    p.drawEllipse(QRectF(1, 1, kPinWidth - 2, kPinWidth - 2));
    p.end();
    return *pictures.insert(color, pm);
}

} // namespace

PinAnnotationView::PinAnnotationView(MapAnnotation *annotation, const QString &reuseIdentifier, QObject *parent)
    : MapAnnotationView(annotation, reuseIdentifier, parent)
{
    // The needle's tip stands on the point.
    setCenterOffset(QPointF(0, -kPinHeight / 2));
    setCanShowCallout(true);
}

QSizeF PinAnnotationView::size() const
{
    // The size is fixed rather than taken from m_image, so frameAt places the pin by its own
    // dimensions.
    return {kPinWidth, kPinHeight};
}

void PinAnnotationView::draw(QPainter &painter, const QPointF &anchor) const
{
    QRectF frame = frameAt(anchor);
    // m_dropLift is scaled by 120: a value of 1 draws the pin 120 units higher, and 0 draws it on
    // the point.
    frame.translate(0, -m_dropLift * 120.0);
    painter.drawPixmap(frame.topLeft(), pinPicture(m_pinColor));
}
