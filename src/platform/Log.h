#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

// Helpers for log lines that may carry credentials.
class Log
{
public:
    // Replaces the value of every key=value pair whose key is a secret (token, key,
    // access_token, password, pwd, secret, appkey; any case) by "***". Pairs are recognised
    // at the start of the text or after '?', '&', ';' or white space, so "news_token=1" is
    // left alone while "?token=abc&x=1" becomes "?token=***&x=1".
    static QString maskSecrets(const QString &text);
};
