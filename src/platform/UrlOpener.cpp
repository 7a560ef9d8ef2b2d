/*
 * Decides where an address goes and records each one opened. desktopAddress() maps web addresses,
 * and store links when no store app is installed, to a page for the desktop browser. canOpenURL()
 * accepts such an address or any scheme with an installed app. openURL() records the address, then
 * hands the page to the test handler or to QDesktopServices, unless hand-off is off.
 */
#include "UrlOpener.h"

#include <QDesktopServices>
#include <QGuiApplication>

#include <optional>

#include "Environment.h"
#include "Log.h"

namespace {
QList<QUrl> &opened()
{
    static QList<QUrl> list;
    return list;
}
std::optional<bool> &handoffSetting()
{
    // Empty until set; while empty, desktopHandoffEnabled() decides from the platform name.
    static std::optional<bool> on;
    return on;
}
std::function<bool(const QUrl &)> &handler()
{
    static std::function<bool(const QUrl &)> h;
    return h;
}
bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
bool isStoreScheme(const QString &scheme)
{
    return scheme == QLatin1String("itms-apps") || scheme == QLatin1String("itms");
}
} // namespace

QUrl UrlOpener::desktopAddress(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (isWebScheme(scheme))
        return url;
    // A store link needs a host to become a web page; its scheme is swapped to https and the rest
    // is kept.
    if (isStoreScheme(scheme) && !Environment::instance().canOpenScheme(scheme) && !url.host().isEmpty()) {
        QUrl page(url);
        page.setScheme(QStringLiteral("https"));
        return page;
    }
    return {};
}

bool UrlOpener::canOpenURL(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    // Schemes are compared in lower case, so "HTTP" counts as web.
    return desktopAddress(url).isValid() || Environment::instance().canOpenScheme(url.scheme().toLower());
}

bool UrlOpener::openURL(const QUrl &url)
{
    if (!canOpenURL(url))
        return false;
    // Recorded before any hand-off, including addresses meant for installed apps.
    opened().append(url);
    // Addresses handed to other apps (maps, dialler, share kits) leave a line in the log.
    if (!isWebScheme(url.scheme().toLower()))
        qCInfo(lcPlatform, "UrlOpener: open %s", qUtf8Printable(Log::maskSecrets(url.toString())));
    const QUrl page = desktopAddress(url);
    // An address for an installed app ends here: it is recorded and logged, but not opened.
    if (!page.isValid())
        return true;
    if (!desktopHandoffEnabled()) {
        // A headless run has no browser to take it: the address goes to the log instead.
        qCInfo(lcPlatform, "UrlOpener: no desktop browser in this run; the address: %s",
               qUtf8Printable(Log::maskSecrets(page.toString(QUrl::RemoveUserInfo))));
        return true;
    }
    const bool taken = handler() ? handler()(page) : QDesktopServices::openUrl(page);
    if (!taken)
        qCWarning(lcPlatform).noquote() << "no desktop browser took" << Log::maskSecrets(page.toString(QUrl::RemoveUserInfo));
    // True even when no browser took the page; only the warning tells.
    return true;
}

QList<QUrl> UrlOpener::openedUrls()
{
    return opened();
}

void UrlOpener::clearOpenedUrls()
{
    opened().clear();
}

bool UrlOpener::desktopHandoffEnabled()
{
    if (handoffSetting().has_value())
        return *handoffSetting();
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

void UrlOpener::setDesktopHandoffEnabled(bool on)
{
    handoffSetting() = on;
}

void UrlOpener::setDesktopHandler(std::function<bool(const QUrl &)> h)
{
    handler() = std::move(h);
}
