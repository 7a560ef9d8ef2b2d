/*
 * Builds condition trees through static factories and turns them into an SQL condition: toSql
 * walks the tree recursively, writing each attribute in double quotes only after checking it
 * against the allowed list, and each value as a "?" appended to binds in the order the
 * placeholders appear. For example allOf({equals("name", "a"), lessThan("age", "3")}) yields
 * ("name" = ?) AND ("age" < ?) with binds ["a", "3"].
 */
#include "FetchRequest.h"

// Shared by the attribute factories; storedBefore, allOf and anyOf set their own fields instead.
Predicate Predicate::compare(Kind kind, const QString &attribute, const QString &value)
{
    Predicate p;
    p.m_kind = kind;
    p.m_attribute = attribute;
    p.m_value = value;
    return p;
}

Predicate Predicate::equals(const QString &attribute, const QString &value)
{
    return compare(Kind::Equals, attribute, value);
}

Predicate Predicate::lessThan(const QString &attribute, const QString &value)
{
    return compare(Kind::Less, attribute, value);
}

Predicate Predicate::atMost(const QString &attribute, const QString &value)
{
    return compare(Kind::AtMost, attribute, value);
}

Predicate Predicate::isNull(const QString &attribute)
{
    return compare(Kind::IsNull, attribute, QString());
}

Predicate Predicate::storedBefore(qint64 objectId)
{
    Predicate p;
    p.m_kind = Kind::StoredBefore;
    p.m_objectId = objectId;
    return p;
}

Predicate Predicate::allOf(const QList<Predicate> &parts)
{
    Predicate p;
    p.m_kind = Kind::And;
    p.m_parts = parts;
    return p;
}

Predicate Predicate::anyOf(const QList<Predicate> &parts)
{
    Predicate p;
    p.m_kind = Kind::Or;
    p.m_parts = parts;
    return p;
}

bool Predicate::toSql(const QStringList &allowed, QString *sql, QVariantList *binds) const
{
    switch (m_kind) {
    // No condition renders as the always-true 1, so it can stand wherever a condition is expected.
    case Kind::None:
        *sql = QStringLiteral("1");
        return true;
    case Kind::Equals:
    case Kind::Less:
    case Kind::AtMost: {
        if (!allowed.contains(m_attribute))
            return false;
        const char *op = m_kind == Kind::Equals ? "=" : m_kind == Kind::Less ? "<" : "<=";
        *sql = QStringLiteral("\"%1\" %2 ?").arg(m_attribute, QLatin1String(op));
        binds->append(m_value);
        return true;
    }
    case Kind::IsNull:
        if (!allowed.contains(m_attribute))
            return false;
        *sql = QStringLiteral("\"%1\" IS NULL").arg(m_attribute);
        return true;
    // Compares SQLite's rowid, so "stored before" means a smaller row id.
    case Kind::StoredBefore:
        *sql = QStringLiteral("rowid < ?");
        binds->append(m_objectId);
        return true;
    case Kind::And:
    case Kind::Or: {
        if (m_parts.isEmpty()) {
            // An empty AND holds for everything, an empty OR for nothing.
            *sql = m_kind == Kind::And ? QStringLiteral("1") : QStringLiteral("0");
            return true;
        }
        QStringList texts;
        for (const Predicate &part : m_parts) {
            QString text;
            // One unknown attribute anywhere in the tree fails the whole conversion.
            if (!part.toSql(allowed, &text, binds))
                return false;
            // Each part is parenthesised so a nested OR keeps its grouping inside an AND.
            texts << QLatin1Char('(') + text + QLatin1Char(')');
        }
        *sql = texts.join(m_kind == Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
        return true;
    }
    }
    return false;
}
