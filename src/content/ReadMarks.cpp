/*
 * Keeps a comma-separated list of read ids in UserDefaults under one key, pruned on each
 * first-page load to the ids that page showed.
 */
#include "ReadMarks.h"

#include "UserDefaults.h"

ReadMarks::ReadMarks(const QString &key, bool firstPage) : m_key(key), m_firstPage(firstPage)
{
    if (m_firstPage)
        m_stored = UserDefaults::standard().stringValue(m_key).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

bool ReadMarks::isRead(const QString &id)
{
    // Beyond the first page every id counts as read and nothing is kept.
    if (!m_firstPage)
        return true;
    // Whole ids only: "12" is not read because "112" is.
    if (m_stored.isEmpty() || !m_stored.contains(id))
        return false;
    // Each id found is kept once, so store() writes back only the stored ids the first page
    // showed; stored ",5,12" with 12 and 7 shown becomes ",12".
    if (!m_kept.contains(id))
        m_kept.append(id);
    return true;
}

void ReadMarks::store()
{
    if (m_firstPage)
        UserDefaults::standard().setString(m_key, m_kept.isEmpty() ? QString() : QLatin1Char(',') + m_kept.join(QLatin1Char(',')));
}

void ReadMarks::markOpened(const QString &key, const QString &id)
{
    UserDefaults &defaults = UserDefaults::standard();
    // Only an existing key grows, so this never starts a list.
    if (defaults.contains(key))
        defaults.setString(key, defaults.stringValue(key) + QLatin1Char(',') + id);
}

void ReadMarks::storeLastTime(const QString &key, const QString &time)
{
    // An empty time leaves the previous value in place.
    if (!time.isEmpty())
        UserDefaults::standard().setString(key, time);
}
