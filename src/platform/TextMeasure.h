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

    // Lays a plain text out within a width as a reader expects it: lines break at word
    // boundaries, a word wider than the line is broken inside it (between characters, as
    // much as fits), "\n" and the line and paragraph separators end a line, and spaces at a
    // line's end hang past it. Takes time in proportion to the text's length, however long
    // its words are. An empty text has no line and no height.
    static PlainTextPtr layOutPlainText(const QString &text, const QFont &font, int width);
    // Draws the lines of `text` that meet `clip`, the first line's top left at topLeft, in
    // the painter's pen.
    static void draw(QPainter *painter, const PlainText &text, const QPointF &topLeft, const QRectF &clip);

    static void setOverride(Function measure);
    static bool hasOverride();
};
