// The text cleaners against their rules written out plainly (kept below as the reference:
// each piece taken as the rule takes it and removed over the whole text, one after another),
// on the texts the app ships and serves, on many random texts of tags, codes and spans (also
// with a hash under which pieces collide), and on large hostile texts within a time limit.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <random>

#include <sqlite3.h>

#include "CleaningShapes.h"
#include "CommonUtil.h"
#include "Environment.h"
#include "FixtureStore.h"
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

// The first "|p" of the text each time, so also one that a removal has just formed.
QString removeHiddenSpans(QString text)
{
    while (true) {
        const qsizetype start = text.indexOf(QLatin1String("|p"));
        if (start < 0)
            break;
        const qsizetype end = text.indexOf(QLatin1String("|e"), start + 2);
        if (end < 0)
            break;
        text.remove(text.mid(start, end + 2 - start));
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

// Every cleaner on one text, with the reference's result first; the tags and spans both as
// usual and read with the automata of their pieces from the start.
void expectSameAsReference(const QString &text)
{
    const std::string shown = text.left(200).toStdString();
    EXPECT_EQ(TextCleaning::removeTenCharCodes(text, true), reference::removeTenCharCodes(text, true)) << shown;
    EXPECT_EQ(TextCleaning::removeTenCharCodes(text, false), reference::removeTenCharCodes(text, false)) << shown;
    for (const bool automata : {false, true}) {
        TextCleaning::testing::forceTagAutomaton(automata);
        EXPECT_EQ(CommonUtil::filterHTML(text), reference::filterHTML(text)) << shown << " automata: " << automata;
        EXPECT_EQ(TextCleaning::removeHiddenSpans(text), reference::removeHiddenSpans(text))
            << shown << " automata: " << automata;
        EXPECT_EQ(TextCleaning::takeValueTags(text), reference::valueTags(text)) << shown << " automata: " << automata;
    }
    TextCleaning::testing::forceTagAutomaton(false);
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

TEST(TextCleaning, ShippedAndServedTextsCleanByTheRules)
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

// The hashes of pieces and codes made with the given base. Under base 1 a piece's hash is the
// sum of its characters: every two pieces made of the same characters collide.
class ForcedHashBase
{
public:
    explicit ForcedHashBase(quint64 base) { TextCleaning::testing::forceHashBase(base); }
    ~ForcedHashBase() { TextCleaning::testing::forceHashBase(0); }
};

void expectRandomTextsCleanByTheRules(quint32 seed)
{
    // Pieces that repeat, nest, overlap and join across a removal, and pieces made of the same
    // characters in another order.
    const QStringList pieces = {
        "<p>",      "</p>",      "<b>",       "<br/>", "<a href=\"x\">", "<",      ">",   "<<b>", "<x<b>",
        "<>",       "&nbsp;",    "&nb",       "sp;",   "|cff00ff00",     "|cffffcc00", "|r", "|n", "|",
        "|c",       "ff00",      "00ff",      "|p",    "|e",             "|p隐|e", "|pa|e", "p",  "e",
        "<Value",   "<ValueA>",  "<ValueB>",  "Value", "A>",             "火",     "a",   " ",  "\n",
        "12345678", "|pa|p|e|e", "|cff|cff00", "<ab>", "<ba>",           "|pab|e", "|pba|e", "<a<x>", "<x>",
        "|cf0f0f0f0", "|c0f0f0f0f", "||p",
    };
    const QString letters = QStringLiteral("<>|pe|c0a<V>");
    std::mt19937 random(seed);
    for (int round = 0; round < 3000; ++round) {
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
        if (::testing::Test::HasFailure())
            return;   // one failing text is enough to read
    }
}

// Texts of many distinct pieces among the others: hundreds of steps, so that the automata of the
// steps made as a text is read are grouped and merged again and again.
void expectManyStepTextsCleanByTheRules(quint32 seed)
{
    const QStringList pieces = {"<", ">", "|", "p", "e", "|p", "|e", "<>", "<<d>>", "|p|e", "<Value", "<ValueA>", "火"};
    std::mt19937 random(seed);
    for (int round = 0; round < 120; ++round) {
        QString text;
        const int count = int(random() % 1500);
        for (int i = 0; i < count; ++i) {
            const int kind = int(random() % 10);
            if (kind < 3)
                text += QStringLiteral("<t%1>").arg(random() % 400);
            else if (kind < 6)
                text += QStringLiteral("|pt%1|e").arg(random() % 400);
            else
                text += pieces[int(random() % pieces.size())];
        }
        expectSameAsReference(text);
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(TextCleaning, RandomTextsOfTagsCodesAndSpansCleanByTheRules)
{
    expectRandomTextsCleanByTheRules(20261214);
    {
        const ForcedHashBase weak(1);
        expectRandomTextsCleanByTheRules(20261215);
    }
    expectRandomTextsCleanByTheRules(20261216);
    expectManyStepTextsCleanByTheRules(20261217);
    if (HasFailure())
        return;

    // Pieces met again inside long runs of opening marks.
    QString tags;
    QString spans;
    for (int i = 0; i < 300; ++i) {
        tags += QStringLiteral("<a%1>").arg(i);
        spans += QStringLiteral("|pA%1|e").arg(i);
    }
    expectSameAsReference(tags + QString(600, '<') + tags + "<ValueA>");
    expectSameAsReference(spans + QStringLiteral("|p").repeated(600) + spans);
}

TEST(TextCleaning, CollidingAndNewlyJoinedPiecesCleanByTheRules)
{
    // Texts whose pieces collided under the hash the cleaners once used, spans that a removal
    // forms on the left of the one removed (again and again, down a run of bars; also after the
    // automata have taken over): each gives the rule's own result.
    const QString bars = QStringLiteral("|") + QString(9, QChar(0x4E64));   // "|" and nine 乤
    const struct {
        const char *name;
        QString text;
        QString tagsRemoved;
        QString codesRemoved;
        QString spansRemoved;
    } cases[] = {
        {"colliding tags", QStringLiteral("今日活动<poYdbf`QfgWi>活动<aaaaaaaaaaaa>说明<<b>结束"),
         QStringLiteral("今日活动活动说明结束"), QString(), QString()},
        {"colliding codes", QStringLiteral("|丬乛乤乙丼丫乹亀乓") + bars + QStringLiteral("|ccc") + bars, QString(),
         QStringLiteral("|ccc"), QString()},
        {"a span formed on the left", QStringLiteral("||p|ep|e"), QString(), QString(), QStringLiteral("")},
        {"spans formed on the left down a run of bars", QStringLiteral("|||p|ep|ep|e"), QString(), QString(),
         QStringLiteral("")},
        {"the same once the automata have taken over",
         piecesTakenInTurn(20000, QStringLiteral("|p"), QStringLiteral("|e"))
             + QStringLiteral("伤害|||p隐藏|ep隐藏|ep隐藏|e"),
         QString(), QString(), QStringLiteral("伤害")},
    };
    for (const auto &c : cases) {
        if (!c.tagsRemoved.isNull()) {
            EXPECT_EQ(CommonUtil::filterHTML(c.text), c.tagsRemoved) << c.name;
        }
        if (!c.codesRemoved.isNull()) {
            EXPECT_EQ(TextCleaning::removeTenCharCodes(c.text, false), c.codesRemoved) << c.name;
        }
        if (!c.spansRemoved.isNull()) {
            EXPECT_EQ(TextCleaning::removeHiddenSpans(c.text), c.spansRemoved) << c.name;
        }
        expectSameAsReference(c.text);
    }
}

TEST(TextCleaning, LargeHostileTextsCleanWithinLimits)
{
    // A megabyte of distinct tags, codes, spans and tokens: each piece removed (the tokens: each
    // taken, in order, up to the value token) with the text between them kept as it is.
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
    QStringList tokensTaken;
    for (int i = 0; i < count * 2; ++i)
        tokensTaken << QStringLiteral("<Slot%1>").arg(i);
    tokensTaken << QStringLiteral("<ValueA>");
    // Tags nested in a run of 50,000 "<", met again one by one.
    const QString names = repeated([](int i) { return QStringLiteral("<a%1>").arg(i); }, 20000);
    const QString nested = names + QString(50000, '<') + names;

    expectEachWithinLimits({
        {"1 MB of distinct tags", [&] { return CommonUtil::filterHTML(tags) == QStringLiteral("活动").repeated(count); }},
        {"1 MB of distinct codes",
         [&] { return TextCleaning::removeTenCharCodes(codes, true) == QStringLiteral("火焰").repeated(count * 2); }},
        {"1 MB of distinct spans",
         [&] { return TextCleaning::removeHiddenSpans(spans) == QStringLiteral("伤害").repeated(count * 2); }},
        {"1 MB of distinct tokens",
         [&] { return TextCleaning::takeValueTags(tokens + "造成<ValueA>点伤害") == tokensTaken; }},
        {"tags nested in a run of \"<\"",
         [&] { return CommonUtil::filterHTML(nested) == QString(50000, '<'); }},
    });
}

TEST(TextCleaning, CraftedShapesCleanWithinLimits)
{
    // A megabyte each of the shapes that once took minutes: a removal leaving an opening mark
    // with no closing mark after it, again and again; a ladder of ever longer pieces; pieces
    // nested in a long run of opening marks and met again one by one.
    constexpr qsizetype kSize = 1024 * 1024;
    const int r = int(kSize / 5);
    const QString angles = QStringLiteral("<x>") + QStringLiteral("<a<x>").repeated(r);
    const QString spans = QStringLiteral("|px|e") + QStringLiteral("|pa|px|e").repeated(r * 5 / 8);
    QString angleLadder;
    QString spanLadder;
    qsizetype angleRest = 0;
    qsizetype spanRest = 0;
    for (int k = 1; angleLadder.size() < kSize; ++k) {
        angleLadder += QString(k, '<') + QStringLiteral("x>");
        angleRest += k - 1;
    }
    for (int k = 1; spanLadder.size() < kSize; ++k) {
        spanLadder += QStringLiteral("|p").repeated(k) + QStringLiteral("x|e");
        spanRest += k - 1;
    }
    QString names;
    QString hidden;
    for (int i = 0; names.size() < kSize / 3; ++i) {
        names += QStringLiteral("<a%1>").arg(i);
        hidden += QStringLiteral("|pA%1|e").arg(i);
    }
    const qsizetype runLength = kSize / 3;
    const QString nestedTags = names + QString(runLength, '<') + names + QStringLiteral("<ValueA>");
    const QString nestedSpans = hidden + QStringLiteral("|p").repeated(runLength / 2) + hidden;
    const qsizetype nameCount = names.count(QLatin1Char('<'));

    expectEachWithinLimits({
        {"tags: <x> then <a<x> again and again",
         [&] { return CommonUtil::filterHTML(angles) == QStringLiteral("<a").repeated(r); }},
        {"spans: |px|e then |pa|px|e again and again",
         [&] { return TextCleaning::removeHiddenSpans(spans) == QStringLiteral("|pa").repeated(r * 5 / 8); }},
        {"value tags: <x> then <a<x> again and again, then <ValueA>",
         [&] {
             return TextCleaning::takeValueTags(angles + QStringLiteral("<ValueA>"))
                 == QStringList{QStringLiteral("<x>"), QStringLiteral("<a").repeated(r) + QStringLiteral("<ValueA>")};
         }},
        {"tags: a ladder <x><<x><<<x>…", [&] { return CommonUtil::filterHTML(angleLadder) == QString(angleRest, '<'); }},
        {"value tags: a ladder <x><<x><<<x>…, then <ValueA>",
         [&] {
             return TextCleaning::takeValueTags(angleLadder + QStringLiteral("<ValueA>"))
                 == QStringList{QStringLiteral("<x>"), QString(angleRest, '<') + QStringLiteral("<ValueA>")};
         }},
        {"spans: a ladder |px|e|p|px|e…",
         [&] { return TextCleaning::removeHiddenSpans(spanLadder) == QStringLiteral("|p").repeated(spanRest); }},
        {"tags nested in a long run of \"<\"",
         [&] { return CommonUtil::filterHTML(nestedTags) == QString(runLength, '<'); }},
        {"value tags nested in a long run of \"<\"",
         [&] {
             const QStringList tags = TextCleaning::takeValueTags(nestedTags);
             return tags.size() == nameCount + 1 && tags.last() == QString(runLength, '<') + QStringLiteral("<ValueA>");
         }},
        {"spans nested in a long run of \"|p\"",
         [&] { return TextCleaning::removeHiddenSpans(nestedSpans) == QStringLiteral("|p").repeated(runLength / 2); }},
    });
}

// The places and steps the last cleaning looked at: a few a character, whatever the text's length.
bool looksLinear(const QString &text)
{
    return TextCleaning::testing::looksOfLastCall() <= 12 * text.size();
}

// A block of opening marks that every later segment reaches into, a megabyte of each: pieces of
// every length 1…L to a third of the text, then "<x>", a run of r "<" closed by "<x>", r lone
// ">" and ("<>" "<d>") r times, each ">" cut by the next "<>" step; the same with "|p" … "|e"
// and, for the value tags, with a final "<ValueA>". And a megabyte each of texts thick with "|".
TEST(TextCleaning, BlocksReachedIntoAndBarHeavyCodesCleanWithinLimits)
{
    constexpr qsizetype kSize = 1024 * 1024;
    qsizetype r = 0;
    QStringList tagLadder;
    const QString tags = blockReachedInto(kSize, QStringLiteral("<"), QStringLiteral(">"), &r, &tagLadder);
    qsizetype spanRuns = 0;
    const QString spans = blockReachedInto(kSize, QStringLiteral("|p"), QStringLiteral("|e"), &spanRuns);
    QStringList valueTags = tagLadder;
    valueTags << "<x>" << QString(r, '<') + '>' << "<>" << "<d>" << "<ValueA>";

    // Codes holding further bars, distinct or alike, and runs of bars.
    const int codeCount = int(kSize / 11);
    QString barCodes;
    for (int i = 0; i < codeCount; ++i)
        barCodes += QStringLiteral("|a|%1火").arg(i, 7, 10, QLatin1Char('0'));
    const QString bars(kSize, '|');

    expectEachWithinLimits({
        {"tags", [&] { return TextCleaning::removeTags(tags).isEmpty() && looksLinear(tags); }},
        {"spans",
         [&] {
             return TextCleaning::removeHiddenSpans(spans) == QStringLiteral("|e").repeated(spanRuns - 1)
                 && looksLinear(spans);
         }},
        {"value tags", [&] { return TextCleaning::takeValueTags(tags + "<ValueA>") == valueTags && looksLinear(tags); }},
        {"bar-heavy codes",
         [&] {
             return TextCleaning::removeTenCharCodes(barCodes, true) == QStringLiteral("火").repeated(codeCount)
                 && TextCleaning::removeTenCharCodes(bars, false) == QString(kSize % 10, '|');
         }},
    });
}

TEST(TextCleaning, PiecesTakenInTurnCleanInWorkLinearInTheText)
{
    int turns = 0;
    expectSameAsReference(piecesTakenInTurn(20000, QStringLiteral("<"), QStringLiteral(">"), &turns) + "<ValueA>");
    expectSameAsReference(piecesTakenInTurn(20000, QStringLiteral("|p"), QStringLiteral("|e"), &turns));

    constexpr qsizetype kSize = 1024 * 1024;
    const QString tags = piecesTakenInTurn(kSize, QStringLiteral("<"), QStringLiteral(">"), &turns) + "<ValueA>";
    QStringList valueTags;
    for (int k = 1; k <= turns; ++k)
        valueTags << '<' + QString(k, 'c') + '>';
    valueTags << "<x>";
    for (int k = 0; k < turns; ++k)
        valueTags << "<>" << "<d>";
    valueTags << "<ValueA>";
    const QString spans = piecesTakenInTurn(kSize, QStringLiteral("|p"), QStringLiteral("|e"), &turns);
    expectEachWithinLimits({
        {"value tags", [&] { return TextCleaning::takeValueTags(tags) == valueTags && looksLinear(tags); }},
        {"spans", [&] { return TextCleaning::removeHiddenSpans(spans).isEmpty() && looksLinear(spans); }},
    });
}

// Codes alike but for their second character, each holding a further bar so that they are
// taken one by one: "|" X "|2345678火" with X in turn, up to `size` characters.
QString codesAlikeButTheSecond(qsizetype size)
{
    QString text;
    text.reserve(size + 11);
    for (int i = 0; text.size() < size; ++i)
        text += QLatin1Char('|') + QChar(0x4E00 + i % 20000) + QStringLiteral("|2345678火");
    return text;
}

TEST(TextCleaning, CodesTakeTheSameWorkUnderEveryHashBase)
{
    // A base whose low bits are all zero: its eighth power is 0 modulo 2^64, where the codes'
    // hashes are taken.
    const QString codes = codesAlikeButTheSecond(40000);
    const QString cleaned = TextCleaning::removeTenCharCodes(codes, true);
    const qint64 work = TextCleaning::testing::looksOfLastCall();
    EXPECT_EQ(cleaned, QStringLiteral("火").repeated(codes.size() / 11));
    EXPECT_GT(work, 0);
    const ForcedHashBase zeroLowBits(quint64(0x5DEECE66D) << 20);
    EXPECT_EQ(TextCleaning::removeTenCharCodes(codes, true), cleaned);
    EXPECT_LE(TextCleaning::testing::looksOfLastCall(), 2 * work);
}

TEST(TextCleaning, CodesLeaveTheThreadNoLargerBuffersThanUsual)
{
    TextCleaning::removeTenCharCodes(codesAlikeButTheSecond(1 << 20), true);
    const qint64 usual = TextCleaning::testing::keptBufferBytes();
    EXPECT_GT(usual, 0);
    TextCleaning::removeTenCharCodes(codesAlikeButTheSecond(4 << 20), false);
    EXPECT_LE(TextCleaning::testing::keptBufferBytes(), usual);
}

} // namespace
