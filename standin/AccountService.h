#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "StandinReply.h"
#include "StandinRequest.h"

class StandinServer;

// The account server: "login.aspx?op=login&appid=58294" hands out the mobile login page and
// a page token; "login_m.aspx" is a real form over the demo accounts (fixtures/account),
// whose submit redirects to the callback "callback.aspx?mod=callbackLogin&uid=..&username=..
// &token=.." on this host (the user name percent-escaped UTF-8); "login.aspx?op=check"
// turns the callback's uid and token into the chat server's address and a chat token bound
// to that uid; "register.aspx" is the registration page.
//
// Request keys: "login.aspx?op=login", "login.aspx?op=check", "login_m.aspx",
// "callback.aspx", "register.aspx".
class AccountService : public QObject
{
    Q_OBJECT
public:
    static inline const QString kClientId = QStringLiteral("58294");

    struct User
    {
        QString uid, username, password, nickName, sex, avatar, province, city, sign;
        QStringList friends;
    };

    enum class LoginReply { Normal, NonJson, ResultZero };
    enum class CallbackShape {
        Normal,      // ...&uid=U&username=N&token=T&time=S
        NoUid,       // without "&uid="
        TokenLast,   // the token is the last parameter
        ForeignHost, // the same address on the game web site's host
    };
    enum class CheckReply { Normal, ResultZero, NoIp };

    explicit AccountService(StandinServer *server);

    void setLoginReply(LoginReply r) { m_loginReply = r; }
    void setCallbackShape(CallbackShape s) { m_callbackShape = s; }
    void setCheckReply(CheckReply r) { m_checkReply = r; }
    // The callback page fails to load (the connection drops), as an unreachable one does.
    void setCallbackFails(bool on) { m_callbackFails = on; }
    void resetSwitches();

    QList<User> users() const { return m_users; }
    const User *user(const QString &uid) const;
    // Whether the check issued this chat token for this uid.
    bool isChatToken(const QString &uid, const QString &token) const;
    // Issues a chat token for uid as a successful check does (tests that skip the web login).
    QString issueChatToken(const QString &uid);
    // Takes a chat token as issued for uid (a seeded login of a demo).
    void acceptChatToken(const QString &uid, const QString &token);
    // The chat tokens issued so far (tests look for them in logs).
    QStringList issuedChatTokens() const;
    QStringList issuedPageTokens() const { return m_pageTokens.keys(); }

private:
    StandinReply login(const StandinRequest &request);
    StandinReply check(const StandinRequest &request);
    StandinReply loginPage(const StandinRequest &request);
    QByteArray formPage(const QString &action, const QString &regurl, const QString &error) const;
    void loadUsers();
    QString newToken();

    StandinServer *m_server;
    QList<User> m_users;
    QHash<QString, QString> m_pageTokens;          // callback token -> uid
    QHash<QString, QSet<QString>> m_chatTokens;     // uid -> chat tokens
    LoginReply m_loginReply = LoginReply::Normal;
    CallbackShape m_callbackShape = CallbackShape::Normal;
    CheckReply m_checkReply = CheckReply::Normal;
    bool m_callbackFails = false;
};
