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
//                     {"ret":0,...} for a token it handed out. As the real API does, a
//                     token it does not know (revoked) or no longer accepts (expired) gets
//                     HTTP 200 with the authorisation error {"ret":3,"errcode":1} or
//                     {"ret":3,"errcode":4}; a request without any token gets HTTP 401 with
//                     {"ret":3,"errcode":3}. Either way a client goes to its login.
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
    // Every token handed out so far is no longer accepted (it expired).
    void expireTokens() { m_expired.unite(m_tokens); m_tokens.clear(); }
    // The texts posted with a valid token, in order.
    QStringList posts() const { return m_posts; }

private:
    StandinReply add(const StandinRequest &request);
    StandinReply authorize(const StandinRequest &request);

    StandinServer *m_server;
    QSet<QString> m_tokens;
    QSet<QString> m_expired;
    QStringList m_posts;
    int m_issued = 0;
};
