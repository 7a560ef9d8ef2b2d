#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QPointF;
class QRectF;

// The height a text takes when laid out in a font within a width, wrapping at word
// boundaries, with no bound on the height: what a label of that width and font needs to
// show all of it. One function for every screen that sizes rows or labels by their text.
//
// Tests may put their own measure in place (setOverride) to get heights that do not depend
// on the fonts of the machine; an empty function puts the real one back.
class TextMeasure
{
public:
    using Function = std::function<int(const QString &text, const QFont &font, int width)>;

    // One line of a laid-out plain text: its characters and its band, y from the first
    // line's top.
    struct Line
    {
        int start = 0;
        int length = 0;
        int y = 0;
        int height = 0;
        float ascent = 0;
    };
    // A plain text broken into lines within a width, kept to be drawn as it is.
    struct PlainText
    {
        QString text;
        QFont font;
        int width = 1;
        QList<Line> lines;
        int height = 0;
    };
    using PlainTextPtr = std::shared_ptr<const PlainText>;

    // Height in points; 0 for an empty text. A width below 1 counts as 1.
    static int height(const QString &text, const QFont &font, int width);
    // The measure of the fonts, whatever override is set.
    static int fontHeight(const QString &text, const QFont &font, int width);
    // The height of a plain text laid out as a text view lays it out within a width, without
    // the view's margins (layOutPlainText(...)->height). Overrides do not apply. 0 for an
    // empty text.
    static int textViewHeight(const QString &text, const QFont &font, int width);

    // Lays a plain text out within a width as a text view's document lays it out: lines
    // break at word boundaries, a word wider than the line is broken inside it (between
    // characters, as much as fits), a line ends after each character for which endsLine
    // holds ("\r\n" ends one), and spaces at a line's end hang past it. A line never
    // starts inside a character as a reader sees it (a flag, a pictograph with its skin
    // tone, a joined sequence). Takes time in proportion to the text's length, however long
    // its words and paragraphs are. An empty text has no line and no height. Uses no state
    // of its own: callable from any thread.
    static PlainTextPtr layOutPlainText(const QString &text, const QFont &font, int width);
    // Whether a line ends after c: a new line, a carriage return, the line and paragraph
    // separators, and the two noncharacters a text document takes for frame marks.
    static bool endsLine(QChar c);
    // Draws the lines of `text` that meet `clip`, the first line's top left at topLeft, in
    // the painter's pen.
    static void draw(QPainter *painter, const PlainText &text, const QPointF &topLeft, const QRectF &clip);

    static void setOverride(Function measure);
    static bool hasOverride();
};
