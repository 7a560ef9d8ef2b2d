#pragma once

#include <QString>

#include "ManagedObjectModel.h"

struct sqlite3;

// Joins an object model to its store: one SQLite file with a table per entity (a text
// column per attribute). The file is opened once and stays open while the coordinator
// lives; contexts over the coordinator read and write through it, on the main thread.
class PersistentStoreCoordinator
{
public:
    explicit PersistentStoreCoordinator(ManagedObjectModel model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator &) = delete;
    PersistentStoreCoordinator &operator=(const PersistentStoreCoordinator &) = delete;

    // Opens (or creates) the store file and makes the entity tables it lacks. False with a
    // reason when the file cannot be opened or is not a database; the coordinator then has
    // no store.
    bool addSQLiteStore(const QString &path, QString *error = nullptr);
    bool hasStore() const { return m_db != nullptr; }
    QString storePath() const { return m_path; }
    const ManagedObjectModel &model() const { return m_model; }

private:
    friend class ManagedObjectContext;
    sqlite3 *connection() const { return m_db; }
    void close();

    ManagedObjectModel m_model;
    QString m_path;
    sqlite3 *m_db = nullptr;
};
