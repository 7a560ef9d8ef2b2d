#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrlQuery>

// One request as a stand-in service received it.
struct StandinRequest
{
    QString service;     // "content", "tweibo", ...
    QByteArray verb;     // "GET", "POST"
    QString path;        // decoded path, e.g. "/index.php"
    QUrlQuery query;     // fully decoded query items
    QByteArray body;     // raw body
    QUrlQuery form;      // the body read as a URL-encoded form ("+" is a blank)
    QString key;         // what the request asks for: the content method (m=), else the path without "/"
    QDateTime receivedAt;

    QString queryValue(const QString &name) const;
    QString formValue(const QString &name) const;

    // "service VERB /path?query form", with secret values shown as "***".
    QString logLine() const;

    static bool isSecretName(const QString &name);
    static QUrlQuery parseForm(const QByteArray &body);
};
