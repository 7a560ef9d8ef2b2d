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

// The text as the painter's text layout gets it: a carriage return is a space, a line feed
// breaks the line.
QString prepared(const QString &text, qsizetype from, qsizetype length)
{
    QString s = text.mid(from, length);
    const QChar *c = s.constData();
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && c[i] != u'\r' && c[i] != u'\n')
        ++i;
    if (i == n)
        return s;
    QChar *out = s.data();
    for (; i < n; ++i) {
        if (out[i] == u'\r')
            out[i] = u' ';
        else if (out[i] == u'\n')
            out[i] = QChar::LineSeparator;
    }
    return s;
}

// Where a line that begins before `from` and runs past it ends: the first break opportunity
// at `from` or after it (word wrap), or just after the next line feed (no wrap); read in
// windows, each once.
qsizetype lineEndFrom(const QString &text, qsizetype from, bool wrap)
{
    const qsizetype n = text.size();
    if (!wrap) {
        const qsizetype feed = text.indexOf(u'\n', from);
        return feed < 0 ? n : feed + 1;
    }
    for (qsizetype at = from; at < n;) {
        const qsizetype windowStart = qMax<qsizetype>(0, at - kBreakContext);
        const qsizetype windowEnd = qMin(n, at + kBreakWindow);
        const QString window = prepared(text, windowStart, windowEnd - windowStart);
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

} // namespace

// Lines of a plain text as QPainter::drawText lays a text out in a rectangle: wrapped at
// word boundaries within the width (a word wider than the line runs over it) or not
// wrapped, a line feed breaking the line, the font's leading between lines. Lines are made
// as far down as they are asked for, in pieces: a piece is a QTextLayout of a stretch of the
// text from a line's start, and gives the lines that end inside its stretch. A line whose
// word runs past the stretch is drawn from the stretch (what lies past it is beyond the
// width), and the next line starts where that word ends.
class Label::LaidOutText
{
public:
    LaidOutText(const QString &text, const QFont &font, qreal width, bool wrap, Qt::LayoutDirection direction,
                LayoutStats *stats)
        : m_text(text)
        , m_font(font)
        , m_width(width)
        , m_wrap(wrap)
        , m_direction(direction)
        , m_stats(stats)
    {
        const QFontMetricsF fm(font);
        m_leading = fm.leading();
        m_tabStop = qRound(fm.horizontalAdvance(u'x') * 8);
        m_height = -m_leading;
    }

    bool matches(const QString &text, const QFont &font, qreal width, bool wrap, Qt::LayoutDirection direction) const
    {
        return width == m_width && wrap == m_wrap && direction == m_direction && font == m_font
            && sameText(text, m_text);
    }

    // Draws the text in r as QPainter::drawText(r, flags, text) would, the lines that meet
    // `visible` only.
    void draw(QPainter *painter, const QRectF &r, int flags, const QRectF &visible)
    {
        const bool fromTop = !(flags & (Qt::AlignBottom | Qt::AlignVCenter));
        extendTo(fromTop ? qMin(r.height(), visible.bottom() - r.top()) : r.height());
        // The lines drawText would lay out: down to the first that reaches the box's bottom.
        const auto reaching = std::find_if(m_lines.begin(), m_lines.end(),
                                           [&](const Line &l) { return l.y + l.height >= r.height(); });
        const int shown = reaching == m_lines.end() ? int(m_lines.size()) : int(reaching - m_lines.begin()) + 1;
        if (shown == 0)
            return;
        const qreal height = m_lines[shown - 1].y + m_lines[shown - 1].height;
        qreal width = 0;
        for (int i = 0; i < shown; ++i)
            width = qMax(width, m_lines[i].natural);

        qreal yoff = 0;
        if (flags & Qt::AlignBottom)
            yoff = r.height() - height;
        else if (flags & Qt::AlignVCenter)
            yoff = (r.height() - height) / 2;
        qreal xoff = 0;
        if (flags & Qt::AlignRight)
            xoff = r.width() - width;
        else if (flags & Qt::AlignHCenter)
            xoff = (r.width() - width) / 2;
        const bool moreBelow = reaching == m_lines.end() && !m_complete;
        const bool clip = moreBelow || !r.contains(QRectF(r.x() + xoff, r.y() + yoff, width, height));
        if (clip) {
            painter->save();
            painter->setClipRect(r, Qt::IntersectClip);
        }
        // The lines that meet the part painted; a line's glyphs may reach a little past it.
        const qreal top = visible.top() - r.y() - yoff;
        const qreal bottom = visible.bottom() - r.y() - yoff;
        const auto first = std::partition_point(m_lines.begin(), m_lines.begin() + shown,
                                                [&](const Line &l) { return l.y + 2 * l.height < top; });
        for (auto it = first; it != m_lines.begin() + shown && it->y - it->height <= bottom; ++it) {
            qreal x = 0;
            if (flags & Qt::AlignRight)
                x = r.width() - it->advance;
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

    std::unique_ptr<QTextLayout> makeLayout(qsizetype start, qsizetype length)
    {
        auto layout = std::make_unique<QTextLayout>(prepared(m_text, start, length), m_font);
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
        for (qsizetype stretch = kFirstStretch;; stretch *= kStretchGrowth) {
            const qsizetype length = qMin(stretch, n - start);
            const bool toEnd = start + length == n;
            std::unique_ptr<QTextLayout> layout = makeLayout(start, length);
            std::vector<Line> made;
            qreal height = m_height;
            bool retry = false;
            qsizetype next = start;
            layout->beginLayout();
            for (;;) {
                QTextLine line = layout->createLine();
                if (!line.isValid())
                    break;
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
                    end = lineEndFrom(m_text, start + length, m_wrap);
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
                out.piece = int(m_pieces.size());
                out.index = line.lineNumber();
                made.push_back(out);
                height += out.height;
                next = end;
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
            m_next = next;
            m_complete = next >= n;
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
    LayoutStats *m_stats;
    qreal m_leading = 0;
    int m_tabStop = 80;
    qreal m_height = 0;   // the bottom of the last line
    qsizetype m_next = 0; // where the next line starts
    bool m_complete = false;
    std::vector<Line> m_lines;
    std::vector<Piece> m_pieces;
    quint64 m_uses = 0;
};

// What the label shows, for the state it was worked out in: whether it elides, the text it
// draws, and that text laid out.
struct Label::Shown
{
    QString text;
    QFont font;
    int areaWidth = 0;
    bool wrap = false;
    bool elided = false;
    Qt::LayoutDirection textDirection = Qt::LeftToRight;
    QString drawn;
    std::unique_ptr<LaidOutText> laidOut;
};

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
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const bool wrap = wordWrap();
    const QFont f = font();
    if (m_shown && m_shown->areaWidth == area.width() && m_shown->wrap == wrap && m_shown->font == f
        && sameText(m_shown->text, t))
        return *m_shown;

    auto s = std::make_unique<Shown>();
    s->text = t;
    s->font = f;
    s->areaWidth = area.width();
    s->wrap = wrap;
    s->drawn = t;
    s->textDirection = t.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    if (!wrap && !t.isEmpty() && textFormat() == Qt::PlainText && !t.contains(QLatin1Char('\n'))) {
        // Elided from a prefix wider than the line: what lies past it is never shown.
        const QFontMetrics fm(f);
        const int width = area.width();
        qsizetype length = qMin<qsizetype>(t.size(), 64);
        for (;;) {
            if (length < t.size() && t.at(length - 1).isHighSurrogate())
                ++length;
            ++m_stats.passes;
            m_stats.characters += length;
            const QString prefix = t.left(length);
            if (fm.horizontalAdvance(prefix) > width) {
                ++m_stats.passes;
                m_stats.characters += length;
                s->drawn = fm.elidedText(prefix, Qt::ElideRight, width);
                s->elided = true;
                break;
            }
            if (length == t.size())
                break;
            length = qMin<qsizetype>(t.size(), length * 4);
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

    // The rectangle, flags and direction QLabel gives the painter: the contents less the
    // margin and, with a frame, the indent; or, for an elided text, the contents less the
    // margin in the widget's direction.
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int flags = 0;
    Qt::LayoutDirection direction = layoutDirection();
    if (s.elided) {
        flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
    } else {
        direction = s.textDirection;
        const int align = int(QStyle::visualAlignment(direction, alignment()));
        int m = indent();
        if (m < 0 && frameWidth())
            m = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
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
        flags = align;
    }
    const bool wrap = s.wrap && !s.elided;
    if (!s.laidOut || !s.laidOut->matches(s.drawn, p.font(), r.width(), wrap, direction))
        m_shown->laidOut = std::make_unique<LaidOutText>(s.drawn, p.font(), r.width(), wrap, direction, &m_stats);

    // The pen drawItemText takes: the label's foreground in its present state.
    QStyleOption opt;
    opt.initFrom(this);
    const qreal penWidth = p.pen().widthF();
    if (!isEnabled() && style()->styleHint(QStyle::SH_EtchDisabledText, &opt, this)) {
        p.setPen(opt.palette.light().color());
        m_shown->laidOut->draw(&p, QRectF(r.adjusted(1, 1, 1, 1)), flags, QRectF(event->rect()));
    }
    p.setPen(QPen(opt.palette.brush(foregroundRole()), penWidth));
    m_shown->laidOut->draw(&p, QRectF(r), flags, QRectF(event->rect()));
}
