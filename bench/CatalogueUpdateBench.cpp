// Applying a catalogue delta of 10,000 rows across every table, against a raw sqlite3
// baseline that writes the same rows with the same values: one connection, one
// transaction, statements prepared once, values taken straight from the JSON, no models.
// Prints the ratio app / raw at the end.
//
//   build/bench/bench_CatalogueUpdateBench
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>

#include "DBOperator.h"
#include "DBUpdateDelta.h"
#include "Environment.h"

namespace {

// Path of the shipped sldata.db in the bundle, set once in main; each run's working copy is made
// from it.
QString g_shipped;

// How one table key's rows map to columns: short key, column, and whether the value is an
// integer in the JSON.
struct Field
{
    const char *key;
    const char *column;
    bool integer = false;
};
// One table of the delta: deltaKey is its key in the delta JSON, table is its SQL name, idKey and
// idColumn are the id's JSON key and column, and adds, updates and deletes are how many rows each
// list gets.
struct Table
{
    const char *deltaKey;
    const char *table;
    const char *idKey;
    const char *idColumn;
    QList<Field> fields; // without the id
    int adds;
    int updates;
    int deletes;
};

const QList<Table> &tables()
{
    // Built once on first call. The adds, updates and deletes of all fourteen entries sum to
    // 10,000 rows, e.g. heroinfo 900 + 300 + 100 = 1,300.
    static const QList<Table> t = {
        {"heroinfo", "heroinfo", "hi", "uid",
         {{"hn", "name"}, {"ht", "title"}, {"hc", "country"}, {"ha", "nation"}, {"hr", "introduction"},
          {"hk", "skillList"}, {"ho", "power", true}, {"hl", "alacrity", true}, {"he", "intelligence", true},
          {"hat", "attack"}, {"har", "attackRange", true}, {"hs", "attackSpeed", true}, {"hf", "lifeValue", true},
          {"hp", "speed", true}, {"hsp", "spec"}, {"hu", "difficult", true}},
         900, 300, 100},
        {"goods", "goods", "gi", "gid",
         {{"gn", "name"}, {"gic", "icon"}, {"gp", "price"}, {"gd", "descrition"}, {"gs", "stype"}, {"gin", "instruction"}},
         1200, 400, 100},
        {"dropItem", "dropItem", "id", "id",
         {{"dm", "mapId"}, {"dd", "difficult"}, {"de", "des"}, {"dy", "type"}, {"dn", "number", true}, {"di", "itemId"},
          {"dt", "itemDes"}, {"ds", "itemInstruction"}, {"dc", "carryTime"}, {"du", "subType"}, {"dic", "icon"}},
         900, 200, 100},
        {"bossInfo", "bossInfo", "bi", "bid",
         {{"bn", "name"}, {"bh", "hp", true}, {"ba", "armor", true}, {"bm", "minArmor", true}, {"bl", "icon"}},
         400, 100, 50},
        {"heroRaiders", "heroRaiders", "id", "id", {{"ht", "title"}, {"hh", "hid"}, {"hd", "des"}, {"hl", "link"}},
         800, 200, 50},
        {"gameMap", "gameMap", "id", "mid",
         {{"gn", "name"}, {"gt", "type"}, {"gm", "maxPeople", true}, {"gi", "minPeople", true}, {"go", "money", true},
          {"ge", "time", true}, {"gw", "win"}, {"gb", "boss"}, {"gc", "icon"}, {"gs", "instruction"}, {"gh", "help"}},
         400, 100, 50},
        {"NormalSkill", "NormalSkill", "id", "Id",
         {{"sn", "Name"}, {"sd", "Descrition"}, {"sl", "LearnDesc"}, {"sc", "CoolDown"}, {"sm", "ManaSpend"},
          {"sta", "TypeA"}, {"sva", "ValueA"}, {"si", "Icon"}},
         800, 200, 50},
        {"FunSkill", "FunSkill", "id", "Id",
         {{"sn", "Name"}, {"sd", "Descrition"}, {"sl", "LearnDesc"}, {"sc", "CoolDown"}, {"sm", "ManaSpend"},
          {"sta", "TypeA"}, {"sva", "ValueA"}, {"si", "Icon"}},
         300, 100, 50},
        {"GuangQiaSkill", "GuanQiaSkill", "id", "Id",
         {{"sn", "Name"}, {"sd", "Descrition"}, {"sl", "LearnDesc"}, {"sc", "CoolDown"}, {"sm", "ManaSpend"},
          {"sta", "TypeA"}, {"sva", "ValueA"}, {"si", "Icon"}},
         300, 100, 50},
        {"racehelp", "racehelp", "id", "uid",
         {{"ryp", "ylPrimary"}, {"rya", "ylAdvanced"}, {"ryi", "ylInstruction"}, {"rgp", "gdPrimary"},
          {"rga", "gdAdvanced"}, {"rgi", "gdInstruction"}, {"rsp", "sgPrimary"}, {"rsa", "sgAdvanced"},
          {"rsi", "sgInstruction"}},
         400, 100, 50},
        {"bossSkill", "bossSkill", "id", "id", {{"bn", "name"}, {"bd", "des"}}, 300, 100, 50},
        {"gameMapHero", "gameMapHero", "id", "id", {{"gi", "mid"}, {"gh", "hid"}}, 300, 0, 50},
        {"itemCompose", "itemCompose", "gid", "gid",
         {{"ia", "itemA"}, {"ib", "itemB"}, {"ic", "itemC"}, {"id", "itemD"}, {"is", "specDesriction"}}, 200, 50, 20},
        {"itemSell", "itemSell", "id", "id", {{"in", "name"}, {"io", "onSell"}}, 50, 20, 10},
    };
    return t;
}

// A row of the table: every field of the table filled; numeric ids for the tables whose
// JSON id is an integer.
QJsonObject makeRow(const Table &t, int n, bool update)
{
    QJsonObject row;
    // Only these three tables get integer ids (100000 + n); every other table gets a string id
    // such as X42.
    const bool intId = !qstrcmp(t.deltaKey, "heroRaiders") || !qstrcmp(t.deltaKey, "gameMapHero")
        || !qstrcmp(t.deltaKey, "itemSell");
    if (intId)
        row.insert(QLatin1String(t.idKey), 100000 + n);
    else
        row.insert(QLatin1String(t.idKey), QStringLiteral("X%1").arg(n));
    // Integer fields get n % 97, plus 1 on update. Text fields join the column name, n and, on
    // update, 改, around curly quotes, an apostrophe and 值; for column name and n = 5 the added row
    // holds name“5”'值'.
    for (const Field &f : t.fields) {
        if (f.integer)
            row.insert(QLatin1String(f.key), n % 97 + (update ? 1 : 0));
        else
            row.insert(QLatin1String(f.key), QStringLiteral("%1“%2”'值'%3").arg(QLatin1String(f.column)).arg(n).arg(update ? "改" : ""));
    }
    // Replaces the text price with an integer, so bindJson binds gp as an integer although its
    // Field is not marked integer.
    if (!qstrcmp(t.deltaKey, "goods"))
        row.insert(QStringLiteral("gp"), 100 + n);
    // An extra key that no Field of gameMapHero names, so rawApply never binds it.
    if (!qstrcmp(t.deltaKey, "gameMapHero"))
        row.insert(QStringLiteral("gm"), QStringLiteral("M%1").arg(n));
    return row;
}

QJsonObject makeDelta(int *rows)
{
    QJsonObject delta{{"lasttime", "1500000000"}};
    *rows = 0;
    // Updates use n from 0 up and deletes take ids from the top of the added range, so the two
    // never touch the same row: heroinfo updates X0 to X299 and deletes X899 down to X800.
    for (const Table &t : tables()) {
        QJsonArray add, update, remove;
        for (int i = 0; i < t.adds; ++i)
            add << makeRow(t, i, false);
        for (int i = 0; i < t.updates; ++i)
            update << makeRow(t, i, true);
        for (int i = 0; i < t.deletes; ++i)
            remove << makeRow(t, t.adds - 1 - i, false).value(QLatin1String(t.idKey));
        *rows += t.adds + t.updates + t.deletes;
        delta.insert(QLatin1String(t.deltaKey), QJsonObject{{"addList", add}, {"updateList", update}, {"deleteList", remove}});
    }
    return delta;
}

const QJsonObject &delta()
{
    // Only there to receive makeDelta's count, which is dropped here. The delta is built on the
    // first call and shared by both benchmarks, so building it is never timed.
    static int rows = 0;
    static const QJsonObject d = makeDelta(&rows);
    return d;
}

// A fresh working copy of the shipped database for each run.
void resetWorkingCopy()
{
    // Removes the previous run's copy first, since QFile::copy does not overwrite an existing
    // file.
    const QString working = DBOperator::workingPath(QStringLiteral("sldata.db"));
    QFile::remove(working);
    QFile::copy(g_shipped, working);
    // Makes the copy readable and writable by its owner, so the delta can write to it whatever the
    // shipped file's permissions.
    QFile::setPermissions(working, QFile::ReadOwner | QFile::WriteOwner);
}

void bindJson(sqlite3_stmt *s, int index, const QJsonValue &v)
{
    // JSON numbers are bound as integers and everything else as text; a missing key gives an empty
    // string through toString. SQLITE_TRANSIENT makes sqlite copy the bytes before the local
    // QByteArray goes away.
    if (v.isDouble()) {
        sqlite3_bind_int(s, index, v.toInt());
        return;
    }
    const QByteArray u = v.toString().toUtf8();
    sqlite3_bind_text(s, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void runStatement(sqlite3_stmt *s)
{
    // Reset after each step, so the same prepared statement can be bound again for the next row.
    // Every slot is bound anew per row, so no value carries over.
    sqlite3_step(s);
    sqlite3_reset(s);
}

// The same rows with the same SQL, straight from the JSON.
void rawApply(const QJsonObject &d)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(DBOperator::workingPath(QStringLiteral("sldata.db"))).constData(), &db,
                    SQLITE_OPEN_READWRITE, nullptr);
    // One transaction around all tables, so sqlite commits once rather than once per statement.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const Table &t : tables()) {
        const QJsonObject lists = d.value(QLatin1String(t.deltaKey)).toObject();
        // Column order is the id first, then the fields in Table order; the insert binds the same
        // order from index 1.
        QStringList columns{QLatin1String(t.idColumn)}, sets;
        for (const Field &f : t.fields) {
            columns << QLatin1String(f.column);
            sets << QStringLiteral("%1=?").arg(QLatin1String(f.column));
        }
        // For heroinfo with its 16 fields this gives 17 columns and 17 placeholders.
        const QByteArray insert = QStringLiteral("INSERT INTO %1 (%2) VALUES(%3)")
                                      .arg(QLatin1String(t.table), columns.join(','),
                                           QStringList(columns.size(), QStringLiteral("?")).join(','))
                                      .toUtf8();
        // In the update the fields take indices 1 to fields.size() and the id binds last, after
        // the where.
        const QByteArray update = QStringLiteral("update %1 set %2 where %3=?")
                                      .arg(QLatin1String(t.table), sets.join(','), QLatin1String(t.idColumn))
                                      .toUtf8();
        const QByteArray remove =
            QStringLiteral("delete from %1 where %2=?").arg(QLatin1String(t.table), QLatin1String(t.idColumn)).toUtf8();
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, insert.constData(), -1, &s, nullptr);
        // Each statement is prepared once per table and used for every row of its list, then
        // finalized before the next one is prepared.
        for (const QJsonValue &r : lists.value(QStringLiteral("addList")).toArray()) {
            const QJsonObject row = r.toObject();
            bindJson(s, 1, row.value(QLatin1String(t.idKey)));
            for (int i = 0; i < t.fields.size(); ++i)
                bindJson(s, i + 2, row.value(QLatin1String(t.fields[i].key)));
            runStatement(s);
        }
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db, update.constData(), -1, &s, nullptr);
        for (const QJsonValue &r : lists.value(QStringLiteral("updateList")).toArray()) {
            const QJsonObject row = r.toObject();
            for (int i = 0; i < t.fields.size(); ++i)
                bindJson(s, i + 1, row.value(QLatin1String(t.fields[i].key)));
            bindJson(s, int(t.fields.size()) + 1, row.value(QLatin1String(t.idKey)));
            runStatement(s);
        }
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db, remove.constData(), -1, &s, nullptr);
        for (const QJsonValue &v : lists.value(QStringLiteral("deleteList")).toArray()) {
            // Ids are bound as text in deletes, integer ids as their decimal string, e.g. 100899.
            const QByteArray text = (v.isDouble() ? QString::number(v.toInt()) : v.toString()).toUtf8();
            sqlite3_bind_text(s, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            runStatement(s);
        }
        sqlite3_finalize(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void App_ApplyDelta(benchmark::State &state)
{
    const QJsonObject &d = delta();
    for (auto _ : state) {
        // Pausing keeps the file copy out of the timed part. Building DBUpdateDelta and applying
        // it are both timed.
        state.PauseTiming();
        resetWorkingCopy();
        state.ResumeTiming();
        DBUpdateDelta update;
        // Any result other than Applied marks the run as failed.
        if (update.apply(d) != DBUpdateDelta::Result::Applied)
            state.SkipWithError("the delta was not applied");
    }
}

void Raw_ApplyDelta(benchmark::State &state)
{
    const QJsonObject &d = delta();
    for (auto _ : state) {
        state.PauseTiming();
        resetWorkingCopy();
        state.ResumeTiming();
        // The same delta against the same fresh copy, so the two timings cover identical rows.
        rawApply(d);
    }
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Keyed by function name; the times are in milliseconds because both benchmarks set
        // kMillisecond.
        for (const Run &r : runs)
            m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // operator[] gives 0 for a benchmark that did not run, e.g. under a filter; the check on
        // raw then skips the ratio line.
        const double app = m_times["App_ApplyDelta"];
        const double raw = m_times["Raw_ApplyDelta"];
        if (raw > 0)
            std::printf("\nDelta of 10,000 rows: app %.1f ms, raw sqlite3 %.1f ms, ratio %.2fx\n", app, raw, app / raw);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

// Five iterations each, every one starting from a new working copy.
BENCHMARK(App_ApplyDelta)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Raw_ApplyDelta)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_shipped = Environment::instance().bundleDir() + QStringLiteral("/sldata.db");
    // Fails before any benchmark runs, since every run copies this file.
    if (!QFile::exists(g_shipped)) {
        std::fprintf(stderr, "bundle database %s missing: build the project first\n", qPrintable(g_shipped));
        return 1;
    }
    QTemporaryDir home;
    // Home is a temporary directory that lasts until main returns and is removed then.
    Environment::instance().setHomeDir(home.path());
    int rows = 0;
    // Builds a second delta only to count its rows; delta() still builds its own on first use.
    makeDelta(&rows);
    std::printf("delta rows: %d\n", rows);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
