// A catalogue delta applied to the shipped game database: every table key written and read
// back through the game queries, and the deltas that must write nothing at all.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <optional>

#include <sqlite3.h>

#include "DBOperator.h"
#include "DBUpdateDelta.h"
#include "DbTestSupport.h"
#include "Environment.h"

namespace {

// The stand-in's first delta, with its server address filled in.
QJsonObject fixtureDelta()
{
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../standin/fixtures/content/update/delta_201401.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace("{{delta1_time}}", "1388534400").replace("{{content}}", "http://127.0.0.1:1");
    return QJsonDocument::fromJson(text).object();
}

QStringList column(const char *sql)
{
    QStringList out;
    DBConnection conn(QStringLiteral("sldata.db"));
    DBQuery q(conn.handle(), sql);
    while (q.next())
        out << q.text(0);
    return out;
}

// A home of its own per test (so each starts from the shipped database) and the real bundle.
class DBUpdateDeltaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedHome = Environment::instance().homeDir();
        m_savedBundle = Environment::instance().bundleDir();
        ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));
        if (!QFile::exists(m_savedBundle + "/sldata.db"))
            GTEST_SKIP() << "the bundle has no game database";
    }
    void TearDown() override
    {
        Environment::instance().setBundleDir(m_savedBundle);
        Environment::instance().setHomeDir(m_savedHome);
    }
    QTemporaryDir m_home;
    QString m_savedHome;
    QString m_savedBundle;
};

TEST_F(DBUpdateDeltaTest, EveryTableKeyIsAppliedAndReadBackThroughTheGameQueries)
{
    const heroRule zhaoBefore = DBOperator::queryHero("H013");
    ASSERT_EQ(zhaoBefore.name, "赵云");
    ASSERT_FALSE(DBOperator::queryGoodByid("I084").goodID.isEmpty());

    LogCapture log;
    DBUpdateDelta delta;
    ASSERT_EQ(delta.apply(fixtureDelta()), DBUpdateDelta::Result::Applied);
    // Texts full of quotes, and not one failed statement.
    EXPECT_EQ(log.errorLines(), QStringList());

    // heroinfo: the new hero is in the list; an update with stats changes them; one without
    // a skill list changes only names and introduction; the deleted hero is gone.
    QStringList heroes;
    for (const heroRule &h : DBOperator::getHero(QString(), QString()))
        heroes << h.herouid;
    EXPECT_TRUE(heroes.contains("H101"));
    EXPECT_FALSE(heroes.contains("H033"));
    const heroRule added = DBOperator::queryHero("H101");
    EXPECT_EQ(added.name, "黄月英");
    EXPECT_TRUE(added.introduction.contains("\"阿丑\"") && added.introduction.contains("'木牛流马'"));
    EXPECT_EQ(added.power, 16);
    EXPECT_FLOAT_EQ(added.addIntelligence, 3.2f);
    EXPECT_EQ(added.mana, "312");
    EXPECT_EQ(DBOperator::queryHero("H026").power, 25);
    const heroRule zhao = DBOperator::queryHero("H013");
    EXPECT_TRUE(zhao.introduction.contains("子龙一身都是胆也"));
    EXPECT_EQ(zhao.power, zhaoBefore.power);
    EXPECT_EQ(zhao.skillList, zhaoBefore.skillList);

    // goods: price 0 kept as "0"; an update without price changes only name and instruction
    EXPECT_EQ(DBOperator::queryGoodByid("I101").name, "龙胆亮银枪");
    EXPECT_EQ(DBOperator::queryGoodByid("I101").price, "2650");
    EXPECT_EQ(DBOperator::queryGoodByid("I102").price, "0");
    EXPECT_EQ(DBOperator::queryGoodByid("I011").price, "1850");
    EXPECT_EQ(DBOperator::queryGoodByid("I008").instruction, "锋利无比，削铁如泥。");
    EXPECT_TRUE(DBOperator::queryGoodByid("I084").goodID.isEmpty());

    // maps, their heroes, bosses and drops
    QStringList chapterMaps;
    for (const mapRule &m : DBOperator::queryMapByType("章节关卡"))
        chapterMaps << m.mapID;
    EXPECT_TRUE(chapterMaps.contains("M11"));
    for (const mapRule &m : DBOperator::queryMapByType("特殊关卡"))
        EXPECT_NE(m.mapID, "M07");
    EXPECT_EQ(DBOperator::heroArray("M11"), (QStringList{"H101", "H013"}));
    EXPECT_EQ(DBOperator::heroArray("M08"), QStringList{"H027"});
    EXPECT_EQ(DBOperator::bossName("B06").name, "华雄");
    EXPECT_TRUE(DBOperator::bossName("B05").name.isEmpty());
    const QList<mapDropRule> drops = DBOperator::mapGoods("M11", "困难");
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops.first().itemid, "I101");
    EXPECT_EQ(column("select id from dropItem where id='D11'"), QStringList());

    // skills: each key to its table, "GuangQiaSkill" to GuanQiaSkill
    EXPECT_EQ(DBOperator::querySkillByTypeAndSid(2, "A137").value_or(skillRule()).sName, "机关术");
    EXPECT_EQ(DBOperator::querySkillByTypeAndSid(1, "A137").value_or(skillRule()).sName, "机关术·娱乐");
    EXPECT_EQ(DBOperator::querySkillByTypeAndSid(3, "G002").value_or(skillRule()).sName, "刀斩");
    EXPECT_EQ(DBOperator::querySkillByTypeAndSid(2, "A101").value_or(skillRule()).sName, "八卦阵·改");
    EXPECT_EQ(column("select Id from NormalSkill where Id='A136' union all select Id from FunSkill where Id='A009'"
                     " union all select Id from GuanQiaSkill where Id='A041'"),
              QStringList());

    // builds, articles, boss skills, recipes and mode lists
    EXPECT_TRUE(DBOperator::queryEquipmentByHero("H101").ylInstruction.contains("\"法爆\""));
    EXPECT_EQ(DBOperator::queryEquipmentByHero("H026").ylInstruction, "三国无双：攻速流。");
    QStringList titles;
    for (const heroRaiderRule &r : DBOperator::queryHeroRaider("H026"))
        titles << r.title;
    EXPECT_TRUE(titles.contains("吕布单挑技巧（修订）"));
    EXPECT_EQ(DBOperator::queryHeroRaider("H101").size(), 1);
    EXPECT_EQ(column("select des from bossSkill where id='BS07'"), QStringList{"血量低于30%时进入'狂暴'状态，攻击力翻倍。"});
    EXPECT_EQ(column("select itemA||itemB||itemC from itemCompose where gid='I101'"), QStringList{"I003I008I082"});
    EXPECT_EQ(column("select gid from itemCompose where gid='I048'"), QStringList());
    EXPECT_EQ(DBOperator::queryEquipmentByItem("三国之战"), "I101|I011|I008");

    // The icon addresses of the rows written, in the order met.
    QStringList icons;
    for (const QString &address : delta.updateImageArray)
        icons << address.section('/', -1);
    EXPECT_EQ(icons, (QStringList{"2402.png", "2403.png", "2401.png", "boss06.png", "item101.png", "map11.png",
                                  "item101.png", "H101.png"}));
}

TEST_F(DBUpdateDeltaTest, RowsFailingTheirKeepTestAreDroppedWithTheirIcons)
{
    const QJsonArray goods = QJsonDocument::fromJson(R"([
        {"gi": "I201", "gc": "http://x/a.png"},
        {"gi": "I202", "gp": -1, "gn": "无价之宝", "gc": "http://x/b.png"},
        {"gi": "I203", "gp": "12", "gc": ""},
        "not a row"
    ])").array();
    DBUpdateDelta delta;
    const QList<goodRule> kept = delta.parsegoodsArray(goods);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].goodID, "I202");
    EXPECT_EQ(kept[0].price, "");
    EXPECT_EQ(kept[1].price, "12");
    EXPECT_EQ(delta.updateImageArray, QStringList{"http://x/b.png"});

    // A hero without a skill list keeps its stats at their defaults, but not its icon.
    const QList<heroRule> heroes = delta.parseHeroArray(QJsonDocument::fromJson(R"([
        {"hi": "H201", "hn": "马云騄", "hk": "", "ho": 30, "ht": "白马", "hil": "http://x/H201.png"},
        {"hi": "H202", "hk": "A001"}
    ])").array());
    ASSERT_EQ(heroes.size(), 1);
    EXPECT_EQ(heroes[0].power, 0);
    EXPECT_EQ(heroes[0].title, "");
    EXPECT_EQ(delta.updateImageArray.last(), "http://x/H201.png");

    // Maps and skills need a type or a name, each kept once.
    EXPECT_EQ(delta.parseGameMapArray(QJsonDocument::fromJson(R"([{"id":"M20","gt":"战场"},{"id":"M21"}])").array()).size(), 1);
    EXPECT_EQ(delta.parseSkillArray(QJsonDocument::fromJson(R"([{"id":"A200","sta":"伤害"},{"id":"A201"}])").array()).size(), 1);
}

TEST_F(DBUpdateDeltaTest, DeltasThatCannotBeAppliedWriteNothing)
{
    const QJsonObject hero = QJsonDocument::fromJson(R"({"hi":"H201","hn":"马云騄","hk":""})").object();
    const auto withHero = [&](QJsonObject delta) {
        delta.insert("heroinfo", QJsonObject{{"addList", QJsonArray{hero}}});
        return delta;
    };
    // One more item, with a description that needs pages the database does not have yet.
    const auto largeItem = [](QJsonObject delta) {
        QJsonObject goods = delta.value("goods").toObject();
        QJsonArray add = goods.value("addList").toArray();
        add.append(QJsonObject{{"gi", "I199"}, {"gn", "巨典"}, {"gp", 1}, {"gd", QString(100000, QChar(u'典'))}});
        goods.insert("addList", add);
        delta.insert("goods", goods);
        return delta;
    };
    struct Case
    {
        const char *name;
        QJsonObject delta;
        std::function<void()> prepare;
        DBUpdateDelta::Result result;
        int extraPages = -1;   // pages the database may grow by; -1 for no limit
    };
    const QList<Case> cases = {
        {"malformed list", withHero({{"goods", QJsonObject{{"addList", "I101"}}}}), {}, DBUpdateDelta::Result::Malformed},
        {"table key without lists", withHero({{"goods", QJsonArray{1, 2}}}), {}, DBUpdateDelta::Result::Malformed},
        {"missing database", withHero({}), [&] { Environment::instance().setBundleDir(m_home.path() + "/none"); },
         DBUpdateDelta::Result::NoDatabase},
        // A table that is gone fails its list after others were written: all is rolled back.
        {"a list fails", fixtureDelta(), [] {
             DBConnection conn("sldata.db");
             sqlite3_exec(conn.handle(), "drop table bossSkill", nullptr, nullptr, nullptr);
         }, DBUpdateDelta::Result::WriteFailed},
        // SQLite ends the transaction itself: what follows must not be written on its own.
        {"a trigger rolls back mid-list", fixtureDelta(), [] {
             DBConnection conn("sldata.db");
             sqlite3_exec(conn.handle(), "create trigger refuse before insert on goods when new.gid='I102'"
                          " begin select raise(rollback,'refused'); end", nullptr, nullptr, nullptr);
         }, DBUpdateDelta::Result::WriteFailed},
        {"the disk is full", largeItem(fixtureDelta()), [] { DBConnection touch("sldata.db"); },
         DBUpdateDelta::Result::WriteFailed, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(Environment::instance().setHomeDir(home.path()));
        Environment::instance().setBundleDir(m_savedBundle);
        if (c.prepare)
            c.prepare();

        std::optional<PageLimit> limit;
        if (c.extraPages >= 0)
            limit.emplace(pageCount(DBOperator::workingPath("sldata.db")) + c.extraPages);
        DBUpdateDelta delta;
        EXPECT_EQ(delta.apply(c.delta), c.result);
        limit.reset();
        EXPECT_TRUE(delta.updateImageArray.isEmpty());
        Environment::instance().setBundleDir(m_savedBundle);
        EXPECT_EQ(column("pragma integrity_check"), QStringList{"ok"});
        EXPECT_TRUE(DBOperator::queryHero("H201").herouid.isEmpty());
        EXPECT_TRUE(DBOperator::queryHero("H101").herouid.isEmpty());
        EXPECT_EQ(DBOperator::queryHero("H033").name, "祝融");
        // Lists applied before the failing one are gone too.
        EXPECT_TRUE(DBOperator::querySkillByTypeAndSid(2, "A137").value_or(skillRule()).sName.isEmpty());
        EXPECT_TRUE(DBOperator::bossName("B06").name.isEmpty());
    }
}

TEST_F(DBUpdateDeltaTest, UnknownKeysAreSkippedAndNeverReachSql)
{
    const QJsonObject update = QJsonDocument::fromJson(R"({
        "lasttime": "1400000000",
        "heroinfo": {"addList": [{"hi": "H201", "hn": "马云騄", "hk": ""}]},
        "vipList": {"deleteList": ["H001"]},
        "heroinfo where 1=1; --": {"deleteList": ["H001"]}
    })").object();
    LogCapture log;
    DBUpdateDelta delta;
    EXPECT_EQ(delta.apply(update), DBUpdateDelta::Result::Applied);
    EXPECT_EQ(DBOperator::queryHero("H201").name, "马云騄");
    EXPECT_EQ(DBOperator::queryHero("H001").name, "曹操");
    EXPECT_EQ(log.lines().filter("unknown table key").size(), 2);
    EXPECT_EQ(log.errorLines(), QStringList());
}

} // namespace
