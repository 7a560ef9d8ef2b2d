// Catalogue-update writers: each applies one list to sldata.db in one transaction.
#include "DBOperator.h"

#include <QSet>

#include "GlobalFunctions.h"

namespace {


// Values are bound as the texts the game database has always received: "%d" and "%f"
// forms for numbers, so column affinity turns them into the same stored values.
QVariant d(int v) { return QString::number(v); }
// For example d(3) binds "3" and f(1.5f) binds "1.500000", since "%f" always writes six decimals.
QVariant f(float v) { return QString::asprintf("%f", double(v)); }
// A null string is bound as '' so the column receives an empty text rather than NULL.
QVariant t(const QString &v) { return v.isNull() ? QStringLiteral("") : v; }

// Builds one placeholder per column; insertSql("bossInfo", {"bid","name"}) gives "INSERT INTO
// bossInfo (bid,name) VALUES(?,?)". Table and column names are put in as given, so callers pass
// fixed lists or whitelisted names.
QString insertSql(const char *table, const QStringList &columns)
{
    return QStringLiteral("INSERT INTO %1 (%2) VALUES(%3)")
        .arg(QLatin1String(table), columns.join(QLatin1Char(',')),
             QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
}

// An update built from column groups; finished into a statement keyed by one id column.
class GroupedUpdate
{
public:
    // Collects "column=?" pieces and their values in call order; where() then turns them into one
    // update statement.
    explicit GroupedUpdate(const QString &table) : m_table(table) {}
    // The piece and its value are appended together, so the placeholders and the bound values stay
    // in step.
    void set(const char *column, const QVariant &value)
    {
        m_sets << QStringLiteral("%1=?").arg(QLatin1String(column));
        m_values << value;
    }
    // With no column set, the statement has no SQL and carries only the message text. Otherwise
    // the id is appended last to match the trailing "where column=?". For example, set("price"),
    // set("icon") and then where("gid","7") give "update goods set price=?,icon=? where gid=?"
    // bound to [price, icon, "7"].
    DBStatement where(const char *column, const QString &id) const
    {
        if (m_sets.isEmpty())
            return {{}, {}, QStringLiteral("nothing to update in %1 for %2").arg(m_table, id)};
        DBValues values = m_values;
        values << id;
        return {QStringLiteral("update %1 set %2 where %3=?")
                    .arg(m_table, m_sets.join(QLatin1Char(',')), QLatin1String(column)),
                values, {}};
    }

private:
    QString m_table;
    QStringList m_sets;
    DBValues m_values;
};

// The 25 skill columns; insertSkillList binds its values in exactly this order.
const QStringList kSkillColumns = {
    "Id", "Name", "Descrition", "LearnDesc", "CoolDown", "EffectScope", "SkillDistance", "ManaSpend",
    "CastTime", "EffectTime", "TypeA", "ValueA", "TypeB", "ValueB", "TypeC", "ValueC", "TypeD", "ValueD",
    "TypeE", "ValueE", "TypeF", "ValueF", "TypeG", "ValueG", "Icon"};

// The game tables the writers may name, with their columns.
const QHash<QString, QStringList> &gameTables()
{
    // Built once, on first call. It is the whitelist that deleteList checks, and the heroinfo
    // entry also fixes the column order that insertHeroinfoList binds its values in.
    static const QHash<QString, QStringList> tables = {
        {"heroinfo", {"uid", "name", "title", "country", "nation", "introduction", "skillList", "power",
                      "addPower", "alacrity", "addAlacrity", "intelligence", "addIntelligence", "attack",
                      "attackRange", "attackSpeed", "armor", "lifeValue", "speed", "mana", "spec", "difficult"}},
        {"goods", {"gid", "name", "icon", "price", "descrition", "stype", "instruction"}},
        {"racehelp", {"uid", "ylPrimary", "ylAdvanced", "ylInstruction", "gdPrimary", "gdAdvanced",
                      "gdInstruction", "sgPrimary", "sgAdvanced", "sgInstruction"}},
        {"heroRaiders", {"id", "hid", "title", "des", "link"}},
        {"itemSell", {"id", "name", "onSell"}},
        {"itemCompose", {"gid", "itemA", "itemB", "itemC", "itemD", "specDesriction"}},
        {"NormalSkill", kSkillColumns},
        {"FunSkill", kSkillColumns},
        {"GuanQiaSkill", kSkillColumns},
        {"boss_skill", kSkillColumns},
        {"bossSkill", {"id", "name", "des"}},
        {"bossInfo", {"bid", "name", "hp", "mp", "dps", "armor", "minArmor", "icon"}},
        {"gameMap", {"mid", "name", "type", "maxPeople", "minPeople", "money", "time", "win", "boss",
                     "icon", "instruction", "help"}},
        {"gameMapHero", {"id", "mid", "hid"}},
        {"dropItem", {"id", "mapId", "difficult", "des", "type", "number", "itemId", "itemDes",
                      "itemInstruction", "carryTime", "subType", "icon"}},
    };
    return tables;
}

// The only tables insertSkillList and updateSkillList will write to. boss_skill appears in
// gameTables, so it can be deleted from, but it is not accepted here.
bool isSkillTable(const QString &name)
{
    return name == QLatin1String("NormalSkill") || name == QLatin1String("FunSkill")
        || name == QLatin1String("GuanQiaSkill");
}

// Adapts writeList's index callback to one statement per list element, in list order.
template<typename T>
bool writeEach(const QList<T> &list, const std::function<DBStatement(const T &)> &statementFor)
{
    return DBOperator::writeList(kGameDb, list.size(), [&](qsizetype i) { return statementFor(list.at(i)); });
}

// A statement with no SQL and only a message naming the rejected table.
DBStatement unknownSkillTable(const QString &table)
{
    return {{}, {}, QStringLiteral("no skill table \"%1\"").arg(table)};
}

} // namespace

// ---- Items ----------------------------------------------------------------------------------

bool DBOperator::insertGoodsList(const QList<goodRule> &list)
{
    // The values below must follow this column order, which differs from the order the goods table
    // is read in.
    const QString sql = insertSql("goods", {"gid", "name", "icon", "price", "descrition", "stype", "instruction"});
    return writeEach<goodRule>(list, [&](const goodRule &g) {
        return DBStatement{sql, {t(g.goodID), t(g.name), t(g.icon), t(g.price), t(g.description), t(g.type),
                                 t(g.instruction)}, {}};
    });
}

bool DBOperator::updateGoodsList(const QList<goodRule> &list)
{
    return writeEach<goodRule>(list, [](const goodRule &g) {
        // An item with no id yields a default DBStatement instead of an update.
        if (g.goodID.isEmpty())
            return DBStatement{};
        GroupedUpdate u("goods");
        // Two independent groups: a non-empty price writes price, stype, descrition and icon, and
        // a non-empty name writes name and instruction. For example, price "100" with an empty
        // name updates only the first four columns. When neither is present, where() returns the
        // "nothing to update" statement.
        if (!g.price.isEmpty()) {
            u.set("price", t(g.price));
            u.set("stype", t(g.type));
            u.set("descrition", t(g.description));
            u.set("icon", t(g.icon));
        }
        if (!g.name.isEmpty()) {
            u.set("name", t(g.name));
            u.set("instruction", t(g.instruction));
        }
        return u.where("gid", g.goodID);
    });
}

bool DBOperator::insertItemSellList(const QList<QJsonObject> &list)
{
    return writeEach<QJsonObject>(list, [](const QJsonObject &o) {
        // JSON key "in" fills name and "io" fills onSell; the integer id is bound in text form
        // through d().
        return DBStatement{"INSERT INTO itemSell (id,name,onSell) VALUES(?,?,?)",
                           {d(getIntFromDict(o, "id")), t(getStringFromDict(o, "in")), t(getStringFromDict(o, "io"))},
                           {}};
    });
}

bool DBOperator::updateItemSellList(const QList<QJsonObject> &list)
{
    return writeEach<QJsonObject>(list, [](const QJsonObject &o) {
        // The id is bound last, to match the where clause.
        return DBStatement{"update itemSell set name=?,onSell=? where id=?",
                           {t(getStringFromDict(o, "in")), t(getStringFromDict(o, "io")), d(getIntFromDict(o, "id"))},
                           {}};
    });
}

bool DBOperator::insertItemComposeList(const QList<QJsonObject> &list)
{
    return writeEach<QJsonObject>(list, [](const QJsonObject &o) {
        // Here the JSON key "id" fills the itemD slot, not a row id; "gid" is the recipe key and
        // "is" fills specDesriction.
        return DBStatement{"INSERT INTO itemCompose (gid,itemA,itemB,itemC,itemD,specDesriction) VALUES(?,?,?,?,?,?)",
                           {t(getStringFromDict(o, "gid")), t(getStringFromDict(o, "ia")),
                            t(getStringFromDict(o, "ib")), t(getStringFromDict(o, "ic")),
                            t(getStringFromDict(o, "id")), t(getStringFromDict(o, "is"))},
                           {}};
    });
}

bool DBOperator::updateItemComposeList(const QList<QJsonObject> &list)
{
    return writeEach<QJsonObject>(list, [](const QJsonObject &o) {
        // All five slots are rewritten, with gid bound last for the where clause.
        return DBStatement{"update itemCompose set itemA=?,itemB=?,itemC=?,itemD=?, specDesriction=? where gid=?",
                           {t(getStringFromDict(o, "ia")), t(getStringFromDict(o, "ib")),
                            t(getStringFromDict(o, "ic")), t(getStringFromDict(o, "id")),
                            t(getStringFromDict(o, "is")), t(getStringFromDict(o, "gid"))},
                           {}};
    });
}

// ---- Bosses ---------------------------------------------------------------------------------

bool DBOperator::insertBossInfoList(const QList<bossRule> &list)
{
    const QString sql = insertSql("bossInfo", {"bid", "name", "hp", "mp", "dps", "armor", "minArmor", "icon"});
    return writeEach<bossRule>(list, [&](const bossRule &b) {
        // dps goes through f() and so gets six decimals; hp, mp, armor and minArmor are bound as
        // integer text.
        return DBStatement{sql, {t(b.bossId), t(b.name), d(b.hp), d(b.mp), f(b.dps), d(b.armor), d(b.minArmor),
                                 t(b.icon)}, {}};
    });
}

bool DBOperator::updateBossinfoList(const QList<bossRule> &list)
{
    return writeEach<bossRule>(list, [](const bossRule &b) {
        // A boss with no id yields a default DBStatement instead of an update.
        if (b.bossId.isEmpty())
            return DBStatement{};
        // icon is not in the set list, so an update leaves the stored icon as it was.
        return DBStatement{"update bossInfo set name=?,hp=?,mp=?,dps=?,armor=?,minArmor=? where bid=?",
                           {t(b.name), d(b.hp), d(b.mp), f(b.dps), d(b.armor), d(b.minArmor), t(b.bossId)}, {}};
    });
}

bool DBOperator::insertBossSkillList(const QList<QJsonObject> &list)
{
    return writeEach<QJsonObject>(list, [](const QJsonObject &o) {
        // JSON keys "bn" and "bd" fill name and des.
        return DBStatement{"INSERT INTO bossSkill (id,name,des) VALUES(?,?,?)",
                           {t(getStringFromDict(o, "id")), t(getStringFromDict(o, "bn")), t(getStringFromDict(o, "bd"))},
                           {}};
    });
}

bool DBOperator::updateBossSKillList(const QList<QJsonObject> &list)
{
    return writeEach<QJsonObject>(list, [](const QJsonObject &o) {
        return DBStatement{"update bossSkill set name=?,des=? where id=?",
                           {t(getStringFromDict(o, "bn")), t(getStringFromDict(o, "bd")), t(getStringFromDict(o, "id"))},
                           {}};
    });
}

// ---- Articles and builds --------------------------------------------------------------------

bool DBOperator::insertHeroRaidersList(const QList<heroRaiderRule> &list)
{
    // The columns are listed as id, title, hid, des and link, and the values follow that order.
    const QString sql = insertSql("heroRaiders", {"id", "title", "hid", "des", "link"});
    return writeEach<heroRaiderRule>(list, [&](const heroRaiderRule &r) {
        return DBStatement{sql, {t(r.rid), t(r.title), t(r.heroID), t(r.description), t(r.link)}, {}};
    });
}

bool DBOperator::updateHeroRaidersList(const QList<heroRaiderRule> &list)
{
    return writeEach<heroRaiderRule>(list, [](const heroRaiderRule &r) {
        // Every field is written unconditionally, with rid bound last for the where clause.
        return DBStatement{"update heroRaiders set title=?,hid=?,des=?,link=? where id=?",
                           {t(r.title), t(r.heroID), t(r.description), t(r.link), t(r.rid)}, {}};
    });
}

bool DBOperator::insertRacehelpList(const QList<equipmentRule> &list)
{
    // Within each group the columns run Advanced, Instruction, Primary, and the values below
    // follow that order.
    const QString sql = insertSql("racehelp", {"uid", "ylAdvanced", "ylInstruction", "ylPrimary", "gdAdvanced",
                                               "gdInstruction", "gdPrimary", "sgAdvanced", "sgInstruction", "sgPrimary"});
    return writeEach<equipmentRule>(list, [&](const equipmentRule &e) {
        return DBStatement{sql, {t(e.heroID), t(e.ylAdvanced), t(e.ylInstruction), t(e.ylPrimary), t(e.gdAdvanced),
                                 t(e.gdInstruction), t(e.gdPrimary), t(e.sgAdvanced), t(e.sgInstruction),
                                 t(e.sgPrimary)}, {}};
    });
}

bool DBOperator::updateRacehelpList(const QList<equipmentRule> &list)
{
    return writeEach<equipmentRule>(list, [](const equipmentRule &e) {
        return DBStatement{"update racehelp set ylAdvanced=?,ylInstruction=?,ylPrimary=?,gdAdvanced=?,"
                           "gdInstruction=?,gdPrimary=?,sgAdvanced=?,sgInstruction=?,sgPrimary=? where uid=?",
                           {t(e.ylAdvanced), t(e.ylInstruction), t(e.ylPrimary), t(e.gdAdvanced), t(e.gdInstruction),
                            t(e.gdPrimary), t(e.sgAdvanced), t(e.sgInstruction), t(e.sgPrimary), t(e.heroID)},
                           {}};
    });
}

// ---- Skills ---------------------------------------------------------------------------------

bool DBOperator::insertSkillList(const QList<skillRule> &list, const QString &tableName)
{
    // The table check and the SQL are computed once, before any element is visited.
    const bool known = isSkillTable(tableName);
    const QString sql = known ? insertSql(qPrintable(tableName), kSkillColumns) : QString();
    return writeEach<skillRule>(list, [&](const skillRule &s) {
        // With an unknown table, every element yields the rejection statement; an empty list
        // writes nothing.
        if (!known)
            return unknownSkillTable(tableName);
        return DBStatement{sql, {t(s.skillid), t(s.sName), t(s.sDescription), t(s.learnDes), t(s.cooldown),
                                 t(s.effectScope), t(s.skillDistance), t(s.manaSpend), t(s.castTime), t(s.effectTime),
                                 t(s.typeA), t(s.valueA), t(s.typeB), t(s.valueB), t(s.typeC), t(s.valueC),
                                 t(s.typeD), t(s.valueD), t(s.typeE), t(s.valueE), t(s.typeF), t(s.valueF),
                                 t(s.typeG), t(s.valueG), t(s.icon)}, {}};
    });
}

bool DBOperator::updateSkillList(const QList<skillRule> &list, const QString &tableName)
{
    const bool known = isSkillTable(tableName);
    return writeEach<skillRule>(list, [&](const skillRule &s) {
        // A missing skill id is checked before the table name, so it yields a default statement
        // even for an unknown table.
        if (s.skillid.isEmpty())
            return DBStatement{};
        if (!known)
            return unknownSkillTable(tableName);
        GroupedUpdate u(tableName);
        // The numeric group is written when any of cooldown, manaSpend, typeA or typeB is
        // non-empty, and then all of its columns are written, empty or not. The mixed case of
        // names such as "typeA" here versus "TypeA" in kSkillColumns refers to the same columns,
        // because SQLite identifiers ignore case.
        if (!s.cooldown.isEmpty() || !s.manaSpend.isEmpty() || !s.typeA.isEmpty() || !s.typeB.isEmpty()) {
            u.set("CoolDown", t(s.cooldown));
            u.set("EffectScope", t(s.effectScope));
            u.set("SkillDistance", t(s.skillDistance));
            u.set("ManaSpend", t(s.manaSpend));
            u.set("CastTime", t(s.castTime));
            u.set("EffectTime", t(s.effectTime));
            u.set("typeA", t(s.typeA));
            u.set("valueA", t(s.valueA));
            u.set("typeB", t(s.typeB));
            u.set("valueB", t(s.valueB));
            u.set("typeC", t(s.typeC));
            u.set("valueC", t(s.valueC));
            u.set("typeD", t(s.typeD));
            u.set("valueD", t(s.valueD));
            u.set("typeE", t(s.typeE));
            u.set("valueE", t(s.valueE));
            u.set("typeF", t(s.typeF));
            u.set("valueF", t(s.valueF));
            u.set("typeG", t(s.typeG));
            u.set("valueG", t(s.valueG));
            u.set("Icon", t(s.icon));
        }
        // A non-empty name also rewrites Descrition and LearnDesc.
        if (!s.sName.isEmpty()) {
            u.set("Name", t(s.sName));
            u.set("Descrition", t(s.sDescription));
            u.set("LearnDesc", t(s.learnDes));
        }
        return u.where("Id", s.skillid);
    });
}

// ---- Maps and drops -------------------------------------------------------------------------

bool DBOperator::insertMapHeroList(const QList<QJsonObject> &list)
{
    return writeEach<QJsonObject>(list, [](const QJsonObject &o) {
        // JSON key "gi" fills mid and "gh" fills hid.
        return DBStatement{"INSERT INTO gameMapHero (id,mid,hid) VALUES(?,?,?)",
                           {d(getIntFromDict(o, "id")), t(getStringFromDict(o, "gi")), t(getStringFromDict(o, "gh"))},
                           {}};
    });
}

bool DBOperator::updateMapHeroList(const QList<QJsonObject> &list)
{
    return writeEach<QJsonObject>(list, [](const QJsonObject &o) {
        // This update reads mid from key "gm" and hid from "gh", with the integer id bound last.
        return DBStatement{"update gameMapHero set hid=?,mid=? where id=?",
                           {t(getStringFromDict(o, "gh")), t(getStringFromDict(o, "gm")), d(getIntFromDict(o, "id"))},
                           {}};
    });
}

bool DBOperator::insertDropItemList(const QList<mapDropRule> &list)
{
    // The values below follow this column order; number is the only one bound through d().
    const QString sql = insertSql("dropItem", {"id", "difficult", "des", "mapId", "number", "itemId", "itemDes",
                                               "itemInstruction", "type", "icon", "carryTime", "subType"});
    return writeEach<mapDropRule>(list, [&](const mapDropRule &r) {
        return DBStatement{sql, {t(r.did), t(r.difficult), t(r.des), t(r.mapID), d(r.number), t(r.itemid),
                                 t(r.itemDes), t(r.itemInstr), t(r.type), t(r.icon), t(r.carryTime), t(r.subType)},
                           {}};
    });
}

bool DBOperator::updateDropitemList(const QList<mapDropRule> &list)
{
    return writeEach<mapDropRule>(list, [](const mapDropRule &r) {
        // A drop with no id yields a default DBStatement instead of an update.
        if (r.did.isEmpty())
            return DBStatement{};
        GroupedUpdate u("dropItem");
        // A non-empty difficult writes the placement and type group; a non-empty itemDes
        // separately writes the two item text columns.
        if (!r.difficult.isEmpty()) {
            u.set("difficult", t(r.difficult));
            u.set("des", t(r.des));
            u.set("mapId", t(r.mapID));
            u.set("number", d(r.number));
            u.set("itemId", t(r.itemid));
            u.set("type", t(r.type));
            u.set("carryTime", t(r.carryTime));
            u.set("subType", t(r.subType));
            u.set("icon", t(r.icon));
        }
        if (!r.itemDes.isEmpty()) {
            u.set("itemDes", t(r.itemDes));
            u.set("itemInstruction", t(r.itemInstr));
        }
        return u.where("id", r.did);
    });
}

bool DBOperator::insertGameMapList(const QList<mapRule> &list)
{
    const QString sql = insertSql("gameMap", {"mid", "name", "type", "maxPeople", "minPeople", "money", "time",
                                              "win", "boss", "icon", "instruction", "help"});
    return writeEach<mapRule>(list, [&](const mapRule &m) {
        return DBStatement{sql, {t(m.mapID), t(m.name), t(m.type), d(m.maxPeople), d(m.minPeople), d(m.money),
                                 d(m.time), t(m.win), t(m.boss), t(m.icon), t(m.instruction), t(m.help)}, {}};
    });
}

bool DBOperator::updateGameMapList(const QList<mapRule> &list)
{
    return writeEach<mapRule>(list, [](const mapRule &m) {
        // A map with no id yields a default DBStatement instead of an update.
        if (m.mapID.isEmpty())
            return DBStatement{};
        GroupedUpdate u("gameMap");
        // A non-empty type writes the numeric and rule columns, while a non-empty name writes
        // name, instruction and help. icon is never set by this update.
        if (!m.type.isEmpty()) {
            u.set("type", t(m.type));
            u.set("maxPeople", d(m.maxPeople));
            u.set("minPeople", d(m.minPeople));
            u.set("money", d(m.money));
            u.set("time", d(m.time));
            u.set("win", t(m.win));
            u.set("boss", t(m.boss));
        }
        if (!m.name.isEmpty()) {
            u.set("name", t(m.name));
            u.set("instruction", t(m.instruction));
            u.set("help", t(m.help));
        }
        return u.where("mid", m.mapID);
    });
}

// ---- Heroes ---------------------------------------------------------------------------------

bool DBOperator::insertHeroinfoList(const QList<heroRule> &list)
{
    // The columns come from gameTables, so reordering that list would require reordering the
    // values below.
    const QString sql = insertSql("heroinfo", gameTables().value("heroinfo"));
    return writeEach<heroRule>(list, [&](const heroRule &h) {
        return DBStatement{sql, {t(h.herouid), t(h.name), t(h.title), t(h.country), t(h.nation), t(h.introduction),
                                 t(h.skillList), d(h.power), f(h.addPower), d(h.alacrity), f(h.addAlacrity),
                                 d(h.intelligence), f(h.addIntelligence), t(h.attact), d(h.attactRange),
                                 d(h.attactSpeed), f(h.armor), d(h.lifeValue), d(h.speed), t(h.mana), t(h.spec),
                                 d(h.difficult)}, {}};
    });
}

bool DBOperator::updateHeroinfoList(const QList<heroRule> &list)
{
    return writeEach<heroRule>(list, [](const heroRule &h) {
        if (h.herouid.isEmpty())
            return DBStatement{};
        GroupedUpdate u("heroinfo");
        // A non-empty skillList gates the stats group, which includes title and nation. A
        // non-empty name gates name, introduction and country.
        if (!h.skillList.isEmpty()) {
            u.set("title", t(h.title));
            u.set("nation", t(h.nation));
            u.set("skillList", t(h.skillList));
            u.set("power", d(h.power));
            u.set("addPower", f(h.addPower));
            u.set("alacrity", d(h.alacrity));
            u.set("addAlacrity", f(h.addAlacrity));
            u.set("intelligence", d(h.intelligence));
            u.set("addIntelligence", f(h.addIntelligence));
            u.set("attack", t(h.attact));
            u.set("attackRange", d(h.attactRange));
            u.set("attackSpeed", d(h.attactSpeed));
            u.set("armor", f(h.armor));
            u.set("lifeValue", d(h.lifeValue));
            u.set("speed", d(h.speed));
            u.set("mana", t(h.mana));
            u.set("spec", t(h.spec));
            u.set("difficult", d(h.difficult));
        }
        if (!h.name.isEmpty()) {
            u.set("name", t(h.name));
            u.set("introduction", t(h.introduction));
            u.set("country", t(h.country));
        }
        return u.where("uid", h.herouid);
    });
}

// ---- Deletes --------------------------------------------------------------------------------

bool DBOperator::deleteList(const QVariantList &values, const QString &tableName, const QString &column)
{
    const auto tables = gameTables();
    const auto it = tables.constFind(tableName);
    // The table must be a key of gameTables, and the column must be non-empty and in that table's
    // list, ignoring case. The column is then put into the SQL as the caller spelled it.
    const bool known = it != tables.constEnd() && !column.isEmpty()
        && it->contains(column, Qt::CaseInsensitive);
    const QString sql = known ? QStringLiteral("delete from %1 where %2=?").arg(tableName, column) : QString();
    return DBOperator::writeList(kGameDb, values.size(), [&](qsizetype i) {
        // An unknown table or column yields the rejection statement for every value.
        if (!known)
            return DBStatement{{}, {}, QStringLiteral("cannot delete from \"%1\" by \"%2\"").arg(tableName, column)};
        const QVariant &v = values.at(i);
        QString text;
        // Floating values are written with up to 15 significant digits, so 2.5 gives "2.5" and
        // 1e20 gives "1e+20". Every other type uses QVariant::toString, so 7 gives "7".
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            text = QString::number(v.toDouble(), 'g', 15);
            break;
        default:
            text = v.toString();
        }
        return DBStatement{sql, {text}, {}};
    });
}
