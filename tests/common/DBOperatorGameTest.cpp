#include "GameDbFixture.h"

namespace {

QStringList uids(const QList<heroRule> &heroes)
{
    QStringList out;
    for (const heroRule &h : heroes)
        out << h.herouid;
    return out;
}

template<typename T>
QStringList field(const QList<T> &list, QString T::*member)
{
    QStringList out;
    for (const T &t : list)
        out << t.*member;
    return out;
}

class GameQueries : public GameDbFixture
{
protected:
    void SetUp() override
    {
        GameDbFixture::SetUp();
        rows(R"SQL(
insert into heroinfo(uid,name,title,country,nation,skillList,power,addPower,armor,attack,attackRange,mana,spec,difficult) values
 ('H1','曹操','魏武帝','魏','人类','A001,S000,,A002',18,2.5,3.5,'48-56',600,'200','智力',6),
 ('H2','关羽','武圣','蜀汉','人类','',25,3,2,'50-60',128,'150','力量',5),
 ('H3','孙权','吴大帝','吴','人类','A003',20,1.5,2.5,'40-52',550,'180','智力',9),
 ('H4','100%_魏','x','中立','人类','A004',20,1.5,2.5,'1',1,'1','敏捷',1),
 ('',  '无名','无名氏','魏','人类','',1,1,1,'1',1,'1','力量',2);
insert into goods values
 ('I1','|cff00ff00青龙|r','item1','3600','攻击','武器','用法'),
 ('I2','方天画戟|n(神兵)','item2','4200','攻击','武器','用法'),
 ('I3','卷轴','item3','500','合成','合成卷轴','用法'),
 ('I4','兵符','item4','0','任务','-','用法'),
 ('I5','复活甲','item5','-','复活','防具','用法'),
 ('I6','玉佩','item6','300','属性','饰品','用法');
insert into itemSell values(1,'三国无双','I1|I2|I3|I9');
insert into itemCompose values('I1','I6','I3','-','-','两件'),('I2','I1','I6','I3','I5','四件'),('I9','I6',null,'-','I7','坏');
insert into racehelp(uid,ylPrimary,ylInstruction) values('H1',' I01 | I02','先出<I1>');
insert into heroRaiders values('R1','H1','&lt;b&gt;攻略&lt;/b&gt;','<p>正文</p>','http://a/1'),('R2','H1','视频','','http://a/2'),('R3','H2','入门','','');
insert into gameMap(mid,name,type,maxPeople,minPeople,money,time,boss,icon) values
 ('M1','黄巾','章节关卡',4,1,300,25,'B01[BS01]守将','map1'),('M2','虎牢','章节关卡',5,2,500,30,'','map2'),('M3','演武','竞技场',10,2,200,15,'','map3');
insert into gameMapHero values(1,'M1','H1'),(2,'M1','H3'),(3,'M2','H2');
insert into bossInfo(bid,name,icon) values('B01','渠帅','boss1');
insert into dropItem(id,mapId,difficult,itemId,itemDes,number,icon) values
 ('D1','M1','普通','I1','青龙',1,'item1'),('D2','M1','困难','I2','画戟',2,'item2'),('D3','M1','无','I6','玉佩',3,'item6'),
 ('D4','M1','普通,困难','I5','复活甲',1,'item5'),('D5','M2','普通','I6','玉佩',1,'item6');
)SQL");
    }
};

TEST_F(GameQueries, HeroFilterAndSearch)
{
    const struct { QString column, value; QStringList want; } filters[] = {
        {"", "", {"H1", "H2", "H3", "H4"}},  // the row without uid is left out
        {"country", "魏", {"H1"}},
        {"country", "蜀", {"H2"}},
        {"difficult", "新手", {"H4"}},
        {"difficult", "正常", {"H1", "H2"}},
        {"difficult", "高手", {"H3"}},
        {"difficult", "大师", {}},
        {"spec", "智力", {"H1", "H3"}},
        {"country", "%", {}},             // matched literally
        {"name", "曹操", {}},             // not a filter column
        {"country='x' or 1=1 --", "", {}},
    };
    for (const auto &c : filters)
        EXPECT_EQ(uids(DBOperator::getHero(c.column, c.value)), c.want) << c.column.toStdString() << c.value.toStdString();

    const struct { QString text; QStringList want; } searches[] = {
        {"无名", {""}},  // found by search although the grid skips it
        {"吴", {"H3"}},
        {"%", {"H4"}},
        {"_", {"H4"}},
        {"'", {}},
        {"人类", {"H1", "H2", "H3", "H4", ""}},
    };
    for (const auto &c : searches)
        EXPECT_EQ(uids(DBOperator::searchHero(c.text)), c.want) << c.text.toStdString();

    const heroRule h = DBOperator::queryHero("H1");
    EXPECT_EQ(h.name, "曹操");
    EXPECT_EQ(h.skillList, "A001,S000,,A002");
    EXPECT_EQ(h.power, 18);
    EXPECT_FLOAT_EQ(h.addPower, 2.5f);
    EXPECT_FLOAT_EQ(h.armor, 3.5f);
    EXPECT_EQ(h.attact, "48-56");
    EXPECT_EQ(h.attactRange, 600);
    EXPECT_EQ(h.difficult, 0);  // the readers leave grade and spec unset
    EXPECT_TRUE(h.spec.isEmpty());
    EXPECT_EQ(h.lifeValue, 0);  // NULL column
    EXPECT_TRUE(DBOperator::queryHero("nope").herouid.isEmpty());
}

TEST_F(GameQueries, ItemsListsRecipesAndNames)
{
    EXPECT_EQ(DBOperator::queryEquipmentByItem("三国无双"), "I1|I2|I3|I9");
    EXPECT_TRUE(DBOperator::queryEquipmentByItem("三国之战").isNull());

    const QList<goodRule> listed = DBOperator::queryEquipments({"I1", "I2", "I3", "I4", "I6", "I9", "x') or ('1'='1"});
    EXPECT_EQ(field(listed, &goodRule::goodID), (QStringList{"I6", "I1", "I2"}));  // by category, scrolls and "-" left out
    EXPECT_EQ(field(listed, &goodRule::name), (QStringList{"玉佩", "青龙", "方天画戟(神兵)"}));
    EXPECT_TRUE(DBOperator::queryEquipments({}).isEmpty());

    const goodRule detail = DBOperator::queryGoodByid("I2");
    EXPECT_EQ(detail.name, "方天画戟|n(神兵)");
    EXPECT_EQ(detail.price, "4200");
    EXPECT_EQ(detail.type, "武器");
    EXPECT_EQ(DBOperator::queryGoodByid("I1").name, "青龙");
    EXPECT_TRUE(DBOperator::queryGoodByid("nope").goodID.isEmpty());
    EXPECT_EQ(DBOperator::getGoodName("I1"), "|cff00ff00青龙|r");
    EXPECT_EQ(DBOperator::getGoodName("nope"), "");
    EXPECT_FALSE(DBOperator::getGoodName("nope").isNull());

    const struct { QString text; QStringList want; } searches[] = {
        {"武器", {"I1", "I2"}},
        {"甲", {}},       // priced "-"
        {"卷轴", {}},     // scrolls are left out
        {"00", {"I1", "I2", "I6"}},
        {"%", {}},
    };
    for (const auto &c : searches)
        EXPECT_EQ(field(DBOperator::searchGood(c.text), &goodRule::goodID), c.want) << c.text.toStdString();

    EXPECT_EQ(DBOperator::itemsid("I1"), (QStringList{"I6", "I3"}));
    EXPECT_EQ(DBOperator::itemsid("I2"), (QStringList{"I1", "I6", "I3", "I5"}));
    EXPECT_EQ(DBOperator::itemsid("I9"), (QStringList{"I6", "", "I7"}));
    EXPECT_TRUE(DBOperator::itemsid("nope").isEmpty());
}

TEST_F(GameQueries, BuildsArticlesMapsAndDrops)
{
    const equipmentRule build = DBOperator::queryEquipmentByHero("H1");
    EXPECT_EQ(build.heroID, "H1");
    EXPECT_EQ(build.ylPrimary, " I01 | I02");
    EXPECT_EQ(build.ylInstruction, "先出<I1>");
    EXPECT_EQ(build.gdPrimary, "");
    EXPECT_TRUE(DBOperator::queryEquipmentByHero("H2").heroID.isEmpty());

    const QList<heroRaiderRule> raiders = DBOperator::queryHeroRaider("H1");
    EXPECT_EQ(field(raiders, &heroRaiderRule::rid), (QStringList{"R1", "R2"}));
    EXPECT_EQ(raiders.first().description, "<p>正文</p>");
    const QList<heroRaiderRule> found = DBOperator::searchStrategy("攻略");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().heroID, "H1");
    EXPECT_TRUE(found.first().rid.isEmpty());
    EXPECT_TRUE(DBOperator::searchStrategy("%").isEmpty());

    const QList<mapRule> maps = DBOperator::queryMapByType("章节关卡");
    EXPECT_EQ(field(maps, &mapRule::mapID), (QStringList{"M1", "M2"}));
    EXPECT_EQ(maps.first().maxPeople, 4);
    EXPECT_EQ(maps.first().time, 25);
    EXPECT_EQ(maps.first().boss, "B01[BS01]守将");
    EXPECT_EQ(DBOperator::heroArray("M1"), (QStringList{"H1", "H3"}));
    EXPECT_TRUE(DBOperator::heroArray("M3").isEmpty());
    EXPECT_EQ(DBOperator::bossName("B01").name, "渠帅");
    EXPECT_EQ(DBOperator::bossName("B01").icon, "boss1");
    EXPECT_TRUE(DBOperator::bossName("B99").name.isEmpty());

    const struct { QString map, difficulty; QStringList want; } drops[] = {
        {"M1", "普通", {"D1", "D3", "D4"}},
        {"M1", "困难", {"D2", "D4"}},
        {"M1", "传奇", {}},
        {"M2", "普通", {"D5"}},
    };
    for (const auto &c : drops)
        EXPECT_EQ(field(DBOperator::mapGoods(c.map, c.difficulty), &mapDropRule::did), c.want)
            << c.map.toStdString() << c.difficulty.toStdString();
    const mapDropRule d = DBOperator::mapGoods("M1", "困难").first();
    EXPECT_EQ(d.number, 2);
    EXPECT_EQ(d.itemid, "I2");
    EXPECT_EQ(d.icon, "item2");
}

TEST_F(GameQueries, AMissingTableGivesEmptyResultsAndOneLogLine)
{
    execSql(bundleDb(), "drop table gameMap; drop table goods;");
    LogCapture log;
    EXPECT_TRUE(DBOperator::queryMapByType("章节关卡").isEmpty());
    EXPECT_TRUE(DBOperator::queryGoodByid("I1").goodID.isEmpty());
    EXPECT_EQ(DBOperator::getGoodName("I1"), "");
    EXPECT_EQ(log.errorLines().size(), 3);
}

TEST_F(GameQueries, SearchesFindRowsHoldingTextsPastTheLikePatternLimit)
{
    // A name of 30,000 Chinese characters and "Zhao"; searched for by its last 20,000
    // characters and "zh" (60,000 bytes, more than LIKE takes as a pattern).
    rows(R"SQL(
insert into heroinfo(uid,name,country,nation,skillList) values('H9',replace(hex(zeroblob(30000)),'00','长')||'Zhao','魏','人类','A001');
insert into goods values('I9',replace(hex(zeroblob(30000)),'00','长')||'Zhao','item9','100','长','武器','用法');
insert into heroRaiders values('R9','H9',replace(hex(zeroblob(30000)),'00','长')||'Zhao','','http://a/9');
)SQL");
    const QString text = QString(20000, QChar(u'长')) + "zh";
    EXPECT_EQ(uids(DBOperator::searchHero(text)), QStringList{"H9"});
    EXPECT_EQ(field(DBOperator::searchGood(text), &goodRule::goodID), QStringList{"I9"});
    EXPECT_EQ(field(DBOperator::searchStrategy(text), &heroRaiderRule::heroID), QStringList{"H9"});
    EXPECT_TRUE(DBOperator::searchHero(text + "x").isEmpty());
}

TEST_F(GameQueries, ReadersWaitOutAnotherConnectionsLock)
{
    ASSERT_EQ(DBOperator::queryHero("H1").name, "曹操");   // makes the working copy
    LockHolder writer(workingDb(), LockHolder::Exclusive, 150);
    ASSERT_TRUE(writer.isHeld());
    EXPECT_EQ(DBOperator::queryHero("H1").name, "曹操");
    EXPECT_EQ(uids(DBOperator::searchHero("吴")), QStringList{"H3"});
}

} // namespace
