// Plain texts laid out once as a text view shows them: where their lines break, and that a
// long text without break points is laid out and drawn in time linear in its length.
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>

#include "../common/TimeLimit.h"
#include "TextMeasure.h"
#include "TextView.h"

namespace {

QFont arial15()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    return font;
}

// Whether anything but white was drawn in rect.
bool inked(const QImage &image, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return true;
        }
    }
    return false;
}

QStringList lineTexts(const TextMeasure::PlainText &laid)
{
    QStringList out;
    for (const TextMeasure::Line &line : laid.lines)
        out << laid.text.mid(line.start, line.length);
    return out;
}

TEST(TextMeasure, PlainTextLinesBreakWhereAReaderExpects)
{
    const QFont font = arial15();
    const QFontMetricsF metrics(font);
    // Twelve "x" fit a line, thirteen do not; five "好" fit, six do not.
    const int twelve = int(metrics.horizontalAdvance(QString(12, 'x'))) + 1;
    const int five = int(metrics.horizontalAdvance(QString(5, QChar(u'好')))) + 1;
    const QString x30(30, 'x');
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

TEST(TextMeasure, LongTextsWithoutBreakPointsAreLaidOutAndDrawnInLinearTime)
{
    const QFont font = arial15();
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
        const LimitedRun run = runLimited([&] {
            const TextMeasure::PlainTextPtr laid = TextMeasure::layOutPlainText(c.text, font, 195);
            // Every character in a line, in order, none of the letters' lines longer than
            // the first one of a short text.
            int next = 0;
            for (const TextMeasure::Line &line : laid->lines) {
                if (line.start != next || line.length <= 0 || (c.text.front() == 'a' && line.length > perLine))
                    return false;
                next += line.length;
            }
            if (next != c.text.size() || laid->lines.size() < c.text.size() / (2 * perLine))
                return false;
            // Shown by a text view, and its last lines drawn.
            TextView view;
            view.setScrollEnabled(false);
            view.document()->setDocumentMargin(7);
            view.setLaidOutText(laid);
            view.resize(209, 400);
            const QImage top = view.grab().toImage();
            QImage bottom(209, 400, QImage::Format_ARGB32_Premultiplied);
            bottom.fill(Qt::white);
            QPainter painter(&bottom);
            TextMeasure::draw(&painter, *laid, QPointF(7, 400 - laid->height), QRectF(0, 0, 209, 400));
            painter.end();
            const int line = laid->lines.first().height;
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
    view.resize(209, laid->height + 14);
    view.setLaidOutText(laid);
    EXPECT_EQ(view.text(), laid->text);
    EXPECT_TRUE(view.document()->isEmpty());
    EXPECT_EQ(view.laidOutText(), laid);
    const QImage shown = view.grab().toImage();
    QImage drawn(shown.size(), shown.format());
    drawn.fill(view.palette().color(QPalette::Base));
    {
        QPainter painter(&drawn);
        painter.setPen(view.palette().color(QPalette::Text));
        TextMeasure::draw(&painter, *laid, QPointF(7, 7), QRectF(drawn.rect()));
    }
    EXPECT_EQ(shown, drawn) << "the lines as laid out, at the margin";
    view.setText(QStringLiteral("编辑"));
    EXPECT_FALSE(view.laidOutText());
    EXPECT_EQ(view.document()->toPlainText(), QStringLiteral("编辑"));
}

} // namespace
