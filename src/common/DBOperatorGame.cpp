// Game database queries: heroes, items, builds, articles, maps, drops, recipes.
#include "DBOperator.h"

#include "GameText.h"

namespace {


// "Contains this text" is written as instr(lower(column), lower(?)) > 0 with the text bound:
// the same rows as LIKE '%text%' (ASCII letters of either case, every other character as
// it is, an empty text matching every value), but without LIKE's wildcards to escape and
// without its limit on the pattern's length, so a long search text still finds its rows.

// Column positions of a heroinfo result, looked up once per query.
struct HeroColumns
{
    explicit HeroColumns(const DBQuery &q)
        : uid(q.column("uid")), name(q.column("name")), title(q.column("title")),
          country(q.column("country")), nation(q.column("nation")),
          introduction(q.column("introduction")), skillList(q.column("skillList")),
          addPower(q.column("addPower")), power(q.column("power")), alacrity(q.column("alacrity")),
          addAlacrity(q.column("addAlacrity")), intelligence(q.column("intelligence")),
          addIntelligence(q.column("addIntelligence")), attack(q.column("attack")),
          attackRange(q.column("attackRange")), attackSpeed(q.column("attackSpeed")),
          armor(q.column("armor")), lifeValue(q.column("lifeValue")), speed(q.column("speed")),
          mana(q.column("mana"))
    {
    }
    // Indices into the result's columns, filled by the constructor before any row is read; read()
    // fetches every field through them.
    int uid, name, title, country, nation, introduction, skillList, addPower, power, alacrity,
        addAlacrity, intelligence, addIntelligence, attack, attackRange, attackSpeed, armor,
        lifeValue, speed, mana;

    // Copies the current row into a heroRule. attack and mana are kept as text, attackRange and
    // attackSpeed as integers, and the add* growth values and armor are read as reals and narrowed
    // to float. The record's fields keep their own spellings (attact, attactRange, attactSpeed,
    // herouid) while the columns use the table's.
    heroRule read(const DBQuery &q) const
    {
        heroRule h;
        h.herouid = q.text(uid);
        h.name = q.text(name);
        h.title = q.text(title);
        h.country = q.text(country);
        h.nation = q.text(nation);
        h.introduction = q.text(introduction);
        h.skillList = q.text(skillList);
        h.addPower = float(q.real(addPower));
        h.power = q.integer(power);
        h.alacrity = q.integer(alacrity);
        h.addAlacrity = float(q.real(addAlacrity));
        h.intelligence = q.integer(intelligence);
        h.addIntelligence = float(q.real(addIntelligence));
        h.attact = q.text(attack);
        h.attactRange = q.integer(attackRange);
        h.attactSpeed = q.integer(attackSpeed);
        h.armor = float(q.real(armor));
        h.lifeValue = q.integer(lifeValue);
        h.speed = q.integer(speed);
        h.mana = q.text(mana);
        return h;
    }
};

// Same pattern as HeroColumns for the goods table. Column names must match the table exactly, so
// "descrition" is looked up as spelled and lands in goodRule::description, and stype lands in
// type.
struct GoodColumns
{
    explicit GoodColumns(const DBQuery &q)
        : gid(q.column("gid")), name(q.column("name")), icon(q.column("icon")),
          descrition(q.column("descrition")), stype(q.column("stype")),
          instruction(q.column("instruction")), price(q.column("price"))
    {
    }
    // Column indices, resolved once per query in the constructor.
    int gid, name, icon, descrition, stype, instruction, price;

    goodRule read(const DBQuery &q) const
    {
        goodRule g;
        g.goodID = q.text(gid);
        g.name = q.text(name);
        g.icon = q.text(icon);
        g.description = q.text(descrition);
        g.type = q.text(stype);
        g.instruction = q.text(instruction);
        g.price = q.text(price);
        return g;
    }
};

// Column indices for a heroRaiders result; hid fills heroID and des fills description.
struct RaiderColumns
{
    explicit RaiderColumns(const DBQuery &q)
        : id(q.column("id")), hid(q.column("hid")), title(q.column("title")), des(q.column("des")),
          link(q.column("link"))
    {
    }
    int id, hid, title, des, link;

    // withId decides whether rid is filled. Search results leave rid at its default value, while
    // per-hero listings carry each row's id.
    heroRaiderRule read(const DBQuery &q, bool withId) const
    {
        heroRaiderRule r;
        if (withId)
            r.rid = q.text(id);
        r.heroID = q.text(hid);
        r.title = q.text(title);
        r.description = q.text(des);
        r.link = q.text(link);
        return r;
    }
};

// True unless stype is exactly the one excluded category literal or the "-" placeholder.
// queryEquipments and searchGood use it to drop those rows.
bool isListedCategory(const QString &stype)
{
    return stype != QStringLiteral("合成卷轴") && stype != QLatin1String("-");
}

// Opens its own connection to the game database on every call and returns an empty list when that
// fails. With skipEmptyUid set, rows whose uid text is empty are dropped before they are read.
QList<heroRule> readHeroes(const char *sql, const DBValues &values, bool skipEmptyUid)
{
    QList<heroRule> list;
    DBConnection conn(kGameDb);
    if (!conn)
        return list;
    DBQuery q(conn.handle(), sql, values);
    // Columns are resolved once, after the query is built and before the first next(), so each row
    // is read by index.
    const HeroColumns c(q);
    while (q.next()) {
        if (skipEmptyUid && q.text(c.uid).isEmpty())
            continue;
        list << c.read(q);
    }
    return list;
}

// Opens a connection and runs one raider query; every row is kept, with rid filled only when
// withId is set.
QList<heroRaiderRule> readRaiders(const char *sql, const DBValues &values, bool withId)
{
    QList<heroRaiderRule> list;
    DBConnection conn(kGameDb);
    if (!conn)
        return list;
    DBQuery q(conn.handle(), sql, values);
    const RaiderColumns c(q);
    while (q.next())
        list << c.read(q, withId);
    return list;
}

// The first row's first column, or a null text when there is none.
QString firstText(const char *sql, const QString &value)
{
    DBConnection conn(kGameDb);
    if (!conn)
        return {};
    DBQuery q(conn.handle(), sql, {value});
    // No row, like a failed connection, gives a default-constructed QString. That value is null,
    // not merely empty, and getGoodName turns it into an empty string.
    if (!q.next())
        return {};
    return q.text(0);
}

} // namespace

// ---- Heroes ---------------------------------------------------------------------------------

QList<heroRule> DBOperator::getHero(const QString &column, const QString &value)
{
    // Only the pair of both-empty arguments lists every hero. An empty column with a non-empty
    // value falls through to the warning below.
    if (column.isEmpty() && value.isEmpty())
        return readHeroes("select * from heroinfo", {}, true);
    // Each of the three difficulty labels picks a fixed range of the difficult column: 1-4, 5-7 or
    // 8-10. Any other label returns an empty list without a warning.
    if (column == QLatin1String("difficult")) {
        if (value == QStringLiteral("新手"))
            return readHeroes("select * from heroinfo where difficult in(1,2,3,4)", {}, true);
        if (value == QStringLiteral("正常"))
            return readHeroes("select * from heroinfo where difficult in(5,6,7)", {}, true);
        if (value == QStringLiteral("高手"))
            return readHeroes("select * from heroinfo where difficult in(8,9,10)", {}, true);
        return {};
    }
    // The filter panel's substring columns; no other name reaches the SQL.
    if (column == QLatin1String("country"))
        return readHeroes("select * from heroinfo where instr(lower(country), lower(?)) > 0", {value}, true);
    if (column == QLatin1String("spec"))
        return readHeroes("select * from heroinfo where instr(lower(spec), lower(?)) > 0", {value}, true);
    // Any other column name, including an empty one, logs code 1 and returns an empty list. The
    // name is only printed, never put into SQL.
    qWarning("Err %d: %s", 1, qPrintable(QStringLiteral("no hero filter column \"%1\"").arg(column)));
    return {};
}

heroRule DBOperator::queryHero(const QString &heroId)
{
    // Rows with an empty uid are kept here (skipEmptyUid is false). A missing hero yields a
    // default heroRule, so callers can check whether herouid is empty.
    const QList<heroRule> list = readHeroes("select * from heroinfo where uid=? limit 1", {heroId}, false);
    return list.isEmpty() ? heroRule() : list.first();
}

QList<heroRule> DBOperator::searchHero(const QString &text)
{
    // The numbered parameter ?1 is reused by all four instr calls, so the single bound value
    // serves every column. For example, "wu" returns a hero when any of name, title, country or
    // nation contains it, in either ASCII case.
    return readHeroes("SELECT * FROM heroinfo WHERE instr(lower(name), lower(?1)) > 0"
                      " OR instr(lower(title), lower(?1)) > 0 OR instr(lower(country), lower(?1)) > 0"
                      " OR instr(lower(nation), lower(?1)) > 0",
                      {text}, false);
}

// Only the first matching racehelp row is read, with its columns looked up by name. With no row or
// no connection, the result is a default equipmentRule whose heroID is empty.
equipmentRule DBOperator::queryEquipmentByHero(const QString &heroId)
{
    equipmentRule e;
    DBConnection conn(kGameDb);
    if (!conn)
        return e;
    DBQuery q(conn.handle(), "select * from racehelp where uid=?", {heroId});
    if (q.next()) {
        e.heroID = q.text("uid");
        e.ylPrimary = q.text("ylPrimary");
        e.ylAdvanced = q.text("ylAdvanced");
        e.ylInstruction = q.text("ylInstruction");
        e.gdPrimary = q.text("gdPrimary");
        e.gdAdvanced = q.text("gdAdvanced");
        e.gdInstruction = q.text("gdInstruction");
        e.sgPrimary = q.text("sgPrimary");
        e.sgAdvanced = q.text("sgAdvanced");
        e.sgInstruction = q.text("sgInstruction");
    }
    return e;
}

// ---- Items ----------------------------------------------------------------------------------

goodRule DBOperator::queryGoodByid(const QString &itemId)
{
    goodRule good;
    DBConnection conn(kGameDb);
    if (!conn)
        return good;
    DBQuery q(conn.handle(), "SELECT * FROM goods WHERE gid=?", {itemId});
    // GoodColumns is built from the query before iteration, as in the other readers.
    const GoodColumns c(q);
    // Every row is written into the same record: the last one wins.
    while (q.next())
        good = c.read(q);
    // This runs even when no row matched, so the default name also passes through itemNameDetail.
    good.name = GameText::itemNameDetail(good.name);
    return good;
}

QString DBOperator::getGoodName(const QString &itemId)
{
    const QString name = firstText("select name from goods where gid=?", itemId);
    // Callers always get a non-null string: empty for a missing item or a failed connection.
    return name.isNull() ? QStringLiteral("") : name;
}

QString DBOperator::queryEquipmentByItem(const QString &modeName)
{
    // Returns the onSell text of the first itemSell row with this name, or a null QString when
    // there is none.
    return firstText("select onSell from itemSell where name=?", modeName);
}

QList<goodRule> DBOperator::queryEquipments(const QStringList &itemIds)
{
    QList<goodRule> list;
    // An empty id list returns before any connection is opened or an empty in-list is built.
    if (itemIds.isEmpty())
        return list;
    DBConnection conn(kGameDb);
    if (!conn)
        return list;
    // One placeholder per id, with the ids bound in the same order; three ids give "in(?,?,?)".
    // Because IN tests membership, a repeated id does not repeat its row. Results come back
    // ordered by stype descending, not in the order of itemIds.
    QStringList marks;
    DBValues values;
    for (const QString &id : itemIds) {
        marks << QStringLiteral("?");
        values << id;
    }
    DBQuery q(conn.handle(),
              QStringLiteral("select * from goods where gid in(%1) order by stype DESC").arg(marks.join(QLatin1Char(','))),
              values);
    const GoodColumns c(q);
    while (q.next()) {
        // Category rows rejected by isListedCategory are skipped before the row is read.
        if (!isListedCategory(q.text(c.stype)))
            continue;
        goodRule g = c.read(q);
        // The list form of the name is used here, unlike the detail form in queryGoodByid.
        g.name = GameText::itemNameList(g.name);
        list << g;
    }
    return list;
}

QList<goodRule> DBOperator::searchGood(const QString &text)
{
    QList<goodRule> list;
    DBConnection conn(kGameDb);
    if (!conn)
        return list;
    // One ?1 value is matched against name, stype and price.
    DBQuery q(conn.handle(),
              "SELECT * FROM goods WHERE instr(lower(name), lower(?1)) > 0"
              " OR instr(lower(stype), lower(?1)) > 0 OR instr(lower(price), lower(?1)) > 0",
              {text});
    const GoodColumns c(q);
    while (q.next()) {
        // Besides the excluded categories, rows whose price is the "-" placeholder are left out.
        // Names are returned as stored, without a GameText transform.
        if (!isListedCategory(q.text(c.stype)) || q.text(c.price) == QLatin1String("-"))
            continue;
        list << c.read(q);
    }
    return list;
}

// Collects the recipe ingredient ids from the first itemCompose row for this gid. It reads slots
// itemA to itemD in that order, skips any slot whose column is not in the result (index below
// zero), and skips any slot holding the "-" placeholder. For example, A="x", B="-", C="y", D="-"
// gives ["x","y"].
QStringList DBOperator::itemsid(const QString &itemId)
{
    QStringList ids;
    DBConnection conn(kGameDb);
    if (!conn)
        return ids;
    DBQuery q(conn.handle(), "select * from itemCompose where gid=?", {itemId});
    if (q.next()) {
        for (const char *name : {"itemA", "itemB", "itemC", "itemD"}) {
            const int c = q.column(QLatin1String(name));
            if (c < 0)
                continue;
            const QString id = q.text(c);
            if (id != QLatin1String("-"))
                ids << id;
        }
    }
    return ids;
}

// ---- Strategy articles ----------------------------------------------------------------------

QList<heroRaiderRule> DBOperator::queryHeroRaider(const QString &heroId)
{
    // Per-hero articles carry their row id (withId true).
    return readRaiders("select * from heroRaiders where hid=?", {heroId}, true);
}

QList<heroRaiderRule> DBOperator::searchStrategy(const QString &text)
{
    // Title search only; the results leave rid at its default.
    return readRaiders("SELECT * FROM heroRaiders WHERE instr(lower(title), lower(?)) > 0", {text}, false);
}

// ---- Game maps ------------------------------------------------------------------------------

QList<mapRule> DBOperator::queryMapByType(const QString &mapType)
{
    // Reads every gameMap row whose type equals mapType exactly. The column indices are resolved
    // once, before the loop.
    QList<mapRule> list;
    DBConnection conn(kGameDb);
    if (!conn)
        return list;
    DBQuery q(conn.handle(), "select * from gameMap where type =?", {mapType});
    const int mid = q.column("mid"), name = q.column("name"), type = q.column("type"),
              maxPeople = q.column("maxPeople"), minPeople = q.column("minPeople"),
              money = q.column("money"), time = q.column("time"), win = q.column("win"),
              boss = q.column("boss"), icon = q.column("icon"), instruction = q.column("instruction"),
              help = q.column("help");
    while (q.next()) {
        mapRule m;
        m.mapID = q.text(mid);
        m.name = q.text(name);
        m.type = q.text(type);
        // maxPeople, minPeople, money and time are read as integers; the remaining fields are read
        // as text.
        m.maxPeople = q.integer(maxPeople);
        m.minPeople = q.integer(minPeople);
        m.money = q.integer(money);
        m.time = q.integer(time);
        m.win = q.text(win);
        m.boss = q.text(boss);
        m.icon = q.text(icon);
        m.instruction = q.text(instruction);
        m.help = q.text(help);
        list << m;
    }
    return list;
}

// Returns the hid of every gameMapHero row for this map, in the order the query yields them; the
// list is empty when there is no connection.
QStringList DBOperator::heroArray(const QString &mapId)
{
    QStringList ids;
    DBConnection conn(kGameDb);
    if (!conn)
        return ids;
    DBQuery q(conn.handle(), "select hid from gameMapHero where mid =?", {mapId});
    while (q.next())
        ids << q.text(0);
    return ids;
}

// Reuses heroRule only as a carrier for a boss's name and icon; no other field is filled. If
// several rows share the bid, the last one wins, and with no row both fields stay at their
// defaults.
heroRule DBOperator::bossName(const QString &bossId)
{
    heroRule boss;
    DBConnection conn(kGameDb);
    if (!conn)
        return boss;
    DBQuery q(conn.handle(), "select name,icon from bossInfo where bid=?", {bossId});
    while (q.next()) {
        boss.name = q.text(0);
        boss.icon = q.text(1);
    }
    return boss;
}

QList<mapDropRule> DBOperator::mapGoods(const QString &mapId, const QString &difficulty)
{
    QList<mapDropRule> list;
    DBConnection conn(kGameDb);
    if (!conn)
        return list;
    // Only the exact normal-difficulty label adds a second condition: rows whose difficult equals
    // a fixed literal are also returned. The bound values must match the placeholders, three for
    // this form and two for the other.
    const bool normal = difficulty == QStringLiteral("普通");
    DBQuery q(conn.handle(),
              normal ? "select * from dropItem where mapId =? and (instr(lower(difficult), lower(?)) > 0 OR difficult=?)"
                     : "select * from dropItem where mapId =? and instr(lower(difficult), lower(?)) > 0",
              normal ? DBValues{mapId, difficulty, QStringLiteral("无")} : DBValues{mapId, difficulty});
    // Column indices resolved once; number is read as an integer and everything else as text.
    const int id = q.column("id"), mid = q.column("mapId"), type = q.column("type"),
              difficult = q.column("difficult"), des = q.column("des"), number = q.column("number"),
              itemId = q.column("itemId"), itemDes = q.column("itemDes"),
              itemInstruction = q.column("itemInstruction"), carryTime = q.column("carryTime"),
              subType = q.column("subType"), icon = q.column("icon");
    while (q.next()) {
        mapDropRule d;
        d.mapID = q.text(mid);
        d.did = q.text(id);
        d.type = q.text(type);
        d.difficult = q.text(difficult);
        d.des = q.text(des);
        d.number = q.integer(number);
        d.itemid = q.text(itemId);
        d.itemDes = q.text(itemDes);
        d.itemInstr = q.text(itemInstruction);
        d.carryTime = q.text(carryTime);
        d.subType = q.text(subType);
        d.icon = q.text(icon);
        list << d;
    }
    return list;
}
