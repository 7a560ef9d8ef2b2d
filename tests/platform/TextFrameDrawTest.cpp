/*
 * Checks that TextFrame::draw skips laid-out lines outside the painter's clip but still draws
 * lines whose glyphs reach into it. A paint device whose engine only records each drawn text item
 * lets the first test count which of 200 lines were drawn for several clips, including one set
 * after a translation. The second test draws frames into images twice, once whole and once clipped
 * to a strip, and requires the strip's pixels to match. Each painter lives in its own scope, so
 * painting ends before the results are read.
 */
#include <QPaintEngine>
#include <QPainter>

#include <gtest/gtest.h>

#include "AttributedString.h"
#include "TextFrame.h"

namespace {

// A device whose engine only notes the texts drawn on it.
class TextNotingEngine : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating text through other engine calls, so
    // each text item reaches drawTextItem.
    TextNotingEngine() : QPaintEngine(AllFeatures) {}
    QStringList texts;
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    // Records only the text of each item, with no position; the test looks these up as whole line
    // texts.
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
    Type type() const override { return User; }
};

class TextNotingDevice : public QPaintDevice
{
public:
    TextNotingEngine engine;
    // QPaintDevice declares paintEngine const, hence the const_cast. Every painter on this device
    // uses the same engine, so texts gathers across them.
    QPaintEngine *paintEngine() const override { return const_cast<TextNotingEngine *>(&engine); }

protected:
    // Reports a 300 by 4000 px device at 72 dpi with a pixel ratio of 1; any metric not listed
    // reports 0.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return 300;
        case PdmHeight:
            return 4000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return 0;
        }
    }
};

TEST(TextFrameTest, DrawsOnlyTheLinesThatMeetTheClip)
{
    QStringList lines;
    // Zero-padded to three digits, so i = 7 gives "line007" and every line text is distinct and
    // the same length.
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line%1").arg(i, 3, 10, QLatin1Char('0'));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    TextAttributes a;
    a.font = font;
    const AttributedString text(lines.join(QLatin1Char('\n')), a);
    // A frame 100000 px tall leaves room for all 200 lines, which the assertion below relies on.
    const TextFrame frame(text, QRectF(0, 0, 300, 100000), font);
    ASSERT_EQ(frame.lines().size(), 200);
    const QList<TextFrame::Line> &laid = frame.lines();
    // Taken from the distance between the first two origins; the cases below assume every line has
    // this height.
    const qreal lineHeight = laid[1].origin.y() - laid[0].origin.y();
    ASSERT_GT(lineHeight, 10);

    const struct
    {
        QRectF clip;   // empty: none
        int firstLine;
        int lastLine;
    } cases[] = {
        {QRectF(0, laid[100].rect().top() + 2, 300, lineHeight * 3), 100, 103},
        {QRectF(0, -500, 300, 510), 0, 0},
        {QRectF(0, laid[199].rect().bottom() + 2 * lineHeight + 50, 300, 100), -1, -1},
        {QRectF(), 0, 199},
    };
    for (const auto &c : cases) {
        TextNotingDevice device;
        {
            // The painter is destroyed at the end of this scope, which ends painting before the
            // recorded texts are checked.
            QPainter painter(&device);
            if (!c.clip.isEmpty())
                painter.setClipRect(c.clip);
            frame.draw(&painter);
        }
        const QStringList &drawn = device.engine.texts;
        if (c.firstLine < 0) {
            EXPECT_TRUE(drawn.isEmpty()) << drawn.size();
            continue;
        }
        // The lines in the clip, and at most a line or two around it for glyphs that reach out.
        for (int i = c.firstLine; i <= c.lastLine; ++i)
            EXPECT_TRUE(drawn.contains(lines[i])) << lines[i].toStdString();
        // Allows at most four texts beyond the expected range, e.g. 4 + 4 = 8 for the first clip;
        // the clip's top is printed on failure.
        EXPECT_LE(drawn.size(), c.lastLine - c.firstLine + 1 + 4) << c.clip.top();
    }

    // Translated, as a label inside a scrolled list draws it: the clip in the painter's terms.
    TextNotingDevice device;
    {
        QPainter painter(&device);
        painter.translate(0, -laid[50].rect().top());
        painter.setClipRect(QRectF(0, laid[50].rect().top() + 1, 300, lineHeight));
        frame.draw(&painter);
    }
    EXPECT_TRUE(device.engine.texts.contains(lines[50]));
    EXPECT_LE(device.engine.texts.size(), 5);
}

// A stack of marks as tall as many lines is drawn in a repaint of any part it reaches into.
TEST(TextFrameTest, StacksOfMarksAreDrawnWhereverTheyReach)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    // An "a" carrying forty copies of code point 0x0301: the stack of marks the test name speaks
    // of.
    const QString above = QStringLiteral("a") + QString(40, QChar(0x0301));
    // In each case the marked line comes after several one-character lines. The part is a strip at
    // the top, 160 px wide from x = 40, that the assertion below expects the marks to reach: 40 px
    // tall when the marked line is seventh, and 30 px when it is fifth.
    const struct
    {
        QString text;
        QRect part;
    } cases[] = {
        {QStringLiteral("一\n二\n三\n四\n五\n六\n上上上 ") + above + QStringLiteral("\n七"), {40, 0, 160, 40}},
        {QStringLiteral("一\n二\n三\n四\n上上上 ") + above + QStringLiteral("\n五\n六\n七"), {40, 0, 160, 30}},
    };
    for (const auto &c : cases) {
        TextAttributes a;
        a.font = font;
        const TextFrame frame(AttributedString(c.text, a), QRectF(0, 0, 200, 300), font);
        QImage whole(200, 300, QImage::Format_ARGB32);
        whole.fill(Qt::white);
        {
            // Reference image: the whole frame drawn without a clip.
            QPainter p(&whole);
            frame.draw(&p);
        }
        QImage part(200, 300, QImage::Format_ARGB32);
        part.fill(Qt::white);
        {
            QPainter p(&part);
            // Only the part is repainted, as an update of that region would be.
            p.setClipRect(c.part);
            frame.draw(&p);
        }
        const QImage expected = whole.copy(c.part);
        QImage blank(c.part.size(), QImage::Format_ARGB32);
        blank.fill(Qt::white);
        // Guards the case itself: if the reference part were blank, an empty clipped draw would
        // pass as well.
        ASSERT_NE(expected, blank) << "the marks reach into the part";
        // The clipped draw must match the full one pixel for pixel inside the part, so the line
        // holding the marks was drawn even though it lies below the part.
        EXPECT_EQ(part.copy(c.part), expected) << c.part.y();
    }
}

} // namespace
