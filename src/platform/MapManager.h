#pragma once

#include <QObject>
#include <QString>

// The map kit's start: a screen that shows maps starts a manager with the map service's key
// first. Starting again is harmless. The key is kept in memory only and never written to a
// log or a file; the stand-in maps service asks for none, so the kit works whatever start
// answered.
class MapManager : public QObject
{
    Q_OBJECT
public:
    explicit MapManager(QObject *parent = nullptr) : QObject(parent) {}

    // True when the key looks like one the service issues: 32 lowercase hexadecimal characters.
    bool start(const QString &key);
    bool isStarted() const { return m_started; }

    // The maps service that answers the street layer, routes and geocoding (no trailing "/");
    // the app sets it from its endpoints.
    static QString serviceUrl();
    static void setServiceUrl(const QString &url);

    // How many managers were started in this process (tests).
    static int startCount();
    static void resetStartCount();

private:
    bool m_started = false;
};
