#pragma once

#include <QObject>

#include "LocationManager.h"
#include "MapTypes.h"

class UserLocationService;

class UserLocationServiceDelegate
{
public:
    virtual ~UserLocationServiceDelegate() = default;
    // A fix while the service runs.
    virtual void viewDidGetLocatingUser(const MapCoordinate &coordinate) = 0;
};

// The map kit's own position source, apart from any map view: fixes from a location manager
// of its own while started.
class UserLocationService : public QObject
{
    Q_OBJECT
public:
    explicit UserLocationService(QObject *parent = nullptr);

    void setDelegate(UserLocationServiceDelegate *delegate) { m_delegate = delegate; }
    UserLocationServiceDelegate *delegate() const { return m_delegate; }

    void startUserLocationService();
    void stopUserLocationService();
    bool isRunning() const { return m_running; }
    LocationManager *locationManager() const { return m_manager; }

    // What the location manager delivers (tests feed fixes here too).
    void didUpdateLocation(const Location &location);

private:
    UserLocationServiceDelegate *m_delegate = nullptr;
    LocationManager *m_manager = nullptr;
    bool m_running = false;
};
