#include "FetchRequest.h"

Predicate Predicate::equals(const QString &attribute, const QString &value)
{
    Predicate p;
    p.m_kind = Kind::Equals;
    p.m_attribute = attribute;
    p.m_value = value;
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
    case Kind::None:
        *sql = QStringLiteral("1");
        return true;
    case Kind::Equals:
        if (!allowed.contains(m_attribute))
            return false;
        *sql = QStringLiteral("\"%1\" = ?").arg(m_attribute);
        binds->append(m_value);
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
            if (!part.toSql(allowed, &text, binds))
                return false;
            texts << QLatin1Char('(') + text + QLatin1Char(')');
        }
        *sql = texts.join(m_kind == Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
        return true;
    }
    }
    return false;
}
