// Skill readers of the game database: rows rendered through GameText.
#include "DBOperator.h"

#include "GameText.h"

namespace {


// Maps skill type 1, 2 or 3 to its table; any other type gives nullptr, which every caller treats
// as "no such table". Only these fixed names are ever put into the skill SQL.
const char *skillTable(int type)
{
    switch (type) {
    case 1: return "FunSkill";
    case 2: return "NormalSkill";
    case 3: return "GuanQiaSkill";
    default: return nullptr;
    }
}

// Copies the current row into a GameTextRow keyed by lower-cased column name, so later lookups do
// not depend on how the schema spells the case.
GameTextRow rowOf(const DBQuery &q)
{
    GameTextRow row;
    const int n = q.columnCount();
    for (int i = 0; i < n; ++i)
        row.insert(q.columnName(i).toLower(), q.text(i));
    return row;
}

// Lower-cases the requested name to match rowOf's keys, and returns an empty string rather than
// null when the column is absent.
QString col(const GameTextRow &row, const char *name)
{
    return row.value(QString::fromLatin1(name).toLower(), QStringLiteral(""));
}

} // namespace

// A type outside 1-3 gives nullopt. The connection lives in the inner block, so it is released
// before the fallback call. Note that getLevelDataByType opens a second connection while this one
// is still held.
std::optional<skillRule> DBOperator::querySkillByTypeAndSid(int type, const QString &skillId)
{
    const char *table = skillTable(type);
    if (!table)
        return std::nullopt;
    skillRule skill;
    {
        DBConnection conn(kGameDb);
        if (conn) {
            DBQuery q(conn.handle(), QStringLiteral("select * from %1 where Id=?").arg(QLatin1String(table)),
                      {skillId});
            if (q.next()) {
                const GameTextRow row = rowOf(q);
                skill.skillid = col(row, "id");
                skill.sName = col(row, "Name");
                // The description is followed by a newline, the level text for the same type and
                // id, and another newline.
                skill.sDescription = GameText::skillDescription(col(row, "Descrition"), row)
                    + QLatin1Char('\n') + getLevelDataByType(type, skillId) + QLatin1Char('\n');
                skill.learnDes = GameText::skillLearnText(col(row, "LearnDesc"), row);
                skill.icon = GameText::skillIcon(col(row, "Icon"));
            }
        }
    }
    // A skill missing from the type 1 or 3 table is looked up again in type 2. Type 2 never
    // retries, so there is at most one extra lookup, and a miss there returns an empty skillRule
    // rather than nullopt.
    if (skill.skillid.isEmpty() && type != 2)
        return querySkillByTypeAndSid(2, skillId);
    return skill;
}

skillRule DBOperator::queryBossSkill(const QString &skillId)
{
    skillRule skill;
    {
        DBConnection conn(kGameDb);
        if (conn) {
            DBQuery q(conn.handle(), "select * from boss_skill where Id=?", {skillId});
            if (q.next()) {
                const GameTextRow row = rowOf(q);
                skill.skillid = col(row, "Id");
                skill.sName = col(row, "Name");
                skill.sDescription = GameText::bossDescription(col(row, "Descrition"), row);
                skill.learnDes = GameText::bossLearnText(col(row, "LearnDesc"), row);
            }
        }
    }
    // A missing boss skill falls back to the type 2 table; value_or only covers the nullopt case.
    if (skill.skillid.isEmpty())
        return querySkillByTypeAndSid(2, skillId).value_or(skillRule());
    return skill;
}

QString DBOperator::getLevelDataByType(int type, const QString &skillId)
{
    const char *table = skillTable(type);
    if (!table)
        return {};
    DBConnection conn(kGameDb);
    if (!conn)
        return {};
    // The three columns are passed to levelText by position: CoolDown, ManaSpend, SkillDistance.
    DBQuery q(conn.handle(),
              QStringLiteral("select CoolDown,ManaSpend,SkillDistance from %1 where Id=?").arg(QLatin1String(table)),
              {skillId});
    if (!q.next())
        return {};
    return GameText::levelText(q.text(0), q.text(1), q.text(2));
}

// skillAndColumn has the form "skillId,ValueX"; parts after the second are ignored. Fewer than two
// parts, or a type outside 1-3, return empty with no fallback.
QString DBOperator::getValueByType(int type, const QString &skillAndColumn)
{
    const QStringList parts = skillAndColumn.split(QLatin1Char(','));
    if (parts.size() < 2)
        return {};
    const char *table = skillTable(type);
    if (!table)
        return {};
    const QString valueColumn = parts.at(1);
    // Only the seven value valueSlots may name the column.
    static const QStringList valueSlots = {"valuea", "valueb", "valuec", "valued", "valuee", "valuef", "valueg"};
    QString result;
    // The column name goes into the SQL only after a case-insensitive match against the seven
    // slots. Its last letter picks the paired type column, so "ValueC" gives "select TypeC,ValueC
    // …". The caller's spelling is kept as given.
    if (valueSlots.contains(valueColumn.toLower())) {
        const QString letter = valueColumn.right(1);
        DBConnection conn(kGameDb);
        if (conn) {
            DBQuery q(conn.handle(),
                      QStringLiteral("select Type%1,%2 from %3 where Id=?").arg(letter, valueColumn, QLatin1String(table)),
                      {parts.at(0)});
            if (q.next()) {
                QString value = q.text(1);
                // Every "1#" in the value is removed before it is formatted with the kind given by
                // the type column.
                value.remove(QLatin1String("1#"));
                result = GameText::formatValue(GameText::kindOf(q.text(0)), value);
            }
        }
    }
    // An empty result from type 1 or 3, including one caused by a column name outside the
    // whitelist, retries once with type 2.
    if (type != 2 && result.isEmpty())
        return getValueByType(2, skillAndColumn);
    return result;
}
