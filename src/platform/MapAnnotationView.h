#pragma once

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>

class MapAnnotation;
class QPainter;
class QWidget;

// How one annotation looks on a map view: a picture centred on the annotation's point
// (moved by centreOffset, in points), and whether a tap opens a callout with the title and
// an optional accessory on its right (a button, say). The map view draws annotation views
// itself; only the open callout is a widget. Views made with a reuse identifier go to the
// map's reuse queue when their annotation leaves the map.
class MapAnnotationView : public QObject
{
    Q_OBJECT
public:
    MapAnnotationView(MapAnnotation *annotation, const QString &reuseIdentifier, QObject *parent = nullptr);
    ~MapAnnotationView() override;

    MapAnnotation *annotation() const { return m_annotation; }
    void setAnnotation(MapAnnotation *annotation) { m_annotation = annotation; }
    QString reuseIdentifier() const { return m_reuseIdentifier; }

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image) { m_image = image; }
    // Offset of the picture's centre from the point, in points (negative y: above).
    QPointF centerOffset() const { return m_centerOffset; }
    void setCenterOffset(const QPointF &offset) { m_centerOffset = offset; }
    bool canShowCallout() const { return m_canShowCallout; }
    void setCanShowCallout(bool on) { m_canShowCallout = on; }

    // The callout's right accessory; the view owns it until the callout shows it.
    QWidget *rightCalloutAccessoryView() const { return m_rightAccessory; }
    void setRightCalloutAccessoryView(QWidget *view);

    // The picture's size in points.
    virtual QSizeF size() const;
    // Draws the view with its point at anchor (the map's points).
    virtual void draw(QPainter &painter, const QPointF &anchor) const;
    // The rectangle the view takes with its point at anchor (taps land in it).
    QRectF frameAt(const QPointF &anchor) const;

    // Prepares a view taken from the reuse queue for a new annotation.
    virtual void prepareForReuse() {}

private:
    QPointer<MapAnnotation> m_annotation;
    QString m_reuseIdentifier;
    QPixmap m_image;
    QPointF m_centerOffset;
    bool m_canShowCallout = false;
    QPointer<QWidget> m_rightAccessory;
};

// A pin of a colour, standing on its point, that may drop in from above when it joins the map.
class PinAnnotationView : public MapAnnotationView
{
    Q_OBJECT
public:
    enum PinColor { Red = 0, Green = 1, Purple = 2 };

    PinAnnotationView(MapAnnotation *annotation, const QString &reuseIdentifier, QObject *parent = nullptr);

    int pinColor() const { return m_pinColor; }
    void setPinColor(int color) { m_pinColor = color; }
    bool animatesDrop() const { return m_animatesDrop; }
    void setAnimatesDrop(bool on) { m_animatesDrop = on; }

    // 0 resting on its point ... 1 a full drop above it (the map view animates it).
    double dropLift() const { return m_dropLift; }
    void setDropLift(double lift) { m_dropLift = lift; }

    QSizeF size() const override;
    void draw(QPainter &painter, const QPointF &anchor) const override;

private:
    int m_pinColor = Red;
    bool m_animatesDrop = false;
    double m_dropLift = 0;
};
