#pragma once

#include <QList>
#include <QUrl>

#include <functional>

// Opening an address with the app that handles its scheme. "http" and "https" go to the
// desktop's browser; a store link ("itms-apps", "itms") goes there too, as the https page
// of the same address, unless a store app is installed; any other scheme opens only when
// an app for it is installed (Environment::installedSchemes). Every address that was
// opened is recorded, so tests can see what the app handed on. When the hand-off to the
// desktop is off (it is off by default on the offscreen platform, as in a headless run) or
// the desktop has no browser, the address the browser would have had is written to the log
// instead. Tests also turn the hand-off off, or put a handler of their own in its place.
class UrlOpener
{
public:
    static bool canOpenURL(const QUrl &url);
    // True when the address was handed on.
    static bool openURL(const QUrl &url);

    // The address the desktop's browser gets for url, or an empty one when the address
    // goes to an installed app (or nowhere).
    static QUrl desktopAddress(const QUrl &url);

    static QList<QUrl> openedUrls();
    static void clearOpenedUrls();

    static bool desktopHandoffEnabled();
    static void setDesktopHandoffEnabled(bool on);
    // What hands an address to the desktop (QDesktopServices by default; an empty function
    // restores it). It answers false when nothing took the address.
    static void setDesktopHandler(std::function<bool(const QUrl &)> handler);
};
