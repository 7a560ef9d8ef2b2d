#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

#include "StandinReply.h"
#include "StandinRequest.h"

class StandinServer;

// The Tencent Weibo open API and its login page.
//   POST /api/t/add   format=json, content=TEXT, access_token=... (with the usual
//                     oauth_consumer_key, openid, clientip, oauth_version, scope):
//                     {"ret":0,...} for a token it handed out; otherwise HTTP 401 with
//                     {"ret":3,"errcode":36,...}, so a client goes to its login.
//   GET  /cgi-bin/oauth2/authorize?client_id=..&response_type=token&redirect_uri=URI
//                     the login page; its form posts back to the same path and is
//                     redirected to URI#access_token=TOKEN&expires_in=604800&openid=..&openkey=..&name=..
class TencentWeiboService : public QObject
{
    Q_OBJECT
public:
    explicit TencentWeiboService(StandinServer *server);

    // A token that the API accepts; tokens handed out by the login page are accepted too.
    void addValidToken(const QString &token) { m_tokens.insert(token); }
    // The texts posted with a valid token, in order.
    QStringList posts() const { return m_posts; }

private:
    StandinReply add(const StandinRequest &request);
    StandinReply authorize(const StandinRequest &request);

    StandinServer *m_server;
    QSet<QString> m_tokens;
    QStringList m_posts;
    int m_issued = 0;
};
