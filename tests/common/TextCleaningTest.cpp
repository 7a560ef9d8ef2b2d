// The text cleaners against the straightforward form they replace (kept below as the
// reference: each piece removed over the whole text, one after another), on the texts the
// app ships and serves, on many random texts of tags, codes and spans, and on large hostile
// texts within a time limit.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <functional>
#include <random>

#include <sqlite3.h>

#include "CommonUtil.h"
#include "Environment.h"
#include "FixtureStore.h"
#include "GameText.h"
#include "TextCleaning.h"
#include "TimeLimit.h"

namespace {

namespace reference {

QString filterHTML(const QString &text)
{
    QString result = text;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('>'), open);
        const QString tag = (close < 0 ? text.mid(open) : text.mid(open, close - open)) + QLatin1Char('>');
        result.remove(tag);
        pos = close < 0 ? text.size() : close;
    }
    result.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return result;
}

QString removeTenCharCodes(const QString &input, bool keepCodeAtEnd)
{
    QString text = input;
    while (true) {
        const qsizetype bar = text.indexOf(QLatin1Char('|'));
        if (bar < 0)
            break;
        const bool fits = keepCodeAtEnd ? bar + 10 < text.size() : bar + 10 <= text.size();
        if (!fits)
            break;
        text.remove(text.mid(bar, 10));
    }
    return text;
}

QString removeHiddenSpans(QString text)
{
    qsizetype pos = 0;
    while (true) {
        const qsizetype start = text.indexOf(QLatin1String("|p"), pos);
        if (start < 0)
            break;
        const qsizetype end = text.indexOf(QLatin1String("|e"), start + 2);
        if (end < 0)
            break;
        const QString span = text.mid(start, end + 2 - start);
        const QString head = text.left(start);
        QString tail = text.mid(start);
        tail.remove(span);
        text = head + tail;
        pos = start;
    }
    return text;
}

// The tags a boss learning text fills, in the order it fills them.
QStringList valueTags(const QString &text)
{
    QStringList tags;
    QString copy = text;
    while (copy.contains(QLatin1String("<Value"))) {
        const qsizetype start = copy.indexOf(QLatin1Char('<'));
        const qsizetype end = copy.indexOf(QLatin1Char('>'), start + 1);
        if (end < 0)
            break;
        tags << copy.mid(start, end - start + 1);
        copy.remove(tags.last());
    }
    return tags;
}

} // namespace reference

// Every cleaner on one text, with the reference's result first.
void expectSameAsReference(const QString &text)
{
    const std::string shown = text.left(200).toStdString();
    EXPECT_EQ(CommonUtil::filterHTML(text), reference::filterHTML(text)) << shown;
    EXPECT_EQ(GameText::removeTenCharCodes(text, true), reference::removeTenCharCodes(text, true)) << shown;
    EXPECT_EQ(GameText::removeTenCharCodes(text, false), reference::removeTenCharCodes(text, false)) << shown;
    EXPECT_EQ(GameText::removeHiddenSpans(text), reference::removeHiddenSpans(text)) << shown;
    EXPECT_EQ(TextCleaning::takeValueTags(text), reference::valueTags(text)) << shown;
}

// Every text column of every row of the shipped game database.
QStringList shippedDatabaseTexts()
{
    QStringList texts;
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(Environment::instance().bundleDir() + QStringLiteral("/sldata.db"));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return texts;
    }
    QStringList tables;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table'", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    for (const QString &table : tables) {
        const QByteArray sql = "select * from \"" + table.toUtf8() + "\"";
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                    texts << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return texts;
}

void collectStrings(const QJsonValue &value, QStringList *out)
{
    if (value.isString()) {
        *out << value.toString();
    } else if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectStrings(v, out);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            collectStrings(it.value(), out);
    }
}

// Every string in the stand-ins' JSON fixtures (the hostile ones included).
QStringList fixtureTexts()
{
    QStringList texts;
    QDirIterator it(FixtureStore::defaultRoot(), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            collectStrings(QJsonDocument::fromJson(file.readAll()).object(), &texts);
    }
    return texts;
}

TEST(TextCleaning, ShippedAndServedTextsCleanAsBefore)
{
    const QStringList database = shippedDatabaseTexts();
    const QStringList fixtures = fixtureTexts();
    EXPECT_GE(database.size(), 500);
    EXPECT_GE(fixtures.size(), 100);
    int marked = 0;
    for (const QStringList *texts : {&database, &fixtures}) {
        for (const QString &text : *texts) {
            marked += text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('|'));
            expectSameAsReference(text);
        }
    }
    EXPECT_GE(marked, 50);   // the table holds tags and codes, not only plain texts
}

TEST(TextCleaning, RandomTextsOfTagsCodesAndSpansCleanAsBefore)
{
    // Pieces that repeat, nest, overlap and join across a removal.
    const QStringList pieces = {
        "<p>",      "</p>",      "<b>",       "<br/>", "<a href=\"x\">", "<",      ">",   "<<b>", "<x<b>",
        "<>",       "&nbsp;",    "&nb",       "sp;",   "|cff00ff00",     "|cffffcc00", "|r", "|n", "|",
        "|c",       "ff00",      "00ff",      "|p",    "|e",             "|p隐|e", "|pa|e", "p",  "e",
        "<Value",   "<ValueA>",  "<ValueB>",  "Value", "A>",             "火",     "a",   " ",  "\n",
        "12345678", "|pa|p|e|e", "|cff|cff00",
    };
    const QString letters = QStringLiteral("<>|pe|c0a<V>");
    std::mt19937 random(20261214);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        if (round % 2 == 0) {
            const int count = int(random() % 40);
            for (int i = 0; i < count; ++i)
                text += pieces[int(random() % pieces.size())];
        } else {
            // Single characters of the marks: joins of every kind.
            const int count = int(random() % 48);
            for (int i = 0; i < count; ++i)
                text += letters[int(random() % letters.size())];
        }
        expectSameAsReference(text);
        if (HasFailure())
            return;   // one failing text is enough to read
    }

    // Pieces met again inside long runs of opening marks: the index of joined places gives
    // way partway to removing one piece at a time.
    QString tags;
    QString spans;
    for (int i = 0; i < 300; ++i) {
        tags += QStringLiteral("<a%1>").arg(i);
        spans += QStringLiteral("|pA%1|e").arg(i);
    }
    expectSameAsReference(tags + QString(600, '<') + tags + "<ValueA>");
    expectSameAsReference(spans + QStringLiteral("|p").repeated(600) + spans);
}

TEST(TextCleaning, LargeHostileTextsCleanWithinLimits)
{
    // A megabyte of distinct tags, codes, spans and tokens: each piece removed (or, for the
    // tokens without a value, kept) with the text between them kept as it is.
    const auto repeated = [](const std::function<QString(int)> &piece, int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += piece(i);
        return text;
    };
    const int count = 40000;
    const QString tags = repeated([](int i) { return QStringLiteral("<span class=\"c%1\">活动</span>").arg(i); }, count);
    const QString codes = repeated([](int i) { return QStringLiteral("|c%1火焰").arg(i, 8, 10, QLatin1Char('0')); },
                                   count * 2);
    const QString spans = repeated([](int i) { return QStringLiteral("伤害|p%1|e").arg(i); }, count * 2);
    const QString tokens = repeated([](int i) { return QStringLiteral("<Slot%1>秒").arg(i); }, count * 2);
    const GameTextRow boss{{"valuea", "1#300\n2#400"}, {"typea", "伤害"}};
    // Tags nested in a run of 50,000 "<", met again one by one.
    const QString names = repeated([](int i) { return QStringLiteral("<a%1>").arg(i); }, 20000);
    const QString nested = names + QString(50000, '<') + names;

    const struct {
        const char *name;
        std::function<bool()> check;
    } cases[] = {
        {"1 MB of distinct tags", [&] { return CommonUtil::filterHTML(tags) == QStringLiteral("活动").repeated(count); }},
        {"1 MB of distinct codes",
         [&] { return GameText::removeTenCharCodes(codes, true) == QStringLiteral("火焰").repeated(count * 2); }},
        {"1 MB of distinct spans",
         [&] { return GameText::removeHiddenSpans(spans) == QStringLiteral("伤害").repeated(count * 2); }},
        {"1 MB of distinct tokens",
         [&] {
             return GameText::bossLearnText(tokens + "造成<ValueA>点伤害", boss) == "\n" + tokens + "造成300点伤害";
         }},
        {"tags nested in a run of \"<\"",
         [&] { return CommonUtil::filterHTML(nested) == QString(50000, '<'); }},
    };
    for (const auto &c : cases) {
        const LimitedRun run = runLimited(c.check);
        std::printf("[ timing   ] %s: %lld ms\n", c.name, static_cast<long long>(run.elapsedMs));
        EXPECT_TRUE(run.finished) << c.name << ": did not finish within its limits";
        EXPECT_TRUE(run.passed) << c.name;
    }
}

} // namespace
