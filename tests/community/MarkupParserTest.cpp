/*
 * Tests MarkupParser in its two input paths: tagged markup, where each img tag naming a bundle
 * emoticon becomes a "." placeholder and a picture entry, and typed text, where each emoticon code
 * from expressionCodes becomes a placeholder while angle brackets stay literal. Fixed cases check
 * exact results, and random and very large inputs are checked against referenceMarkup, a
 * regular-expression reading kept beside the parser for comparison. entries turns the parser's
 * picture list into "fileName@location" strings so results compare as plain string lists. The
 * hostile cases run under runLimited so slow parsing shows as an unfinished run rather than a hung
 * test.
 */
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

#include "../common/TimeLimit.h"
#include "Image.h"
#include "MarkupParser.h"

namespace {

// "fileName@location" per picture entry.
QStringList entries(const MarkupParser &parser)
{
    QStringList out;
    for (const QVariantMap &e : parser.images)
        out << QStringLiteral("%1@%2").arg(e.value("fileName").toString()).arg(e.value("location").toInt());
    return out;
}

// The regular-expression reading the parser's one pass replaces: the text with a "." per
// picture, and "fileName@location" per picture.
std::pair<QString, QStringList> referenceMarkup(const QString &markup)
{
    // Each match lazily takes text up to the next complete tag or to \Z; a "<" with no ">" after
    // it cannot form a tag, so the stretch runs to the end.
    static const QRegularExpression stretch(QStringLiteral("(.*?)(<[^>]+>|\\Z)"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression src(QStringLiteral("(?<=src=\")[^\"]+"));
    QString text;
    QStringList images;
    qsizetype pos = 0;
    while (pos <= markup.size()) {
        const QRegularExpressionMatch m = stretch.match(markup, pos);
        if (!m.hasMatch())
            break;
        // Splitting at '<' puts the plain text in the first piece and the tag, without its '<', in
        // the second; any further pieces are ignored.
        const QStringList pieces = m.captured(0).split(QLatin1Char('<'));
        text += pieces.value(0);
        const QString tag = pieces.value(1);
        // startsWith is case-sensitive even though the match was not, so "IMG" is not a picture
        // tag.
        if (tag.startsWith(QLatin1String("img"))) {
            QRegularExpressionMatchIterator it = src.globalMatch(tag);
            while (it.hasNext()) {
                const QString name = it.next().captured(0);
                // The location is the text length before the placeholder. For a<img
                // src="msg3.png">b the text is "a" when msg3.png is found, giving msg3.png@1 and
                // then "a.".
                if (MarkupParser::isEmoticonPicture(name)) {
                    images << QStringLiteral("%1@%2").arg(name).arg(text.size());
                    text += QLatin1Char('.');
                }
            }
        }
        // A zero-length match moves one past its end, which ends the loop. For "abc\n", \Z matches
        // before the final line break at 3, the next try starts at 4, matches empty at the end,
        // and pos 5 leaves the loop with text "abc".
        pos = m.capturedLength(0) == 0 ? m.capturedEnd(0) + 1 : m.capturedEnd(0);
    }
    return {text, images};
}

TEST(MarkupParserTest, TaggedTextBecomesPlaceholdersAndPictureEntries)
{
    const struct
    {
        QString markup;
        QString text;
        QStringList images;
    } cases[] = {
        {"诸葛亮 abc", "诸葛亮 abc", {}},
        {R"(<img src="msg3.png">)", ".", {"msg3.png@0"}},
        {R"(a<img src="msg3.png">b)", "a.b", {"msg3.png@1"}},
        {R"(xy<img src="msg1.png"><img src="msg2.png">)", "xy..", {"msg1.png@2", "msg2.png@3"}},
        {R"(<img src="msg1.png">和<img src="msg1.png">)", ".和.", {"msg1.png@0", "msg1.png@2"}},
        {R"(<img src="msg1.png" src="msg99.png">)", "..", {"msg1.png@0", "msg99.png@1"}},
        {"a<3 b", "a", {}},                      // a "<" that opens no tag drops the rest
        {"<b>粗</b>体", "粗体", {}},             // other tags are dropped
        {R"(<IMG src="msg1.png">)", "", {}},      // only "img" starts a picture tag
        {"abc\n", "abc", {}},                    // \Z stops before a final line break
        {"a\nb", "a\nb", {}},
        {"[不存在]", "[不存在]", {}},
        // Only the bundle's emoticons are pictures.
        {R"(<img src="/etc/passwd">x)", "x", {}},
        {R"(<img src="msg100.png"><img src="msg05.png"><img src="../msg1.png"><img src="msg1.png.jpg">)", "", {}},
    };
    // Each case uses a fresh parser, since images would otherwise collect entries from earlier
    // cases.
    for (const auto &c : cases) {
        MarkupParser parser;
        const AttributedString t = parser.attrStringFromMarkup(c.markup);
        EXPECT_EQ(t.string(), c.text) << c.markup.toStdString();
        EXPECT_EQ(entries(parser), c.images) << c.markup.toStdString();
    }
}

TEST(MarkupParserTest, RunsAreArial24AndPlaceholdersAreClearBoxes)
{
    MarkupParser parser;
    EXPECT_EQ(parser.font, QStringLiteral("Arial"));
    const AttributedString t = parser.attrStringFromMarkup(R"(关羽<img src="msg0.png">)");
    const TextAttributes text = t.attributesAt(0);
    ASSERT_TRUE(text.font.has_value());
    EXPECT_EQ(text.font->family(), QStringLiteral("Arial"));
    EXPECT_EQ(text.font->pixelSize(), 24);
    // Index 2 is the placeholder after the two characters of text.
    const TextAttributes place = t.attributesAt(2);
    ASSERT_TRUE(place.inlineObject.has_value());
    EXPECT_EQ(*place.inlineObject, (TextInlineObject{20, 16, 4}));
    EXPECT_EQ(place.foreground, QColor(Qt::transparent));
}

TEST(MarkupParserTest, ReplacementGoesInCodeOrderAndTakesEveryOccurrence)
{
    const QStringList codes = {"ab", "b", "[笑]"};
    // Codes are replaced in list order: "ab" takes the first two characters before "b" is looked
    // for, so the remaining "b" becomes msg1 and both "[笑]" become msg2.
    EXPECT_EQ(MarkupParser::replaceCodes("abb[笑]x[笑]", codes),
              R"(<img src="msg0.png"><img src="msg1.png"><img src="msg2.png">x<img src="msg2.png">)");
    EXPECT_EQ(MarkupParser::replaceCodes("没有表情", codes), "没有表情");
}

TEST(MarkupParserTest, TypedTextKeepsItsAngleBracketsAndTags)
{
    const QStringList codes = MarkupParser::expressionCodes();
    ASSERT_EQ(codes.size(), 100);
    const struct
    {
        QString typed;
        QString text;
        QStringList images;
    } cases[] = {
        {"a<3 b " + codes[0], "a<3 b .", {"msg0.png@6"}},
        {R"(<img src="msg1.png">)", R"(<img src="msg1.png">)", {}},
        {codes[5] + codes[99] + "好", "..好", {"msg5.png@0", "msg99.png@1"}},
        {"[[" + codes[7] + "]", "[[.]", {"msg7.png@2"}},
        {"[不存在]", "[不存在]", {}},
    };
    for (const auto &c : cases) {
        MarkupParser parser;
        EXPECT_EQ(parser.attrStringFromCodedText(c.typed, codes).string(), c.text) << c.typed.toStdString();
        EXPECT_EQ(entries(parser), c.images) << c.typed.toStdString();
    }
    // Without "<" the typed path gives what replacement and parsing give.
    const QString plain = "赵云" + codes[1] + "来了" + codes[1] + codes[42] + " http://a.cn";
    MarkupParser a;
    MarkupParser b;
    EXPECT_EQ(a.attrStringFromCodedText(plain, codes).string(),
              b.attrStringFromMarkup(MarkupParser::replaceCodes(plain, codes)).string());
    EXPECT_EQ(entries(a), entries(b));
}

TEST(MarkupParserTest, BundleTableHasAHundredDistinctBracketedCodesWithPictures)
{
    const QStringList codes = MarkupParser::expressionCodes();
    ASSERT_EQ(codes.size(), 100);
    static const QRegularExpression bracketed(QStringLiteral("^\\[[^\\[\\]]+\\]$"));
    for (int i = 0; i < codes.size(); ++i) {
        EXPECT_TRUE(bracketed.match(codes[i]).hasMatch()) << codes[i].toStdString();
        EXPECT_TRUE(Image::exists(MarkupParser::pictureName(i))) << i;
        // A code containing another would make the result depend on which is replaced first.
        for (int j = 0; j < codes.size(); ++j)
            EXPECT_TRUE(i == j || !codes[j].contains(codes[i])) << i << " inside " << j;
    }
}

TEST(MarkupParserTest, HostileTypedTextIsTokenisedInOnePass)
{
    const QStringList codes = MarkupParser::expressionCodes();
    MarkupParser parser;
    // 50,000 '[' before one real code: the length 50001 is the brackets plus one placeholder,
    // which sits at 50000.
    const QString text = QString(50000, QLatin1Char('[')) + codes[3];
    const AttributedString t = parser.attrStringFromCodedText(text, codes);
    EXPECT_EQ(t.length(), 50001);
    EXPECT_EQ(entries(parser), QStringList{"msg3.png@50000"});
}

TEST(MarkupParserTest, RandomTaggedTextsReadAsTheRegularExpressionReadsThem)
{
    const QStringList pieces = {
        R"(<img src="msg1.png">)", R"(<img src="msg100.png">)", R"(<img src="msg2.png" src="msg3.png">)",
        R"(<img src="msg4.png)",   "<",  ">",  "<b>", "</b>", "<>", "<img", "img", "src=\"", "msg5.png", "\"",
        "a", "好", "\n", "\n\n", QString(QChar(0xD83D)) + QChar(0xDE00), QString(QChar(0xD800)), QString(QChar(0xDC00)),
    };
    // A fixed seed makes every round the same on each run, so a failing markup can be reproduced
    // from the printed text.
    std::mt19937 random(20261214);
    for (int round = 0; round < 3000; ++round) {
        QString markup;
        // Between 0 and 23 pieces per round, mixing partial tags, lone "<" and ">", line breaks
        // and unpaired surrogates.
        const int count = int(random() % 24);
        for (int i = 0; i < count; ++i)
            markup += pieces[int(random() % pieces.size())];
        MarkupParser parser;
        const QString text = parser.attrStringFromMarkup(markup).string();
        const auto [wantText, wantImages] = referenceMarkup(markup);
        EXPECT_EQ(text, wantText) << markup.toStdString();
        EXPECT_EQ(entries(parser), wantImages) << markup.toStdString();
        // Stops at the first failing round so one fault does not print thousands of failures.
        if (HasFailure())
            return;
    }
}

TEST(MarkupParserTest, HostileTaggedTextsAreReadWithinLimits)
{
    QString pictures;
    QString want;
    QStringList wantImages;
    for (int i = 0; i < 40000; ++i) {
        // The id makes every tag different; the picture number cycles through 0 to 99.
        pictures += QStringLiteral("好<img src=\"msg%1.png\" id=%2>").arg(i % 100).arg(i);
        // The location is the length so far plus one for "好": round 0 gives msg0.png@1, round 1
        // msg1.png@3.
        wantImages << QStringLiteral("msg%1.png@%2").arg(i % 100).arg(want.size() + 1);
        want += QStringLiteral("好.");
    }
    const struct {
        const char *name;
        std::function<bool()> check;
    } cases[] = {
        // No ">" anywhere: one stretch, dropped from its first "<".
        {"100,000 \"<\" and a code", [] {
             MarkupParser parser;
             // With no ">" in the input everything from the first "<" is dropped, and the markup
             // path does not turn "[x]" into a picture.
             return parser.attrStringFromMarkup(QString(100000, '<') + "[x]").length() == 0 && parser.images.isEmpty();
         }},
        {"a megabyte of distinct picture tags", [&] {
             MarkupParser parser;
             return parser.attrStringFromMarkup(pictures).string() == want && entries(parser) == wantImages;
         }},
    };
    for (const auto &c : cases) {
        // Prints each case's elapsed time; finished is false when the check did not complete
        // within runLimited's limits, and passed carries the check's result.
        const LimitedRun run = runLimited(c.check);
        std::printf("[ timing   ] %s: %lld ms\n", c.name, static_cast<long long>(run.elapsedMs));
        EXPECT_TRUE(run.finished) << c.name << ": did not finish within its limits";
        EXPECT_TRUE(run.passed) << c.name;
    }
}

} // namespace
