#pragma once

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

#include "StandinReply.h"
#include "StandinRequest.h"

class StandinServer;

// The daily sign-in's two servers.
//
// The game web site's activity list "Wbsrv/GetTelAD.aspx?appid=58294&s=yyyy-MM-dd&e=..."
// answers {"result": 1, "list": [...]} with the activities of fixtures/gameweb/
// sign_activities.json whose start falls between s and e; each fixture entry names its
// month relative to the server's date ("month": -1, 0, 1) and its day, so the demo always
// has activities around today. Their pictures ("images/NAME") and pages ("activity/NAME")
// are served from the fixtures.
//
// The content server's "userlogin" keeps the accounts in memory, by user id, each call
// checked against the chat tokens the account server issued or the chat stand-in's demo
// login (a bad token: code -1):
//   get_qiandao_info (s, e)  phone, area, areaList, continue, checkinList of s..e
//   qiandao                  code 1 with the server's date and the streak; code 0 when
//                            today is signed already
//   send_verify_msg (phone)  a code for that number, written to the log as a note
//   verify_code (key)        binds the number the code was sent for
//   bind_area (areaid)       once per account
// The server's date is its own (setToday), apart from the app's clock. Demo accounts:
// 10001 is bound (phone and region) with sign-ins this month and last; every other
// account starts new. Tests replace the answer of one op with setOpReply.
class SignInService : public QObject
{
    Q_OBJECT
public:
    struct Account
    {
        QString phone;
        QString area;
        QSet<QDate> days;
        QString codePhone; // the number the last code was sent for
        QString code;
    };

    explicit SignInService(StandinServer *server);

    QDate today() const { return m_today.isValid() ? m_today : QDate::currentDate(); }
    // The server's date (an invalid date: the machine's); the demo sign-ins move with it.
    void setToday(const QDate &date);

    Account account(const QString &uid) const { return m_accounts.value(uid); }
    void setAccount(const QString &uid, const Account &account) { m_accounts.insert(uid, account); }
    // Back to the demo accounts.
    void resetAccounts();
    // The last verification code sent to a number.
    QString lastCode(const QString &phone) const { return m_codes.value(phone); }

    // Answers every call of an op with this body (any text) until cleared.
    void setOpReply(const QString &op, const QByteArray &body) { m_opReplies.insert(op, body); }
    void clearOpReplies() { m_opReplies.clear(); }

    static QJsonArray areaList();

private:
    StandinReply activities(const StandinRequest &request) const;
    StandinReply userlogin(const StandinRequest &request);
    StandinReply fixtureFile(const QString &folder, const QString &name, const QByteArray &type) const;
    int streak(const Account &account) const;

    StandinServer *m_server;
    QDate m_today;
    QHash<QString, Account> m_accounts;
    QHash<QString, QString> m_codes;
    QHash<QString, QByteArray> m_opReplies;
    int m_codeSeed = 0;
};
