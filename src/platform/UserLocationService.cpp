/*
 * Passes fixes from its own LocationManager to the delegate while started. m_running gates
 * delivery, so a fix that arrives after stop, or one with an invalid coordinate, is dropped.
 */
#include "UserLocationService.h"

UserLocationService::UserLocationService(QObject *parent) : QObject(parent)
{
    m_manager = new LocationManager(this);
    connect(m_manager, &LocationManager::locationUpdated, this, &UserLocationService::didUpdateLocation);
}

void UserLocationService::startUserLocationService()
{
    m_running = true;
    m_manager->startUpdatingLocation();
}

void UserLocationService::stopUserLocationService()
{
    m_running = false;
    m_manager->stopUpdatingLocation();
}

void UserLocationService::didUpdateLocation(const Location &location)
{
    // With no delegate set, the fix is simply dropped and nothing is queued.
    if (!m_running || !location.coordinate.isValid() || !m_delegate)
        return;
    m_delegate->viewDidGetLocatingUser({location.coordinate.latitude(), location.coordinate.longitude()});
}
