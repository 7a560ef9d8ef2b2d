#pragma once

#include <QList>
#include <QUrl>

// Opening an address with the app that handles its scheme. "http" and "https" go to the
// desktop's browser; any other scheme opens only when an app for it is installed
// (Environment::installedSchemes). Every address that was opened is recorded, so tests
// can see what the app handed on; tests also turn the hand-off to the desktop off (it is
// off by default on the offscreen platform).
class UrlOpener
{
public:
    static bool canOpenURL(const QUrl &url);
    // True when the address was handed on.
    static bool openURL(const QUrl &url);

    static QList<QUrl> openedUrls();
    static void clearOpenedUrls();

    static bool desktopHandoffEnabled();
    static void setDesktopHandoffEnabled(bool on);
};
