#include "StandinReply.h"

namespace {

// Only the statuses these factories produce get their usual phrase; any other code, such as 401 or
// 405, is sent with the word "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

StandinReply StandinReply::json(const QByteArray &text)
{
    StandinReply r;
    r.body = text;
    return r;
}

StandinReply StandinReply::json(const QJsonDocument &doc)
{
    return json(doc.toJson(QJsonDocument::Compact));
}

StandinReply StandinReply::html(const QByteArray &text)
{
    StandinReply r;
    r.contentType = "text/html; charset=utf-8";
    r.body = text;
    return r;
}

StandinReply StandinReply::file(const QByteArray &bytes, const QByteArray &contentType)
{
    StandinReply r;
    r.contentType = contentType;
    r.body = bytes;
    return r;
}

StandinReply StandinReply::redirect(const QByteArray &location)
{
    // Keeps html()'s content type and adds Location as an extra header, which toHttp() writes
    // after Content-Length.
    StandinReply r = html("<html><body>moved</body></html>");
    r.status = 302;
    r.headers.append({"Location", location});
    return r;
}

StandinReply StandinReply::notFound()
{
    StandinReply r = html("<html><head><title>404</title></head><body>not found</body></html>");
    r.status = 404;
    return r;
}

StandinReply StandinReply::serverError()
{
    StandinReply r = html("<html><head><title>500</title></head><body>server error</body></html>");
    r.status = 500;
    return r;
}

StandinReply StandinReply::dropped()
{
    StandinReply r;
    r.drop = true;
    return r;
}

QByteArray StandinReply::toHttp() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    // Every reply closes the connection, and Content-Length marks where the body ends.
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}
