/*
 * Checks how skill, boss and item texts from the game database are rendered into what the guide
 * shows. GameTextRendering writes NormalSkill, FunSkill and boss_skill rows into an emptied copy
 * of the shipped schema and reads them back through DBOperator queries. The GameTextPure tests
 * call the GameText helpers directly on in-memory rows and strings. Token filling, level parts,
 * colour and hidden-span codes, and the length bound on fields are each pinned by exact expected
 * strings. Rows must be written in SetUp, before any DBOperator query copies the bundle database
 * into the working copy.
 */
#include "CleaningShapes.h"
#include "GameDbFixture.h"
#include "GameText.h"
#include "TextCleaning.h"
#include "TimeLimit.h"

namespace {

class GameTextRendering : public GameDbFixture
{
protected:
    void SetUp() override
    {
        GameDbFixture::SetUp();
        // Each row tests one rule: S1 has four levels of ValueA, S2 four equal values, S3 a
        // percentage in slot B, S4 colour, span and time tokens, S5 an unclosed "<", and S6 a
        // value naming its own token. Multi-level columns join "level#value" lines with char(10).
        rows(R"SQL(
insert into NormalSkill(Id,Name,Descrition,LearnDesc,CoolDown,ManaSpend,SkillDistance,EffectScope,CastTime,EffectTime,TypeA,ValueA,TypeB,ValueB,Icon) values
 ('S1','平砍','造成<ValueA>点伤害','冷却<CoolDown>秒','1#9000','1#75','1#600',null,null,null,'伤害',
  '1#100'||char(10)||'2#150'||char(10)||'3#200'||char(10)||'4#250',null,null,'UI/Skill/2301.blp'),
 ('S2','同值','造成<ValueA>点伤害','无占位|n|n第二行','1#8000'||char(10)||'2#7000','1#75'||char(10)||'2#85','1#600',
  null,null,null,'伤害','1#100'||char(10)||'2#100'||char(10)||'3#100'||char(10)||'4#100',null,null,'UI/Skill/ab'),
 ('S3','提升','提升<ValueB>',
  '伤害<ValueA>|n|n冷却<CoolDown>秒，提升<ValueB>','1#8000'||char(10)||'2#7000',null,null,null,null,null,
  '伤害','1#100'||char(10)||'2#150','百分比','1#0.2',null),
 ('S4','标记','|cffffcc00火|r焰|p隐藏|e<EffectScope>范围|n|n<EffectTime>秒<CastTime>','<ValueA>','1#1000',null,null,
  '1#300','1#500','1#1500','时间','1#2500',null,null,null),
 ('S5','未闭合','<ValueA>伤害<未闭合','x',null,null,null,null,null,null,null,'1#1'||char(10)||'2#2',null,null,null),
 ('S6','自指','<EffectScope>与<EffectScope>|n前|p后','x',null,null,null,'1#<EffectScope>',null,null,null,null,null,null,null);
insert into FunSkill(Id,Name,Descrition,LearnDesc,CoolDown,TypeA,ValueA,Icon) values
 ('S1','娱乐平砍','娱乐<ValueA>','x','1#5000','伤害','1#999','UI/Skill/2399.blp');
insert into boss_skill(Id,Name,Descrition,LearnDesc,CoolDown,TypeA,ValueA,TypeB,ValueB) values
 ('B1','重击','造成<ValueA>点伤害|n冷却<CoolDown>秒，范围<ValueB>','-','1#5000','伤害',
  '1#300'||char(10)||'2#400','范围','1#250'),
 ('B2','狂暴','-','阈值<ValueA>|n持续<ValueB>','1#0','百分比','1#0.3',null,'5');
)SQL");
    }
};

TEST_F(GameTextRendering, SkillDescriptionsFillEveryTokenAndAppendTheLevelText)
{
    // Traced from the rows: S1's ValueA levels join as "100/150/200/250", and a cool-down of 9000
    // shows as "9.00" from its first level only. S2's four equal values collapse to "100", while
    // its two mana levels give "75/85 " with a trailing space. S3's 0.2 of kind 百分比 shows as
    // "20.0%". In S4, the colour codes and the "|p…|e" span vanish, "|n|n" becomes one newline,
    // and 1500 and 500 show as "1.50" and "0.50". In S6, a "|p" with no "|e" after it is kept.
    const struct { const char *id; QString description; } cases[] = {
        {"S1", "造成100/150/200/250点伤害\n冷却时间：9.00\n魔法消耗：75\n施法距离：600\n"},
        {"S2", "造成100点伤害\n冷却时间：8.00\n魔法消耗：75/85 \n施法距离：600\n"},
        {"S3", "提升20.0%\n冷却时间：8.00\n魔法消耗：\n施法距离：\n"},
        {"S4", "火焰300范围\n1.50秒0.50\n冷却时间：1.00\n魔法消耗：\n施法距离：\n"},
        // A "<" without ">" keeps the rest; a replacement holding its own token is not rescanned.
        {"S5", "1/2伤害<未闭合\n冷却时间：0.00\n魔法消耗：\n施法距离：\n"},
        {"S6", "<EffectScope>与<EffectScope>\n前|p后\n冷却时间：0.00\n魔法消耗：\n施法距离：\n"},
    };
    for (const auto &c : cases) {
        const auto skill = DBOperator::querySkillByTypeAndSid(2, c.id);
        ASSERT_TRUE(skill.has_value());
        EXPECT_EQ(skill->skillid, c.id);
        EXPECT_EQ(skill->sDescription, c.description) << c.id;
    }
}

TEST_F(GameTextRendering, LearningTextsShowEachLevelWithItsOwnValueAndKind)
{
    // A text holding tokens is rendered once per level 1 to 4, each level after "\n【等级N】". A
    // column with fewer levels repeats its last one: S1's single cool-down shows 9.00 four times,
    // and S3's levels 3 and 4 reuse level 2. S2 has no tokens, so it gets no level prefixes, only
    // "|n|n" turned into a newline.
    const struct { const char *id; QString learn; } cases[] = {
        {"S1", "\n【等级1】冷却9.00秒\n【等级2】冷却9.00秒\n【等级3】冷却9.00秒\n【等级4】冷却9.00秒"},
        {"S2", "无占位\n第二行"},
        // The cool-down shows as a time and the slot value by its own kind.
        {"S3", "\n【等级1】伤害100\n冷却8.00秒，提升20.0%\n【等级2】伤害150\n冷却7.00秒，提升20.0%"
               "\n【等级3】伤害150\n冷却7.00秒，提升20.0%\n【等级4】伤害150\n冷却7.00秒，提升20.0%"},
        {"S4", "\n【等级1】2.50\n【等级2】2.50\n【等级3】2.50\n【等级4】2.50"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DBOperator::querySkillByTypeAndSid(2, c.id)->learnDes, c.learn) << c.id;
}

TEST_F(GameTextRendering, SkillKindsFallBackToNormalSkills)
{
    // Type 1 reads FunSkill first and falls back to NormalSkill, and type 3 resolves S3 the same
    // way. An icon path "UI/Skill/2399.blp" is reduced to "2399", while "UI/Skill/ab" gives an
    // empty icon.
    EXPECT_EQ(DBOperator::querySkillByTypeAndSid(1, "S1")->sName, "娱乐平砍");
    EXPECT_EQ(DBOperator::querySkillByTypeAndSid(1, "S1")->icon, "2399");
    EXPECT_EQ(DBOperator::querySkillByTypeAndSid(1, "S3")->sName, "提升");  // not a FunSkill
    EXPECT_EQ(DBOperator::querySkillByTypeAndSid(3, "S3")->sName, "提升");
    EXPECT_EQ(DBOperator::querySkillByTypeAndSid(2, "S1")->icon, "2301");
    EXPECT_EQ(DBOperator::querySkillByTypeAndSid(2, "S2")->icon, "");
    // An unknown id still yields a value, with empty fields, whereas an unknown type (4) yields no
    // value at all.
    const auto missing = DBOperator::querySkillByTypeAndSid(2, "nope");
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->skillid.isEmpty());
    EXPECT_TRUE(missing->sDescription.isEmpty());
    EXPECT_FALSE(DBOperator::querySkillByTypeAndSid(4, "S1").has_value());
}

TEST_F(GameTextRendering, SingleValuesAndLevelTexts)
{
    // The argument is "id,column", and the column is matched without regard to case. For a
    // multi-level column only the leading "1#" is stripped, so S1's ValueA keeps its later lines.
    // A missing column, a column other than a value slot, an unknown id or an unknown type each
    // give a null string.
    const struct { int type; const char *arg; QString want; } values[] = {
        {2, "S3,ValueB", "20.0%"},
        {2, "S4,ValueA", "2.50"},
        {2, "S1,ValueA", "100\n2#150\n3#200\n4#250"},
        {1, "S1,ValueA", "999"},
        {1, "S3,ValueB", "20.0%"},  // falls back to the normal skill
        {3, "S3,valueb", "20.0%"},
        {2, "S3", QString()},
        {2, "S3,Name", QString()},  // only the value slots may be named
        {2, "nope,ValueA", QString()},
        {7, "S3,ValueB", QString()},
    };
    for (const auto &c : values) {
        const QString got = DBOperator::getValueByType(c.type, c.arg);
        EXPECT_EQ(got, c.want) << c.arg;
        // Null and empty are told apart here: the wanted null results must come back null, not
        // merely empty.
        EXPECT_EQ(got.isNull(), c.want.isNull()) << c.arg;
    }
    // The level data holds the same three lines that end a description, without the trailing
    // newline.
    EXPECT_EQ(DBOperator::getLevelDataByType(2, "S1"), "冷却时间：9.00\n魔法消耗：75\n施法距离：600");
    EXPECT_TRUE(DBOperator::getLevelDataByType(2, "nope").isNull());
    EXPECT_TRUE(DBOperator::getLevelDataByType(0, "S1").isNull());
}

TEST_F(GameTextRendering, BossSkillsAndTheirFallback)
{
    // Boss cool-downs are divided by 1000 but printed with six decimals, as "5.000000", unlike the
    // two decimals of normal skills. A learning text or description of "-" renders as empty.
    const skillRule b1 = DBOperator::queryBossSkill("B1");
    EXPECT_EQ(b1.sName, "重击");
    EXPECT_EQ(b1.sDescription, "造成300/400点伤害\n冷却5.000000秒，范围250");
    EXPECT_EQ(b1.learnDes, "");
    const skillRule b2 = DBOperator::queryBossSkill("B2");
    EXPECT_EQ(b2.sDescription, "");
    // B2's learning text starts with a newline. Its ValueB of "5" has no "#", so "<ValueB>" stays
    // in the text.
    EXPECT_EQ(b2.learnDes, "\n阈值30.0%\n持续<ValueB>");  // a value without "#" stays a token
    // An id absent from boss_skill falls back to the normal skill of that id, and an id found in
    // neither gives an empty skillid.
    EXPECT_EQ(DBOperator::queryBossSkill("S1").sName, "平砍");
    EXPECT_TRUE(DBOperator::queryBossSkill("nope").skillid.isEmpty());
}

TEST(GameTextPure, LevelPartsAndItemNames)
{
    // A single level gives its bare value. Several levels are joined by "/" with one trailing
    // space. An entry with nothing before its "#" still counts as a level.
    const struct { QString in, out; } levels[] = {
        {"1#8000\n2#7000\n3#6000", "8000/7000/6000 "},
        {"1#75", "75"},
        {"", ""},
        {"#5\n2#6", "5/6 "},  // no level digit before the first "#"
    };
    for (const auto &c : levels)
        EXPECT_EQ(GameText::levelPart(c.in), c.out) << c.in.toStdString();

    // The detail form removes a ten-character code from a "|" only when a character follows it. So
    // "|n一二三四五六七八" goes and leaves "九", while "|cffffcc00" ending the text stays. The list form
    // removes "|n" and colour codes but keeps that trailing code.
    const struct { QString in, detail, list; } names[] = {
        {"|cff00ff00青龙|r", "青龙", "青龙"},
        {"方天画戟|n(神兵)", "方天画戟|n(神兵)", "方天画戟(神兵)"},
        {"龙鳞甲|cffffcc00", "龙鳞甲|cffffcc00", "龙鳞甲|cffffcc00"},  // ends exactly at the end
        {"|n一二三四五六七八九", "九", "一二三四五六七八九"},
        {"连弩(1#级)", "连弩(1#级)", "连弩(1#级)"},
    };
    for (const auto &c : names) {
        EXPECT_EQ(GameText::itemNameDetail(c.in), c.detail) << c.in.toStdString();
        EXPECT_EQ(GameText::itemNameList(c.in), c.list) << c.in.toStdString();
    }
}

TEST(GameTextPure, HostileTextsRenderInOnePassWithinLimits)
{
    // Sixteen columns of one skill row, each naming the next three times: filling a token
    // must not fill the tokens inside the value it put in.
    const QStringList names = {"Id", "Name", "Descrition", "EffectScope", "SkillDistance", "ManaSpend", "TypeA",
                               "TypeB", "TypeC", "ValueA", "ValueB", "ValueC", "ValueD", "ValueE", "ValueF", "Icon"};
    // Each column's value names the next column three times, so fifteen rounds of rescanning would
    // grow to 3^15 copies. Filling in one pass leaves each level as the literal next-token text
    // held in chainLevel.
    GameTextRow chain;
    QString learnText, chainLevel;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString next = i + 1 < names.size() ? "<" + names[i + 1] + ">" : QString();
        chain.insert(names[i].toLower(), next.isEmpty() ? "1#末" : "1#" + next.repeated(3));
        learnText += "<" + names[i] + ">";
        chainLevel += next.isEmpty() ? "末" : next.repeated(3);
    }
    QString chainWant;
    for (int level = 1; level <= 4; ++level)
        chainWant += QStringLiteral("\n【等级%1】").arg(level) + chainLevel;

    // A value of 100,000 characters named 12,500 times.
    const GameTextRow large{{"valuea", "1#" + QString(100000, 'x')}};
    const QString manyTokens = QStringLiteral("<ValueA>").repeated(12500);

    expectEachWithinLimits({
        {"learning text with columns naming each other",
         [&] { return GameText::skillLearnText(learnText, chain) == chainWant; }},
        {"per-level column of 200,000 \"#\"",
         [] {
             // Two hundred thousand "#" after "2#" must reduce to a single space. The cool-down of
             // such a column reads as "0.00".
             const QString column = "2#" + QString(200000, '#');
             return GameText::levelPart(column) == " "
                 && GameText::levelText(column, column, column) == "冷却时间：0.00\n魔法消耗： \n施法距离： ";
         }},
        {"large value named many times",
         [&] {
             // Twelve thousand five hundred copies of a 100,000-character value would make 1.25
             // billion characters. The output is capped near kMaxRenderedLength, plus at most one
             // value and the template, yet it still starts with two full copies.
             const QString text = GameText::skillDescription(manyTokens, large);
             return text.startsWith(QString(100000, 'x') + QString(100000, 'x'))
                 && text.size() <= GameText::kMaxRenderedLength + 100000 + manyTokens.size();
         }},
    });
}

TEST(GameTextPure, TokensAreFilledOnceFromLeftToRight)
{
    // A token runs from a "<" to the next ">", and its name is the text between them, so "<<x>"
    // has the name "<x". A callback that returns the token unchanged keeps it in place.
    const struct { QString text, want; } cases[] = {
        {"a<x>b<y>c<x>", "a[x]b<y>c[x]"},
        {"<x><x", "[x]<x"},           // a "<" without ">" keeps the rest
        {"<<x>>", "[<x]>"},
        {"<x>", "[x]"},
        {"", ""},
    };
    int asked = 0;
    for (const auto &c : cases) {
        const QString got = GameText::replaceTokens(c.text, [&](const QString &token, const QString &name) {
            ++asked;
            return name == "y" ? token : "[" + name + "]";   // "<y>" is kept as it is
        });
        EXPECT_EQ(got, c.want) << c.text.toStdString();
    }
    // Five calls: x and y in the first text, then one each in the next three, and none in the
    // empty text. Repeats such as the second "<x>" are not asked again.
    EXPECT_EQ(asked, 5);  // once per distinct token of each text
}

// A field of megabytes, of the shapes that cost the cleaners most, is cut at the bound before
// it is cleaned: it gives what its first kMaxFieldLength characters give, with the same work.
TEST(GameTextPure, FieldsPastTheBoundAreCutThereBeforeTheyAreCleaned)
{
    const qsizetype bound = GameText::kMaxFieldLength;
    // 4 << 20 is 4,194,304 characters, far past the bound, and built in the shapes that cost the
    // cleaners most. Each code below is eleven characters, "|a|" plus seven digits and 火.
    const QString spans = piecesTakenInTurn(4 << 20, QStringLiteral("|p"), QStringLiteral("|e"));
    const QString tags = blockReachedInto(4 << 20, QStringLiteral("<"), QStringLiteral(">")) + "<ValueA>";
    QString codes;
    for (int i = 0; codes.size() < (2 << 20); ++i)
        codes += QStringLiteral("|a|%1火").arg(i, 7, 10, QLatin1Char('0'));
    const GameTextRow row{{"valuea", "1#300\n2#400"}, {"typea", "伤害"}};
    const auto name = [](const QString &id) { return "[" + id + "]"; };
    const struct
    {
        const char *name;
        QString field;
        std::function<QString(const QString &)> clean;
    } cases[] = {
        {"skill description", spans, [&](const QString &t) { return GameText::skillDescription(t, row); }},
        {"skill description of codes", codes, [&](const QString &t) { return GameText::skillDescription(t, row); }},
        {"learning text", tags, [&](const QString &t) { return GameText::skillLearnText(t, row); }},
        {"boss learning text", tags, [&](const QString &t) { return GameText::bossLearnText(t, row); }},
        {"boss description", codes, [&](const QString &t) { return GameText::bossDescription(t, row); }},
        {"value column", "1#" + QString(4 << 20, '9'),
         [](const QString &t) { return GameText::skillDescription("造成<ValueA>点伤害", {{"valuea", t}}); }},
        {"item name", codes, [](const QString &t) { return GameText::itemNameDetail(t) + GameText::itemNameList(t); }},
        {"map introduction", tags, [&](const QString &t) { return GameText::replaceItemTokens(t, name); }},
        {"codes", codes, [](const QString &t) { return GameText::removeTenCharCodes(t, false); }},
        {"spans", spans, [](const QString &t) { return GameText::removeHiddenSpans(t); }},
    };
    for (const auto &c : cases) {
        // The work counted for the cut field is the yardstick: the full field must give the same
        // text with the same number of looks.
        const QString atBound = c.clean(c.field.left(bound));
        const qint64 work = TextCleaning::testing::looksOfLastCall();
        EXPECT_EQ(c.clean(c.field), atBound) << c.name;
        EXPECT_EQ(TextCleaning::testing::looksOfLastCall(), work) << c.name;
    }
    // The bound falls between the two halves of a character: the cut comes before it.
    const QString wide = QString(bound - 1, 'a') + QStringLiteral("𠀀") + spans;
    // A surrogate pair straddles the bound, so the cut drops both halves and keeps only the bound
    // − 1 "a".
    EXPECT_EQ(GameText::itemNameList(wide), QString(bound - 1, 'a'));
    EXPECT_EQ(GameText::removeHiddenSpans(wide), QString(bound - 1, 'a'));
}

} // namespace
