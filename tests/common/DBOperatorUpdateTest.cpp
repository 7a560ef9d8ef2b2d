/*
 * Checks the DBOperator list writers against the rows CatalogueWriters seeds before each test,
 * covering inserts, grouped updates, JSON-keyed updates and deletes. Results are read back either
 * with raw SQL through working or through DBOperator's own queries. LogCapture counts the error
 * lines, so a test can tell how many entries failed while the call as a whole still returned.
 */
#include <QJsonDocument>

#include "GameDbFixture.h"

namespace {

// Keeps the query's order, so a result can be compared against a plain list of ids.
QStringList uids(const QList<heroRule> &heroes)
{
    QStringList out;
    for (const heroRule &h : heroes)
        out << h.herouid;
    return out;
}

QJsonObject json(const char *text)
{
    // Malformed text, or JSON that is not an object, gives an empty object rather than an error.
    return QJsonDocument::fromJson(text).object();
}

// Seeds goods I2, heroes H1 to H3, NormalSkill A1, gameMapHero row 5 and itemSell row 1, with old
// texts marked 旧 so a test can see which columns an update touched.
class CatalogueWriters : public GameDbFixture
{
protected:
    void SetUp() override
    {
        GameDbFixture::SetUp();
        rows(R"SQL(
insert into goods values('I2','旧','old','100','旧描述','武器','旧用法');
insert into heroinfo(uid,name,title,introduction,country,skillList,power,addPower,armor,difficult) values
 ('H1','曹操','魏武帝','旧','魏','A1',18,2.5,3,6),('H2','关羽','武圣','旧','蜀','A2',25,3,2,5),('H3','张飞','燕人','旧','蜀','A3',24,3,2,3);
insert into NormalSkill(Id,Name,Descrition,LearnDesc,CoolDown,ManaSpend,TypeA,ValueA,Icon) values
 ('A1','旧名','旧描述','旧学习','1#9000','1#75','伤害','1#100','UI/Skill/2301.blp');
insert into gameMapHero values(5,'M1','H1');
insert into itemSell values(1,'三国无双','I1|I2');
)SQL");
    }
};

// I2 already exists, so that entry fails while I1 and I3 are still written. Quotes and SQL-looking
// text must be stored as plain text.
TEST_F(CatalogueWriters, AFailedEntryLeavesTheOthersWritten)
{
    goodRule a, dup, c;
    a.goodID = "I1", a.name = "青龙'刀", a.price = "3600", a.type = "武器";
    dup.goodID = "I2", dup.name = "重复";
    c.goodID = "I3", c.name = "玉佩", c.description = "x'); drop table goods; --";
    LogCapture log;
    EXPECT_TRUE(DBOperator::insertGoodsList({a, dup, c}));
    EXPECT_EQ(log.errorLines().size(), 1);
    // I1 has no description, yet its row appears: in SQLite a NULL column would turn the whole
    // concatenation NULL, so the empty description must be stored as an empty string.
    EXPECT_EQ(working("select gid||':'||name||':'||descrition from goods order by gid"),
              (QStringList{"I1:青龙'刀:", "I2:旧:旧描述", "I3:玉佩:x'); drop table goods; --"}));
    // An empty list writes nothing and returns false.
    EXPECT_FALSE(DBOperator::insertGoodsList({}));
}

TEST_F(CatalogueWriters, GroupedUpdatesWriteOnlyTheGroupsTheEntryCarries)
{
    goodRule nameOnly, priceOnly, neither, noId;
    nameOnly.goodID = "I2", nameOnly.name = "新名", nameOnly.instruction = "新用法";
    // Name and instruction form one group; price and description stay as seeded.
    EXPECT_TRUE(DBOperator::updateGoodsList({nameOnly}));
    EXPECT_EQ(working("select name||'|'||price||'|'||descrition||'|'||instruction from goods"),
              QStringList{"新名|100|旧描述|新用法"});

    priceOnly.goodID = "I2", priceOnly.price = "200", priceOnly.type = "防具";
    // The price group also writes description, so the unset description overwrites 旧描述 with an
    // empty string.
    EXPECT_TRUE(DBOperator::updateGoodsList({priceOnly}));
    EXPECT_EQ(working("select name||'|'||price||'|'||stype||'|'||descrition from goods"),
              QStringList{"新名|200|防具|"});

    neither.goodID = "I2";
    noId.name = "无编号";
    LogCapture log;
    // neither carries no group and logs the only error line, while noId is skipped without one;
    // either way the call returns false.
    EXPECT_FALSE(DBOperator::updateGoodsList({neither, noId}));
    EXPECT_EQ(log.errorLines().size(), 1);  // the entry without groups; the one without id is skipped
    EXPECT_EQ(working("select name||'|'||price from goods"), QStringList{"新名|200"});

    skillRule names;
    names.skillid = "A1", names.sName = "新名", names.sDescription = "新描述", names.learnDes = "新学习";
    // Name, Descrition and LearnDesc form the names group; CoolDown and Icon are untouched.
    EXPECT_TRUE(DBOperator::updateSkillList({names}, "NormalSkill"));
    EXPECT_EQ(working("select Name||'|'||Descrition||'|'||LearnDesc||'|'||CoolDown||'|'||Icon from NormalSkill"),
              QStringList{"新名|新描述|新学习|1#9000|UI/Skill/2301.blp"});
    skillRule stats;
    stats.skillid = "A1", stats.typeB = "百分比", stats.valueB = "1#0.2", stats.icon = "UI/Skill/2302.blp";
    // The stats group writes every stat column, so the unset CoolDown becomes empty while Name
    // survives.
    EXPECT_TRUE(DBOperator::updateSkillList({stats}, "NormalSkill"));
    EXPECT_EQ(working("select Name||'|'||CoolDown||'|'||TypeB||'|'||ValueB||'|'||Icon from NormalSkill"),
              QStringList{"新名||百分比|1#0.2|UI/Skill/2302.blp"});

    heroRule hero;
    hero.herouid = "H1", hero.skillList = "A1,A2", hero.addPower = 2.75f, hero.armor = 4, hero.difficult = 9;
    // A hero with a skill list writes its stats but leaves name and introduction alone. Armor
    // reads back as 4.0, stored as a real, while difficult stays an integer.
    EXPECT_TRUE(DBOperator::updateHeroinfoList({hero}));
    EXPECT_EQ(working("select name||'|'||introduction||'|'||addPower||'|'||armor||'|'||difficult||'|'||typeof(difficult) "
                      "from heroinfo where uid='H1'"),
              QStringList{"曹操|旧|2.75|4.0|9|integer"});
    // Difficulty 9 must be found under the label 高手.
    EXPECT_EQ(uids(DBOperator::getHero("difficult", "高手")), QStringList{"H1"});
}

TEST_F(CatalogueWriters, InsertsOfEveryTableReadBack)
{
    heroRule h;
    h.herouid = "H9", h.name = "马超", h.country = "蜀", h.skillList = "A1", h.power = 22, h.addPower = 2.5f,
    h.attact = "50-60", h.spec = "敏捷", h.difficult = 7;
    EXPECT_TRUE(DBOperator::insertHeroinfoList({h}));
    const heroRule back = DBOperator::queryHero("H9");
    EXPECT_EQ(back.name, "马超");
    EXPECT_EQ(back.power, 22);
    EXPECT_FLOAT_EQ(back.addPower, 2.5f);
    EXPECT_EQ(uids(DBOperator::getHero("spec", "敏捷")), QStringList{"H9"});

    skillRule s;
    s.skillid = "F1", s.sName = "娱乐", s.sDescription = "造成<ValueA>", s.typeA = "伤害", s.valueA = "1#5", s.icon = "UI/Skill/2399.blp";
    EXPECT_TRUE(DBOperator::insertSkillList({s}, "FunSkill"));
    // Type 1 reads FunSkill, and the icon comes back as its bare file name, so UI/Skill/2399.blp
    // gives 2399.
    EXPECT_EQ(DBOperator::querySkillByTypeAndSid(1, "F1")->icon, "2399");
    LogCapture log;
    // heroinfo is not accepted as a skill table, and each of the two entries logs its own error.
    EXPECT_FALSE(DBOperator::insertSkillList({s, s}, "heroinfo"));
    EXPECT_EQ(log.errorLines().size(), 2);

    mapRule m;
    m.mapID = "M7", m.name = "赤壁", m.type = "章节关卡", m.maxPeople = 5, m.time = 40;
    mapDropRule d;
    d.did = "D7", d.mapID = "M7", d.difficult = "传奇", d.number = 3, d.itemid = "I1";
    bossRule b;
    b.bossId = "B7", b.name = "曹仁", b.hp = 5000, b.dps = 12.5f, b.icon = "boss7";
    heroRaiderRule r;
    r.rid = "R7", r.heroID = "H9", r.title = "马超攻略";
    equipmentRule e;
    e.heroID = "H9", e.ylPrimary = "I1|I2";
    EXPECT_TRUE(DBOperator::insertGameMapList({m}));
    EXPECT_TRUE(DBOperator::insertDropItemList({d}));
    EXPECT_TRUE(DBOperator::insertBossInfoList({b}));
    EXPECT_TRUE(DBOperator::insertHeroRaidersList({r}));
    EXPECT_TRUE(DBOperator::insertRacehelpList({e}));
    // JSON entries use short keys; for a map hero these are id, gi for the map and gh for the
    // hero.
    EXPECT_TRUE(DBOperator::insertMapHeroList({json(R"({"id":6,"gi":"M7","gh":"H9"})")}));
    EXPECT_TRUE(DBOperator::insertItemSellList({json(R"({"id":"2","in":"官渡之战","io":"I1"})")}));
    EXPECT_TRUE(DBOperator::insertItemComposeList({json(R"({"gid":"I5","ia":"I1","ib":"I2","ic":"-","id":"-","is":"两件"})")}));
    EXPECT_TRUE(DBOperator::insertBossSkillList({json(R"({"id":"BS7","bn":"火攻","bd":"烧"})")}));
    EXPECT_EQ(DBOperator::queryMapByType("章节关卡").first().time, 40);
    EXPECT_EQ(DBOperator::mapGoods("M7", "传奇").first().number, 3);
    EXPECT_EQ(DBOperator::bossName("B7").icon, "boss7");
    EXPECT_EQ(working("select dps from bossInfo"), QStringList{"12.5"});
    EXPECT_EQ(DBOperator::queryHeroRaider("H9").first().title, "马超攻略");
    EXPECT_EQ(DBOperator::queryEquipmentByHero("H9").ylPrimary, "I1|I2");
    EXPECT_EQ(DBOperator::heroArray("M7"), QStringList{"H9"});
    EXPECT_EQ(DBOperator::queryEquipmentByItem("官渡之战"), "I1");
    // The "-" placeholders in ic and id are left out of the recipe's item list.
    EXPECT_EQ(DBOperator::itemsid("I5"), (QStringList{"I1", "I2"}));
    EXPECT_EQ(working("select name||des from bossSkill"), QStringList{"火攻烧"});
}

TEST_F(CatalogueWriters, JsonUpdatesTakeTheirOwnKeys)
{
    // The map id comes from "gm" in updates: without it the row gets an empty map id.
    EXPECT_TRUE(DBOperator::updateMapHeroList({json(R"({"id":5,"gi":"M2","gh":"H2"})")}));
    // The update carried gi rather than gm, so mid ends up empty.
    EXPECT_EQ(working("select id||':'||mid||':'||hid from gameMapHero"), QStringList{"5::H2"});
    EXPECT_TRUE(DBOperator::updateItemSellList({json(R"({"id":1,"in":"三国无双","io":"I7"})")}));
    EXPECT_EQ(DBOperator::queryEquipmentByItem("三国无双"), "I7");
}

TEST_F(CatalogueWriters, DeletesOnlyFromKnownTablesAndColumns)
{
    // Each value is removed by the key in the named column, here H1 and H3.
    EXPECT_TRUE(DBOperator::deleteList({QString("H1"), QString("H3")}, "heroinfo", "uid"));
    EXPECT_EQ(working("select uid from heroinfo"), QStringList{"H2"});
    EXPECT_TRUE(DBOperator::deleteList({5}, "gameMapHero", "id"));
    EXPECT_TRUE(working("select id from gameMapHero").isEmpty());

    LogCapture log;
    // These three rejected calls log four error lines between them, and none of them deletes
    // anything.
    EXPECT_FALSE(DBOperator::deleteList({QString("H2"), QString("x")}, "heroinfo", ""));
    EXPECT_FALSE(DBOperator::deleteList({QString("H2")}, "heroinfo; drop table goods", "uid"));
    EXPECT_FALSE(DBOperator::deleteList({QString("H2")}, "heroinfo", "uid=uid or 1"));
    EXPECT_EQ(log.errorLines().size(), 4);
    EXPECT_EQ(working("select uid from heroinfo"), QStringList{"H2"});
    // The single goods row is still there, so the text in the table name never ran as SQL.
    EXPECT_EQ(working("select count(*) from goods"), QStringList{"1"});
}

} // namespace
