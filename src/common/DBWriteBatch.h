#pragma once

#include <QString>

struct sqlite3;

// Runs every list writer of DBOperator that this thread calls for one database inside one
// transaction on one connection, from construction until commit(). Destroyed without a
// successful commit, it rolls back everything those writers wrote.
//
// A statement that fails because of its own row (a constraint such as a duplicate key, a
// value of the wrong kind) is logged and skipped as the writers always do. Any other failure
// (the database is read-only, full or locked, a table or column is missing) marks the
// batch failed, and so does SQLite ending the transaction itself (the writers then stop);
// commit() then rolls back and reports false, as it does when the COMMIT fails.
class DBWriteBatch
{
public:
    explicit DBWriteBatch(const QString &dbName);
    ~DBWriteBatch();
    DBWriteBatch(const DBWriteBatch &) = delete;
    DBWriteBatch &operator=(const DBWriteBatch &) = delete;

    // False when the database did not open or the transaction did not begin.
    bool isOpen() const { return m_db != nullptr; }
    bool failed() const { return m_failed; }
    // Commits when open and nothing failed, else rolls back. True when committed.
    bool commit();

    sqlite3 *handle() const { return m_db; }
    // The open batch of this thread for dbName, or null.
    static DBWriteBatch *active(const QString &dbName);
    // A statement of a writer failed with this SQLite result code.
    void noteFailure(int code);

private:
    void finish(bool keep);

    QString m_dbName;
    sqlite3 *m_db = nullptr;
    bool m_failed = false;
    DBWriteBatch *m_outer = nullptr;
};
