/*
 * Builds the benchmark database by replaying every stored statement of a read-only source database
 * into a new file, then filling its tables with synthetic rows inside one transaction. exec runs
 * any statement and ends the process on failure, and bindText binds a QString as UTF-8. Rows refer
 * to each other by generated ids, so the hero, skill, article and map loops must stay consistent
 * with each other.
 */
#pragma once
// The full-scale game database that the benchmarks run on, generated from the schema of
// the shipped one: 200 heroes with 4 skills each, 600 items, 2,000 strategy articles and
// 100 maps with heroes and drops. Header only: each bench/*.cpp is a program of its own.
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace gamedbgen {

// Any failing statement prints SQLite's message and exits with status 1, so setup never goes on
// against a half-built database.
inline void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "setup failed: %s\n", err);
        std::exit(1);
    }
}

inline void bindText(sqlite3_stmt *s, int i, const QString &v)
{
    // The UTF-8 buffer dies when bindText returns; SQLITE_TRANSIENT makes SQLite copy the bytes
    // before that.
    const QByteArray u = v.toUtf8();
    sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// The full-scale database: 200 heroes with 4 skills each, 600 items, 2,000 articles,
// 100 maps with heroes and drops.
inline void buildDatabase(const QString &path, const QString &schemaSource)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3 *src = nullptr;
    sqlite3_open_v2(QFile::encodeName(schemaSource).constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *schema = nullptr;
    // Every stored statement with SQL is replayed, so tables and their indexes are recreated;
    // entries without SQL, such as automatic indexes, are skipped.
    sqlite3_prepare_v2(src, "select sql from sqlite_master where sql not null", -1, &schema, nullptr);
    while (sqlite3_step(schema) == SQLITE_ROW)
        exec(db, reinterpret_cast<const char *>(sqlite3_column_text(schema, 0)));
    sqlite3_finalize(schema);
    sqlite3_close(src);

    // All inserts share this one transaction, committed at the end, instead of each insert
    // committing on its own.
    exec(db, "BEGIN");
    const char *countries[] = {"魏", "蜀", "吴", "中立"};
    const char *specs[] = {"力量", "敏捷", "智力"};
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "insert into heroinfo values(?,?,?,?,'人类',?,?,?,2.5,?,1.5,?,3.0,'48-56',600,175,3.5,900,300,'260',?,?)",
                       -1, &s, nullptr);
    for (int i = 0; i < 200; ++i) {
        bindText(s, 1, QString::asprintf("H%03d", i));
        bindText(s, 2, QStringLiteral("英雄%1").arg(i));
        bindText(s, 3, QStringLiteral("称号%1").arg(i));
        bindText(s, 4, QString::fromUtf8(countries[i % 4]));
        bindText(s, 5, QStringLiteral("一段很长的英雄故事，讲述他在乱世中的经历。|n第二段故事。").repeated(3));
        // Hero i lists skills A(4i) to A(4i+3); hero 5 gets A020,A021,A022,A023, and 200 heroes
        // times 4 needs exactly the 800 skills inserted below.
        bindText(s, 6, QString::asprintf("A%03d,A%03d,A%03d,A%03d", 4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3));
        // Each stat cycles with a different period; hero 13 gets 18, 19 and 20.
        sqlite3_bind_int(s, 7, 15 + i % 10);
        sqlite3_bind_int(s, 8, 15 + i % 9);
        sqlite3_bind_int(s, 9, 15 + i % 8);
        bindText(s, 10, QString::fromUtf8(specs[i % 3]));
        sqlite3_bind_int(s, 11, 1 + i % 10);
        sqlite3_step(s);
        // Reset lets the prepared statement run again; every parameter is rebound on the next
        // pass, so no value from an earlier row carries over.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "insert into NormalSkill(Id,Name,Descrition,LearnDesc,CoolDown,EffectScope,SkillDistance,ManaSpend,"
                           "CastTime,EffectTime,TypeA,ValueA,TypeB,ValueB,TypeC,ValueC,Icon) values(?,?,?,?,?,'1#300','1#600',?,"
                           "'1#500','1#3000','伤害',?,'百分比',?,'时间',?,'UI/Skill/2301.blp')", -1, &s, nullptr);
    for (int i = 0; i < 800; ++i) {
        bindText(s, 1, QString::asprintf("A%03d", i));
        bindText(s, 2, QStringLiteral("技能%1").arg(i));
        bindText(s, 3, QStringLiteral("|cffffcc00技能|r：对<EffectScope>范围内的敌人造成<ValueA>点伤害，降低<ValueB>移速，"
                                      "持续<EffectTime>秒。|p隐藏|e|n|n|cff99ccff提示|r：<ValueC>秒内无法施放。"));
        bindText(s, 4, QStringLiteral("伤害<ValueA>，减速<ValueB>。|n|n冷却<CoolDown>秒，持续<ValueC>秒。"));
        bindText(s, 5, QStringLiteral("1#12000\n2#11000\n3#10000\n4#9000"));
        bindText(s, 6, QStringLiteral("1#90\n2#100\n3#110\n4#120"));
        bindText(s, 7, QStringLiteral("1#100\n2#150\n3#200\n4#250"));
        bindText(s, 8, QStringLiteral("1#0.1\n2#0.15\n3#0.2\n4#0.25"));
        bindText(s, 9, QStringLiteral("1#2000\n2#2500\n3#3000\n4#3500"));
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    const char *categories[] = {"武器", "防具", "饰品", "消耗品"};
    sqlite3_prepare_v2(db, "insert into goods values(?,?,?,?,?,?,'点击使用')", -1, &s, nullptr);
    for (int i = 0; i < 600; ++i) {
        bindText(s, 1, QString::asprintf("I%03d", i));
        // Every seventh item, I000, I007 and so on, gets a name wrapped in a colour code.
        bindText(s, 2, i % 7 == 0 ? QStringLiteral("|cff00ff00宝物%1|r").arg(i) : QStringLiteral("物品%1").arg(i));
        bindText(s, 3, QString::asprintf("item%03d", i));
        // The price grows by 10 per item: I599 costs 6090.
        bindText(s, 4, QString::number(100 + i * 10));
        bindText(s, 5, QStringLiteral("攻击力+10|n|n|cffffcc00被动：|r提升属性。"));
        bindText(s, 6, QString::fromUtf8(categories[i % 4]));
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "insert into heroRaiders values(?,?,?,?,?)", -1, &s, nullptr);
    for (int i = 0; i < 2000; ++i) {
        bindText(s, 1, QString::asprintf("R%04d", i));
        // Article i belongs to hero i % 200, so each hero gets 10 articles; H005 gets R0005, R0205
        // and onward.
        bindText(s, 2, QString::asprintf("H%03d", i % 200));
        bindText(s, 3, QStringLiteral("英雄%1&nbsp;攻略第%2篇").arg(i % 200).arg(i));
        // Odd articles get a body of 20 paragraphs, even ones an empty body.
        bindText(s, 4, i % 2 ? QStringLiteral("<p>正文</p>").repeated(20) : QString(""));
        bindText(s, 5, QStringLiteral("http://127.0.0.1/raiders/%1.html").arg(i));
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    for (int i = 0; i < 100; ++i) {
        // One string holds three statements, which sqlite3_exec runs in turn; every %1 becomes i,
        // so map M7 gets heroes H001 and H002 and drops D7a and D7b.
        exec(db, QStringLiteral("insert into gameMap values('M%1','地图%1','章节关卡',5,1,300,25,'胜利','B01[BS01]守将','map','说明','提示');"
                                "insert into gameMapHero(mid,hid) values('M%1','H001'),('M%1','H002');"
                                "insert into dropItem values('D%1a','M%1','普通','掉落','装备',1,'I001','物品','说明','永久','武器','item001'),"
                                "('D%1b','M%1','无','掉落','装备',1,'I002','物品','说明','永久','武器','item002');")
                     .arg(i).toUtf8().constData());
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
}

} // namespace gamedbgen
