/*
 * Keeps two pending lists of shared ManagedObject pointers, inserts and deletions, and turns them
 * into SQLite statements over the coordinator's connection. A fetch builds a SELECT from the
 * entity's attributes, the predicate's SQL and the sort descriptors. It hides rows pending
 * deletion, pages with LIMIT and OFFSET, and wraps each row in a new ManagedObject carrying its
 * rowid. save writes the inserts, then the deletes, in one immediate transaction. Only after
 * COMMIT does it give inserted objects their rowids, set deleted ones to 0 and empty both lists.
 */
#include "ManagedObjectContext.h"

#include <QSet>

#include <sqlite3.h>

#include "PersistentStoreCoordinator.h"

namespace {

// The statement is finalized on every return path; sqlite3_finalize does nothing for a null
// statement, so a failed prepare is fine here too.
struct Statement
{
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

QString lastError(sqlite3 *db)
{
    return QStringLiteral("%1 (code %2)").arg(QString::fromUtf8(sqlite3_errmsg(db))).arg(sqlite3_errcode(db));
}

bool bindText(sqlite3_stmt *stmt, int index, const QString &value)
{
    // A null QString is bound as SQL NULL, so an attribute never set is stored as NULL, while an
    // empty but non-null string is stored as ''.
    if (value.isNull())
        return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this function returns.
    return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// Returns false so that callers can write "return setError(...)".
bool setError(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

ManagedObjectContext::ManagedObjectContext(PersistentStoreCoordinator *coordinator)
    : m_coordinator(coordinator)
{
}

ManagedObjectPtr ManagedObjectContext::insertNewObject(const QString &entityName)
{
    // Without a coordinator, or for an entity the model lacks, nothing becomes pending.
    if (!m_coordinator || !m_coordinator->model().entity(entityName))
        return nullptr;
    auto object = std::make_shared<ManagedObject>(entityName);
    m_inserted.append(object);
    return object;
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr &object)
{
    if (!object)
        return;
    // A pending insert was never stored, so dropping it from the list is the whole deletion.
    if (m_inserted.removeAll(object) > 0)
        return;
    // An id of 0 means the object was never stored or its deletion was already saved, so there is
    // nothing to delete.
    if (object->objectId() <= 0)
        return;
    // Duplicates are matched by entity and rowid, so two objects fetched separately for the same
    // row are queued once.
    for (const ManagedObjectPtr &pending : std::as_const(m_deleted)) {
        if (pending->entityName() == object->entityName() && pending->objectId() == object->objectId())
            return;
    }
    m_deleted.append(object);
}

void ManagedObjectContext::rollback()
{
    m_inserted.clear();
    m_deleted.clear();
}

bool ManagedObjectContext::executeFetchRequest(const FetchRequest &request, QList<ManagedObjectPtr> *result,
                                               QString *error) const
{
    // The result is cleared first so that every failure below leaves it empty.
    result->clear();
    if (!m_coordinator || !m_coordinator->hasStore())
        return setError(error, QStringLiteral("no store"));
    const EntityDescription *entity = m_coordinator->model().entity(request.entityName);
    if (!entity)
        return setError(error, QStringLiteral("unknown entity \"%1\"").arg(request.entityName));

    QString where;
    QVariantList binds;
    if (!request.predicate.toSql(entity->attributes, &where, &binds))
        return setError(error, QStringLiteral("the predicate names an attribute %1 does not have").arg(entity->name));

    QStringList order;
    // Sort keys are checked against the attributes before being quoted into the SQL. The rowid
    // tiebreak follows the last key's direction: sorting by name descending gives ORDER BY "name"
    // DESC, rowid DESC; with no descriptors it is rowid ASC.
    bool lastAscending = true;
    for (const SortDescriptor &sort : request.sortDescriptors) {
        if (!entity->attributes.contains(sort.key))
            return setError(error, QStringLiteral("unknown sort key \"%1\"").arg(sort.key));
        order << QStringLiteral("\"%1\" %2").arg(sort.key, sort.ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
        lastAscending = sort.ascending;
    }
    order << (lastAscending ? QStringLiteral("rowid ASC") : QStringLiteral("rowid DESC"));

    // Objects deleted here but not saved are left out before the window is taken.
    QStringList columns;
    for (const QString &attr : entity->attributes)
        columns << QStringLiteral("\"%1\"").arg(attr);
    QString sql = QStringLiteral("SELECT rowid, %1 FROM \"%2\" WHERE (%3)")
                      .arg(columns.join(QStringLiteral(", ")), entity->name, where);
    // Pending deletions are excluded in the WHERE clause, before LIMIT and OFFSET, so a page of 10
    // still yields 10 rows when some matching rows are pending deletion.
    QList<qint64> hidden;
    for (const ManagedObjectPtr &pending : m_deleted) {
        if (pending->entityName() == entity->name)
            hidden << pending->objectId();
    }
    if (!hidden.isEmpty()) {
        // One placeholder per id: three hidden rows give "rowid NOT IN (?,?,?)", and the ids are
        // bound after the predicate's values.
        sql += QStringLiteral(" AND rowid NOT IN (%1)").arg(QStringList(hidden.size(), QStringLiteral("?")).join(QLatin1Char(',')));
        for (qint64 id : hidden)
            binds << id;
    }
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    sql += QStringLiteral(" LIMIT ? OFFSET ?");
    // SQLite reads a negative LIMIT as no limit, so a fetchLimit of 0 or less fetches every row; a
    // negative offset is clamped to 0.
    binds << (request.fetchLimit > 0 ? qint64(request.fetchLimit) : qint64(-1));
    binds << qint64(qMax(0, request.fetchOffset));

    sqlite3 *db = m_coordinator->connection();
    Statement st;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st.stmt, nullptr) != SQLITE_OK)
        return setError(error, lastError(db));
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds.at(i);
        // qint64 values (ids, limit, offset) bind as integers; any other value is bound as its
        // string form.
        const bool ok = v.typeId() == QMetaType::LongLong ? sqlite3_bind_int64(st.stmt, i + 1, v.toLongLong()) == SQLITE_OK
                                                           : bindText(st.stmt, i + 1, v.toString());
        if (!ok)
            return setError(error, lastError(db));
    }
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        auto object = std::make_shared<ManagedObject>(entity->name);
        object->m_objectId = sqlite3_column_int64(st.stmt, 0);
        for (int c = 0; c < entity->attributes.size(); ++c) {
            // Column 0 is the rowid, so attributes start at column 1. A NULL column leaves no
            // entry, and value() then gives a null string.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st.stmt, c + 1));
            if (text)
                object->m_values.insert(entity->attributes.at(c), QString::fromUtf8(text));
        }
        result->append(object);
    }
    // A step error discards the rows read so far.
    if (rc != SQLITE_DONE) {
        result->clear();
        return setError(error, lastError(db));
    }
    return true;
}

bool ManagedObjectContext::save(QString *error)
{
    // With nothing pending, save succeeds without touching the store, even when there is none.
    if (!hasChanges())
        return true;
    if (!m_coordinator || !m_coordinator->hasStore())
        return setError(error, QStringLiteral("no store"));
    sqlite3 *db = m_coordinator->connection();

    auto run = [db](const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    // BEGIN IMMEDIATE takes the write lock up front, so a competing writer makes save fail here
    // rather than partway through.
    if (!run("BEGIN IMMEDIATE"))
        return setError(error, lastError(db));
    // Every failure after BEGIN rolls back and leaves both lists untouched, so the same changes
    // can be saved again.
    auto fail = [&](const QString &why) {
        run("ROLLBACK");
        return setError(error, why);
    };

    QList<qint64> newIds;
    for (const ManagedObjectPtr &object : std::as_const(m_inserted)) {
        // The entity is looked up again; it was known to the model when insertNewObject created
        // the object.
        const EntityDescription *entity = m_coordinator->model().entity(object->entityName());
        const QHash<QString, QString> values = object->m_values;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // setValue accepts any key, so a value under a key the entity lacks fails the whole
            // save.
            if (!entity->attributes.contains(it.key()))
                return fail(QStringLiteral("%1 has no attribute \"%2\"").arg(entity->name, it.key()));
        }
        QStringList columns;
        for (const QString &attr : entity->attributes)
            columns << QStringLiteral("\"%1\"").arg(attr);
        // Every attribute gets a column; attributes without a value are bound as NULL.
        const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                .arg(entity->name, columns.join(QStringLiteral(", ")),
                                     QStringList(entity->attributes.size(), QStringLiteral("?")).join(QLatin1Char(',')));
        Statement st;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st.stmt, nullptr) != SQLITE_OK)
            return fail(lastError(db));
        for (int c = 0; c < entity->attributes.size(); ++c) {
            if (!bindText(st.stmt, c + 1, values.value(entity->attributes.at(c))))
                return fail(lastError(db));
        }
        if (sqlite3_step(st.stmt) != SQLITE_DONE)
            return fail(lastError(db));
        // Ids are collected in the order of m_inserted and handed out only after COMMIT, so a
        // rolled-back save leaves the objects at 0.
        newIds << sqlite3_last_insert_rowid(db);
    }
    for (const ManagedObjectPtr &object : std::as_const(m_deleted)) {
        const QString sql = QStringLiteral("DELETE FROM \"%1\" WHERE rowid = ?").arg(object->entityName());
        Statement st;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st.stmt, nullptr) != SQLITE_OK)
            return fail(lastError(db));
        sqlite3_bind_int64(st.stmt, 1, object->objectId());
        if (sqlite3_step(st.stmt) != SQLITE_DONE)
            return fail(lastError(db));
    }
    if (!run("COMMIT"))
        return fail(lastError(db));

    // newIds[i] belongs to m_inserted[i], because both loops walk the same list in order.
    for (int i = 0; i < m_inserted.size(); ++i)
        m_inserted.at(i)->m_objectId = newIds.at(i);
    // A deleted object goes back to id 0, so deleting it again is ignored.
    for (const ManagedObjectPtr &object : std::as_const(m_deleted))
        object->m_objectId = 0;
    m_inserted.clear();
    m_deleted.clear();
    return true;
}
