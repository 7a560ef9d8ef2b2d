#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// A condition on an entity's attributes: attribute = value, < value, <= value or without a
// value, an object stored before another, and AND / OR of conditions.
// Values are always bound, never placed into statement text.
class Predicate
{
public:
    Predicate() = default;   // no condition: every object matches

    static Predicate equals(const QString &attribute, const QString &value);
    // attribute < value and attribute <= value, in the store's text order; an object without
    // a value for the attribute matches neither.
    static Predicate lessThan(const QString &attribute, const QString &value);
    static Predicate atMost(const QString &attribute, const QString &value);
    // The objects without a value for the attribute.
    static Predicate isNull(const QString &attribute);
    // The objects stored before the one with this id (see ManagedObject::objectId).
    static Predicate storedBefore(qint64 objectId);
    static Predicate allOf(const QList<Predicate> &parts);
    static Predicate anyOf(const QList<Predicate> &parts);

    bool isEmpty() const { return m_kind == Kind::None; }

    // SQL condition text with "?" for each value, appended in order to binds. Attribute
    // names are checked against allowed; false when one is unknown.
    bool toSql(const QStringList &allowed, QString *sql, QVariantList *binds) const;

private:
    enum class Kind { None, Equals, Less, AtMost, IsNull, StoredBefore, And, Or };
    static Predicate compare(Kind kind, const QString &attribute, const QString &value);

    Kind m_kind = Kind::None;
    QString m_attribute;
    QString m_value;
    qint64 m_objectId = 0;
    QList<Predicate> m_parts;
};

struct SortDescriptor
{
    QString key;
    bool ascending = true;
};

// What to fetch: objects of one entity that match the predicate, sorted, and one window
// of them (limit 0 = all). Objects that sort alike keep the order in which they were
// stored, following the direction of the last sort key.
struct FetchRequest
{
    QString entityName;
    Predicate predicate;
    QList<SortDescriptor> sortDescriptors;
    int fetchLimit = 0;
    int fetchOffset = 0;
};
