#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

#include "StandinHttpService.h"

class StandinServer;

// The content server: the interface "index.php?c=mobile_interface&m=METHOD" answered per
// method, the click upload "index.php/mobile_interface/get_user_click_info", and the
// catalogue updates under "/update/".
//
// Fixture values it uses (change them with StandinServer::setFixtureValue):
//   "news_time", "act_time"   newest news and activity times of get_last_activity_news
//   "delta1_time", "delta2_time"  the "lasttime" of the two catalogue deltas
//   "latest_version"          the newest client version that get_last_version knows
class ContentService : public QObject
{
    Q_OBJECT
public:
    // How get_last_version answers: by comparing the app's version with "latest_version",
    // or always one way.
    enum class VersionReply { Compare, Newer, Same, Malformed };

    explicit ContentService(StandinServer *server);

    // Answers m=NAME; a later call for the same name replaces the handler.
    void addMethod(const QString &name, StandinHttpService::Handler handler);
    // Answers m=NAME with a fixture file (placeholders filled).
    void addFixtureMethod(const QString &name, const QString &fixture);
    bool hasMethod(const QString &name) const { return m_methods.contains(name); }

    void setVersionReply(VersionReply mode) { m_versionReply = mode; }

    // What the app uploaded: the push tokens (apns) and each "rs" text of the click upload.
    QStringList apnsTokens() const { return m_apnsTokens; }
    QStringList uploadedClicks() const { return m_uploads; }

    // The request key of a content-server request: m= on the interface, the page name of
    // "index.php?/mobile_interface/NAME", else the path without its leading "/".
    static QString keyOf(const StandinRequest &request);

private:
    StandinReply interface(const StandinRequest &request) const;
    StandinReply checkIsUpdate(const StandinRequest &request) const;
    StandinReply lastVersion(const StandinRequest &request) const;
    StandinReply updateFile(const StandinRequest &request) const;

    StandinServer *m_server;
    QHash<QString, StandinHttpService::Handler> m_methods;
    QStringList m_apnsTokens;
    QStringList m_uploads;
    VersionReply m_versionReply = VersionReply::Compare;
};
