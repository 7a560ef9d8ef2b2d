#include "TextMeasure.h"

#include <QFontMetrics>
#include <QRect>
#include <QTextDocument>
#include <QTextOption>

#include <climits>
#include <cmath>

namespace {

TextMeasure::Function &overrideSlot()
{
    static TextMeasure::Function measure;
    return measure;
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
    if (text.isEmpty())
        return 0;
    // The document a text view holds, with the wrap mode text views use.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(text);
    document.setTextWidth(qMax(1, width));
    return int(std::ceil(document.size().height()));
}

void TextMeasure::setOverride(Function measure)
{
    overrideSlot() = std::move(measure);
}

bool TextMeasure::hasOverride()
{
    return bool(overrideSlot());
}
