#pragma once

#include <QObject>

#include "StandinReply.h"
#include "StandinRequest.h"

class StandinServer;

// Web pages and pictures: the content server's update log ("index.php?/mobile_interface/
// get_update_log"), terms page (".../fuwu"), pages under /pages/ (activities, news, and
// pages for the in-app browser: title.html, first.html -> second.html, slow.html, and
// "fail", which drops the connection), pictures under /images/, the download page; the
// forum's pages; and the game web site's front page and strategy articles (/raiders/).
class PageService : public QObject
{
    Q_OBJECT
public:
    explicit PageService(StandinServer *server);

    // How long /pages/slow.html takes to answer (default 3000 ms).
    void setSlowPageDelay(int ms) { m_slowDelayMs = ms; }

private:
    StandinReply page(const QString &fixture) const;
    StandinReply contentPage(const StandinRequest &request) const;
    StandinReply picture(const StandinRequest &request) const;

    StandinServer *m_server;
    int m_slowDelayMs = 3000;
};
