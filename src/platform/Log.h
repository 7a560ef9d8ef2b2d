#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

// Helpers for log lines that may carry credentials.
class Log
{
public:
    // Masks what must not reach a log: the value of every key=value pair whose key is a
    // credential or a phone number (token, key, access_token, refresh_token, oauth_token,
    // oauth_verifier, password, passwd, pwd, pass, secret, appkey, api_key, sid, session,
    // ticket, phone; any case), recognised at the start of the text or after '?', '&', ';',
    // '#' or white space, so in a query and in a fragment alike ("news_token=1" is left alone
    // while "?token=abc&x=1" becomes "?token=***&x=1"); whatever follows "tel:" in a link;
    // and phone numbers standing alone (a mobile number, also with +86 and separators, or a
    // landline with its area code), while longer runs of digits (ids, time stamps) stay.
    static QString maskSecrets(const QString &text);
};
