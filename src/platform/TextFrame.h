#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>

#include "AttributedString.h"

class QPainter;
class QTextLayout;

// An attributed text laid out in a rectangle with QTextLayout, ready to draw and to ask
// about: its lines (those that fit in the rectangle's height, from the top), their runs with
// positions, and the character at a point.
//
// Lines take the tallest ascent and descent of their runs; an inline object's run takes the
// object's box. Runs are split where the attributes change and around every inline object.
// A paragraph's line spacing is added between lines. "\n" breaks a line. Characters without
// a font take the default font. Coordinates are the rectangle's, y growing downward; a line's
// origin is the left end of its base line.
class TextFrame
{
public:
    struct Run
    {
        int start = 0;
        int length = 0;
        qreal x = 0;       // from the line's origin
        qreal width = 0;
        qreal ascent = 0;
        qreal descent = 0;
        bool isInlineObject = false;
    };
    struct Line
    {
        int start = 0;
        int length = 0;
        QPointF origin;   // base line, left end
        qreal width = 0;  // natural width of the line's characters
        qreal ascent = 0;
        qreal descent = 0;
        QList<Run> runs;

        QRectF rect() const { return QRectF(origin.x(), origin.y() - ascent, width, ascent + descent); }
    };

    TextFrame(const AttributedString &text, const QRectF &rect, const QFont &defaultFont);
    ~TextFrame();
    TextFrame(const TextFrame &) = delete;
    TextFrame &operator=(const TextFrame &) = delete;

    // The size the whole text needs within `constraints` (a height of 0 or less: no limit):
    // the widest line and the height from the first line's top to the last line's bottom.
    static QSizeF suggestedSize(const AttributedString &text, const QSizeF &constraints, const QFont &defaultFont);

    QRectF rect() const { return m_rect; }
    // The size the laid-out lines take (widest line, first top to last bottom).
    QSizeF usedSize() const { return {m_usedWidth, m_usedHeight}; }
    // Whether laying the same text out in rect would give these very lines (same place and
    // width, and every line of the text laid out here fits its height); then the frame
    // takes rect as its own.
    bool adoptRect(const QRectF &rect, int textLength);
    const QList<Line> &lines() const { return m_lines; }
    // Characters in the lines that fit.
    int visibleLength() const;

    // The character whose place is nearest to x within line `lineIndex`.
    int indexAtPosition(int lineIndex, qreal x) const;
    // x of the left edge of character `index` within its line (line origin included).
    qreal xForIndex(int lineIndex, int index) const;
    // Line that holds character `index`, or -1.
    int lineForIndex(int index) const;

    // Draws the lines that meet the painter's clip and the part of its device being painted.
    void draw(QPainter *painter) const;
    // That part, in the painter's coordinates: the clip's bounds within the device's exposed
    // region (everything, when neither is set).
    static QRectF visibleArea(const QPainter *painter);

    // The longest run of combining marks in a text: how many marks may stack on one
    // character, reaching above or below its line (each at most a line's height).
    static int longestMarkRun(const QString &text);

private:
    void layout(const AttributedString &text, const QFont &defaultFont, bool limitHeight);

    QRectF m_rect;
    std::unique_ptr<QTextLayout> m_layout;
    QList<Line> m_lines;
    qreal m_usedHeight = 0;
    qreal m_usedWidth = 0;
    qreal m_tallestLine = 0;
    int m_markRun = 0;
    bool m_leftAligned = true;
};
