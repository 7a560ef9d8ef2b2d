/*
 * Helpers for one received request: reading decoded query and form values, reading a body as a
 * URL-encoded form, and building the single log line in which the values of secret-named
 * parameters become "***". maskedText and isSecretName do the masking for logLine.
 */
#include "StandinRequest.h"

#include <QSet>
#include <QUrl>

namespace {

// Items are fully decoded before joining, and a secret name hides its value: "token=abc&page=2"
// becomes "token=***&page=2".
QString maskedText(const QUrlQuery &q)
{
    QStringList parts;
    const auto items = q.queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items)
        parts << name + QLatin1Char('=') + (StandinRequest::isSecretName(name) ? QStringLiteral("***") : value);
    return parts.join(QLatin1Char('&'));
}

} // namespace

QString StandinRequest::queryValue(const QString &name) const
{
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

QString StandinRequest::formValue(const QString &name) const
{
    return form.queryItemValue(name, QUrl::FullyDecoded);
}

bool StandinRequest::isSecretName(const QString &name)
{
    static const QSet<QString> secrets = {
        QStringLiteral("token"),    QStringLiteral("key"),    QStringLiteral("access_token"),
        QStringLiteral("password"), QStringLiteral("pwd"),    QStringLiteral("secret"),
        QStringLiteral("appkey"),   QStringLiteral("openkey"), QStringLiteral("oauth_consumer_key"),
        QStringLiteral("refresh_token"),
    };
    // Lower-cases the name before the lookup, so "Access_Token" matches; only exact names count,
    // so "my_token" is shown as is.
    return secrets.contains(name.toLower());
}

QUrlQuery StandinRequest::parseForm(const QByteArray &body)
{
    QByteArray text = body;
    // QUrlQuery does not read "+" as a blank, so it becomes "%20" first; a real plus arrives as
    // "%2B" and is untouched. Example: "content=a+b" gives "a b".
    text.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(text));
}

QString StandinRequest::logLine() const
{
    QString line = service + QLatin1Char(' ') + QString::fromLatin1(verb) + QLatin1Char(' ') + path;
    const QString q = maskedText(query);
    if (!q.isEmpty())
        line += QLatin1Char('?') + q;
    if (!body.isEmpty()) {
        const QString f = maskedText(form);
        // When the body yields no form items, the line shows only its size, as " form: (N bytes)".
        line += QStringLiteral(" form: ") + (f.isEmpty() ? QStringLiteral("(%1 bytes)").arg(body.size()) : f);
    }
    // Escaping CR and LF keeps each request on one line of the log, even when a decoded value
    // holds a line break.
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    line.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return line;
}
