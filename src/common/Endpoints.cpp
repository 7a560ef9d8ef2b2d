/*
 * Resolves each outside server's base address in a fixed order: a test override stored through
 * setOverride wins, then the endpoint's environment variable, then the loopback default on its
 * port. All lookups share one function-local map of overrides, keyed by the environment variable's
 * name. The chat server takes the same order but has no scheme and no trimming.
 */
#include "Endpoints.h"

#include <QHash>

namespace Endpoints {
namespace {

QHash<QString, QString> &overrides()
{
    static QHash<QString, QString> map;
    return map;
}

QString endpoint(const char *envName, int defaultPort)
{
    const QString name = QString::fromLatin1(envName);
    const QString o = overrides().value(name);
    if (!o.isEmpty())
        return o;
    QString v = qEnvironmentVariable(envName);
    if (!v.isEmpty()) {
        while (v.endsWith(QLatin1Char('/')))
            v.chop(1);
        return v;
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(defaultPort);
}

} // namespace

QString contentServer() { return endpoint("SHUANGLAN_CONTENT_SERVER", kContentPort); }
QString accountServer() { return endpoint("SHUANGLAN_ACCOUNT_SERVER", kAccountPort); }
QString gameWebSite() { return endpoint("SHUANGLAN_GAME_WEB", kGameWebPort); }
QString forum() { return endpoint("SHUANGLAN_FORUM", kForumPort); }
QString mapsService() { return endpoint("SHUANGLAN_MAPS_SERVICE", kMapsPort); }
QString tencentWeibo() { return endpoint("SHUANGLAN_TWEIBO_SERVER", kTencentWeiboPort); }

QString chatServer()
{
    const QString o = overrides().value(QStringLiteral("SHUANGLAN_CHAT_SERVER"));
    if (!o.isEmpty())
        return o;
    const QString v = qEnvironmentVariable("SHUANGLAN_CHAT_SERVER");
    // The environment value is returned as set: trailing slashes stay, and the default is
    // "host:port" with no scheme.
    return v.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(kChatPort) : v;
}

QString contentInterface() { return contentServer() + QStringLiteral("/index.php?c=mobile_interface"); }

void setOverride(const QString &name, const QString &value)
{
    // An empty value removes the entry instead of storing it; lookups already treat an empty
    // override as absent.
    if (value.isEmpty())
        overrides().remove(name);
    else
        overrides().insert(name, value);
}

void clearOverrides() { overrides().clear(); }

} // namespace Endpoints
