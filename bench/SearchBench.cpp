// The search screen's search step on a full-scale game database: the three readers and
// the cleaning of every hit, against raw sqlite3 running the same three statements
// (a) prepared once on one open connection, the floor, and (b) opening one connection per
// reader as the app's database layer does. Both raw forms read every column of every row
// and clean the same texts, so the ratios show what our layer itself costs. Parts of the
// app's step (connections only, readers without cleaning, cleaning only) say where the
// time goes, and one search through the screen (key press to reloaded table) is timed too.
//
//   build/bench/bench_SearchBench
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>

#include "CommonUtil.h"
#include "DBOperator.h"
#include "Environment.h"
#include "GameDbGenerator.h"
#include "NavigationController.h"
#include "SearchBar.h"
#include "ThirdViewController.h"
#include "Toast.h"
#include "Window.h"

using namespace gamedbgen;

namespace {

// As a player narrows a search, and one text that matches nothing.
const char *const kTexts[] = {"", "英", "英雄", "英雄12", "无此内容"};
constexpr int kTextCount = 5;

// The statements the app's readers run: one text, found anywhere in a column, in any case.
const char *const kHeroSql = "SELECT * FROM heroinfo WHERE instr(lower(name), lower(?1)) > 0"
                             " OR instr(lower(title), lower(?1)) > 0 OR instr(lower(country), lower(?1)) > 0"
                             " OR instr(lower(nation), lower(?1)) > 0";
const char *const kGoodSql = "SELECT * FROM goods WHERE instr(lower(name), lower(?1)) > 0"
                             " OR instr(lower(stype), lower(?1)) > 0 OR instr(lower(price), lower(?1)) > 0";
const char *const kRaiderSql = "SELECT * FROM heroRaiders WHERE instr(lower(title), lower(?)) > 0";

QString text(int index) { return QString::fromUtf8(kTexts[index]); }

QString columnText(sqlite3_stmt *s, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
}

// Steps through every row, reads every column and cleans the column `clean` (-1: none),
// as the screen cleans item names and article titles.
int64_t drainAndClean(sqlite3_stmt *s, const char *cleanColumn)
{
    int64_t n = 0;
    int clean = -1;
    if (cleanColumn) {
        for (int i = 0; i < sqlite3_column_count(s); ++i)
            if (qstrcmp(sqlite3_column_name(s, i), cleanColumn) == 0)
                clean = i;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int count = sqlite3_column_count(s);
        for (int i = 0; i < count; ++i) {
            if (i == clean)
                n += ThirdViewController::cleanName(columnText(s, i)).size();
            else
                n += columnText(s, i).size();
        }
    }
    sqlite3_reset(s);
    return n;
}

struct Reader
{
    const char *sql;
    const char *clean;
};
const Reader kReaders[] = {{kHeroSql, nullptr}, {kGoodSql, "name"}, {kRaiderSql, "title"}};

sqlite3 *openRaw()
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(DBOperator::workingPath("sldata.db")).constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    return db;
}

// ---- the app's step ----------------------------------------------------------------------------

int64_t appSearch(const QString &t)
{
    int64_t n = 0;
    const QList<heroRule> heroes = DBOperator::searchHero(t);
    const QList<goodRule> goods = DBOperator::searchGood(t);
    const QList<heroRaiderRule> raiders = DBOperator::searchStrategy(t);
    n += heroes.size();
    for (const goodRule &g : goods)
        n += ThirdViewController::cleanName(g.name).size();
    for (const heroRaiderRule &r : raiders)
        n += ThirdViewController::cleanName(r.title).size();
    return n;
}

void App_Search(benchmark::State &state)
{
    const QString t = text(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(appSearch(t));
}

// ---- raw, prepared once ------------------------------------------------------------------------

void RawOnce_Search(benchmark::State &state)
{
    const QString t = text(int(state.range(0)));
    sqlite3 *db = openRaw();
    sqlite3_stmt *stmts[3] = {};
    for (int r = 0; r < 3; ++r)
        sqlite3_prepare_v2(db, kReaders[r].sql, -1, &stmts[r], nullptr);
    for (auto _ : state) {
        int64_t n = 0;
        for (int r = 0; r < 3; ++r) {
            bindText(stmts[r], 1, t);
            n += drainAndClean(stmts[r], kReaders[r].clean);
        }
        benchmark::DoNotOptimize(n);
    }
    for (sqlite3_stmt *s : stmts)
        sqlite3_finalize(s);
    sqlite3_close(db);
}

// ---- raw, one connection per reader --------------------------------------------------------------

void RawPerConn_Search(benchmark::State &state)
{
    const QString t = text(int(state.range(0)));
    for (auto _ : state) {
        int64_t n = 0;
        for (const Reader &reader : kReaders) {
            sqlite3 *db = openRaw();
            sqlite3_stmt *s = nullptr;
            sqlite3_prepare_v2(db, reader.sql, -1, &s, nullptr);
            bindText(s, 1, t);
            n += drainAndClean(s, reader.clean);
            sqlite3_finalize(s);
            sqlite3_close(db);
        }
        benchmark::DoNotOptimize(n);
    }
}

// ---- where the app's time goes --------------------------------------------------------------------

// Three connections opened and closed, with the first statement prepared on each (which
// reads the schema): the fixed cost of the one-connection-per-operation rule.
void Part_OpenAndPrepare(benchmark::State &state)
{
    for (auto _ : state) {
        for (const Reader &reader : kReaders) {
            sqlite3 *db = openRaw();
            sqlite3_stmt *s = nullptr;
            sqlite3_prepare_v2(db, reader.sql, -1, &s, nullptr);
            sqlite3_finalize(s);
            sqlite3_close(db);
        }
    }
}

// The three readers filling their models, without the cleaning.
void Part_ReadersOnly(benchmark::State &state)
{
    const QString t = text(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(DBOperator::searchHero(t));
        benchmark::DoNotOptimize(DBOperator::searchGood(t));
        benchmark::DoNotOptimize(DBOperator::searchStrategy(t));
    }
}

// The cleaning of every hit's name, the rows read beforehand.
void Part_CleaningOnly(benchmark::State &state)
{
    const QString t = text(int(state.range(0)));
    const QList<goodRule> goods = DBOperator::searchGood(t);
    const QList<heroRaiderRule> raiders = DBOperator::searchStrategy(t);
    for (auto _ : state) {
        int64_t n = 0;
        for (const goodRule &g : goods)
            n += ThirdViewController::cleanName(g.name).size();
        for (const heroRaiderRule &r : raiders)
            n += ThirdViewController::cleanName(r.title).size();
        benchmark::DoNotOptimize(n);
    }
}

// ---- one search through the screen ------------------------------------------------------------------

void Screen_Search(benchmark::State &state)
{
    const QString t = text(int(state.range(0)));
    Window window;
    auto *screen = new ThirdViewController;
    window.setRootViewController(new NavigationController(screen));
    window.makeKeyAndVisible();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        screen->thesearchBar->setText(t);
        screen->thesearchBar->pressSearch();  // the key: readers, cleaning, table reloaded
        benchmark::DoNotOptimize(screen->theTableView->visibleCells().size());
    }
    if (Toast::isShowing())
        Toast::fireTimer();
    QCoreApplication::processEvents();
}

// Prints, per text, app / raw-prepared-once and app / raw-one-connection-per-reader.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %10s %10s %10s %10s %12s %12s\n", "text", "app us", "raw once", "raw/conn", "screen",
                    "app/once", "app/perconn");
        for (int i = 0; i < kTextCount; ++i) {
            const std::string arg = "/" + std::to_string(i);
            const double app = m_times["App_Search" + arg];
            const double once = m_times["RawOnce_Search" + arg];
            const double perConn = m_times["RawPerConn_Search" + arg];
            const double screen = m_times["Screen_Search" + arg];
            const std::string label = kTexts[i][0] ? std::string("\"") + kTexts[i] + "\"" : std::string("(empty)");
            std::printf("%-12s %10.1f %10.1f %10.1f %10.1f %11.2fx %11.2fx\n", label.c_str(), app, once, perConn, screen,
                        once > 0 ? app / once : 0.0, perConn > 0 ? app / perConn : 0.0);
        }
        std::printf("\nwhere the app's time goes, per text (us): open+prepare x3 %.1f\n", m_times["Part_OpenAndPrepare"]);
        for (int i = 0; i < kTextCount; ++i) {
            const std::string arg = "/" + std::to_string(i);
            std::printf("  text %d: readers filling models %.1f, cleaning %.1f\n", i, m_times["Part_ReadersOnly" + arg],
                        m_times["Part_CleaningOnly" + arg]);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

BENCHMARK(App_Search)->DenseRange(0, kTextCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawOnce_Search)->DenseRange(0, kTextCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawPerConn_Search)->DenseRange(0, kTextCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Part_OpenAndPrepare)->Unit(benchmark::kMicrosecond);
BENCHMARK(Part_ReadersOnly)->DenseRange(0, kTextCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Part_CleaningOnly)->DenseRange(0, kTextCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Screen_Search)->DenseRange(0, kTextCount - 1)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home, bundle;
    const QString shipped = Environment::instance().bundleDir() + QStringLiteral("/sldata.db");
    if (!QFile::exists(shipped)) {
        std::fprintf(stderr, "bundle database %s missing: build the project first\n", qPrintable(shipped));
        return 1;
    }
    Environment::instance().setHomeDir(home.path());
    Environment::instance().setAnimationsEnabled(false);
    buildDatabase(bundle.path() + QStringLiteral("/sldata.db"), shipped);
    Environment::instance().setBundleDir(bundle.path());
    CommonUtil::setversionOS(7.0f);
    DBOperator::getHero("", "");  // first use: the working copy

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
