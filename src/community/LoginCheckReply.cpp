/*
 * Reads the account server's login answer by plain text search rather than a parser. Only the
 * single character after the first "result:" decides refusal. The reply is Accepted, with the
 * three found strings stored as they stand, only when all three pieces are found.
 */
#include "LoginCheckReply.h"

namespace {

// The text after the first `marker` up to the next `end`; false when either is missing.
bool between(const QString &text, const QString &marker, const QString &end, QString *out)
{
    const qsizetype start = text.indexOf(marker);
    if (start < 0)
        return false;
    const qsizetype from = start + marker.size();
    const qsizetype stop = text.indexOf(end, from);
    if (stop < 0)
        return false;
    *out = text.mid(from, stop - from);
    return true;
}

} // namespace

LoginCheckReply LoginCheckReply::parse(const QString &body)
{
    LoginCheckReply reply;
    const QString resultMarker = QStringLiteral("result:");
    const qsizetype at = body.indexOf(resultMarker);
    // Only one character is checked, so "result:1" and "result:10" both pass, while "result: 1"
    // and "result:0" are refused.
    if (at < 0 || at + resultMarker.size() >= body.size() || body.at(at + resultMarker.size()) != QLatin1Char('1'))
        return reply;
    reply.result = Result::NoAddress;
    QString ip, port, token;
    // Each search starts again from the beginning of the body. So `port:8080,` gives "8080"
    // wherever it sits, and the token must be followed directly by "}.
    if (!between(body, QStringLiteral("ip:\""), QStringLiteral("\""), &ip)
        || !between(body, QStringLiteral("port:"), QStringLiteral(","), &port)
        || !between(body, QStringLiteral("token:\""), QStringLiteral("\"}"), &token))
        return reply;
    reply.result = Result::Accepted;
    reply.ip = ip;
    reply.port = port;
    reply.token = token;
    return reply;
}
