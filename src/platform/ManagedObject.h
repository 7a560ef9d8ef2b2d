#pragma once

#include <QHash>
#include <QString>

#include <memory>

// One stored object: an entity's attribute values (text) and, once saved or fetched, the
// row that holds it in the store. Handed around as a shared pointer; a context keeps the
// objects it has pending until it saves them.
class ManagedObject
{
public:
    explicit ManagedObject(QString entityName) : m_entity(std::move(entityName)) {}

    QString entityName() const { return m_entity; }
    // The object's row in the store; 0 while it has only been inserted into a context.
    qint64 objectId() const { return m_objectId; }

    QString value(const QString &attribute) const { return m_values.value(attribute); }
    void setValue(const QString &attribute, const QString &value) { m_values.insert(attribute, value); }
    QHash<QString, QString> values() const { return m_values; }

private:
    friend class ManagedObjectContext;
    QString m_entity;
    qint64 m_objectId = 0;
    QHash<QString, QString> m_values;
};

using ManagedObjectPtr = std::shared_ptr<ManagedObject>;
