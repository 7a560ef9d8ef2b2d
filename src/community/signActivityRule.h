#pragma once

#include <QPixmap>
#include <QString>

// One activity of the game web site's activity list, as the sign-in calendar shows it.
struct signActivityRule
{
    int sid = -1;         // "Id"
    QString name;         // "Name"
    QString imageUrl;     // the site's root, "/" and "Imageurl"; empty when that is empty
    int order = -1;       // "Order"
    QString linkUrl;      // "Link", opened from the bubble
    QString startTime;    // "Start", "yyyy-MM-dd HH:mm:ss"
    QString endTime;      // "End"
    QString info;         // "Info", shown in the bubble
    QPixmap image;        // the cached picture, when there is one
    int isTop = -1;       // "Istop"
};
