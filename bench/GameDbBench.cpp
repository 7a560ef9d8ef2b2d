// The game database layer against a minimal raw sqlite3 baseline doing the same SQL with
// statements prepared once and no models. Runs on a generated full-scale database and
// prints the ratio app / raw for each pair at the end.
//
//   build/bench/bench_GameDbBench
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>

#include "DBOperator.h"
#include "Environment.h"
#include "GameText.h"
#include "GameDbGenerator.h"

using namespace gamedbgen;

namespace {

QTemporaryDir *g_home = nullptr;
QTemporaryDir *g_bundle = nullptr;
const int kWriterRows = 10000;

// ---- raw baseline helpers ---------------------------------------------------------------------

struct RawDb
{
    // Opens the working copy read-write without SQLITE_OPEN_CREATE, so the file must already
    // exist; main's first DBOperator call comes before any benchmark.
    sqlite3 *db = nullptr;
    RawDb() { sqlite3_open_v2(QFile::encodeName(DBOperator::workingPath("sldata.db")).constData(), &db, SQLITE_OPEN_READWRITE, nullptr); }
    ~RawDb() { sqlite3_close(db); }
    // Each raw benchmark prepares its statement once and reuses it every iteration with reset and
    // rebinding.
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    }
};

// Reads every column of every row as the baseline's "no models" work.
int64_t drain(sqlite3_stmt *s)
{
    int64_t bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int n = sqlite3_column_count(s);
        for (int i = 0; i < n; ++i) {
            // Asking for text first makes sqlite3_column_bytes return the length of that text
            // form, so every column is converted as a model would read it.
            sqlite3_column_text(s, i);
            bytes += sqlite3_column_bytes(s, i);
        }
    }
    // Reset lets the next iteration step the same statement again; bound values survive a reset
    // and are rebound anyway.
    sqlite3_reset(s);
    return bytes;
}

// ---- the cost of one operation's own connection ---------------------------------------------

void App_OneRowRead(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DBOperator::getGoodName("I123"));
}
void Raw_OneRowRead(benchmark::State &state)
{
    RawDb raw;
    // Only bind and step are timed; the connection and the prepared statement are made once before
    // the loop.
    sqlite3_stmt *s = raw.prepare("select name from goods where gid=?");
    for (auto _ : state) {
        bindText(s, 1, "I123");
        benchmark::DoNotOptimize(drain(s));
    }
    sqlite3_finalize(s);
}

// ---- reads ------------------------------------------------------------------------------------

void App_HeroListAll(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DBOperator::getHero("", ""));
}
void Raw_HeroListAll(benchmark::State &state)
{
    RawDb raw;
    sqlite3_stmt *s = raw.prepare("select * from heroinfo");
    for (auto _ : state)
        benchmark::DoNotOptimize(drain(s));
    sqlite3_finalize(s);
}

void App_HeroFilter(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DBOperator::getHero("country", "蜀"));
}
void Raw_HeroFilter(benchmark::State &state)
{
    RawDb raw;
    sqlite3_stmt *s = raw.prepare("select * from heroinfo where country LIKE ? ESCAPE '\\'");
    for (auto _ : state) {
        // The pattern finds 蜀 anywhere in country; the backslash is the declared escape character.
        bindText(s, 1, "%蜀%");
        benchmark::DoNotOptimize(drain(s));
    }
    sqlite3_finalize(s);
}

void App_SearchHero(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DBOperator::searchHero("英雄1"));
}
void Raw_SearchHero(benchmark::State &state)
{
    RawDb raw;
    sqlite3_stmt *s = raw.prepare("SELECT * FROM heroinfo WHERE name LIKE ? ESCAPE '\\' OR title LIKE ? ESCAPE '\\'"
                                  " OR country LIKE ? ESCAPE '\\' OR nation LIKE ? ESCAPE '\\'");
    for (auto _ : state) {
        // All four placeholders get the same pattern, one per searched column.
        for (int i = 1; i <= 4; ++i)
            bindText(s, i, "%英雄1%");
        benchmark::DoNotOptimize(drain(s));
    }
    sqlite3_finalize(s);
}

void App_SearchGood(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DBOperator::searchGood("物品1"));
}
void Raw_SearchGood(benchmark::State &state)
{
    RawDb raw;
    sqlite3_stmt *s = raw.prepare("SELECT * FROM goods WHERE name LIKE ? ESCAPE '\\' OR stype LIKE ? ESCAPE '\\'"
                                  " OR price LIKE ? ESCAPE '\\'");
    for (auto _ : state) {
        // Three placeholders: name, stype and price.
        for (int i = 1; i <= 3; ++i)
            bindText(s, i, "%物品1%");
        benchmark::DoNotOptimize(drain(s));
    }
    sqlite3_finalize(s);
}

void App_SearchStrategy(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DBOperator::searchStrategy("攻略第1"));
}
void Raw_SearchStrategy(benchmark::State &state)
{
    RawDb raw;
    sqlite3_stmt *s = raw.prepare("SELECT * FROM heroRaiders WHERE title LIKE ? ESCAPE '\\'");
    for (auto _ : state) {
        bindText(s, 1, "%攻略第1%");
        benchmark::DoNotOptimize(drain(s));
    }
    sqlite3_finalize(s);
}

// One skill with per-level values, rendered. The baseline runs the same two queries and
// the same text rendering, without the per-operation connections.
void App_SkillDescription(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DBOperator::querySkillByTypeAndSid(2, "A123"));
}
void Raw_SkillDescription(benchmark::State &state)
{
    RawDb raw;
    sqlite3_stmt *row = raw.prepare("select * from NormalSkill where Id=?");
    sqlite3_stmt *level = raw.prepare("select CoolDown,ManaSpend,SkillDistance from NormalSkill where Id=?");
    auto text = [](sqlite3_stmt *s, int i) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
    };
    for (auto _ : state) {
        bindText(row, 1, "A123");
        GameTextRow cols;
        // Only the first matching row is read; column names are lowercased as keys, e.g. "Icon"
        // becomes "icon".
        if (sqlite3_step(row) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(row); ++i)
                cols.insert(QString::fromUtf8(sqlite3_column_name(row, i)).toLower(), text(row, i));
        }
        sqlite3_reset(row);
        bindText(level, 1, "A123");
        QString levelText;
        if (sqlite3_step(level) == SQLITE_ROW)
            levelText = GameText::levelText(text(level, 0), text(level, 1), text(level, 2));
        sqlite3_reset(level);
        benchmark::DoNotOptimize(GameText::skillDescription(cols.value("descrition"), cols) + levelText);
        benchmark::DoNotOptimize(GameText::skillLearnText(cols.value("learndesc"), cols));
        benchmark::DoNotOptimize(GameText::skillIcon(cols.value("icon")));
    }
    sqlite3_finalize(row);
    sqlite3_finalize(level);
}

// ---- writers (10,000 rows each) -----------------------------------------------------------------

void clearTable(const char *sql)
{
    // A connection of its own with plain exec; callers run it with timing paused.
    RawDb raw;
    sqlite3_exec(raw.db, sql, nullptr, nullptr, nullptr);
}

// The raw writer: one transaction, one statement prepared once, the same values bound.
template<typename Bind>
void rawWrite(const char *sql, int rows, Bind bind)
{
    RawDb raw;
    // One explicit transaction, so the 10,000 rows commit once instead of each statement
    // committing on its own.
    sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *s = raw.prepare(sql);
    for (int i = 0; i < rows; ++i) {
        bind(s, i);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
}

QList<goodRule> goodsRows()
{
    QList<goodRule> list;
    // Ids W00000 to W09999 from %05d, e.g. i = 42 gives W00042; these are the rows the `gid like
    // 'W%'` clears find.
    for (int i = 0; i < kWriterRows; ++i) {
        goodRule g;
        // The comma operator chains the assignments into one statement; every row shares the same
        // values except the id.
        g.goodID = QString::asprintf("W%05d", i), g.name = "新物品", g.icon = "item001", g.price = "300",
        g.description = "攻击力+10|n被动", g.type = "武器", g.instruction = "点击使用";
        list << g;
    }
    return list;
}
void bindGood(sqlite3_stmt *s, const goodRule &g)
{
    // Placeholder order follows the column list of Raw_InsertGoods's INSERT.
    bindText(s, 1, g.goodID), bindText(s, 2, g.name), bindText(s, 3, g.icon), bindText(s, 4, g.price);
    bindText(s, 5, g.description), bindText(s, 6, g.type), bindText(s, 7, g.instruction);
}

void App_InsertGoods(benchmark::State &state)
{
    const QList<goodRule> list = goodsRows();
    for (auto _ : state) {
        // Clearing the W rows left by the previous iteration stays untimed, so every timed insert
        // starts from a table without them.
        state.PauseTiming();
        clearTable("delete from goods where gid like 'W%'");
        state.ResumeTiming();
        DBOperator::insertGoodsList(list);
    }
}
void Raw_InsertGoods(benchmark::State &state)
{
    const QList<goodRule> list = goodsRows();
    for (auto _ : state) {
        state.PauseTiming();
        clearTable("delete from goods where gid like 'W%'");
        state.ResumeTiming();
        rawWrite("INSERT INTO goods (gid,name,icon,price,descrition,stype,instruction) VALUES(?,?,?,?,?,?,?)",
                 kWriterRows, [&](sqlite3_stmt *s, int i) { bindGood(s, list[i]); });
    }
}

void App_UpdateGoods(benchmark::State &state)
{
    const QList<goodRule> list = goodsRows();
    // Nothing is cleared or inserted here: the rows updated are the W rows that the insert
    // benchmarks registered before this one leave behind; run alone, no row matches.
    for (auto _ : state)
        DBOperator::updateGoodsList(list);
}
void Raw_UpdateGoods(benchmark::State &state)
{
    const QList<goodRule> list = goodsRows();
    for (auto _ : state) {
        // Placeholders in the SET order, with the gid for the WHERE last at 7.
        rawWrite("update goods set price=?,stype=?,descrition=?,icon=?,name=?,instruction=? where gid=?", kWriterRows,
                 [&](sqlite3_stmt *s, int i) {
                     const goodRule &g = list[i];
                     bindText(s, 1, g.price), bindText(s, 2, g.type), bindText(s, 3, g.description);
                     bindText(s, 4, g.icon), bindText(s, 5, g.name), bindText(s, 6, g.instruction), bindText(s, 7, g.goodID);
                 });
    }
}

QList<heroRule> heroRows()
{
    QList<heroRule> list;
    for (int i = 0; i < kWriterRows; ++i) {
        heroRule h;
        // Like goodsRows, ids W00000 to W09999 with every other field the same for each row.
        h.herouid = QString::asprintf("W%05d", i), h.name = "新英雄", h.title = "称号", h.country = "魏", h.nation = "人类",
        h.introduction = "故事", h.skillList = "A001,A002", h.power = 20, h.addPower = 2.5f, h.alacrity = 18,
        h.addAlacrity = 1.5f, h.intelligence = 16, h.addIntelligence = 2.0f, h.attact = "48-56", h.attactRange = 600,
        h.attactSpeed = 175, h.armor = 3.5f, h.lifeValue = 900, h.speed = 300, h.mana = "260", h.spec = "力量",
        h.difficult = 5;
        list << h;
    }
    return list;
}

void App_InsertHeroinfo(benchmark::State &state)
{
    const QList<heroRule> list = heroRows();
    for (auto _ : state) {
        state.PauseTiming();
        clearTable("delete from heroinfo where uid like 'W%'");
        state.ResumeTiming();
        DBOperator::insertHeroinfoList(list);
    }
}
void Raw_InsertHeroinfo(benchmark::State &state)
{
    const QList<heroRule> list = heroRows();
    for (auto _ : state) {
        state.PauseTiming();
        clearTable("delete from heroinfo where uid like 'W%'");
        state.ResumeTiming();
        rawWrite("INSERT INTO heroinfo (uid,name,title,country,nation,introduction,skillList,power,addPower,alacrity,"
                 "addAlacrity,intelligence,addIntelligence,attack,attackRange,attackSpeed,armor,lifeValue,speed,mana,spec,"
                 "difficult) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 kWriterRows, [&](sqlite3_stmt *s, int i) {
                     const heroRule &h = list[i];
                     bindText(s, 1, h.herouid), bindText(s, 2, h.name), bindText(s, 3, h.title), bindText(s, 4, h.country);
                     bindText(s, 5, h.nation), bindText(s, 6, h.introduction), bindText(s, 7, h.skillList);
                     // Floats are bound as %f text, e.g. 2.5f becomes "2.500000"; integers through
                     // QString::number.
                     bindText(s, 8, QString::number(h.power)), bindText(s, 9, QString::asprintf("%f", double(h.addPower)));
                     bindText(s, 10, QString::number(h.alacrity)), bindText(s, 11, QString::asprintf("%f", double(h.addAlacrity)));
                     bindText(s, 12, QString::number(h.intelligence));
                     bindText(s, 13, QString::asprintf("%f", double(h.addIntelligence))), bindText(s, 14, h.attact);
                     bindText(s, 15, QString::number(h.attactRange)), bindText(s, 16, QString::number(h.attactSpeed));
                     bindText(s, 17, QString::asprintf("%f", double(h.armor))), bindText(s, 18, QString::number(h.lifeValue));
                     bindText(s, 19, QString::number(h.speed)), bindText(s, 20, h.mana), bindText(s, 21, h.spec);
                     bindText(s, 22, QString::number(h.difficult));
                 });
    }
}

QList<QJsonObject> mapHeroRows()
{
    QList<QJsonObject> list;
    // Ids start at 100000 so the `id >= 100000` clear removes only these rows.
    for (int i = 0; i < kWriterRows; ++i)
        list << QJsonObject{{"id", 100000 + i}, {"gi", "M1"}, {"gh", "H001"}};
    return list;
}

void App_InsertMapHero(benchmark::State &state)
{
    const QList<QJsonObject> list = mapHeroRows();
    for (auto _ : state) {
        state.PauseTiming();
        clearTable("delete from gameMapHero where id >= 100000");
        state.ResumeTiming();
        DBOperator::insertMapHeroList(list);
    }
}
void Raw_InsertMapHero(benchmark::State &state)
{
    const QList<QJsonObject> list = mapHeroRows();
    for (auto _ : state) {
        state.PauseTiming();
        clearTable("delete from gameMapHero where id >= 100000");
        state.ResumeTiming();
        rawWrite("INSERT INTO gameMapHero (id,mid,hid) VALUES(?,?,?)", kWriterRows, [&](sqlite3_stmt *s, int i) {
            const QJsonObject &o = list[i];
            // The JSON integer id is bound as text; "gi" and "gh" go to mid and hid.
            bindText(s, 1, QString::number(o.value("id").toInt()));
            bindText(s, 2, o.value("gi").toString());
            bindText(s, 3, o.value("gh").toString());
        });
    }
}

void App_DeleteList(benchmark::State &state)
{
    QVariantList ids;
    for (int i = 0; i < kWriterRows; ++i)
        ids << QString::asprintf("W%05d", i);
    for (auto _ : state) {
        // Refilling with the app's insert in both App_ and Raw_ keeps the untimed setup the same,
        // so each timed delete removes all 10,000 rows.
        state.PauseTiming();
        clearTable("delete from goods where gid like 'W%'");
        DBOperator::insertGoodsList(goodsRows());
        state.ResumeTiming();
        DBOperator::deleteList(ids, "goods", "gid");
    }
}
void Raw_DeleteList(benchmark::State &state)
{
    QStringList ids;
    for (int i = 0; i < kWriterRows; ++i)
        ids << QString::asprintf("W%05d", i);
    for (auto _ : state) {
        state.PauseTiming();
        clearTable("delete from goods where gid like 'W%'");
        DBOperator::insertGoodsList(goodsRows());
        state.ResumeTiming();
        // One delete per id, all inside rawWrite's single transaction.
        rawWrite("delete from goods where gid=?", kWriterRows, [&](sqlite3_stmt *s, int i) { bindText(s, 1, ids[i]); });
    }
}

// Keeps each result and prints the ratios of the App_/Raw_ pairs at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // These benchmarks take no arguments, so the name is the function name, e.g.
        // "Raw_HeroFilter".
        for (const Run &r : runs)
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-22s %14s %14s %8s\n", "pair", "app", "raw", "ratio");
        for (const auto &[name, appTime] : m_times) {
            // rfind at position 0 tests for the prefix; each pair is printed once, from its App_
            // entry, with substr(4) dropping "App_".
            if (name.rfind("App_", 0) != 0)
                continue;
            const std::string base = name.substr(4);
            const auto raw = m_times.find("Raw_" + base);
            // A pair whose Raw_ run was filtered out is skipped.
            if (raw == m_times.end())
                continue;
            // Both halves of a pair use the same time unit, so the ratio holds, e.g. 120 over 40
            // prints 3.00x; std::map prints pairs in name order.
            std::printf("%-22s %14.1f %14.1f %7.2fx\n", base.c_str(), appTime, raw->second, appTime / raw->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

// Reads report in microseconds and writers in milliseconds; only the App_ and Raw_ halves of one
// pair are ever divided.
BENCHMARK(App_OneRowRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(Raw_OneRowRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(App_HeroListAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(Raw_HeroListAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(App_HeroFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(Raw_HeroFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(App_SearchHero)->Unit(benchmark::kMicrosecond);
BENCHMARK(Raw_SearchHero)->Unit(benchmark::kMicrosecond);
BENCHMARK(App_SearchGood)->Unit(benchmark::kMicrosecond);
BENCHMARK(Raw_SearchGood)->Unit(benchmark::kMicrosecond);
BENCHMARK(App_SearchStrategy)->Unit(benchmark::kMicrosecond);
BENCHMARK(Raw_SearchStrategy)->Unit(benchmark::kMicrosecond);
BENCHMARK(App_SkillDescription)->Unit(benchmark::kMicrosecond);
BENCHMARK(Raw_SkillDescription)->Unit(benchmark::kMicrosecond);
BENCHMARK(App_InsertGoods)->Unit(benchmark::kMillisecond);
BENCHMARK(Raw_InsertGoods)->Unit(benchmark::kMillisecond);
BENCHMARK(App_UpdateGoods)->Unit(benchmark::kMillisecond);
BENCHMARK(Raw_UpdateGoods)->Unit(benchmark::kMillisecond);
BENCHMARK(App_InsertHeroinfo)->Unit(benchmark::kMillisecond);
BENCHMARK(Raw_InsertHeroinfo)->Unit(benchmark::kMillisecond);
BENCHMARK(App_InsertMapHero)->Unit(benchmark::kMillisecond);
BENCHMARK(Raw_InsertMapHero)->Unit(benchmark::kMillisecond);
BENCHMARK(App_DeleteList)->Unit(benchmark::kMillisecond);
BENCHMARK(Raw_DeleteList)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home, bundle;
    g_home = &home;
    g_bundle = &bundle;
    // Read before setBundleDir, this is the build's bundle database that the generated one starts
    // from.
    const QString shipped = Environment::instance().bundleDir() + QStringLiteral("/sldata.db");
    if (!QFile::exists(shipped)) {
        std::fprintf(stderr, "bundle database %s missing: build the project first\n", qPrintable(shipped));
        return 1;
    }
    Environment::instance().setHomeDir(home.path());
    // The generated database goes into the temporary bundle, and only then does the environment
    // point at it.
    buildDatabase(bundle.path() + QStringLiteral("/sldata.db"), shipped);
    Environment::instance().setBundleDir(bundle.path());
    // Runs before benchmark::Initialize so that cost stays out of every benchmark.
    DBOperator::getHero("", "");  // first use: the working copy

    benchmark::Initialize(&argc, argv);
    // Passing the reporter routes every run through RatioReporter, whose Finalize prints the table
    // after the last benchmark.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
