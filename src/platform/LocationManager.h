#pragma once

#include <QDateTime>
#include <QGeoCoordinate>
#include <QObject>
#include <QPointer>

class QFile;
class QGeoPositionInfo;
class QNmeaPositionInfoSource;
class LocationManager;

// One position fix.
struct Location
{
    QGeoCoordinate coordinate;
    // Radius of uncertainty in metres; negative when the fix carries none (not usable).
    double horizontalAccuracy = -1.0;
    // When the fix was delivered to the app.
    QDateTime timestamp;

    bool isValid() const { return coordinate.isValid() && timestamp.isValid(); }
};

// What a location manager tells the screen that owns it.
class LocationManagerDelegate
{
public:
    virtual ~LocationManagerDelegate() = default;
    // A new fix; previous is the fix before it (invalid for the first).
    virtual void locationManagerDidUpdateToLocationFromLocation(LocationManager *manager, const Location &location,
                                                                const Location &previous) {}
    // Updates could not be delivered; error is one of LocationManager::Error.
    virtual void locationManagerDidFailWithError(LocationManager *manager, int error) {}
};

// Position fixes for the app, from the device's positioning source. On the desktop the
// source plays the Environment's location track (an NMEA log; the bundle's ":/data/track.nmea"
// when none is set) at the pace of its own time stamps, from the start again once it has
// been played to the end. Fixes are stamped with the time they are delivered (Clock::now()),
// as a phone does; the accuracy comes from the log's dilution of precision.
//
// Starting updates first repeats the last fix the manager has, with its old time stamp, as
// a phone hands out its last known position; a careful app checks a fix's age. An error
// ends the updates (isUpdatingLocation() is false when the delegate hears it), so starting
// again after an error starts anew.
class LocationManager : public QObject
{
    Q_OBJECT
public:
    enum Error {
        LocationUnknown = 0, // no fix for now; may come later
        Denied = 1,          // no positioning available to the app
        Network = 2,         // the source went away
    };
    Q_ENUM(Error)

    explicit LocationManager(QObject *parent = nullptr);
    ~LocationManager() override;

    void setDelegate(LocationManagerDelegate *delegate) { m_delegate = delegate; }
    LocationManagerDelegate *delegate() const { return m_delegate; }

    // Metres; advisory (the desktop source has one accuracy).
    double desiredAccuracy() const { return m_desiredAccuracy; }
    void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }
    // A fix closer than this (metres) to the last one delivered is not delivered; 0 (the
    // default) delivers every fix.
    double distanceFilter() const { return m_distanceFilter; }
    void setDistanceFilter(double metres) { m_distanceFilter = metres < 0 ? 0 : metres; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return m_updating; }

    // The last fix, or an invalid one.
    Location location() const { return m_location; }

Q_SIGNALS:
    void locationUpdated(const Location &location);
    void failed(int error);

private:
    bool openSource();
    void closeSource();
    void positionUpdated(const QGeoPositionInfo &info);
    void deliver(const Location &location);
    void fail(int error);

    LocationManagerDelegate *m_delegate = nullptr;
    double m_desiredAccuracy = 100.0;
    double m_distanceFilter = 0.0;
    bool m_updating = false;
    Location m_location;
    Location m_lastDelivered;
    QPointer<QNmeaPositionInfoSource> m_source;
    QPointer<QFile> m_track;
};
