/*
 * Parses a JSON model file into a list of EntityDescription and looks entities up by name. load
 * checks every entity and attribute name with isValidName, since they become SQL identifiers. It
 * requires unique, non-empty attribute lists and indexes that are non-empty and made only of the
 * entity's own attributes. The model is replaced only when the whole file passes.
 */
#include "ManagedObjectModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

ManagedObjectModel::ManagedObjectModel(QList<EntityDescription> entities)
    : m_entities(std::move(entities))
{
}

bool ManagedObjectModel::isValidName(const QString &name)
{
    // For example "user_2" passes, while "2user", "user name" and the empty string fail.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

bool ManagedObjectModel::load(const QString &path, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the model %1").arg(path));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Both malformed JSON and a top-level array fail here.
    if (!doc.isObject())
        return fail(QStringLiteral("model %1 is not a JSON object: %2").arg(path, parseError.errorString()));

    QList<EntityDescription> entities;
    // A missing or non-array "entities" gives an empty list, which fails the check after the loop.
    const QJsonArray list = doc.object().value(QStringLiteral("entities")).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject obj = value.toObject();
        EntityDescription entity;
        // A missing or non-string name gives an empty string, which isValidName rejects.
        entity.name = obj.value(QStringLiteral("name")).toString();
        if (!isValidName(entity.name))
            return fail(QStringLiteral("model %1: bad entity name \"%2\"").arg(path, entity.name));
        for (const QJsonValue &attr : obj.value(QStringLiteral("attributes")).toArray()) {
            const QString name = attr.toString();
            // A repeated attribute is rejected, and so is a non-string entry, which reads as an
            // empty name.
            if (!isValidName(name) || entity.attributes.contains(name))
                return fail(QStringLiteral("model %1: bad attribute \"%2\"").arg(path, name));
            entity.attributes << name;
        }
        if (entity.attributes.isEmpty())
            return fail(QStringLiteral("model %1: entity %2 has no attributes").arg(path, entity.name));
        for (const QJsonValue &index : obj.value(QStringLiteral("indexes")).toArray()) {
            QStringList columns;
            for (const QJsonValue &attr : index.toArray()) {
                // A non-string entry in an index reads as an empty string, which is never an
                // attribute.
                if (!entity.attributes.contains(attr.toString()))
                    return fail(QStringLiteral("model %1: entity %2 indexes \"%3\", not one of its attributes")
                                    .arg(path, entity.name, attr.toString()));
                columns << attr.toString();
            }
            if (columns.isEmpty())
                return fail(QStringLiteral("model %1: entity %2 has an empty index").arg(path, entity.name));
            entity.indexes << columns;
        }
        entities << entity;
    }
    if (entities.isEmpty())
        return fail(QStringLiteral("model %1 has no entities").arg(path));
    // The entities are assigned only after every check passes, so a failed load keeps the previous
    // model.
    m_entities = entities;
    return true;
}

const EntityDescription *ManagedObjectModel::entity(const QString &name) const
{
    // A linear search returning the first match; load does not reject repeated entity names, so
    // the first one wins. The pointer points into m_entities and lasts until they are replaced.
    for (const EntityDescription &e : m_entities) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}
