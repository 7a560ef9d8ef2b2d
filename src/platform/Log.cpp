#include "Log.h"

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcHttp, "shuanglan.http")
Q_LOGGING_CATEGORY(lcPlatform, "shuanglan.platform")

QString Log::maskSecrets(const QString &text)
{
    // key=value pairs of a query, a fragment, a form body or a log line.
    static const QRegularExpression secretPair(
        QStringLiteral("(^|[?&;#\\s])(access_token|refresh_token|oauth_token|oauth_verifier|api_key|appkey|token|key|"
                       "password|passwd|pwd|pass|secret|sid|session|ticket|phone)=[^&;#\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    // A dialler link, whatever follows the scheme.
    static const QRegularExpression telLink(QStringLiteral("(^|[^a-z0-9])(tel:(?://)?)[^&;#\\s]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A mainland mobile number (11 digits from 13 to 19, with an optional country code and
    // 3-4-4 separators) or a landline with its area code, standing alone: not part of a longer
    // run of digits (a time stamp, a device id), though a percent escape may stand before it.
    static const QRegularExpression phoneNumber(
        QStringLiteral("(?:(?<![0-9])|(?<=%[0-9a-f]{2}))"
                       "(?:(?:(?:\\+|00|%2b)86[- ]?)?1[3-9][0-9](?:[- ]?[0-9]{4}){2}|0[1-9][0-9]{1,2}-[0-9]{7,8})"
                       "(?![0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(telLink, QStringLiteral("\\1\\2***"));
    masked.replace(secretPair, QStringLiteral("\\1\\2=***"));
    masked.replace(phoneNumber, QStringLiteral("***"));
    return masked;
}
