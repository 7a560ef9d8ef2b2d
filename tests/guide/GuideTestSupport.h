#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include "DBOperator.h"

// Helpers shared by the game guide's screen tests.
namespace guidetest {

// Click ids recorded since the last clearClicks(), oldest first.
inline QStringList clicks()
{
    QStringList ids;
    for (const clickRule &c : DBOperator::getClickRecord())
        ids << c.butId;
    return ids;
}

inline void clearClicks()
{
    QList<qint64> rows;
    DBOperator::getClickRecord(&rows);
    if (!rows.isEmpty())
        DBOperator::deleteStatisticData(rows);
}

// Starts the next test from the bundle's game database again.
inline void resetGameDatabase() { QFile::remove(DBOperator::workingPath(QStringLiteral("sldata.db"))); }

// Runs SQL on the working copy of the game database.
inline bool execGameSql(const QString &sql)
{
    sqlite3 *db = nullptr;
    DBOperator::setup(&db, QStringLiteral("sldata.db"));
    if (!db)
        return false;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    DBOperator::teardown(db);
    return rc == SQLITE_OK;
}

} // namespace guidetest
