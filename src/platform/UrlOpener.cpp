#include "UrlOpener.h"

#include <QDesktopServices>
#include <QGuiApplication>

#include <optional>

#include "Environment.h"

namespace {
QList<QUrl> &opened()
{
    static QList<QUrl> list;
    return list;
}
std::optional<bool> &handoffSetting()
{
    static std::optional<bool> on;
    return on;
}
bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
} // namespace

bool UrlOpener::canOpenURL(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return isWebScheme(scheme) || Environment::instance().canOpenScheme(scheme);
}

bool UrlOpener::openURL(const QUrl &url)
{
    if (!canOpenURL(url))
        return false;
    opened().append(url);
    if (isWebScheme(url.scheme().toLower()) && desktopHandoffEnabled())
        QDesktopServices::openUrl(url);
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
