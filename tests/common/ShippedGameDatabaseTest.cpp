#include "DbTestSupport.h"

namespace {

// The game database the app ships, read through the app's own queries on first use.
class ShippedGameDatabase : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        Environment::instance().setBundleDir(m_savedBundle);
    }
};

TEST_F(ShippedGameDatabase, HoldsWhatTheGuideShows)
{
    const QList<heroRule> all = DBOperator::getHero("", "");
    EXPECT_GE(all.size(), 30);
    EXPECT_NE(all.size() % 3, 0);
    EXPECT_EQ(DBOperator::getHero("country", "蜀").size(), 7);
    for (const char *filter : {"魏", "吴", "中立"})
        EXPECT_GE(DBOperator::getHero("country", filter).size(), 2) << filter;
    for (const char *grade : {"新手", "正常", "高手"})
        EXPECT_FALSE(DBOperator::getHero("difficult", grade).isEmpty()) << grade;
    for (const char *spec : {"力量", "敏捷", "智力"})
        EXPECT_GE(DBOperator::getHero("spec", spec).size(), 2) << spec;

    // Every skill a hero names renders with its level text.
    for (const heroRule &h : all) {
        for (const QString &id : h.skillList.split(',')) {
            const auto skill = DBOperator::querySkillByTypeAndSid(2, id);
            EXPECT_EQ(skill->skillid, id) << h.herouid.toStdString();
            EXPECT_TRUE(skill->sDescription.contains("冷却时间：")) << id.toStdString();
            EXPECT_FALSE(skill->sDescription.contains('<')) << id.toStdString();
        }
    }

    // Every game mode lists items, and every listed id is a known item.
    for (const char *mode : {"三国无双", "官渡之战", "三国志", "挑战boss"}) {
        const QStringList ids = DBOperator::queryEquipmentByItem(mode).split('|');
        const QList<goodRule> items = DBOperator::queryEquipments(ids);
        EXPECT_GE(items.size(), 6) << mode;
        for (const QString &id : ids)
            EXPECT_FALSE(DBOperator::getGoodName(id).isEmpty()) << id.toStdString();
    }

    for (const char *type : {"章节关卡", "特殊关卡", "挑战BOSS", "竞技场", "战场"})
        EXPECT_FALSE(DBOperator::queryMapByType(type).isEmpty()) << type;
    EXPECT_EQ(DBOperator::queryHeroRaider("H001").size(), 2);
}

} // namespace
