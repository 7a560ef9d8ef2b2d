#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class HttpRequest;

// Whether the network can be reached. It follows the system's network information when a
// backend for it loads; otherwise it probes the given address every probeInterval() (a HEAD
// request: any HTTP answer means reachable, no answer means not reachable).
//
// After startNotifier() the first report (changed()) arrives from the event loop, then one
// report per change.
class Reachability : public QObject
{
    Q_OBJECT
public:
    enum Status { NotReachable, ReachableViaWiFi, ReachableViaWWAN };
    Q_ENUM(Status)

    static constexpr int kDefaultProbeIntervalMsecs = 30000;

    explicit Reachability(const QUrl &probeUrl, QObject *parent = nullptr);
    ~Reachability() override;

    // Probing only, even when the system could tell (tests).
    void setSystemInformationAllowed(bool allowed) { m_systemAllowed = allowed; }
    void setProbeInterval(int msecs) { m_interval = qMax(1, msecs); }
    int probeInterval() const { return m_interval; }

    bool startNotifier();
    void stopNotifier();
    bool isRunning() const { return m_running; }
    // True when the status comes from the system rather than from probes.
    bool usesSystemInformation() const { return m_system; }

    Status currentStatus() const { return m_status; }

    // Sends a probe now (the periodic timer calls it too); no-op while one is under way.
    void probeNow();

Q_SIGNALS:
    void changed(Reachability::Status status);

private:
    void report(Status status);
    Status systemStatus() const;

    QUrl m_url;
    QTimer m_timer;
    QPointer<HttpRequest> m_probe;
    Status m_status = NotReachable;
    int m_interval = kDefaultProbeIntervalMsecs;
    bool m_systemAllowed = true;
    bool m_system = false;
    bool m_running = false;
    bool m_reported = false;
};
