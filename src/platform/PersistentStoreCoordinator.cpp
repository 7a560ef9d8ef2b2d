/*
 * Opens one SQLite file for a model and makes sure every entity has its table and indexes.
 * addSQLiteStore drops any earlier connection, creates the file's folder, opens the file, then
 * runs all the table and index statements as one script inside a transaction. On any failure the
 * connection is closed, so hasStore() is false. The raw handle stays open until close() or
 * destruction and is handed to ManagedObjectContext through connection().
 */
#include "PersistentStoreCoordinator.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

PersistentStoreCoordinator::PersistentStoreCoordinator(ManagedObjectModel model)
    : m_model(std::move(model))
{
}

PersistentStoreCoordinator::~PersistentStoreCoordinator()
{
    close();
}

void PersistentStoreCoordinator::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool PersistentStoreCoordinator::addSQLiteStore(const QString &path, QString *error)
{
    // Adding a store again first releases the previous connection, so only one handle is ever
    // held.
    close();
    // Each failure path reports through here, so the coordinator never keeps a half-prepared
    // connection.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        close();
        return false;
    };
    if (m_model.isEmpty())
        return fail(QStringLiteral("the model has no entities"));
    QDir().mkpath(QFileInfo(path).absolutePath());

    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Stored even when opening fails, because SQLite may still return a handle that must be
    // closed; fail() closes it.
    m_db = db;
    if (rc != SQLITE_OK)
        return fail(QStringLiteral("cannot open store %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db))));
    // A locked database is retried for up to 2000 ms before a statement gives SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 2000);
    // A store left readable by others by an earlier version becomes private; its journals
    // follow its mode.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // All the statements run in one transaction, and IF NOT EXISTS lets the script run against a
    // store that already has some of its tables.
    QString ddl = QStringLiteral("BEGIN;");
    for (const EntityDescription &entity : m_model.entities()) {
        QStringList columns;
        for (const QString &attr : entity.attributes)
            columns << QStringLiteral("\"%1\" TEXT").arg(attr);
        ddl += QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2);").arg(entity.name, columns.join(QStringLiteral(", ")));
        // A store made before an index was in the model gains it here.
        for (const QStringList &index : entity.indexes) {
            QStringList quoted;
            for (const QString &attr : index)
                quoted << QStringLiteral("\"%1\"").arg(attr);
            // For an entity "Note" with index ["a", "b"], this makes index "Note_a_b" on "Note"
            // ("a", "b").
            ddl += QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1_%2\" ON \"%1\" (%3);")
                       .arg(entity.name, index.join(QLatin1Char('_')), quoted.join(QStringLiteral(", ")));
        }
    }
    ddl += QStringLiteral("COMMIT;");
    char *message = nullptr;
    if (sqlite3_exec(m_db, ddl.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString why = QStringLiteral("cannot prepare store %1: %2").arg(path, QString::fromUtf8(message));
        // SQLite allocates the message, so it is copied into the reason before being freed.
        sqlite3_free(message);
        return fail(why);
    }
    m_path = path;
    return true;
}
