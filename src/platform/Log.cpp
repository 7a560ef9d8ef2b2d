#include "Log.h"

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcHttp, "shuanglan.http")
Q_LOGGING_CATEGORY(lcPlatform, "shuanglan.platform")

QString Log::maskSecrets(const QString &text)
{
    static const QRegularExpression secretPair(
        QStringLiteral("(^|[?&;\\s])(token|key|access_token|password|pwd|secret|appkey)=([^&;#\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(secretPair, QStringLiteral("\\1\\2=***"));
    return masked;
}
