#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "MapTypes.h"

// One named line of the street layer.
struct MapStreet
{
    enum Kind { Street, Metro, Water };
    QString name;
    Kind kind = Street;
    QList<MapCoordinate> points;
};

// The readers of the maps service's replies, {"status": code, "result": {...}}; safe on any
// thread. Every reader bounds what it keeps (points, steps, plans, lines, streets).
namespace MapReplies {

enum Kind { Walking, Driving, Transit };
// What a reader reports besides the service's own (positive) statuses.
constexpr int BadReply = -4;

// error: 0, the service's status, or BadReply for anything not JSON, a missing or wrongly
// typed field, an invalid coordinate or a reply over its bounds (the result is then empty).
RouteResult route(const QByteArray &body, Kind kind, int *error);
AddressResult address(const QByteArray &body, int *error);
// The streets of a status-0 reply, each with at least two valid points; empty otherwise.
QList<MapStreet> streets(const QByteArray &body);

} // namespace MapReplies
