#include "TextMeasure.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

TextMeasure::Function &overrideSlot()
{
    static TextMeasure::Function measure;
    return measure;
}

bool endsLine(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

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

    QString layoutText = text;
    for (QChar &c : layoutText) {
        if (endsLine(c))
            c = QChar::LineSeparator;
    }
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The whole text's direction, found once: left automatic, each piece below would take
    // its own from its first strong character.
    option.setTextDirection(layoutText.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    const qreal lineWidth = out->width;
    const int size = int(layoutText.size());

    // Each line is laid out on its own, from a piece of the text that starts where the line
    // does and reaches past its end: a line that takes the whole piece is laid out again from
    // a longer one. Laid out whole, a text without break points would have every line measure
    // the rest of the text before breaking inside it; here each line costs about its own
    // length, however long the words and the text are.
    int y = 0;
    int start = 0;
    int piece = 64;
    while (start < size) {
        for (;;) {
            const int end = int(qMin<qint64>(size, qint64(start) + piece));
            QTextLayout layout(layoutText.mid(start, end - start), font);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(lineWidth);
            const int length = line.textLength();
            const bool whole = start + length >= end && end < size;
            if (!whole || length <= 0) {
                Line kept;
                kept.start = start;
                kept.length = qMax(1, length);
                kept.y = y;
                kept.height = int(std::ceil(line.height()));
                kept.ascent = float(line.ascent());
                y += kept.height;
                out->lines.append(kept);
                start += kept.length;
                // The next piece: half as long again as this line.
                piece = qMax(32, kept.length + kept.length / 2 + 8);
                layout.endLayout();
                break;
            }
            layout.endLayout();
            piece *= 4;
        }
    }
    // A text that ends a line ends with an empty one.
    if (endsLine(text.back())) {
        QTextLayout layout(QString(), font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(lineWidth);
        Line kept;
        kept.start = size;
        kept.y = y;
        kept.height = int(std::ceil(line.height()));
        kept.ascent = float(line.ascent());
        layout.endLayout();
        y += kept.height;
        out->lines.append(kept);
    }
    out->height = y;
    return out;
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
