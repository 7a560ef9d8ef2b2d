#pragma once

#include <QObject>

#include "StandinReply.h"
#include "StandinRequest.h"

class StandinServer;

// The content server's news list "get_news_lists": the entries of
// fixtures/content/get_news_lists.json, newest first, ten to a page ("page=N", from 1; a
// page past the end has an empty list). Links point at /pages/news_ID.html; a few are
// written with their slashes escaped twice ("http:\/\/..." once decoded), as older news
// pages of the server are. Replies and faults can be changed through the StandinServer
// under the key "get_news_lists".
class NewsService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    explicit NewsService(StandinServer *server);

    // Every entry of the fixture, as the reply lists them.
    int entryCount() const;

private:
    StandinReply newsList(const StandinRequest &request) const;
    QByteArray fixtureText() const;

    StandinServer *m_server;
};
