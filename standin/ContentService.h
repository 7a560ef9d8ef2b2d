#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

#include "StandinHttpService.h"

class StandinServer;

// The content server: the interface "index.php?c=mobile_interface&m=METHOD" answered per
// method, and the click upload "index.php/mobile_interface/get_user_click_info".
class ContentService : public QObject
{
    Q_OBJECT
public:
    explicit ContentService(StandinServer *server);

    // Answers m=NAME; a later call for the same name replaces the handler.
    void addMethod(const QString &name, StandinHttpService::Handler handler);
    bool hasMethod(const QString &name) const { return m_methods.contains(name); }

    // What the app uploaded: the push tokens (apns) and each "rs" text of the click upload.
    QStringList apnsTokens() const { return m_apnsTokens; }
    QStringList uploadedClicks() const { return m_uploads; }

    // The request key of a content-server request: m= on the interface, else the path.
    static QString keyOf(const StandinRequest &request);

private:
    StandinReply interface(const StandinRequest &request) const;

    StandinServer *m_server;
    QHash<QString, StandinHttpService::Handler> m_methods;
    QStringList m_apnsTokens;
    QStringList m_uploads;
};
