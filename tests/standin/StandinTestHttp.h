/*
 * Lets the standin tests talk to the servers as the app does. fetch() sends one GET, or a form
 * POST when a body is given, through one shared QNetworkAccessManager. It collects status, error,
 * body and Location into a Fetched. method() and uploadUrl() build content-server addresses from
 * Endpoints.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "Endpoints.h"
#include "StandinFixture.h"

// When finished is false the wait ran out and the reply was aborted; the other fields keep their
// defaults.
struct Fetched
{
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray location;
    // Returns an empty object when the body is empty, is not JSON, or is not a JSON object.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// One request through a real HTTP client; waits at most timeoutMs for the reply.
inline Fetched fetch(const QString &url, const QByteArray &form = QByteArray(), int timeoutMs = 5000)
{
    static QNetworkAccessManager *nam = new QNetworkAccessManager; // lives for the whole run
    QNetworkRequest request{QUrl(url)};
    // Redirects are not followed, so a 302 and its Location reach the caller.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply;
    // Only a null form means GET; an empty but non-null body such as "" still sends a POST.
    if (form.isNull()) {
        reply = nam->get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = nam->post(request, form);
    }
    Fetched out;
    StandinFixture::waitFor([&] { return reply->isFinished(); }, timeoutMs);
    out.finished = reply->isFinished();
    if (out.finished) {
        out.error = reply->error();
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.location = reply->rawHeader("Location");
    } else {
        reply->abort();
    }
    reply->deleteLater();
    return out;
}


// A content-server method address as the app builds it.
inline QString method(const QString &name, const QString &params = QString())
{
    // Every address carries the same device fields, imei=D1 among them, before the caller's
    // params.
    return Endpoints::contentInterface() + QStringLiteral("&m=") + name + QStringLiteral("&imei=D1&w=640&h=1136&device=iosjb")
           + (params.isEmpty() ? QString() : QLatin1Char('&') + params);
}

inline QString uploadUrl()
{
    return Endpoints::contentServer() + QStringLiteral("/index.php/mobile_interface/get_user_click_info");
}

