#pragma once

#include <QJsonValue>
#include <QString>

// Readers of one value out of a decoded JSON object. Every unexpected shape folds into
// one fixed answer. The container may be anything the JSON reader returned: a value that
// is not an object counts as no object at all.

// The text at key; "" for any other kind of value or a missing key; a null QString when
// there is no object.
QString getStringFromDict(const QJsonValue &dict, const QString &key);
// The integer at key (a number cut toward zero, a text's leading digits, both clamped to
// 32 bits); -1 for a missing key, null, a list, an object, or no object.
int getIntFromDict(const QJsonValue &dict, const QString &key);
// The value at key as it stands; Undefined for null, a missing key or no object.
QJsonValue getObjectFromDict(const QJsonValue &dict, const QString &key);

// Great-circle distance in metres between two points in decimal degrees (haversine on a
// 6378137 m sphere), rounded to 1/10000 m.
double gps2m(double lat1, double lng1, double lat2, double lng2);
// Whole metres from (lat, lng) to the nearest of the points given as "|"-separated
// latitude and longitude texts; 1000000 when either text is empty.
double closestGps2m(const QString &latitudes, const QString &longitudes, double lat, double lng);
