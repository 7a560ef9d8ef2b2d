#pragma once

#include <QList>
#include <QString>

#include "FetchRequest.h"
#include "ManagedObject.h"

class PersistentStoreCoordinator;

// A scratch pad over a store: objects inserted or deleted here are pending until save()
// writes all of them in one transaction. A fetch reads what the store holds, without the
// objects deleted here and not yet saved. Main thread only; the coordinator must outlive
// the context.
class ManagedObjectContext
{
public:
    explicit ManagedObjectContext(PersistentStoreCoordinator *coordinator);
    ManagedObjectContext(const ManagedObjectContext &) = delete;
    ManagedObjectContext &operator=(const ManagedObjectContext &) = delete;

    PersistentStoreCoordinator *persistentStoreCoordinator() const { return m_coordinator; }

    // A new object of the entity, pending until saved; nullptr for an entity the model
    // does not know.
    ManagedObjectPtr insertNewObject(const QString &entityName);
    // Marks a stored object for deletion; a pending insert is simply dropped.
    void deleteObject(const ManagedObjectPtr &object);

    // False with a reason when the entity, a sort key or a predicate attribute is unknown
    // or the store fails; *result is then empty.
    bool executeFetchRequest(const FetchRequest &request, QList<ManagedObjectPtr> *result,
                             QString *error = nullptr) const;

    bool hasChanges() const { return !m_inserted.isEmpty() || !m_deleted.isEmpty(); }
    // Writes every pending change in one transaction. On failure nothing is written, the
    // changes stay pending and the reason is given.
    bool save(QString *error = nullptr);
    // Forgets every pending change.
    void rollback();

private:
    PersistentStoreCoordinator *m_coordinator;
    QList<ManagedObjectPtr> m_inserted;
    QList<ManagedObjectPtr> m_deleted;
};
