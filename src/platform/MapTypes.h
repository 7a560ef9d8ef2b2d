#pragma once

#include <QList>
#include <QString>

#include <cmath>

// A point on the earth in degrees (WGS-84 as the location source gives it).
struct MapCoordinate
{
    double latitude = 0;
    double longitude = 0;

    // Finite, latitude within ±90 and longitude within ±180.
    bool isValid() const
    {
        return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90.0
            && std::abs(longitude) <= 180.0;
    }
    bool operator==(const MapCoordinate &o) const { return latitude == o.latitude && longitude == o.longitude; }
};

// A start, end or way point of a route search, or a named point of a result.
struct PlanNode
{
    MapCoordinate pt;
    QString name;
};

// The time a plan takes.
struct RouteTime
{
    int days = 0;
    int hours = 0;
    int minutes = 0;
};

// One turn of a walk or a drive: where, what to do, and the heading in clock hours
// (0 north, 3 east, 6 south, 9 west).
struct RouteStep
{
    MapCoordinate pt;
    QString content;
    int direction = 0;
};

// One stretch of a plan: for walking and driving the whole way (its points in arrays, one
// per leg, and its turns); for transit one walk between stops, with its text.
struct MapRoute
{
    QList<QList<MapCoordinate>> points;
    QList<RouteStep> steps;
    QString text;
    int distance = 0;
};

// One bus or metro ride of a transit plan.
struct TransitLine
{
    QList<MapCoordinate> points;
    PlanNode getOnStop;
    PlanNode getOffStop;
    QString name;
    QString text;
    int kind = 0; // 0 bus, 1 metro
    int stops = 0;
};

struct RoutePlan
{
    RouteTime time;
    int distance = 0; // metres
    MapCoordinate startPt;
    MapCoordinate endPt;
    double price = 0; // transit: the taxi fare for the same way, yuan
    QList<MapRoute> routes;
    QList<TransitLine> lines;
};

// What a route search answers.
struct RouteResult
{
    PlanNode startNode;
    PlanNode endNode;
    QList<RoutePlan> plans;
    QList<PlanNode> wayNodes; // driving only
};

// What a reverse geocoding answers.
struct AddressResult
{
    MapCoordinate location;
    QString address;
};
