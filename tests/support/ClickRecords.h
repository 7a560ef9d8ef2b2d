#pragma once

#include <QList>
#include <QStringList>

#include "DBOperator.h"

// The click ids the app has recorded since the last clearClicks(), oldest first.
inline QStringList clicks()
{
    QStringList ids;
    for (const clickRule &c : DBOperator::getClickRecord())
        ids << c.butId;
    return ids;
}

// Forgets every recorded click, so a test sees only its own.
inline void clearClicks()
{
    QList<qint64> rows;
    DBOperator::getClickRecord(&rows);
    if (!rows.isEmpty())
        DBOperator::deleteStatisticData(rows);
}
