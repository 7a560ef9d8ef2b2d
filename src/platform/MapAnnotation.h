#pragma once

#include <QObject>
#include <QString>

#include "LocationManager.h"
#include "MapTypes.h"

// Something shown at a point of a map view: a pin, a stop, the user's position.
class MapAnnotation : public QObject
{
    Q_OBJECT
public:
    explicit MapAnnotation(QObject *parent = nullptr) : QObject(parent) {}

    virtual MapCoordinate coordinate() const = 0;
    // The callout's title; "" for none.
    virtual QString title() const { return {}; }
};

// An annotation with a coordinate and a title that its owner sets.
class PointAnnotation : public MapAnnotation
{
    Q_OBJECT
public:
    explicit PointAnnotation(QObject *parent = nullptr) : MapAnnotation(parent) {}

    MapCoordinate coordinate() const override { return m_coordinate; }
    void setCoordinate(const MapCoordinate &c) { m_coordinate = c; }
    QString title() const override { return m_title; }
    void setTitle(const QString &t) { m_title = t; }

private:
    MapCoordinate m_coordinate;
    QString m_title;
};

// The user's own position as a map view shows it (never among the map's annotations).
class MapUserLocation : public MapAnnotation
{
    Q_OBJECT
public:
    explicit MapUserLocation(QObject *parent = nullptr) : MapAnnotation(parent) {}

    MapCoordinate coordinate() const override
    {
        return {m_location.coordinate.latitude(), m_location.coordinate.longitude()};
    }
    QString title() const override { return QStringLiteral("我的位置"); }
    Location location() const { return m_location; }
    void setLocation(const Location &l) { m_location = l; }
    bool isUpdating() const { return m_updating; }
    void setUpdating(bool on) { m_updating = on; }

private:
    Location m_location;
    bool m_updating = false;
};
