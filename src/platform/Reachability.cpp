/*
 * Reports network reachability through changed(), from one of two sources chosen in
 * startNotifier(): the system's network information, whose reachabilityChanged signal feeds
 * systemStatus(), or a repeating timer that sends HEAD probes through HttpRequest, one at a time.
 * Both paths go through report(), which drops repeats but always lets the first report after a
 * start through. stopNotifier(), also called by the destructor, cuts both paths and cancels a
 * probe in flight.
 */
#include "Reachability.h"

#include "HttpRequest.h"

#include <QNetworkInformation>

namespace {
// A probe gives up well before the next one is due.
constexpr double kProbeTimeOutSeconds = 5.0;
}

Reachability::Reachability(const QUrl &probeUrl, QObject *parent) : QObject(parent), m_url(probeUrl)
{
    connect(&m_timer, &QTimer::timeout, this, &Reachability::probeNow);
}

Reachability::~Reachability()
{
    stopNotifier();
}

bool Reachability::startNotifier()
{
    if (m_running)
        return true;
    m_running = true;
    // Clearing m_reported lets the first report go out even when it equals the status kept from
    // before, such as NotReachable again after a restart.
    m_reported = false;
    m_system = false;
    if (m_systemAllowed && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        if (QNetworkInformation *info = QNetworkInformation::instance()) {
            m_system = true;
            connect(info, &QNetworkInformation::reachabilityChanged, this, [this] {
                if (m_running)
                    report(systemStatus());
            });
            // The first system report is queued, so it arrives from the event loop after
            // startNotifier() has returned.
            QMetaObject::invokeMethod(this, [this] {
                if (m_running)
                    report(systemStatus());
            }, Qt::QueuedConnection);
            return true;
        }
    }
    // Probing path: the timer repeats every m_interval, and the queued call sends the first probe
    // without waiting a whole interval.
    m_timer.start(m_interval);
    QMetaObject::invokeMethod(this, &Reachability::probeNow, Qt::QueuedConnection);
    return true;
}

void Reachability::stopNotifier()
{
    m_running = false;
    m_timer.stop();
    if (QNetworkInformation *info = QNetworkInformation::instance())
        disconnect(info, nullptr, this, nullptr);
    if (HttpRequest *probe = m_probe.data()) {
        // m_probe is cleared and the probe disconnected before it is cancelled, so its ended
        // handler cannot report after the stop.
        m_probe = nullptr;
        probe->disconnect(this);
        probe->clearDelegatesAndCancel();
        probe->deleteLater();
    }
}

Reachability::Status Reachability::systemStatus() const
{
    QNetworkInformation *info = QNetworkInformation::instance();
    // Anything but Online counts as not reachable, including the case where no backend instance
    // exists.
    if (!info || info->reachability() != QNetworkInformation::Reachability::Online)
        return NotReachable;
    if (info->supports(QNetworkInformation::Feature::TransportMedium)
        && info->transportMedium() == QNetworkInformation::TransportMedium::Cellular)
        return ReachableViaWWAN;
    return ReachableViaWiFi;
}

void Reachability::probeNow()
{
    if (!m_running || m_system || m_probe)
        return;
    auto *probe = new HttpRequest(m_url, this);
    probe->setRequestMethod(QStringLiteral("HEAD"));
    probe->setTimeOutSeconds(kProbeTimeOutSeconds);
    m_probe = probe;
    connect(probe, &HttpRequest::ended, this, [this, probe] {
        // Any answer from the server, whatever its status, shows the network works.
        const bool answered = probe->responseStatusCode() > 0;
        probe->deleteLater();
        if (m_probe == probe)
            m_probe = nullptr;
        // A probe tells only that an answer came, not over which medium, so a reachable probe is
        // reported as WiFi.
        if (m_running && probe->isFinished())
            report(answered ? ReachableViaWiFi : NotReachable);
    });
    probe->startAsynchronous();
}

void Reachability::report(Status status)
{
    // Equal repeats are dropped, so changed() fires once per change.
    if (m_reported && status == m_status)
        return;
    m_reported = true;
    m_status = status;
    Q_EMIT changed(status);
}
