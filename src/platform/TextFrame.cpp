#include "TextFrame.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What an inline object's character is laid out as: an ideograph breaks like one, on either
// side, and its advance is stretched (or shrunk) to the object's width by letter spacing.
constexpr char16_t kObjectStandIn = u'\u4E00';

// The most characters of one run the layout shapes as one item.
constexpr int kLongestItem = 512;

QFont runFont(const TextAttributes &a, const QFont &defaultFont)
{
    return a.font ? *a.font : defaultFont;
}

struct Metrics
{
    qreal ascent;
    qreal descent;
};

Metrics runMetrics(const TextAttributes &a, const QFont &defaultFont)
{
    if (a.inlineObject)
        return {a.inlineObject->ascent, a.inlineObject->descent};
    const QFontMetricsF fm(runFont(a, defaultFont));
    return {fm.ascent(), fm.descent()};
}

QTextOption::WrapMode wrapMode(LineBreakMode mode)
{
    // The truncating modes wrap like words; only the lines that fit are drawn.
    switch (mode) {
    case LineBreakMode::CharWrap:
        return QTextOption::WrapAnywhere;
    case LineBreakMode::Clip:
        return QTextOption::NoWrap;
    default:
        return QTextOption::WrapAtWordBoundaryOrAnywhere;
    }
}

} // namespace

TextFrame::TextFrame(const AttributedString &text, const QRectF &rect, const QFont &defaultFont) : m_rect(rect)
{
    layout(text, defaultFont, true);
}

TextFrame::~TextFrame() = default;

QSizeF TextFrame::suggestedSize(const AttributedString &text, const QSizeF &constraints, const QFont &defaultFont)
{
    if (text.isEmpty())
        return {0, 0};
    const qreal h = constraints.height() > 0 ? constraints.height() : std::numeric_limits<qreal>::max() / 4;
    TextFrame frame(text, QRectF(0, 0, constraints.width(), h), defaultFont);
    return {frame.m_usedWidth, frame.m_usedHeight};
}

void TextFrame::layout(const AttributedString &text, const QFont &defaultFont, bool limitHeight)
{
    const QList<AttributedString::Run> runs = text.runs();
    QString layoutText = text.string();
    TextParagraphStyle paragraph;
    if (!runs.isEmpty() && runs.first().attributes.paragraph)
        paragraph = *runs.first().attributes.paragraph;

    QList<QTextLayout::FormatRange> formats;
    formats.reserve(runs.size());
    for (const AttributedString::Run &run : runs) {
        QTextCharFormat format;
        QFont font = runFont(run.attributes, defaultFont);
        font.setUnderline(false);
        if (run.attributes.inlineObject) {
            for (int i = run.start; i < run.start + run.length; ++i)
                layoutText[i] = QChar(kObjectStandIn);
            const qreal advance = QFontMetricsF(font).horizontalAdvance(QString(QChar(kObjectStandIn)));
            font.setLetterSpacing(QFont::AbsoluteSpacing, run.attributes.inlineObject->width - advance);
            format.setForeground(Qt::transparent);
        } else {
            format.setForeground(run.attributes.foreground ? *run.attributes.foreground : QColor(Qt::black));
            font.setUnderline(run.attributes.underline.value_or(false));
        }
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        // The layout shapes a text in items, split where the formats change, and measures a
        // position from the start of its item: a long run goes in pieces, so that no position
        // is measured across more than one piece. Texts of ordinary length stay one item.
        for (int start = run.start; start < run.start + run.length; start += kLongestItem)
            formats.append({start, qMin(kLongestItem, run.start + run.length - start), format});
    }
    for (QChar &c : layoutText) {
        if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
    }

    m_layout = std::make_unique<QTextLayout>(layoutText, defaultFont);
    QTextOption option;
    option.setWrapMode(wrapMode(paragraph.lineBreakMode));
    Qt::Alignment align = paragraph.alignment ? paragraph.alignment : Qt::AlignLeft;
    m_leftAligned = align == Qt::AlignLeft;
    option.setAlignment(align);
    option.setUseDesignMetrics(true);
    // The direction an automatic one resolves to, found once: left alone, the layout looks
    // for the text's first strong character again at every line and position, which in a
    // text without one (a run of "<") means the whole text each time.
    option.setTextDirection(layoutText.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    m_layout->setTextOption(option);
    m_layout->setFormats(formats);
    m_layout->setCacheEnabled(true);

    const qreal width = m_rect.width() > 0 ? m_rect.width() : 1;
    // Breaking at word boundaries, the layout measures a line's first word to its end before
    // it finds the word too wide and breaks the line anywhere; in a text without break
    // opportunities every line would measure the rest of the text. A line whose first word
    // is clearly wider than the line is broken anywhere from the start: the same line.
    const bool wordWrap = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, layoutText);
    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    QHash<int, QFontMetricsF> metrics;   // by run
    // Whether the characters from `from` to `to` are clearly wider than limit: their advances
    // one by one (marks and surrogates left out, which only makes the sum smaller).
    int firstRun = 0;   // lines start further on each time
    const auto clearlyWiderThan = [&](int from, int to, qreal limit) {
        qreal advance = 0;
        while (firstRun < runs.size() && runs[firstRun].start + runs[firstRun].length <= from)
            ++firstRun;
        for (int i = from, r = firstRun; r < runs.size() && i < to; ++r) {
            const AttributedString::Run &run = runs[r];
            const int end = qMin(run.start + run.length, to);
            if (run.attributes.inlineObject) {
                advance += (end - i) * run.attributes.inlineObject->width;
                i = end;
            } else {
                auto fm = metrics.find(r);
                if (fm == metrics.end())
                    fm = metrics.insert(r, QFontMetricsF(runFont(run.attributes, defaultFont)));
                for (; i < end && advance <= limit; ++i) {
                    const QChar c = layoutText.at(i);
                    if (!c.isSurrogate() && !c.isMark())
                        advance += fm->horizontalAdvance(c);
                }
                i = end;
            }
            if (advance > limit)
                return true;
        }
        return false;
    };

    qreal y = 0;
    int runIndex = 0;
    m_layout->beginLayout();
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        bool brokenAnywhere = false;
        if (wordWrap) {
            if (breaks.position() <= line.textStart())
                breaks.setPosition(line.textStart());
            const int wordEnd = breaks.position() > line.textStart() ? breaks.position() : breaks.toNextBoundary();
            brokenAnywhere = wordEnd > line.textStart() + 8
                && clearlyWiderThan(line.textStart(), wordEnd < 0 ? int(layoutText.size()) : wordEnd, 2 * width + 8);
        }
        if (brokenAnywhere)
            m_layout->setTextOption(anywhere);
        line.setLineWidth(width);
        if (brokenAnywhere)
            m_layout->setTextOption(option);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();

        Line out;
        out.start = lineStart;
        out.length = lineEnd - lineStart;
        // x of a position in the line, each asked of the layout once: every call measures the
        // line from the start of its item.
        const qreal lineX = line.cursorToX(lineStart);
        int lastPosition = lineStart;
        qreal lastX = lineX;
        const auto xAt = [&](int position) {
            if (position != lastPosition) {
                lastPosition = position;
                lastX = line.cursorToX(position);
            }
            return lastX;
        };
        while (runIndex < runs.size() && runs[runIndex].start + runs[runIndex].length <= lineStart)
            ++runIndex;
        qreal ascent = 0;
        qreal descent = 0;
        for (int r = runIndex; r < runs.size() && runs[r].start < lineEnd; ++r) {
            const AttributedString::Run &run = runs[r];
            const int s = qMax(run.start, lineStart);
            const int e = qMin(run.start + run.length, lineEnd);
            const Metrics m = runMetrics(run.attributes, defaultFont);
            ascent = qMax(ascent, m.ascent);
            descent = qMax(descent, m.descent);
            // Every inline object is a run of its own.
            const int step = run.attributes.inlineObject ? 1 : e - s;
            for (int i = s; i < e; i += step) {
                Run piece;
                piece.start = i;
                piece.length = qMin(step, e - i);
                piece.isInlineObject = bool(run.attributes.inlineObject);
                const qreal x = xAt(i);
                piece.x = x - lineX;
                piece.width = piece.isInlineObject ? run.attributes.inlineObject->width : xAt(i + piece.length) - x;
                piece.ascent = m.ascent;
                piece.descent = m.descent;
                out.runs.append(piece);
            }
        }
        if (out.runs.isEmpty()) { // an empty last line
            const QFontMetricsF fm(defaultFont);
            ascent = fm.ascent();
            descent = fm.descent();
        }
        const qreal top = m_lines.isEmpty() ? 0 : y + paragraph.lineSpacing;
        const qreal baseline = top + ascent;
        if (limitHeight && baseline + descent > m_rect.height() + 0.01) {
            line.setPosition(QPointF(0, 1e9)); // laid out but never drawn
            break;
        }
        line.setPosition(QPointF(0, baseline - line.ascent()));
        out.origin = QPointF(m_rect.x() + lineX, m_rect.y() + baseline);
        out.width = line.naturalTextWidth();
        out.ascent = ascent;
        out.descent = descent;
        m_usedWidth = qMax(m_usedWidth, out.width);
        m_tallestLine = qMax(m_tallestLine, ascent + descent);
        y = baseline + descent;
        m_lines.append(out);
    }
    m_layout->endLayout();
    // The layout holds on to the last font engine it used, one of this thread's: let go of it,
    // so that a frame laid out on a worker draws with the engines of the thread that draws it.
    m_layout->setFont(defaultFont);
    m_usedHeight = y;
    m_markRun = longestMarkRun(layoutText);
}

int TextFrame::longestMarkRun(const QString &text)
{
    int longest = 0;
    int run = 0;
    const QChar *c = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t code = c[i].unicode();
        if (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c[i], c[i + 1]);
            ++i;
        }
        run = QChar::isMark(code) ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    return longest;
}

bool TextFrame::adoptRect(const QRectF &rect, int textLength)
{
    // Left-aligned lines break the same way in any width from the widest line up to the
    // width they were laid out in.
    const bool sameWidth = m_leftAligned ? (rect.width() >= m_usedWidth - 0.01 && rect.width() <= m_rect.width() + 0.01)
                                         : rect.width() == m_rect.width();
    if (rect.topLeft() != m_rect.topLeft() || !sameWidth || visibleLength() != textLength
        || m_usedHeight > rect.height() + 0.01)
        return false;
    m_rect = rect;
    return true;
}

int TextFrame::visibleLength() const
{
    if (m_lines.isEmpty())
        return 0;
    return m_lines.constLast().start + m_lines.constLast().length;
}

int TextFrame::lineForIndex(int index) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        if (index >= l.start && index < l.start + l.length)
            return i;
    }
    return -1;
}

int TextFrame::indexAtPosition(int lineIndex, qreal x) const
{
    if (lineIndex < 0 || lineIndex >= m_lines.size())
        return -1;
    const QTextLine line = m_layout->lineAt(lineIndex);
    return line.xToCursor(x - m_rect.x(), QTextLine::CursorOnCharacter);
}

qreal TextFrame::xForIndex(int lineIndex, int index) const
{
    if (lineIndex < 0 || lineIndex >= m_lines.size())
        return 0;
    return m_rect.x() + m_layout->lineAt(lineIndex).cursorToX(index);
}

QRectF TextFrame::visibleArea(const QPainter *painter)
{
    constexpr qreal kFar = std::numeric_limits<qreal>::max() / 4;
    QRectF area(-kFar, -kFar, 2 * kFar, 2 * kFar);
    if (painter->hasClipping())
        area = painter->clipBoundingRect();
    // The part of the device being painted (a widget's exposed region), in the painter's
    // coordinates.
    const QPaintEngine *engine = painter->paintEngine();
    const QRegion system = engine ? engine->systemClip() : QRegion();
    if (!system.isEmpty()) {
        bool invertible = false;
        const QTransform toLogical = painter->deviceTransform().inverted(&invertible);
        if (invertible)
            area = area.intersected(toLogical.mapRect(QRectF(system.boundingRect())));
    }
    return area;
}

void TextFrame::draw(QPainter *painter) const
{
    // Lines run down the frame: the first that may meet the area is found by halving, and
    // drawing stops at the first below it. A line's glyphs may reach a little past its box,
    // and a stack of marks a line's height for each mark.
    const QRectF area = visibleArea(painter);
    if (area.isEmpty())
        return;
    const qreal reach = m_tallestLine * (1 + m_markRun);
    const auto first = std::partition_point(m_lines.cbegin(), m_lines.cend(), [&](const Line &l) {
        return l.origin.y() + l.descent + reach < area.top();
    });
    for (auto it = first; it != m_lines.cend() && it->origin.y() - it->ascent - reach <= area.bottom(); ++it)
        m_layout->lineAt(int(it - m_lines.cbegin())).draw(painter, m_rect.topLeft());
}
