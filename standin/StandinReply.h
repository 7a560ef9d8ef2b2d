#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>

// What a stand-in route answers.
struct StandinReply
{
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;      // answer after this long (the slow page)
    bool drop = false;    // close the connection without answering (a failing address)

    static StandinReply json(const QByteArray &text);
    static StandinReply json(const QJsonDocument &doc);
    static StandinReply html(const QByteArray &text);
    static StandinReply file(const QByteArray &bytes, const QByteArray &contentType);
    static StandinReply redirect(const QByteArray &location);
    static StandinReply notFound();
    static StandinReply serverError();
    static StandinReply dropped();

    QByteArray toHttp() const;
};
