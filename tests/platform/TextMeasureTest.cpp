// Plain texts laid out once as a text view shows them: where their lines break (where a
// text view's document broke them, and never inside a character as a reader sees it), and
// that a long text without break points is laid out and drawn in time linear in its length.
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "../common/TimeLimit.h"
#include "TextMeasure.h"
#include "TextView.h"

namespace {

// Arial at 15 px is the font every test here measures and lays out with, so widths derived from
// its metrics match the layouts.
QFont arial15()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    return font;
}

// Whether anything but white was drawn in rect.
bool inked(const QImage &image, const QRect &rect)
{
    // Walks every pixel of rect with its bounds included, since QRect's right and bottom are
    // inclusive; rect must lie inside image.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return true;
        }
    }
    return false;
}

// Cuts each laid-out line out of the text by its start and length, so characters that end a line
// stay at its end, as in "xx\n".
QStringList lineTexts(const TextMeasure::PlainText &laid)
{
    QStringList out;
    for (const TextMeasure::Line &line : laid.lines)
        out << laid.text.mid(line.start, line.length);
    return out;
}

// The lines of a text laid out, each without the new line that ends it, and their height.
struct Lines
{
    QStringList lines;
    int height = 0;
    // Drawn wider than the width.
    bool overflows = false;
};

// Lays the text out with TextMeasure and strips line-ending characters from each line, so its
// lines compare with documentLines', which come from block texts. overflows stays false here.
Lines laidOut(const QString &text, const QFont &font, int width)
{
    const TextMeasure::PlainTextPtr laid = TextMeasure::layOutPlainText(text, font, width);
    Lines out;
    for (QString line : lineTexts(*laid)) {
        while (!line.isEmpty() && TextMeasure::endsLine(line.back()))
            line.chop(1);
        out.lines << line;
    }
    out.height = laid->height;
    return out;
}

// The same text as a text view's document lays it out (as the chat's text boxes did).
Lines documentLines(const QString &text, const QFont &font, int width)
{
    QTextDocument document;
    // With no margin, the document's height is only the height of its lines, which makes it
    // comparable with TextMeasure's.
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    // Breaks at word boundaries, and inside a word only when that word alone is wider than the
    // line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(text);
    document.setTextWidth(width);
    Lines out;
    // Rounded up, e.g. 51.2 becomes 52, to compare with TextMeasure's whole-pixel height.
    out.height = int(std::ceil(document.size().height()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // Takes each line's text within its block. Separators the block text keeps, such as a
            // line separator, are chopped below, as laidOut does.
            QString shown = block.text().mid(line.textStart(), line.textLength());
            while (!shown.isEmpty() && TextMeasure::endsLine(shown.back()))
                shown.chop(1);
            out.lines << shown;
            // Set once any line's natural width exceeds the width; the random comparison skips
            // such texts.
            out.overflows = out.overflows || line.naturalTextWidth() > width;
        }
    }
    return out;
}

// A chat text of Chinese, punctuation, words, numbers with points, spaces, tabs and new
// lines, up to `length` characters (a paragraph of them when `lines` is off).
QString ordinaryText(QRandomGenerator &random, int length, bool lines)
{
    static const QString han = QStringLiteral("主公子龙明日辰时长坂坡集合带上青釭剑莫要误了军令粮草兵器马匹版本号圆周率是已经更新请"
                                              "重新登录游戏的一是我不人在他有这个上们来到时大地为中你说生国年着就那和要她出也得里后");
    static const QStringList marks = {"，", "。", "！", "？", "：", "；", "、", "“", "”", "《", "》", "（", "）", "…",
                                      ",", ".", "!", "?", ":", ";", "(", ")", "\"", "'", "-"};
    static const QStringList numbers = {"2.5.13", "3.1415926", "v1.2.3", "100%", "12:30", "2026-12-15", "1,000",
                                        "0.5", "42", "7.", "2.5.13_build_20261215", "https://example.com/a_b?x=1&y=2",
                                        "a_b_c", "x86_64"};
    QString text;
    // The target size runs from 1 to length. Pieces are appended until the text reaches it, so the
    // last piece can carry past it.
    const int size = 1 + int(random.bounded(length));
    while (text.size() < size) {
        // Picks a piece by percentage: 40 a run of 1 to 8 Han characters, 15 one mark, 15 a word
        // of 1 to 10 lowercase letters, 10 a number-like token, 10 a space, 4 one to three tabs, 4
        // a new line, 1 two tabs and a new line, 1 an emoji or a long run of letters. With lines
        // off, new lines become spaces.
        const int kind = int(random.bounded(100));
        if (kind < 40) {
            for (int i = int(random.bounded(1, 9)); i > 0; --i)
                text += han.at(random.bounded(han.size()));
        } else if (kind < 55) {
            text += marks.at(random.bounded(marks.size()));
        } else if (kind < 70) {
            for (int i = int(random.bounded(1, 11)); i > 0; --i)
                text += QChar(u'a' + random.bounded(26));
        } else if (kind < 80) {
            text += numbers.at(random.bounded(numbers.size()));
        } else if (kind < 90) {
            text += QLatin1Char(' ');
        } else if (kind < 94) {
            text += QString(int(random.bounded(1, 4)), QLatin1Char('\t'));
        } else if (kind < 98) {
            text += lines ? QStringLiteral("\n") : QStringLiteral(" ");
        } else if (kind < 99) {
            text += lines ? QStringLiteral("\t\t\n") : QStringLiteral("\t\t");
        } else {
            // With lines off, half of these pieces are runs of 300 to 2999 "a"s, words far wider
            // than a line.
            text += lines || random.bounded(2) ? QStringLiteral("😀") : QString(int(random.bounded(300, 3000)), QLatin1Char('a'));
        }
    }
    return text;
}

TEST(TextMeasure, PlainTextLinesBreakWhereAReaderExpects)
{
    const QFont font = arial15();
    const QFontMetricsF metrics(font);
    // Twelve "x" fit a line, thirteen do not; five "好" fit, six do not.
    const int twelve = int(metrics.horizontalAdvance(QString(12, 'x'))) + 1;
    const int five = int(metrics.horizontalAdvance(QString(5, QChar(u'好')))) + 1;
    const QString x30(30, 'x');
    // Each case gives the expected lines with their line-ending characters, e.g. "xx\n\nxx" gives
    // "xx\n", "\n" and "xx".
    const struct
    {
        const char *name;
        QString text;
        int width;
        QStringList lines;
    } cases[] = {
        {"words kept whole", "xxxxx xxxxx xxxxx", twelve, {"xxxxx xxxxx ", "xxxxx"}},
        {"a word wider than the line is broken inside, as much as fits", x30, twelve,
         {QString(12, 'x'), QString(12, 'x'), QString(6, 'x')}},
        {"a long word starts a line of its own", "xx " + x30, twelve,
         {"xx ", QString(12, 'x'), QString(12, 'x'), QString(6, 'x')}},
        {"what follows a long word shares its last line", x30 + " xx", twelve,
         {QString(12, 'x'), QString(12, 'x'), "xxxxxx xx"}},
        {"spaces hang past the line's end", QString(12, 'x') + "    xx", twelve, {QString(12, 'x') + "    ", "xx"}},
        {"new lines end lines, empty ones too", "xx\n\nxx", twelve, {"xx\n", "\n", "xx"}},
        {"ideographs break between any two", QString(7, QChar(u'好')), five,
         {QString(5, QChar(u'好')), QString(2, QChar(u'好'))}},
        {"no line in an empty text", QString(), twelve, {}},
    };
    for (const auto &c : cases) {
        const TextMeasure::PlainTextPtr laid = TextMeasure::layOutPlainText(c.text, font, c.width);
        EXPECT_EQ(lineTexts(*laid), c.lines) << c.name;
        // Lines must stack without gaps: each y is the sum of the heights above it and each height
        // is positive. The total must equal the text's height, which textViewHeight must report
        // too.
        int y = 0;
        for (const TextMeasure::Line &line : laid->lines) {
            EXPECT_EQ(line.y, y) << c.name;
            EXPECT_GT(line.height, 0) << c.name;
            y += line.height;
        }
        EXPECT_EQ(laid->height, y) << c.name;
        EXPECT_EQ(TextMeasure::textViewHeight(c.text, font, c.width), y) << c.name;
    }
}

TEST(TextMeasure, LinesBreakWhereATextViewsDocumentBreaksThem)
{
    const QFont font = arial15();
    const QString text12Tabs = QStringLiteral("粮草") + QString(12, QLatin1Char('\t'));
    const struct
    {
        const char *name;
        QString text;
    } cases[] = {
        {"a version number after a colon", QStringLiteral("当前版本号：2.5.13_build_20261215_release，更新后请重启游戏")},
        {"digits with a point after Chinese", QStringLiteral("圆周率是3.1415926535897932384626，你记得几位？")},
        {"tabs that fill a line before a new line",
         text12Tabs + QStringLiteral("\n兵器") + QString(13, QLatin1Char('\t')) + QStringLiteral("\n马匹")},
        {"carriage returns end paragraphs, once before a new line", QStringLiteral("第一行\r第二行\r\n第三行\r\n")},
        {"paragraph and line separators",
         QStringLiteral("子龙") + QChar::ParagraphSeparator + QStringLiteral("明日") + QChar::LineSeparator},
    };
    for (const auto &c : cases) {
        // Both are laid out at width 195; the line texts and the rounded heights must match the
        // document's.
        const Lines expected = documentLines(c.text, font, 195);
        const Lines laid = laidOut(c.text, font, 195);
        EXPECT_EQ(laid.lines, expected.lines) << c.name;
        EXPECT_EQ(laid.height, expected.height) << c.name;
    }

    // Random chat texts, and long paragraphs that are laid out a piece at a time. The
    // document does not break words wider than the line for the rest of a paragraph after a
    // line whose last glyph overhangs the width by a fraction, and cuts them off; those
    // texts are left out.
    QRandomGenerator random(41);
    // compared counts the texts the document lays out without overflow; differing counts those
    // TextMeasure lays out otherwise.
    int compared = 0;
    int differing = 0;
    // The fixed seed 41 gives the same texts on every run: 1500 short texts with new lines, then
    // 40 paragraphs of up to 12000 characters without them.
    for (int i = 0; i < 1540; ++i) {
        const bool longParagraph = i >= 1500;
        const QString text = ordinaryText(random, longParagraph ? 12000 : 200, !longParagraph);
        const Lines expected = documentLines(text, font, 195);
        if (expected.overflows)
            continue;
        ++compared;
        const Lines laid = laidOut(text, font, 195);
        if (laid.lines != expected.lines || laid.height != expected.height) {
            // Only the first three differing texts are printed, to keep the output short; all of
            // them are counted.
            if (++differing <= 3)
                ADD_FAILURE() << "laid out unlike the document: " << text.toStdString();
        }
    }
    std::printf("[ compared ] %d texts, %d laid out unlike the document\n", compared, differing);
    // Of the 1540 texts, more than 1500 must have been compared, so at most 39 may be skipped for
    // overflowing.
    EXPECT_GT(compared, 1500);
    EXPECT_EQ(differing, 0);
}

TEST(TextMeasure, LinesStartWhereACharacterAsAReaderSeesItStarts)
{
    const QFont font = arial15();
    // Texts made of clusters a reader sees as one character each.
    const QStringList kinds = {QStringLiteral("👋🏻"), QStringLiteral("👋"), QStringLiteral("🇨🇳"), QStringLiteral("🇺🇸"),
                               QStringLiteral("👩🏽‍💻"), QStringLiteral("👨‍👩‍👧‍👦"), QStringLiteral("❤️"), QStringLiteral("😀"),
                               QStringLiteral("😀🏽"), QStringLiteral("🏳️‍🌈"), QStringLiteral("1️⃣"), QStringLiteral("e\u0301"),
                               QStringLiteral("\u1100\u1161\u11a8"), QStringLiteral("好"), QStringLiteral("，"),
                               QStringLiteral("a"), QStringLiteral(" ")};
    // Fixed texts repeat one cluster many times, so narrow widths force breaks between clusters of
    // the same kind; random mixes are added below.
    QList<QStringList> texts = {
        QStringList(40, QStringLiteral("👋🏻")),
        QStringList(40, QStringLiteral("🇨🇳")),
        QStringList{QStringLiteral("😀")} + QStringList(20, QStringLiteral("🇨🇳")),
        QStringList(30, QStringLiteral("👩🏽‍💻")),
        QStringList(40, QStringLiteral("😀🏽")),
        QStringList{QStringLiteral("主"), QStringLiteral("公")} + QStringList(30, QStringLiteral("👨‍👩‍👧‍👦")),
    };
    QRandomGenerator random(3);
    for (int i = 0; i < 400; ++i) {
        QStringList clusters;
        // Random texts have 1 to 59 clusters, except the last four of the 400, which have up to
        // 2999.
        for (int n = int(random.bounded(1, i < 396 ? 60 : 3000)); n > 0; --n)
            clusters << kinds.at(random.bounded(kinds.size()));
        texts << clusters;
    }
    int cut = 0;
    for (const QStringList &clusters : texts) {
        const QString text = clusters.join(QString());
        QSet<int> starts;
        // at adds each cluster's length in UTF-16 units, so starts holds the offset of every
        // cluster's first unit; a line may start only at one of these.
        int at = 0;
        for (const QString &cluster : clusters) {
            starts.insert(at);
            at += int(cluster.size());
        }
        // Narrower widths force more breaks, down to 20 px, where few clusters fit on a line.
        for (int width : {195, 60, 30, 20}) {
            const TextMeasure::PlainTextPtr laid = TextMeasure::layOutPlainText(text, font, width);
            int next = 0;
            for (const TextMeasure::Line &line : laid->lines) {
                // Lines must follow one another with no gap or overlap, each starting where the
                // previous one ended.
                ASSERT_EQ(line.start, next) << text.toStdString();
                // Only the first three starts inside a cluster are reported, showing four units on
                // each side of the break; all of them are counted in cut.
                if (!starts.contains(line.start) && ++cut <= 3)
                    ADD_FAILURE() << "at " << width << " a line starts inside a character: "
                                  << text.mid(line.start - 4, 4).toStdString() << " | "
                                  << text.mid(line.start, 4).toStdString();
                next += line.length;
            }
            // All lines together must cover the whole text.
            EXPECT_EQ(next, text.size());
        }
    }
    EXPECT_EQ(cut, 0);
}

TEST(TextMeasure, LongTextsWithoutBreakPointsAreLaidOutAndDrawnInLinearTime)
{
    const QFont font = arial15();
    // The number of letters on the first line of a 100-letter text at width 195; the cases below
    // hold their lines of letters to this length.
    const int perLine = int(TextMeasure::layOutPlainText(QString(100, 'a'), font, 195)->lines.first().length);
    ASSERT_GT(perLine, 10);
    const struct
    {
        const char *name;
        QString text;
    } cases[] = {
        {"100 KB of letters", QString(100 * 1024, 'a')},
        {"1 MB of letters", QString(1024 * 1024, 'a')},
        {"a word, then 1 MB of letters", QStringLiteral("好的 ") + QString(1024 * 1024, 'a')},
        {"1 MB of ideographs", QString(1024 * 1024, QChar(u'好'))},
    };
    for (const auto &c : cases) {
        // The lambda returns false at the first broken rule and true once all hold; run records
        // whether it finished, its result and the time it took.
        const LimitedRun run = runLimited([&] {
            const TextMeasure::PlainTextPtr laid = TextMeasure::layOutPlainText(c.text, font, 195);
            // Every character in a line, in order, none of the letters' lines longer than
            // the first one of a short text.
            int next = 0;
            for (const TextMeasure::Line &line : laid->lines) {
                // Cases that start with "好" are not held to perLine.
                if (line.start != next || line.length <= 0 || (c.text.front() == 'a' && line.length > perLine))
                    return false;
                next += line.length;
            }
            // Requires at least half the lines that perLine-long lines would need, e.g. 1048576
            // letters with a perLine of 20 need at least 26214.
            if (next != c.text.size() || laid->lines.size() < c.text.size() / (2 * perLine))
                return false;
            // Shown by a text view, and its last lines drawn.
            TextView view;
            view.setScrollEnabled(false);
            // A margin of 7 on each side of a 209 px view leaves 195 px, the width the text was
            // laid out to.
            view.document()->setDocumentMargin(7);
            view.setLaidOutText(laid);
            view.resize(209, 400);
            const QImage top = view.grab().toImage();
            QImage bottom(209, 400, QImage::Format_ARGB32_Premultiplied);
            bottom.fill(Qt::white);
            QPainter painter(&bottom);
            // Drawn so the last line ends at the image's bottom, with the image as the clip, so
            // only the last lines fall inside it.
            TextMeasure::draw(&painter, *laid, QPointF(7, 400 - laid->height), QRectF(0, 0, 209, 400));
            painter.end();
            const int line = laid->lines.first().height;
            // The view's text must be the whole text, and ink must appear where the first line
            // starts in the grab and where the last line ends in the drawn image.
            return view.text() == c.text && inked(top, QRect(7, 7, 100, line)) && inked(bottom, QRect(7, 400 - line, 100, line));
        });
        std::printf("[ timing   ] %s: %lld ms\n", c.name, static_cast<long long>(run.elapsedMs));
        EXPECT_TRUE(run.finished) << c.name << ": did not finish within its limits";
        EXPECT_TRUE(run.passed) << c.name;
    }
}

TEST(TextMeasure, ATextViewShowsLaidOutLinesWithoutADocumentOfItsOwn)
{
    const QFont font = arial15();
    const TextMeasure::PlainTextPtr laid = TextMeasure::layOutPlainText(QStringLiteral("子龙，明日辰时长坂坡集合"), font, 195);
    TextView view;
    view.setScrollEnabled(false);
    view.document()->setDocumentMargin(7);
    // The text's height plus top and bottom margins of 7.
    view.resize(209, laid->height + 14);
    view.setLaidOutText(laid);
    EXPECT_EQ(view.text(), laid->text);
    // The view keeps the laid-out lines and leaves its document empty.
    EXPECT_TRUE(view.document()->isEmpty());
    EXPECT_EQ(view.laidOutText(), laid);
    const QImage shown = view.grab().toImage();
    QImage drawn(shown.size(), shown.format());
    // Same background and pen as the view, so drawing the lines at the margin by hand must give
    // the grab's exact pixels.
    drawn.fill(view.palette().color(QPalette::Base));
    {
        QPainter painter(&drawn);
        painter.setPen(view.palette().color(QPalette::Text));
        TextMeasure::draw(&painter, *laid, QPointF(7, 7), QRectF(drawn.rect()));
    }
    EXPECT_EQ(shown, drawn) << "the lines as laid out, at the margin";
    // Setting text drops the laid-out lines and fills the document instead.
    view.setText(QStringLiteral("编辑"));
    EXPECT_FALSE(view.laidOutText());
    EXPECT_EQ(view.document()->toPlainText(), QStringLiteral("编辑"));
}

} // namespace
