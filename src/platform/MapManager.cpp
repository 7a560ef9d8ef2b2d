/*
 * Checks a key's form to start a manager, counts every start call, matched or not, in a
 * process-wide counter, and keeps the service URL with its trailing slashes stripped.
 */
#include "MapManager.h"

#include <QRegularExpression>

namespace {
int g_starts = 0;
QString g_serviceUrl = QStringLiteral("http://127.0.0.1:18085");
}

bool MapManager::start(const QString &key)
{
    ++g_starts;
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    m_started = form.match(key).hasMatch();
    return m_started;
}

int MapManager::startCount()
{
    return g_starts;
}

void MapManager::resetStartCount()
{
    g_starts = 0;
}

QString MapManager::serviceUrl()
{
    return g_serviceUrl;
}

void MapManager::setServiceUrl(const QString &url)
{
    QString u = url;
    while (u.endsWith(QLatin1Char('/')))
        u.chop(1);
    g_serviceUrl = u;
}
