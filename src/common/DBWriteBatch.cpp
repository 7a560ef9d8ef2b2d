#include "DBWriteBatch.h"

#include <QtGlobal>

#include <sqlite3.h>

#include "DBOperator.h"

namespace {

thread_local DBWriteBatch *t_current = nullptr;

// Failures that belong to one row: the writer skips that row and the list goes on.
bool isRowFailure(int code)
{
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return true;
    default:
        return false;
    }
}

} // namespace

DBWriteBatch::DBWriteBatch(const QString &dbName)
    : m_dbName(dbName)
{
    DBOperator::setup(&m_db, dbName);
    if (!m_db)
        return;
    // Readers on other threads may hold the database for a moment: setup() gives the
    // connection the busy time-out every connection has.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) {
        DBOperator::checkError(m_db);
        DBOperator::teardown(m_db);
        m_db = nullptr;
        return;
    }
    m_outer = t_current;
    t_current = this;
}

DBWriteBatch::~DBWriteBatch()
{
    finish(false);
}

DBWriteBatch *DBWriteBatch::active(const QString &dbName)
{
    for (DBWriteBatch *b = t_current; b; b = b->m_outer) {
        if (b->m_dbName == dbName)
            return b;
    }
    return nullptr;
}

void DBWriteBatch::noteFailure(int code)
{
    if (!isRowFailure(code))
        m_failed = true;
}

bool DBWriteBatch::commit()
{
    if (!m_db)
        return false;
    // A transaction that SQLite ended itself has nothing left to commit.
    if (sqlite3_get_autocommit(m_db))
        m_failed = true;
    const bool keep = !m_failed;
    finish(keep);
    return keep && !m_failed;
}

void DBWriteBatch::finish(bool keep)
{
    if (!m_db)
        return;
    if (t_current == this)
        t_current = m_outer;
    if (keep && sqlite3_exec(m_db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) {
        DBOperator::checkError(m_db);
        m_failed = true;
        keep = false;
    }
    if (!keep && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    DBOperator::teardown(m_db);
    m_db = nullptr;
}
