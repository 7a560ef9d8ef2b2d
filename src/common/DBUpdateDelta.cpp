// Catalogue update of the game database: the delta's rows become model records (with the
// short field keys of each table) and go to the catalogue-update writers.
#include "DBUpdateDelta.h"

#include <QDebug>
#include <QHash>
#include <QVariantList>

#include <cstdlib>

#include "DBOperator.h"
#include "DBWriteBatch.h"
#include "GlobalFunctions.h"

namespace {


// Returns the text under key, turning a null string from getStringFromDict into an empty, non-null
// one, so record fields and the emptiness checks in the parsers below see "" rather than a null
// QString.
QString text(const QJsonObject &row, const char *key)
{
    const QString v = getStringFromDict(row, QLatin1String(key));
    return v.isNull() ? QStringLiteral("") : v;
}

int integer(const QJsonObject &row, const char *key)
{
    // Returns whatever getIntFromDict yields for the key; the parsers turn this into text or count
    // it as a number as each field needs.
    return getIntFromDict(row, QLatin1String(key));
}

// The float reading of a value: a number as it is, a text by its leading number, 0 otherwise.
float decimal(const QJsonObject &row, const char *key)
{
    const QJsonValue v = getObjectFromDict(row, QLatin1String(key));
    if (v.isDouble())
        return float(v.toDouble());
    if (v.isBool())
        return v.toBool() ? 1.0f : 0.0f;
    if (v.isString()) {
        const QByteArray bytes = v.toString().toUtf8();
        // strtof reads the leading number and ignores what follows: "3.5abc" gives 3.5, while
        // "abc" or "" gives 0, since nothing could be parsed.
        return std::strtof(bytes.constData(), nullptr);
    }
    return 0.0f;
}

// Icon addresses are collected only when non-empty, so a row with no icon adds nothing to
// updateImageArray.
void addIcon(QStringList &icons, const QString &address)
{
    if (!address.isEmpty())
        icons << address;
}

// Calls read(row) for each entry of rows that is an object.
template<typename T, typename F>
QList<T> eachRow(const QJsonArray &rows, F read)
{
    QList<T> out;
    // The reserve is only an upper bound, because read may append nothing for a row it rejects.
    out.reserve(rows.size());
    for (const QJsonValue &v : rows) {
        // Entries that are not objects (numbers, texts, nulls, nested arrays) are dropped silently
        // rather than failing the list.
        if (!v.isObject())
            continue;
        // read decides whether the row is kept; it appends to out itself, so one row gives zero or
        // one record.
        read(v.toObject(), out);
    }
    return out;
}

// Keeps the object entries as raw JSON for the tables that have no parser here; their writers take
// the objects unchanged.
QList<QJsonObject> objects(const QJsonArray &rows)
{
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (const QJsonValue &v : rows) {
        if (v.isObject())
            out << v.toObject();
    }
    return out;
}

// Key values to delete: texts, and numbers (matched as their decimal text).
QVariantList deleteValues(const QJsonArray &values)
{
    QVariantList out;
    out.reserve(values.size());
    // Any other entry (bool, null, object, array) is dropped, so a delete list of [3, "a", true]
    // gives two values.
    for (const QJsonValue &v : values) {
        if (v.isString())
            out << v.toString();
        else if (v.isDouble())
            out << v.toDouble();
    }
    return out;
}

// Maps a delta table key to the database table it writes and the column its delete list is matched
// against.
struct TableKey
{
    QString table;
    QString deleteColumn;
};

const QHash<QString, TableKey> &tableKeyMap()
{
    // Built once on first use. Each key names its own table except GuangQiaSkill, whose rows go to
    // the table GuanQiaSkill.
    static const QHash<QString, TableKey> map = {
        {QStringLiteral("heroinfo"), {QStringLiteral("heroinfo"), QStringLiteral("uid")}},
        {QStringLiteral("goods"), {QStringLiteral("goods"), QStringLiteral("gid")}},
        {QStringLiteral("dropItem"), {QStringLiteral("dropItem"), QStringLiteral("id")}},
        {QStringLiteral("bossInfo"), {QStringLiteral("bossInfo"), QStringLiteral("bid")}},
        {QStringLiteral("heroRaiders"), {QStringLiteral("heroRaiders"), QStringLiteral("id")}},
        {QStringLiteral("gameMap"), {QStringLiteral("gameMap"), QStringLiteral("mid")}},
        {QStringLiteral("NormalSkill"), {QStringLiteral("NormalSkill"), QStringLiteral("Id")}},
        {QStringLiteral("FunSkill"), {QStringLiteral("FunSkill"), QStringLiteral("Id")}},
        {QStringLiteral("GuangQiaSkill"), {QStringLiteral("GuanQiaSkill"), QStringLiteral("Id")}},
        {QStringLiteral("racehelp"), {QStringLiteral("racehelp"), QStringLiteral("uid")}},
        {QStringLiteral("bossSkill"), {QStringLiteral("bossSkill"), QStringLiteral("id")}},
        {QStringLiteral("gameMapHero"), {QStringLiteral("gameMapHero"), QStringLiteral("id")}},
        {QStringLiteral("itemCompose"), {QStringLiteral("itemCompose"), QStringLiteral("gid")}},
        {QStringLiteral("itemSell"), {QStringLiteral("itemSell"), QStringLiteral("id")}},
    };
    return map;
}

// The three lists of one table key; false when the key's value or one of its lists has the
// wrong shape. A missing (or null) list counts as empty.
bool readLists(const QJsonValue &value, QJsonArray *add, QJsonArray *update, QJsonArray *remove)
{
    // A table key whose value is not an object, such as a bare array, makes the whole delta
    // malformed.
    if (!value.isObject())
        return false;
    const QJsonObject lists = value.toObject();
    const auto take = [&lists](const char *name, QJsonArray *out) {
        const QJsonValue v = lists.value(QLatin1String(name));
        // {"addList": [...]} alone is accepted: the update and delete arrays stay empty.
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isArray())
            return false;
        *out = v.toArray();
        return true;
    };
    // The && stops at the first bad list, so later outputs may stay empty, but apply discards
    // everything on false anyway.
    return take("addList", add) && take("updateList", update) && take("deleteList", remove);
}

} // namespace

// ---- rows -> model records --------------------------------------------------------------

QList<heroRule> DBUpdateDelta::parseHeroArray(const QJsonArray &rows)
{
    // The lambda captures this because kept rows add their icon address to the member
    // updateImageArray.
    return eachRow<heroRule>(rows, [this](const QJsonObject &row, QList<heroRule> &out) {
        heroRule h;
        h.herouid = text(row, "hi");
        h.name = text(row, "hn");
        h.country = text(row, "hc");
        h.introduction = text(row, "hr");
        h.skillList = text(row, "hk");
        // A hero without skills carries no stats either.
        if (!h.skillList.isEmpty()) {
            h.addAlacrity = decimal(row, "hy");
            h.addIntelligence = decimal(row, "hg");
            h.power = integer(row, "ho");
            h.addPower = decimal(row, "hd");
            h.alacrity = integer(row, "hl");
            h.armor = decimal(row, "hm");
            h.attact = text(row, "hat");
            h.attactRange = integer(row, "har");
            h.attactSpeed = integer(row, "hs");
            h.difficult = integer(row, "hu");
            h.intelligence = integer(row, "he");
            h.lifeValue = integer(row, "hf");
            // mana is stored as the decimal text of the integer read, so 120 becomes "120".
            h.mana = QString::number(integer(row, "hma"));
            h.nation = text(row, "ha");
            h.speed = integer(row, "hp");
            h.spec = text(row, "hsp");
            h.title = text(row, "ht");
        }
        h.icon = text(row, "hil");
        // Because nation is read only when skills are present, a row with no skills and no name is
        // always dropped here.
        if (h.nation.isEmpty() && h.name.isEmpty())
            return;
        // Icons are added only for rows that pass the check, so dropped rows never trigger an
        // image update.
        addIcon(updateImageArray, h.icon);
        out << h;
    });
}

QList<goodRule> DBUpdateDelta::parsegoodsArray(const QJsonArray &rows)
{
    return eachRow<goodRule>(rows, [this](const QJsonObject &row, QList<goodRule> &out) {
        goodRule g;
        g.goodID = text(row, "gi");
        g.name = text(row, "gn");
        const int price = integer(row, "gp");
        // A price of -1 becomes empty text, while 25 becomes "25"; the empty price then takes part
        // in the drop check below.
        g.price = price == -1 ? QStringLiteral("") : QString::number(price);
        g.description = text(row, "gd");
        g.type = text(row, "gs");
        g.icon = text(row, "gic");
        g.iconLink = text(row, "gc");
        g.instruction = text(row, "gin");
        // A row is dropped only when the price came out empty and the name is empty too, so an
        // unnamed good with any price other than -1 is kept.
        if (g.price.isEmpty() && g.name.isEmpty())
            return;
        addIcon(updateImageArray, g.iconLink);
        out << g;
    });
}

QList<mapDropRule> DBUpdateDelta::parseDropItemArray(const QJsonArray &rows)
{
    return eachRow<mapDropRule>(rows, [this](const QJsonObject &row, QList<mapDropRule> &out) {
        mapDropRule d;
        d.did = text(row, "id");
        d.carryTime = text(row, "dc");
        d.des = text(row, "de");
        d.difficult = text(row, "dd");
        d.itemDes = text(row, "dt");
        d.itemid = text(row, "di");
        d.itemInstr = text(row, "ds");
        d.mapID = text(row, "dm");
        d.number = integer(row, "dn");
        d.subType = text(row, "du");
        d.type = text(row, "dy");
        d.icon = text(row, "dic");
        d.iconLink = text(row, "do");
        if (d.difficult.isEmpty() && d.itemDes.isEmpty())
            return;
        addIcon(updateImageArray, d.iconLink);
        out << d;
    });
}

QList<bossRule> DBUpdateDelta::parseBossinfoArray(const QJsonArray &rows)
{
    // Boss rows are never filtered: each object row becomes a record and contributes its icon.
    return eachRow<bossRule>(rows, [this](const QJsonObject &row, QList<bossRule> &out) {
        bossRule b;
        b.bossId = text(row, "bi");
        b.name = text(row, "bn");
        b.dps = decimal(row, "bd");
        b.armor = integer(row, "ba");
        b.hp = integer(row, "bh");
        b.icon = text(row, "bl");
        b.minArmor = integer(row, "bm");
        addIcon(updateImageArray, b.icon);
        out << b;
    });
}

QList<heroRaiderRule> DBUpdateDelta::parseHeroRaidersArray(const QJsonArray &rows)
{
    return eachRow<heroRaiderRule>(rows, [](const QJsonObject &row, QList<heroRaiderRule> &out) {
        heroRaiderRule r;
        // The id is read as an integer and stored as its decimal text, so a missing or non-number
        // id yields the text of getIntFromDict's result.
        r.rid = QString::number(integer(row, "id"));
        r.title = text(row, "ht");
        r.heroID = text(row, "hh");
        r.description = text(row, "hd");
        r.link = text(row, "hl");
        out << r;
    });
}

QList<mapRule> DBUpdateDelta::parseGameMapArray(const QJsonArray &rows)
{
    return eachRow<mapRule>(rows, [this](const QJsonObject &row, QList<mapRule> &out) {
        mapRule m;
        m.mapID = text(row, "id");
        m.name = text(row, "gn");
        m.instruction = text(row, "gs");
        m.help = text(row, "gh");
        m.boss = text(row, "gb");
        m.icon = text(row, "gc");
        m.maxPeople = integer(row, "gm");
        m.money = integer(row, "go");
        m.time = integer(row, "ge");
        m.type = text(row, "gt");
        m.minPeople = integer(row, "gi");
        m.win = text(row, "gw");
        m.iconlink = text(row, "gl");
        // A map is dropped only when both its type and its name are empty.
        if (m.type.isEmpty() && m.name.isEmpty())
            return;
        addIcon(updateImageArray, m.iconlink);
        out << m;
    });
}

QList<skillRule> DBUpdateDelta::parseSkillArray(const QJsonArray &rows)
{
    // One parser serves NormalSkill, FunSkill and GuangQiaSkill; apply passes the target table to
    // the writer separately.
    return eachRow<skillRule>(rows, [this](const QJsonObject &row, QList<skillRule> &out) {
        skillRule s;
        s.skillid = text(row, "id");
        s.sName = text(row, "sn");
        s.sDescription = text(row, "sd");
        s.learnDes = text(row, "sl");
        s.cooldown = text(row, "sc");
        s.effectScope = text(row, "se");
        s.skillDistance = text(row, "ss");
        s.manaSpend = text(row, "sm");
        s.castTime = text(row, "sa");
        s.effectTime = text(row, "sf");
        s.typeA = text(row, "sta");
        s.valueA = text(row, "sva");
        s.typeB = text(row, "stb");
        s.valueB = text(row, "svb");
        s.typeC = text(row, "stc");
        s.valueC = text(row, "svc");
        s.typeD = text(row, "std");
        s.valueD = text(row, "svd");
        s.typeE = text(row, "ste");
        s.valueE = text(row, "sve");
        s.typeF = text(row, "stf");
        s.valueF = text(row, "svf");
        s.typeG = text(row, "stg");
        s.valueG = text(row, "svg");
        s.icon = text(row, "si");
        s.iconLink = text(row, "sil");
        // A skill needs either a name or a first effect type; with neither the row is skipped.
        if (s.sName.isEmpty() && s.typeA.isEmpty())
            return;
        addIcon(updateImageArray, s.iconLink);
        out << s;
    });
}

QList<equipmentRule> DBUpdateDelta::parseRacehelpArray(const QJsonArray &rows)
{
    // Racehelp rows have no drop check and no icon, so they never touch updateImageArray.
    return eachRow<equipmentRule>(rows, [](const QJsonObject &row, QList<equipmentRule> &out) {
        equipmentRule e;
        e.heroID = text(row, "id");
        e.ylAdvanced = text(row, "rya");
        e.ylInstruction = text(row, "ryi");
        e.ylPrimary = text(row, "ryp");
        e.gdAdvanced = text(row, "rga");
        e.gdInstruction = text(row, "rgi");
        e.gdPrimary = text(row, "rgp");
        e.sgAdvanced = text(row, "rsa");
        e.sgInstruction = text(row, "rsi");
        e.sgPrimary = text(row, "rsp");
        out << e;
    });
}

// ---- application ------------------------------------------------------------------------

const QStringList &DBUpdateDelta::tableKeys()
{
    // Lists the same fourteen keys as tableKeyMap, in a fixed order that the hash itself does not
    // keep.
    static const QStringList keys = {
        QStringLiteral("heroinfo"), QStringLiteral("goods"), QStringLiteral("dropItem"),
        QStringLiteral("bossInfo"), QStringLiteral("heroRaiders"), QStringLiteral("gameMap"),
        QStringLiteral("NormalSkill"), QStringLiteral("FunSkill"), QStringLiteral("GuangQiaSkill"),
        QStringLiteral("racehelp"), QStringLiteral("bossSkill"), QStringLiteral("gameMapHero"),
        QStringLiteral("itemCompose"), QStringLiteral("itemSell")};
    return keys;
}

QString DBUpdateDelta::tableName(const QString &key)
{
    // An unknown key gives a default TableKey, so the result is an empty string.
    return tableKeyMap().value(key).table;
}

QString DBUpdateDelta::deleteColumn(const QString &key)
{
    // As with tableName, an unknown key yields an empty column name.
    return tableKeyMap().value(key).deleteColumn;
}

DBUpdateDelta::Result DBUpdateDelta::apply(const QJsonObject &delta)
{
    // Cleared first so that, after this call, updateImageArray holds only the icons of rows parsed
    // in it.
    updateImageArray.clear();

    // Every table key must hold its lists before anything is written.
    struct Lists
    {
        QString key;
        QJsonArray add, update, remove;
    };
    QList<Lists> work;
    // The first pass only reads and checks the delta; no database work starts until every known
    // key has been validated.
    for (auto it = delta.constBegin(); it != delta.constEnd(); ++it) {
        const QString key = it.key();
        // lasttime is metadata of the delta, not a table, and is passed over without a warning.
        if (key == QLatin1String("lasttime"))
            continue;
        // Unknown keys are skipped with a warning rather than failing the delta, so newer keys do
        // not block known ones.
        if (!tableKeyMap().contains(key)) {
            qWarning("catalogue update: unknown table key \"%s\" skipped", qUtf8Printable(key));
            continue;
        }
        Lists lists{key, {}, {}, {}};
        if (!readLists(it.value(), &lists.add, &lists.update, &lists.remove)) {
            qWarning("catalogue update: the lists of \"%s\" are malformed; nothing applied", qUtf8Printable(key));
            // Returning before the batch is opened means a malformed list leaves the database
            // untouched, even for keys that were well-formed.
            return Result::Malformed;
        }
        work << lists;
    }

    // Every writer call below runs inside this batch on the game database; if it cannot be opened,
    // nothing is parsed or written.
    DBWriteBatch batch(kGameDb);
    if (!batch.isOpen())
        return Result::NoDatabase;

    // Tables are applied in the order their keys came out of the delta object. Within one table,
    // additions run before updates and updates before deletes, so a key that appears in both
    // addList and deleteList ends up deleted.
    for (const Lists &l : std::as_const(work)) {
        const QString &key = l.key;
        // The table name, not the key, drives the skill branch below, and it is also what the
        // skill and delete writers receive.
        const QString table = tableName(key);
        if (!l.add.isEmpty()) {
            // Each known key has exactly one branch; bossSkill is excluded from the skill branch
            // because its table name also ends in Skill but its rows go unparsed to their own
            // writer.
            if (key == QLatin1String("heroinfo"))
                DBOperator::insertHeroinfoList(parseHeroArray(l.add));
            else if (key == QLatin1String("goods"))
                DBOperator::insertGoodsList(parsegoodsArray(l.add));
            else if (key == QLatin1String("dropItem"))
                DBOperator::insertDropItemList(parseDropItemArray(l.add));
            else if (key == QLatin1String("bossInfo"))
                DBOperator::insertBossInfoList(parseBossinfoArray(l.add));
            else if (key == QLatin1String("heroRaiders"))
                DBOperator::insertHeroRaidersList(parseHeroRaidersArray(l.add));
            else if (key == QLatin1String("gameMap"))
                DBOperator::insertGameMapList(parseGameMapArray(l.add));
            else if (table.endsWith(QLatin1String("Skill")) && key != QLatin1String("bossSkill"))
                DBOperator::insertSkillList(parseSkillArray(l.add), table);
            else if (key == QLatin1String("racehelp"))
                DBOperator::insertRacehelpList(parseRacehelpArray(l.add));
            else if (key == QLatin1String("bossSkill"))
                DBOperator::insertBossSkillList(objects(l.add));
            else if (key == QLatin1String("gameMapHero"))
                DBOperator::insertMapHeroList(objects(l.add));
            else if (key == QLatin1String("itemCompose"))
                DBOperator::insertItemComposeList(objects(l.add));
            else if (key == QLatin1String("itemSell"))
                DBOperator::insertItemSellList(objects(l.add));
        }
        // Updates use the same parsers as additions, so the drop rules above apply equally to
        // updated rows.
        if (!l.update.isEmpty()) {
            if (key == QLatin1String("heroinfo"))
                DBOperator::updateHeroinfoList(parseHeroArray(l.update));
            else if (key == QLatin1String("goods"))
                DBOperator::updateGoodsList(parsegoodsArray(l.update));
            else if (key == QLatin1String("dropItem"))
                DBOperator::updateDropitemList(parseDropItemArray(l.update));
            else if (key == QLatin1String("bossInfo"))
                DBOperator::updateBossinfoList(parseBossinfoArray(l.update));
            else if (key == QLatin1String("heroRaiders"))
                DBOperator::updateHeroRaidersList(parseHeroRaidersArray(l.update));
            else if (key == QLatin1String("gameMap"))
                DBOperator::updateGameMapList(parseGameMapArray(l.update));
            else if (table.endsWith(QLatin1String("Skill")) && key != QLatin1String("bossSkill"))
                DBOperator::updateSkillList(parseSkillArray(l.update), table);
            else if (key == QLatin1String("racehelp"))
                DBOperator::updateRacehelpList(parseRacehelpArray(l.update));
            else if (key == QLatin1String("bossSkill"))
                DBOperator::updateBossSKillList(objects(l.update));
            else if (key == QLatin1String("gameMapHero"))
                DBOperator::updateMapHeroList(objects(l.update));
            else if (key == QLatin1String("itemCompose"))
                DBOperator::updateItemComposeList(objects(l.update));
            else if (key == QLatin1String("itemSell"))
                DBOperator::updateItemSellList(objects(l.update));
        }
        // Deletes match the key's delete column, for example goods values against gid and heroinfo
        // values against uid.
        if (!l.remove.isEmpty())
            DBOperator::deleteList(deleteValues(l.remove), table, deleteColumn(key));
        // Once a write has failed, the remaining tables are not attempted; the commit below then
        // reports the failure.
        if (batch.failed())
            break;
    }

    // The commit result decides the outcome for every table at once, as stated in the warning.
    if (!batch.commit()) {
        qWarning("catalogue update: a list could not be written; the update was rolled back");
        // Icons collected from rows that were rolled back are dropped, so callers do not fetch
        // images for records that were never stored.
        updateImageArray.clear();
        return Result::WriteFailed;
    }
    // Applied is returned even when every list was empty or every key was skipped, as long as the
    // batch committed.
    return Result::Applied;
}
