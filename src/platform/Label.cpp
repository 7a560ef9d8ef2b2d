#include "Label.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TextFrame.h"

namespace {

// The first stretch of text a piece lays out, and how much larger each retry takes it when
// its first line runs to the stretch's end.
constexpr int kFirstStretch = 1024;
constexpr int kStretchGrowth = 4;
// How many pieces keep their QTextLayout; others lay their stretch out again when drawn.
constexpr size_t kPiecesKept = 12;
// The characters before a position that a search for a break opportunity reads first, so
// that the rules that look back see what they would in the whole text.
constexpr int kBreakContext = 64;
constexpr int kBreakWindow = 4096;

bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

constexpr char16_t kLengthVariants = 0x9C;

// The text as the painter's text layout gets it: a carriage return is a space, a line feed
// breaks the line, and a tab is a space unless tabs are expanded.
QString prepared(const QString &text, qsizetype from, qsizetype length, bool expandTabs)
{
    QString s = text.mid(from, length);
    const QChar *c = s.constData();
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && c[i] != u'\r' && c[i] != u'\n' && (expandTabs || c[i] != u'\t'))
        ++i;
    if (i == n)
        return s;
    QChar *out = s.data();
    for (; i < n; ++i) {
        if (out[i] == u'\r' || (out[i] == u'\t' && !expandTabs))
            out[i] = u' ';
        else if (out[i] == u'\n')
            out[i] = QChar::LineSeparator;
    }
    return s;
}

QString tabsAsSpaces(QString text)
{
    if (text.contains(u'\t'))
        text.replace(u'\t', u' ');
    return text;
}

// Where a line that begins before `from` and runs past it ends: the first break opportunity
// at `from` or after it (word wrap), or just after the next line feed (no wrap); read in
// windows, each once.
qsizetype lineEndFrom(const QString &text, qsizetype from, bool wrap, bool expandTabs)
{
    const qsizetype n = text.size();
    if (!wrap) {
        const qsizetype feed = text.indexOf(u'\n', from);
        return feed < 0 ? n : feed + 1;
    }
    for (qsizetype at = from; at < n;) {
        const qsizetype windowStart = qMax<qsizetype>(0, at - kBreakContext);
        const qsizetype windowEnd = qMin(n, at + kBreakWindow);
        const QString window = prepared(text, windowStart, windowEnd - windowStart, expandTabs);
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, window);
        breaks.setPosition(at - windowStart);
        if (breaks.isAtBoundary())
            return at;
        const qsizetype next = breaks.toNextBoundary();
        if (next > 0 && (windowStart + next < windowEnd || windowEnd == n))
            return windowStart + next;
        at = windowEnd;
    }
    return n;
}

// Where drawText puts a block of text of this size in r with these flags, from r's top left.
QPointF alignedOffset(const QRectF &r, int flags, const QSizeF &size)
{
    qreal x = 0;
    if (flags & Qt::AlignRight)
        x = r.width() - size.width();
    else if (flags & Qt::AlignHCenter)
        x = (r.width() - size.width()) / 2;
    qreal y = 0;
    if (flags & Qt::AlignBottom)
        y = r.height() - size.height();
    else if (flags & Qt::AlignVCenter)
        y = (r.height() - size.height()) / 2;
    return {x, y};
}

// Whether a block of text of this size, placed as drawText places it, stays inside r.
bool fitsIn(const QRectF &r, int flags, const QSizeF &size)
{
    return r.contains(QRectF(r.topLeft() + alignedOffset(r, flags, size), size));
}

} // namespace

// Lines of a plain text as QPainter::drawText lays a text out in a rectangle: wrapped at
// word boundaries within the width (a word wider than the line runs over it) or not
// wrapped, a line feed breaking the line (and a text that ends with one ending with an empty
// line), the font's leading between lines. Lines are made as far down as they are asked for,
// in pieces: a piece is a QTextLayout of a stretch of the text from a line's start, and gives
// the lines that end inside its stretch. A line whose word runs past the stretch is drawn from
// the stretch (what lies past it is beyond the width), and the next line starts where that
// word ends.
class Label::LaidOutText
{
public:
    LaidOutText(const QString &text, const QFont &font, qreal width, bool wrap, Qt::LayoutDirection direction,
                bool expandTabs, LayoutStats *stats)
        : m_text(text)
        , m_font(font)
        , m_width(width)
        , m_wrap(wrap)
        , m_direction(direction)
        , m_expandTabs(expandTabs)
        , m_stats(stats)
    {
        const QFontMetricsF fm(font);
        m_leading = fm.leading();
        m_tabStop = qRound(fm.horizontalAdvance(u'x') * 8);
        m_height = -m_leading;
        m_tallest = fm.height();
        m_markRun = TextFrame::longestMarkRun(text);
    }

    bool matches(const QString &text, const QFont &font, qreal width, bool wrap, Qt::LayoutDirection direction,
                 bool expandTabs) const
    {
        return width == m_width && wrap == m_wrap && direction == m_direction && expandTabs == m_expandTabs
            && font == m_font && sameText(text, m_text);
    }

    // The box drawText would give the text in a rectangle of this height: its widest line
    // and the height of its lines down to the first that reaches the rectangle's bottom.
    QSizeF extent(qreal boxHeight)
    {
        extendTo(boxHeight);
        return extentOf(shownLines(boxHeight));
    }

    // Draws the text in r as QPainter::drawText(r, flags, text) would, the lines whose glyphs
    // may meet `visible` only.
    void draw(QPainter *painter, const QRectF &r, int flags, const QRectF &visible)
    {
        const bool fromTop = !(flags & (Qt::AlignBottom | Qt::AlignVCenter));
        // How far a line's glyphs may reach past its box: a little, or a stack of marks.
        const auto reach = [&] { return (1 + m_markRun) * m_tallest; };
        extendTo(fromTop ? qMin(r.height(), visible.bottom() - r.top() + reach()) : r.height());
        const int shown = shownLines(r.height());
        if (shown == 0)
            return;
        const QSizeF size = extentOf(shown);
        const qreal yoff = alignedOffset(r, flags, size).y();
        const bool moreBelow = shown == int(m_lines.size()) && !m_complete && m_height < r.height();
        const bool clip = moreBelow || !fitsIn(r, flags, size);
        if (clip) {
            painter->save();
            painter->setClipRect(r, Qt::IntersectClip);
        }
        // The lines that may meet the part painted.
        const qreal far = reach();
        const qreal top = visible.top() - r.y() - yoff;
        const qreal bottom = visible.bottom() - r.y() - yoff;
        const auto first = std::partition_point(m_lines.begin(), m_lines.begin() + shown,
                                                [&](const Line &l) { return l.y + l.height + far < top; });
        for (auto it = first; it != m_lines.begin() + shown && it->y - far <= bottom; ++it) {
            qreal x = 0;
            if (flags & Qt::AlignRight)
                x = r.width() - it->advance - it->leadingSpace;
            else if (flags & Qt::AlignHCenter)
                x = (r.width() - it->advance) / 2;
            QTextLayout *layout = pieceLayout(it->piece);
            layout->lineAt(it->index).draw(painter, QPointF(r.x() + x, r.y() + yoff));
            m_pieces[size_t(it->piece)].lastUse = ++m_uses;
        }
        if (clip)
            painter->restore();
        dropOldLayouts();
    }

private:
    struct Line
    {
        qsizetype start = 0;
        qsizetype end = 0;   // where the next line starts
        qreal y = 0;         // top
        qreal height = 0;
        qreal natural = 0;   // natural width
        qreal advance = 0;   // horizontal advance
        qreal leadingSpace = 0;   // the trailing spaces a right-to-left line puts on its left
        int piece = 0;
        int index = 0;       // in the piece's layout
    };
    struct Piece
    {
        qsizetype start = 0;
        qsizetype length = 0;
        int lineCount = 0;
        std::unique_ptr<QTextLayout> layout;
        quint64 lastUse = 0;
    };

    // The lines drawText would lay out in a box of this height: down to the first that
    // reaches its bottom.
    int shownLines(qreal boxHeight) const
    {
        const auto reaching = std::find_if(m_lines.begin(), m_lines.end(),
                                           [&](const Line &l) { return l.y + l.height >= boxHeight; });
        return reaching == m_lines.end() ? int(m_lines.size()) : int(reaching - m_lines.begin()) + 1;
    }

    // The widest of the first `shown` lines, and their height.
    QSizeF extentOf(int shown) const
    {
        qreal width = 0;
        for (int i = 0; i < shown; ++i)
            width = qMax(width, m_lines[size_t(i)].natural);
        return {width, shown == 0 ? 0 : m_lines[size_t(shown - 1)].y + m_lines[size_t(shown - 1)].height};
    }

    std::unique_ptr<QTextLayout> makeLayout(qsizetype start, qsizetype length)
    {
        auto layout = std::make_unique<QTextLayout>(prepared(m_text, start, length, m_expandTabs), m_font);
        QTextOption option;   // word wrap, as drawText's
        option.setTextDirection(m_direction);
        option.setAlignment(Qt::AlignLeft);
        option.setTabStopDistance(m_tabStop);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        ++m_stats->passes;
        m_stats->characters += length;
        return layout;
    }

    qreal lineWidth() const { return m_wrap ? qMax<qreal>(0, m_width) : 0x01000000; }

    // What drawText takes off the x of a right-aligned right-to-left line: the width of the
    // spaces it ends with, which the layout puts before its start. None for a line before a
    // line break, nor for the text's last line, whose spaces the layout counts in its advance.
    qreal leadingSpace(const QTextLayout &layout, const QTextLine &line) const
    {
        if (m_direction != Qt::RightToLeft || line.textLength() == 0)
            return 0;
        const QString &text = layout.text();
        const int end = line.textStart() + line.textLength();
        int from = end;
        while (from > line.textStart() && text.at(from - 1).isSpace() && text.at(from - 1) != QChar::LineSeparator
               && text.at(from - 1).decompositionTag() != QChar::NoBreak)
            --from;
        if (from == end || end == text.size() || text.at(end) == QChar::LineSeparator)
            return 0;
        return QFontMetricsF(m_font).horizontalAdvance(text.mid(from, end - from));
    }

    // Lays out lines until they reach `bottom` or the text ends.
    void extendTo(qreal bottom)
    {
        while (!m_complete && m_height < bottom)
            layOutPiece(bottom);
    }

    void layOutPiece(qreal bottom)
    {
        const qsizetype n = m_text.size();
        const qsizetype start = m_next;
        // After a line break at the text's end comes an empty last line.
        const QChar last = n > 0 ? m_text.at(n - 1) : QChar();
        const bool endsWithBreak = last == u'\n' || last == QChar::LineSeparator || last == QChar::ParagraphSeparator;
        for (qsizetype stretch = kFirstStretch;; stretch *= kStretchGrowth) {
            const qsizetype length = qMin(stretch, n - start);
            const bool toEnd = start + length == n;
            std::unique_ptr<QTextLayout> layout = makeLayout(start, length);
            std::vector<Line> made;
            qreal height = m_height;
            qreal tallest = m_tallest;
            bool retry = false;
            bool complete = false;
            qsizetype next = start;
            layout->beginLayout();
            for (;;) {
                QTextLine line = layout->createLine();
                if (!line.isValid()) {
                    complete = toEnd;
                    break;
                }
                line.setLineWidth(lineWidth());
                qsizetype end = start + line.textStart() + line.textLength();
                if (!toEnd && end >= start + length) {
                    // The line may go on past the stretch.
                    if (!made.empty())
                        break;
                    if (line.naturalTextWidth() <= m_width) {
                        retry = true;
                        break;
                    }
                    end = lineEndFrom(m_text, start + length, m_wrap, m_expandTabs);
                }
                // Lines stand on whole pixels, as drawText places them.
                height = std::ceil(height + m_leading);
                line.setPosition(QPointF(0, height));
                Line out;
                out.start = next;
                out.end = end;
                out.y = height;
                out.height = line.ascent() + line.descent();
                out.natural = line.naturalTextWidth();
                out.advance = line.horizontalAdvance();
                out.leadingSpace = leadingSpace(*layout, line);
                out.piece = int(m_pieces.size());
                out.index = line.lineNumber();
                made.push_back(out);
                height += out.height;
                tallest = qMax(tallest, out.height);
                next = end;
                if (end >= n) {
                    if (!endsWithBreak || start + line.textStart() >= n) {
                        complete = true;
                        break;
                    }
                    // The empty last line: next from this layout, or from a piece of its own.
                    if (toEnd && start + line.textStart() + line.textLength() >= n)
                        continue;
                    break;
                }
                if (height >= bottom || end >= start + length)
                    break;
            }
            layout->endLayout();
            if (retry)
                continue;
            if (made.empty()) {   // nothing more to lay out
                m_complete = true;
                return;
            }
            Piece piece;
            piece.start = start;
            piece.length = length;
            piece.lineCount = int(made.size());
            piece.layout = std::move(layout);
            piece.lastUse = ++m_uses;
            m_pieces.push_back(std::move(piece));
            m_lines.insert(m_lines.end(), made.begin(), made.end());
            m_height = height;
            m_tallest = tallest;
            m_next = next;
            m_complete = complete;
            return;
        }
    }

    // The piece's layout, laid out again with the same lines if it was let go.
    QTextLayout *pieceLayout(int index)
    {
        Piece &piece = m_pieces[size_t(index)];
        if (!piece.layout) {
            piece.layout = makeLayout(piece.start, piece.length);
            const auto first = std::find_if(m_lines.begin(), m_lines.end(), [&](const Line &l) { return l.piece == index; });
            piece.layout->beginLayout();
            for (int i = 0; i < piece.lineCount; ++i) {
                QTextLine line = piece.layout->createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(lineWidth());
                line.setPosition(QPointF(0, (first + i)->y));
            }
            piece.layout->endLayout();
        }
        return piece.layout.get();
    }

    void dropOldLayouts()
    {
        size_t held = 0;
        for (const Piece &p : m_pieces)
            held += p.layout ? 1 : 0;
        while (held > kPiecesKept) {
            Piece *oldest = nullptr;
            for (Piece &p : m_pieces) {
                if (p.layout && (!oldest || p.lastUse < oldest->lastUse))
                    oldest = &p;
            }
            oldest->layout.reset();
            --held;
        }
    }

    QString m_text;
    QFont m_font;
    qreal m_width;
    bool m_wrap;
    Qt::LayoutDirection m_direction;
    bool m_expandTabs;
    LayoutStats *m_stats;
    qreal m_leading = 0;
    qreal m_tallest = 0;  // the tallest line so far, or the font's height
    int m_markRun = 0;    // the longest run of combining marks in the text
    int m_tabStop = 80;
    qreal m_height = 0;   // the bottom of the last line
    qsizetype m_next = 0; // where the next line starts
    bool m_complete = false;
    std::vector<Line> m_lines;
    std::vector<Piece> m_pieces;
    quint64 m_uses = 0;
};

// What the label shows, for the state it was worked out in: the text it draws (the length
// variant that fits, or its elided form), its direction, the rectangle and flags QLabel
// would give the painter for it, and that text laid out.
struct Label::Shown
{
    // The state.
    QString text;
    QFont font;
    QRect area;
    bool wrap = false;
    int alignment = 0;
    // What is drawn.
    bool elided = false;
    QString drawn;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QRect rect;
    int flags = 0;
    bool expandTabs = false;
    std::unique_ptr<LaidOutText> laidOut;
};

namespace {

// The rectangle QLabel gives the painter for a text of this direction: `area` (the contents
// less the margin) less, with a frame, the indent.
QRect textRect(const QLabel *label, const QRect &area, Qt::LayoutDirection direction)
{
    const int margin = label->margin();
    QRect r = area;
    const int align = int(QStyle::visualAlignment(direction, label->alignment()));
    int m = label->indent();
    if (m < 0 && label->frameWidth())
        m = label->fontMetrics().horizontalAdvance(u'x') / 2 - margin;
    if (m > 0) {
        if (align & Qt::AlignLeft)
            r.setLeft(r.left() + m);
        if (align & Qt::AlignRight)
            r.setRight(r.right() - m);
        if (align & Qt::AlignTop)
            r.setTop(r.top() + m);
        if (align & Qt::AlignBottom)
            r.setBottom(r.bottom() - m);
    }
    return r;
}

// drawText expands a tab only where the text starts at its side; elsewhere a tab is a space.
bool expandsTabs(int flags, Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? bool(flags & Qt::AlignRight) : bool(flags & Qt::AlignLeft);
}

} // namespace

Label::Label(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

Label::Label(const QString &text, QWidget *parent) : Label(parent)
{
    setText(text);
}

Label::~Label() = default;

const Label::Shown &Label::shown() const
{
    const QString t = text();
    const int m = margin();
    const QRect area = contentsRect().adjusted(m, m, -m, -m);
    const bool wrap = wordWrap();
    const QFont f = font();
    const int align = int(alignment());
    if (m_shown && m_shown->area == area && m_shown->wrap == wrap && m_shown->alignment == align && m_shown->font == f
        && sameText(m_shown->text, t))
        return *m_shown;

    auto s = std::make_unique<Shown>();
    s->text = t;
    s->font = f;
    s->area = area;
    s->wrap = wrap;
    s->alignment = align;
    s->drawn = t;
    // As drawText lays the text out: in the text's direction, aligned in it.
    const auto placeFor = [&](Qt::LayoutDirection direction) {
        s->direction = direction;
        s->rect = textRect(this, area, direction);
        s->flags = int(QStyle::visualAlignment(direction, alignment()));
        s->expandTabs = expandsTabs(s->flags, direction);
    };
    placeFor(t.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);

    if (t.contains(QChar(kLengthVariants))) {
        // Length variants: the first whose lines fit in the rectangle, else the last.
        qsizetype from = 0;
        for (;;) {
            const qsizetype to = t.indexOf(QChar(kLengthVariants), from);
            if (to < 0) {
                s->drawn = t.mid(from);
                break;
            }
            const QString variant = t.mid(from, to - from);
            LaidOutText laidOut(variant, f, s->rect.width(), wrap, s->direction, s->expandTabs, &m_stats);
            // An empty variant has nothing that could stick out: it is taken, and shows nothing.
            if (variant.isEmpty() || fitsIn(QRectF(s->rect), s->flags, laidOut.extent(s->rect.height()))) {
                s->drawn = variant;
                break;
            }
            from = to + 1;
        }
    }

    const QString &d = s->drawn;
    if (!wrap && !d.isEmpty() && textFormat() == Qt::PlainText && !d.contains(QLatin1Char('\n'))) {
        // Elided from a prefix wider than the line: what lies past it is never shown. Tabs are
        // measured as drawn.
        const QFontMetrics fm(f);
        const int width = s->rect.width();
        const auto widthOf = [&](const QString &prefix) -> qreal {
            ++m_stats.passes;
            m_stats.characters += prefix.size();
            if (!prefix.contains(u'\t'))
                return fm.horizontalAdvance(prefix);
            if (!s->expandTabs)
                return fm.horizontalAdvance(tabsAsSpaces(prefix));
            LaidOutText line(prefix, f, width, false, s->direction, true, &m_stats);
            return line.extent(QWIDGETSIZE_MAX).width();
        };
        qsizetype length = qMin<qsizetype>(d.size(), 64);
        for (;;) {
            if (length < d.size() && d.at(length - 1).isHighSurrogate())
                ++length;
            const QString prefix = d.left(length);
            if (widthOf(prefix) > width) {
                ++m_stats.passes;
                m_stats.characters += length;
                // Drawn as QLabel draws the text it shows: a tab is a space in it. Too wide with
                // its tabs, it is cut even where it would fit with spaces for them.
                const QString spaced = tabsAsSpaces(prefix);
                s->drawn = fm.elidedText(spaced, Qt::ElideRight, width);
                if (s->drawn == spaced)
                    s->drawn = fm.elidedText(spaced, Qt::ElideRight, qMin(width, fm.horizontalAdvance(spaced)) - 1);
                s->elided = true;
                placeFor(s->drawn.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
                break;
            }
            if (length == d.size())
                break;
            length = qMin<qsizetype>(d.size(), length * 4);
        }
    }
    m_shown = std::move(s);
    return *m_shown;
}

bool Label::needsEliding() const
{
    return shown().elided;
}

QString Label::displayedText() const
{
    return shown().drawn;
}

// QLabel draws what this class does not: rich text, selectable text, a mnemonic.
bool Label::drawsItself() const
{
    return textFormat() == Qt::PlainText && !text().isEmpty() && !buddy()
        && !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
}

void Label::paintEvent(QPaintEvent *event)
{
    if (!drawsItself()) {
        QLabel::paintEvent(event);
        return;
    }
    const Shown &s = shown();
    QPainter p(this);
    drawFrame(&p);

    // The rectangle, flags and direction QLabel gives the painter for the text it shows.
    const QRect r = s.rect;
    const bool wrap = s.wrap && !s.elided;
    if (!s.laidOut || !s.laidOut->matches(s.drawn, p.font(), r.width(), wrap, s.direction, s.expandTabs))
        m_shown->laidOut = std::make_unique<LaidOutText>(s.drawn, p.font(), r.width(), wrap, s.direction, s.expandTabs,
                                                         &m_stats);

    // The pen drawItemText takes: the label's foreground in its present state.
    QStyleOption opt;
    opt.initFrom(this);
    const qreal penWidth = p.pen().widthF();
    if (!isEnabled() && style()->styleHint(QStyle::SH_EtchDisabledText, &opt, this)) {
        p.setPen(opt.palette.light().color());
        m_shown->laidOut->draw(&p, QRectF(r.adjusted(1, 1, 1, 1)), s.flags, QRectF(event->rect()));
    }
    p.setPen(QPen(opt.palette.brush(foregroundRole()), penWidth));
    m_shown->laidOut->draw(&p, QRectF(r), s.flags, QRectF(event->rect()));
}
