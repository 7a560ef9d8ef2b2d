// Access core: working copies, connections, error log, bound queries, list writers.
#include "DBOperator.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <atomic>

#include <sqlite3.h>

#include "CommonUtil.h"
#include "DBWriteBatch.h"
#include "Environment.h"

namespace {

// How long a connection waits for another connection's lock before it gives up.
std::atomic<int> g_busyTimeoutMs{DBOperator::kDefaultBusyTimeoutMs};

void logError(int code, const char *message)
{
    qWarning("Err %d: %s", code, message ? message : "");
}

// Copies the bundle's database to the working path: first to a temporary name in the
// same folder, renamed on success, so a failed copy never leaves a partial database.
void copyFromBundle(const QString &dbName, const QString &workingPath)
{
    const qsizetype dot = dbName.lastIndexOf(QLatin1Char('.'));
    const QString resource = dot > 0
        ? Environment::instance().bundleResourcePath(dbName.left(dot), dbName.mid(dot + 1))
        : Environment::instance().bundleResourcePath(dbName, QString());
    if (resource.isEmpty())
        return;
    const QString temp = workingPath + QStringLiteral(".copy-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QFile::copy(resource, temp)) {
        QFile::remove(temp);
        return;
    }
    QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner);
    // Another thread may have put its copy in place meanwhile; that one stays.
    if (!QFile::rename(temp, workingPath))
        QFile::remove(temp);
}

int bindValues(sqlite3_stmt *stmt, const DBValues &values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(stmt, i + 1);
            break;
        case QMetaType::Int:
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, i + 1, v.toInt());
            break;
        case QMetaType::LongLong:
        case QMetaType::UInt:
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
            break;
        default: {
            const QByteArray utf8 = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace

// ---- DBOperator: connections ------------------------------------------------------------

QString DBOperator::workingPath(const QString &dbName)
{
    return QStringLiteral("%1/%2").arg(CommonUtil::getAppPrivateDirectory(), dbName);
}

void DBOperator::setup(sqlite3 **db, const QString &dbName)
{
    *db = nullptr;
    if (dbName.isEmpty())
        return;
    const QString path = workingPath(dbName);
    if (!QFileInfo::exists(path))
        copyFromBundle(dbName, path);
    if (!QFileInfo::exists(path))
        return;
    // Read-write without create: a working copy that vanished never becomes an empty file.
    sqlite3 *conn = nullptr;
    const QByteArray native = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(native.constData(), &conn,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        logError(rc, conn ? sqlite3_errmsg(conn) : sqlite3_errstr(rc));
        sqlite3_close(conn);
        return;
    }
    // Readers on other threads, the write batch and the chat store share these files: wait
    // for their locks instead of failing at once.
    sqlite3_busy_timeout(conn, g_busyTimeoutMs.load());
    *db = conn;
}

int DBOperator::busyTimeout()
{
    return g_busyTimeoutMs.load();
}

void DBOperator::setBusyTimeout(int ms)
{
    g_busyTimeoutMs.store(ms >= 0 ? ms : kDefaultBusyTimeoutMs);
}

void DBOperator::teardown(sqlite3 *db)
{
    if (db)
        sqlite3_close_v2(db);
}

void DBOperator::checkError(sqlite3 *db)
{
    if (!db)
        return;
    const int code = sqlite3_errcode(db);
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        logError(code, sqlite3_errmsg(db));
}

bool DBOperator::writeList(const QString &dbName, qsizetype count,
                           const std::function<DBStatement(qsizetype)> &statementAt)
{
    // Inside a write batch of this thread the list joins the batch's transaction.
    DBWriteBatch *batch = DBWriteBatch::active(dbName);
    std::optional<DBConnection> own;
    sqlite3 *db = nullptr;
    if (batch) {
        db = batch->handle();
    } else {
        own.emplace(dbName);
        if (!*own)
            return false;
        db = own->handle();
        if (sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) {
            checkError(db);
            return false;
        }
    }
    // SQLite ends a transaction on its own after some failures (a full disk, an I/O error,
    // no memory, a lock it could not wait out, a trigger's ROLLBACK). Whatever ran in it is
    // gone then, and a later statement would commit on its own: the list ends as failed.
    const auto transactionLost = [db] { return sqlite3_get_autocommit(db) != 0; };
    if (batch && (batch->failed() || transactionLost())) {
        batch->noteFailure(SQLITE_ABORT);
        return false;
    }
    bool last = false;
    bool lost = false;
    // Entries of one list usually share their SQL: prepare it once per operation.
    QByteArray preparedSql;
    sqlite3_stmt *stmt = nullptr;
    for (qsizetype i = 0; i < count && !lost; ++i) {
        const DBStatement st = statementAt(i);
        if (st.sql.isEmpty() && st.unusable.isEmpty())
            continue;  // the entry is skipped
        if (!st.unusable.isEmpty()) {
            logError(SQLITE_ERROR, st.unusable.toUtf8().constData());
            last = false;
            continue;
        }
        const QByteArray sql = st.sql.toUtf8();
        if (!stmt || sql != preparedSql) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
            preparedSql = sql;
            if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
                checkError(db);
                if (batch)
                    batch->noteFailure(sqlite3_errcode(db));
                sqlite3_finalize(stmt);
                stmt = nullptr;
                last = false;
                lost = transactionLost();
                continue;
            }
        } else {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
        const int bound = bindValues(stmt, st.values);
        const int rc = bound == SQLITE_OK ? sqlite3_step(stmt) : bound;
        last = (rc == SQLITE_DONE || rc == SQLITE_ROW);
        if (!last) {
            checkError(db);
            if (batch)
                batch->noteFailure(rc);
            // A failed step leaves the statement to be reset before its next use.
            sqlite3_reset(stmt);
            lost = transactionLost();
        }
    }
    sqlite3_finalize(stmt);
    if (lost) {
        logError(SQLITE_ABORT, "the transaction was rolled back; the rest of the list is not written");
        if (batch)
            batch->noteFailure(SQLITE_ABORT);
        return false;
    }
    if (!batch) {
        if (sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // Not committed (a reader held the file past the busy time-out, the disk is
            // full): nothing of the list is kept.
            checkError(db);
            if (!transactionLost())
                sqlite3_exec(db, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
            return false;
        }
    }
    return last;
}

// ---- DBConnection -------------------------------------------------------------------------

DBConnection::DBConnection(const QString &dbName)
{
    DBOperator::setup(&m_db, dbName);
}

DBConnection::~DBConnection()
{
    DBOperator::teardown(m_db);
}

// ---- DBQuery ------------------------------------------------------------------------------

DBQuery::DBQuery(sqlite3 *db, const char *sql, const DBValues &values)
    : m_db(db)
{
    prepare(QByteArray::fromRawData(sql, qstrlen(sql)), values);
}

DBQuery::DBQuery(sqlite3 *db, const QString &sql, const DBValues &values)
    : m_db(db)
{
    prepare(sql.toUtf8(), values);
}

void DBQuery::prepare(const QByteArray &sql, const DBValues &values)
{
    if (!m_db)
        return;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        DBOperator::checkError(m_db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        return;
    }
    if (bindValues(m_stmt, values) != SQLITE_OK) {
        DBOperator::checkError(m_db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

DBQuery::~DBQuery()
{
    sqlite3_finalize(m_stmt);
}

bool DBQuery::next()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        DBOperator::checkError(m_db);
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    return false;
}

int DBQuery::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString DBQuery::columnName(int index) const
{
    if (!m_stmt || index < 0 || index >= sqlite3_column_count(m_stmt))
        return {};
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

int DBQuery::column(const QString &name) const
{
    if (!m_stmt)
        return -1;
    if (m_columns.isEmpty()) {
        const int n = sqlite3_column_count(m_stmt);
        for (int i = 0; i < n; ++i) {
            const QString key = QString::fromUtf8(sqlite3_column_name(m_stmt, i)).toLower();
            if (!m_columns.contains(key))
                m_columns.insert(key, i);
        }
    }
    return m_columns.value(name.toLower(), -1);
}

QString DBQuery::text(int index) const
{
    if (!m_stmt || index < 0 || index >= sqlite3_column_count(m_stmt))
        return QStringLiteral("");
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    if (!data)
        return QStringLiteral("");
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, index));
}

int DBQuery::integer(int index) const
{
    if (!m_stmt || index < 0 || index >= sqlite3_column_count(m_stmt))
        return 0;
    return sqlite3_column_int(m_stmt, index);
}

double DBQuery::real(int index) const
{
    if (!m_stmt || index < 0 || index >= sqlite3_column_count(m_stmt))
        return 0;
    return sqlite3_column_double(m_stmt, index);
}

bool DBQuery::isNull(int index) const
{
    if (!m_stmt || index < 0 || index >= sqlite3_column_count(m_stmt))
        return true;
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}
