#include "TextMeasure.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {

TextMeasure::Function &overrideSlot()
{
    static TextMeasure::Function measure;
    return measure;
}

// The characters a text view's document starts a new paragraph at ("\r\n" counts as one).
bool endsParagraph(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
           || c == QChar(0xfdd0) || c == QChar(0xfdd1);
}

// A paragraph up to this long is laid out whole, as a text view's document lays it out.
constexpr int kWholeParagraph = 2000;
// A longer one is laid out a window at a time. A window starts at a line already laid out
// at least kContext characters before the next line, so that the break rules see the
// characters before that line as in the whole paragraph; it reaches at least kPiece
// characters past that line's start. Its last two lines, and those that end within kTail
// characters of its end, are laid out again from the next window, where the characters
// after them are there to be seen.
constexpr int kContext = 64;
constexpr int kPiece = 1024;
constexpr int kTail = 32;

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1f1e6 && c <= 0x1f1ff;
}

// Code units between which the grapheme rules never join two characters: most Latin,
// the ideographs, CJK and full-width punctuation.
bool isPlain(char16_t c)
{
    return c < 0x300 || (c >= 0x3000 && c <= 0x3029) || (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff)
           || (c >= 0xff01 && c <= 0xff9d);
}

// Where the grapheme clusters of a text begin: the boundary finder's answer, but a flag
// (a pair of regional indicators) counted from the start of its run, which the finder
// miscounts after a pictograph.
class Graphemes
{
public:
    explicit Graphemes(const QString &text) : m_text(text) {}

    // Whether `at` starts a cluster, given that `lineStart` (before it) does.
    bool startsAt(int at, int lineStart)
    {
        if (at <= 0 || at >= m_text.size())
            return true;
        const QChar before = m_text.at(at - 1);
        const QChar here = m_text.at(at);
        if (isPlain(before.unicode()) && isPlain(here.unicode()))
            return true;
        if (here.isLowSurrogate() && before.isHighSurrogate())
            return false;
        if (isRegionalIndicator(codePointBefore(at)) && isRegionalIndicator(codePointAt(at))) {
            // Flags pair from the start of the run, or from the line's start inside it.
            int count = 0;
            for (int i = at; i > lineStart && isRegionalIndicator(codePointBefore(i)); i -= 2)
                ++count;
            return count % 2 == 0;
        }
        if (!m_finder)
            m_finder.emplace(QTextBoundaryFinder::Grapheme, m_text);
        m_finder->setPosition(at);
        return m_finder->isAtBoundary();
    }

private:
    char32_t codePointAt(int at) const
    {
        const QChar c = m_text.at(at);
        if (c.isHighSurrogate() && at + 1 < m_text.size() && m_text.at(at + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_text.at(at + 1));
        return c.unicode();
    }
    char32_t codePointBefore(int at) const
    {
        const QChar c = m_text.at(at - 1);
        if (c.isLowSurrogate() && at >= 2 && m_text.at(at - 2).isHighSurrogate())
            return QChar::surrogateToUcs4(m_text.at(at - 2), c);
        return c.unicode();
    }

    const QString &m_text;
    std::optional<QTextBoundaryFinder> m_finder;
};

class Paragraphs
{
public:
    explicit Paragraphs(TextMeasure::PlainText &out) : m_out(out), m_width(out.width), m_graphemes(out.text)
    {
        m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    // Lays out the paragraph [from, to); the `separator` characters that end it join its
    // last line.
    void layOut(int from, int to, int separator)
    {
        if (from == to)
            addEmptyLine(from);
        else
            layOutText(from, to);
        m_out.lines.last().length += separator;
    }

    int height() const { return m_y; }

private:
    struct Laid
    {
        int start;
        int length;
        int height;
        float ascent;
    };

    static Laid laid(int from, const QTextLine &line)
    {
        return {from + line.textStart(), line.textLength(), int(std::ceil(line.height())), float(line.ascent())};
    }

    void add(const Laid &laid)
    {
        TextMeasure::Line line;
        line.start = laid.start;
        line.length = laid.length;
        line.y = m_y;
        line.height = laid.height;
        line.ascent = laid.ascent;
        m_y += line.height;
        m_out.lines.append(line);
    }

    void addEmptyLine(int at)
    {
        // Every empty paragraph has the line of an empty layout.
        if (!m_empty) {
            QTextLayout layout(QString(), m_out.font);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(m_width);
            m_empty = laid(0, line);
            layout.endLayout();
        }
        Laid line = *m_empty;
        line.start = at;
        add(line);
    }

    // The lines of [from, to) laid out from `from`.
    void layOutPiece(int from, int to, QList<Laid> *lines)
    {
        QTextLayout layout(m_out.text.mid(from, to - from), m_out.font);
        layout.setTextOption(m_option);
        layout.beginLayout();
        lines->clear();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(m_width);
            lines->append(laid(from, line));
        }
        layout.endLayout();
    }

    // [from, to) on one line, however wide.
    Laid oneLine(int from, int to)
    {
        QTextLayout layout(m_out.text.mid(from, to - from), m_out.font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(m_width);
        const Laid out = laid(from, line);
        layout.endLayout();
        return out;
    }

    // A line that ends inside a grapheme cluster (the break rules allow a break between a
    // pictograph and a skin tone that does not belong to it, say) ends before the cluster
    // instead, or after it when it is the line's only cluster. Returns whether the line
    // changed.
    bool endOnGrapheme(Laid *line, int to)
    {
        const int end = line->start + line->length;
        if (end >= to || m_graphemes.startsAt(end, line->start))
            return false;
        int before = end - 1;
        while (before > line->start && !m_graphemes.startsAt(before, line->start))
            --before;
        int after = end + 1;
        if (before == line->start) {
            while (after < to && !m_graphemes.startsAt(after, line->start))
                ++after;
        }
        *line = oneLine(line->start, before > line->start ? before : after);
        return true;
    }

    // Laid out whole, a paragraph has every line of a word wider than the line measure the
    // rest of the word before breaking inside it. A long one is laid out in windows, each
    // line costing about a window's length however long the words and the paragraph are.
    void layOutText(int from, int to)
    {
        // In the direction of its first strong character, as a text view's paragraphs are.
        const bool rightToLeft = QStringView(m_out.text).mid(from, to - from).isRightToLeft();
        m_option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        const qsizetype first = m_out.lines.size();
        int next = from;
        int piece = kPiece;
        // After a line that the layout would not have ended there, or when the lines of a
        // window do not meet the next line's start (break rules that look further back
        // than the context), the next line is laid out from its own start.
        bool withoutContext = false;
        QList<Laid> lines;
        while (next < to) {
            const bool whole = next == from && to - from <= kWholeParagraph;
            int start = from;
            if (withoutContext) {
                start = next;
            } else if (!whole) {
                for (qsizetype i = m_out.lines.size() - 1; i >= first; --i) {
                    if (m_out.lines.at(i).start <= next - kContext) {
                        start = m_out.lines.at(i).start;
                        break;
                    }
                }
            }
            const int end = whole ? to : int(qMin<qint64>(to, qint64(next) + piece));
            layOutPiece(start, end, &lines);
            qsizetype met = 0;
            while (met < lines.size() && lines.at(met).start < next)
                ++met;
            if (met == lines.size() && end < to) {
                // A line runs past the window's end: a longer window.
                piece = int(qMin<qint64>(qint64(piece) * 4, to - next));
                continue;
            }
            if (met == lines.size() || lines.at(met).start != next) {
                withoutContext = true;
                continue;
            }
            qsizetype keep = lines.size();
            if (end < to) {
                keep = qMax<qsizetype>(met, keep - 2);
                while (keep > met && lines.at(keep - 1).start + lines.at(keep - 1).length > end - kTail)
                    --keep;
                if (keep == met) {
                    piece = int(qMin<qint64>(qint64(piece) * 4, to - next));
                    continue;
                }
            }
            withoutContext = false;
            int longest = 0;
            for (qsizetype i = met; i < keep; ++i) {
                Laid line = lines.at(i);
                const bool changed = endOnGrapheme(&line, to);
                add(line);
                longest = qMax(longest, line.length);
                next = line.start + line.length;
                if (changed) {
                    withoutContext = true;
                    break;
                }
            }
            piece = int(qBound(qint64(kPiece), 4 * qint64(longest) + kTail, qint64(INT_MAX)));
        }
    }

    TextMeasure::PlainText &m_out;
    const qreal m_width;
    QTextOption m_option;
    Graphemes m_graphemes;
    std::optional<Laid> m_empty;
    int m_y = 0;
};

} // namespace

int TextMeasure::height(const QString &text, const QFont &font, int width)
{
    if (const Function &measure = overrideSlot())
        return measure(text, font, width);
    return fontHeight(text, font, width);
}

int TextMeasure::fontHeight(const QString &text, const QFont &font, int width)
{
    if (text.isEmpty())
        return 0;
    // The same layout a word-wrapping label uses for plain text.
    const QRect bounds(0, 0, qMax(1, width), INT_MAX / 4);
    return QFontMetrics(font).boundingRect(bounds, Qt::TextWordWrap, text).height();
}

int TextMeasure::textViewHeight(const QString &text, const QFont &font, int width)
{
    return layOutPlainText(text, font, width)->height;
}

TextMeasure::PlainTextPtr TextMeasure::layOutPlainText(const QString &text, const QFont &font, int width)
{
    auto out = std::make_shared<PlainText>();
    out->text = text;
    out->font = font;
    out->width = qMax(1, width);
    if (text.isEmpty())
        return out;

    // Paragraph by paragraph, as a text view's document lays them out.
    Paragraphs paragraphs(*out);
    const int size = int(text.size());
    int from = 0;
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (!endsParagraph(c))
            continue;
        const int separator = c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n') ? 2 : 1;
        paragraphs.layOut(from, i, separator);
        i += separator - 1;
        from = i + 1;
    }
    paragraphs.layOut(from, size, 0);
    out->height = paragraphs.height();
    return out;
}

bool TextMeasure::endsLine(QChar c)
{
    return endsParagraph(c) || c == QChar::LineSeparator;
}

void TextMeasure::draw(QPainter *painter, const PlainText &text, const QPointF &topLeft, const QRectF &clip)
{
    const QList<Line> &lines = text.lines;
    const qreal top = clip.top() - topLeft.y();
    const qreal bottom = clip.bottom() - topLeft.y();
    auto it = std::partition_point(lines.cbegin(), lines.cend(), [top](const Line &l) { return l.y + l.height <= top; });
    painter->save();
    painter->setFont(text.font);
    for (; it != lines.cend() && it->y < bottom; ++it) {
        int length = it->length;
        while (length > 0 && endsLine(text.text.at(it->start + length - 1)))
            --length;
        if (length > 0)
            painter->drawText(QPointF(topLeft.x(), topLeft.y() + it->y + it->ascent), text.text.mid(it->start, length));
    }
    painter->restore();
}

void TextMeasure::setOverride(Function measure)
{
    overrideSlot() = std::move(measure);
}

bool TextMeasure::hasOverride()
{
    return bool(overrideSlot());
}
