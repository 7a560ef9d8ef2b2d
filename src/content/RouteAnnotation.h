#pragma once

#include "MapAnnotation.h"

// A pin of the route page: what it marks and, for turns and way points, the heading of its
// arrow in degrees clockwise from north.
class RouteAnnotation : public PointAnnotation
{
    Q_OBJECT
public:
    enum Type { Start = 0, End = 1, BusStop = 2, RailStop = 3, Step = 4, WayPoint = 5 };

    explicit RouteAnnotation(QObject *parent = nullptr) : PointAnnotation(parent) {}

    int type = Start;
    int degree = 0;
};
