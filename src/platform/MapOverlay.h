#pragma once

#include <QColor>
#include <QList>
#include <QObject>

#include "MapTypes.h"

class QPainter;
class QPointF;

// Something drawn over an area of a map view, beneath the annotations.
class MapOverlay : public QObject
{
    Q_OBJECT
public:
    explicit MapOverlay(QObject *parent = nullptr) : QObject(parent) {}
};

// A line through points, in their order.
class MapPolyline : public MapOverlay
{
    Q_OBJECT
public:
    explicit MapPolyline(const QList<MapCoordinate> &points = {}, QObject *parent = nullptr)
        : MapOverlay(parent), m_points(points)
    {
    }
    const QList<MapCoordinate> &points() const { return m_points; }
    void setPoints(const QList<MapCoordinate> &points) { m_points = points; }

private:
    QList<MapCoordinate> m_points;
};

// How an overlay looks.
class MapOverlayView : public QObject
{
    Q_OBJECT
public:
    explicit MapOverlayView(MapOverlay *overlay, QObject *parent = nullptr) : QObject(parent), m_overlay(overlay) {}
    MapOverlay *overlay() const { return m_overlay; }

    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor &c) { m_fill = c; }
    QColor strokeColor() const { return m_stroke; }
    void setStrokeColor(const QColor &c) { m_stroke = c; }
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double w) { m_lineWidth = w; }

private:
    MapOverlay *m_overlay;
    QColor m_fill = Qt::transparent;
    QColor m_stroke = Qt::blue;
    double m_lineWidth = 1.0;
};

// A polyline's look: a stroke of lineWidth, with a thinner core of the fill colour.
class MapPolylineView : public MapOverlayView
{
    Q_OBJECT
public:
    explicit MapPolylineView(MapPolyline *polyline, QObject *parent = nullptr) : MapOverlayView(polyline, parent) {}
    MapPolyline *polyline() const { return static_cast<MapPolyline *>(overlay()); }
};
