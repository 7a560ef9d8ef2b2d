#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include "StandinReply.h"
#include "StandinRequest.h"

class StandinServer;

// The maps service: the street layer, routes and reverse geocoding for the area around the
// shipped location track (fixtures/maps/area.json: named streets, water, bus and metro lines).
//
//   GET /map/streets?bbox=S,W,N,E       the streets, metro lines and water that touch the box
//   GET /route/walking?origin=LAT,LNG&destination=LAT,LNG
//   GET /route/driving?origin=...&destination=...[&waypoints=LAT,LNG|LAT,LNG]
//   GET /route/transit?city=CITY&origin=...&destination=...
//   GET /geocoder/reverse?location=LAT,LNG
// Every answer is {"status": code, "result": {...}}; status 0 is success.
//
// Routes are deterministic and keep to the streets: from the start along the street nearest
// to it, then along the street nearest to the end, with short unnamed stretches to and from
// the streets, a point every 20 to 50 m and one step per turn. Directions are clock hours (0
// north, 3 east). Walking goes at 4.5 km/h, driving at 25 km/h plus 2 minutes; transit is a
// walk, a ride and a walk (two rides with a walk between them beyond 3 km), its price the
// taxi fare for the same way (11 yuan for 3 km, then 2.5 a km).
//
// Error statuses: 1 a parameter missing or unreadable, 2 a point at 0,0 or over 50 km from
// the area, 3 a walk over 30 km, 4 a transit without a city, 5 a transit under 500 m.
// Replies and faults change by the keys "map/streets", "route/walking", "route/driving",
// "route/transit" and "geocoder/reverse".
class MapsService : public QObject
{
    Q_OBJECT
public:
    enum Status { Ok = 0, BadParameter = 1, OutOfArea = 2, TooFar = 3, NoCity = 4, TooClose = 5 };

    explicit MapsService(StandinServer *server);

    struct Point
    {
        double lat = 0;
        double lng = 0;
    };

    // The answers, on their own (tests call them directly too).
    QJsonObject streets(double south, double west, double north, double east) const;
    QJsonObject walking(const Point &origin, const Point &destination) const;
    QJsonObject driving(const Point &origin, const Point &destination, const QList<Point> &waypoints) const;
    QJsonObject transit(const QString &city, const Point &origin, const Point &destination) const;
    QJsonObject reverseGeocode(const Point &location) const;

private:
    struct Street
    {
        QString name;
        bool northSouth = true;
        double at = 0;   // the longitude of a north-south street, the latitude of an east-west one
        double from = 0; // its span along the other axis
        double to = 0;
    };
    struct Stop
    {
        QString name;
        Point pt;
    };
    struct Line
    {
        QString name;
        int kind = 0;
        QList<Stop> stops;
    };
    struct Leg
    {
        Point from;
        Point to;
        QString street;
    };

    void load();
    StandinReply answer(const StandinRequest &request);
    int checkPoint(const Point &p) const;
    QList<Leg> streetLegs(const Point &origin, const Point &destination) const;
    const Street *nearestStreet(bool northSouth, double at, double spanFrom, double spanTo) const;
    // A route through the points along the streets: its point arrays (one per straight
    // stretch) and its steps; metres gets its length.
    QJsonObject streetRoute(const QList<Point> &via, bool drive, double *metres) const;
    QString addressOf(const Point &p, bool withRegion) const;

    StandinServer *m_server;
    Point m_centre;
    QString m_province;
    QString m_city;
    QList<Street> m_streets;
    QJsonArray m_water;
    QList<Line> m_lines;
};
