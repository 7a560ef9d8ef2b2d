#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One kind of stored object: its name and its attributes, all of them text, and the fetch
// indexes the store keeps for it (each a list of attributes, in order).
struct EntityDescription
{
    QString name;
    QStringList attributes;
    QList<QStringList> indexes;
};

// The object model of a store: the entities it holds. Read from a model resource, a JSON
// document {"name": ..., "entities": [{"name": ..., "attributes": [...],
// "indexes": [[attribute, ...], ...]}, ...]} ("indexes" may be left out).
class ManagedObjectModel
{
public:
    ManagedObjectModel() = default;
    explicit ManagedObjectModel(QList<EntityDescription> entities);

    // Loads a model file (a Qt resource path works); false with a reason when it is missing
    // or malformed, or names an entity or attribute that is not a plain identifier.
    bool load(const QString &path, QString *error = nullptr);

    QList<EntityDescription> entities() const { return m_entities; }
    const EntityDescription *entity(const QString &name) const;
    bool isEmpty() const { return m_entities.isEmpty(); }

    // Entity and attribute names become table and column names of the store.
    static bool isValidName(const QString &name);

private:
    QList<EntityDescription> m_entities;
};
