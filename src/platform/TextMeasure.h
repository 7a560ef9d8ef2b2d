#pragma once

#include <QFont>
#include <QString>

#include <functional>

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

    // Height in points; 0 for an empty text. A width below 1 counts as 1.
    static int height(const QString &text, const QFont &font, int width);
    // The measure of the fonts, whatever override is set.
    static int fontHeight(const QString &text, const QFont &font, int width);
    // The height of a plain text laid out as a text view lays it out within a width, without
    // the view's margins: at word boundaries, and inside a word that is wider than the line.
    // Overrides do not apply. 0 for an empty text.
    static int textViewHeight(const QString &text, const QFont &font, int width);

    static void setOverride(Function measure);
    static bool hasOverride();
};
