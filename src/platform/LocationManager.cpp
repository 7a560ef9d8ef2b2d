/*
 * Supplies position fixes from a QNmeaPositionInfoSource in simulation mode, which plays a track
 * file. openSource() makes the file and source pair and keeps both in QPointers. positionUpdated()
 * checks each fix, converts it and filters it by distance. deliver() updates the stored fixes,
 * then emits a signal and calls the delegate. fail() tears the pair down. m_updating gates every
 * delivery, including queued ones.
 */
#include "LocationManager.h"

#include <QFile>
#include <QGeoPositionInfo>
#include <QNmeaPositionInfoSource>

#include "Clock.h"
#include "Environment.h"

namespace {
// Metres of error per unit of horizontal dilution of precision, a typical receiver's figure.
constexpr double kUserEquivalentRangeError = 5.0;

QString trackPath()
{
    const QString configured = Environment::instance().locationTrack();
    // A track set in the Environment takes precedence over the bundled one.
    return configured.isEmpty() ? QStringLiteral(":/data/track.nmea") : configured;
}
} // namespace

LocationManager::LocationManager(QObject *parent) : QObject(parent) {}

LocationManager::~LocationManager()
{
    closeSource();
}

bool LocationManager::openSource()
{
    // Once played to the end, the track starts over.
    if (m_source && m_track && !m_track->atEnd())
        return true;
    closeSource();
    // The file and the source are parented to the manager, so they also go when it is destroyed.
    auto *file = new QFile(trackPath(), this);
    if (!file->open(QIODevice::ReadOnly)) {
        // After a failed open nothing is kept: closeSource() has already run, and the QPointers
        // are null.
        delete file;
        return false;
    }
    auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, this);
    source->setUserEquivalentRangeError(kUserEquivalentRangeError);
    source->setDevice(file);
    connect(source, &QGeoPositionInfoSource::positionUpdated, this, &LocationManager::positionUpdated);
    // Only AccessError maps to Denied and only ClosedError to Network; any other error becomes
    // LocationUnknown.
    connect(source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        switch (error) {
        case QGeoPositionInfoSource::NoError:
            return;
        case QGeoPositionInfoSource::AccessError:
            fail(Denied);
            return;
        case QGeoPositionInfoSource::ClosedError:
            fail(Network);
            return;
        default:
            fail(LocationUnknown);
            return;
        }
    });
    m_track = file;
    m_source = source;
    return true;
}

void LocationManager::closeSource()
{
    if (m_source) {
        m_source->stopUpdates();
        // Deleting through the QPointers nulls them, so a later openSource() sees no source.
        delete m_source;
    }
    delete m_track;
}

void LocationManager::startUpdatingLocation()
{
    // A repeated start while updating changes nothing and repeats no cached fix.
    if (m_updating)
        return;
    if (!openSource()) {
        // No positioning on this device: report it after the caller has returned.
        QMetaObject::invokeMethod(this, [this] { fail(Denied); }, Qt::QueuedConnection);
        return;
    }
    m_updating = true;
    if (m_location.isValid()) {
        const Location cached = m_location;
        QMetaObject::invokeMethod(this, [this, cached] {
            // A stop, or an error, before this queued call runs drops the cached fix.
            if (m_updating)
                deliver(cached);
        }, Qt::QueuedConnection);
    }
    m_source->startUpdates();
}

void LocationManager::stopUpdatingLocation()
{
    m_updating = false;
    // The source and file stay open, so a later start reuses them through openSource() instead of
    // reopening the track.
    if (m_source)
        m_source->stopUpdates();
}

void LocationManager::positionUpdated(const QGeoPositionInfo &info)
{
    if (!m_updating || !info.coordinate().isValid())
        return;
    Location fix;
    fix.coordinate = info.coordinate();
    fix.horizontalAccuracy = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
        ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
        : -1.0;
    fix.timestamp = Clock::now();
    // A fix inside the filter still becomes location() but is not delivered, and the distance is
    // always measured from the last delivered fix. With a 50 m filter, a fix 30 m from it is held
    // back, and one 60 m from it is delivered.
    if (m_distanceFilter > 0 && m_lastDelivered.isValid()
        && m_lastDelivered.coordinate.distanceTo(fix.coordinate) < m_distanceFilter) {
        m_location = fix;
        return;
    }
    deliver(fix);
}

void LocationManager::deliver(const Location &location)
{
    // Taken before m_location is overwritten, so the delegate gets the fix that came before.
    const Location previous = m_location;
    m_location = location;
    m_lastDelivered = location;
    Q_EMIT locationUpdated(location);
    if (m_delegate)
        m_delegate->locationManagerDidUpdateToLocationFromLocation(this, location, previous);
}

void LocationManager::fail(int error)
{
    // An error ends the updates: a later start begins anew, from a fresh source.
    m_updating = false;
    if (m_source) {
        // Disconnected first, so nothing the source does while being torn down reaches this
        // manager.
        m_source->disconnect(this);
        m_source->stopUpdates();
        // Deleted later, since fail() may be running inside the source's own errorOccurred
        // emission. The QPointers are nulled by hand because deleteLater() does not null them
        // until the deletion happens.
        m_source->deleteLater();
        m_source = nullptr;
    }
    if (m_track) {
        m_track->deleteLater();
        m_track = nullptr;
    }
    Q_EMIT failed(error);
    if (m_delegate)
        m_delegate->locationManagerDidFailWithError(this, error);
}
