#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QVector>

#include <optional>

// How the lines of a paragraph break when they do not fit, and what is lost when they cannot.
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// The paragraph attributes of a run of text.
struct TextParagraphStyle
{
    // Qt::AlignLeft, AlignHCenter, AlignRight or AlignJustify; 0 is the natural alignment.
    Qt::Alignment alignment = {};
    // Extra space between two lines of the paragraph, in points.
    qreal lineSpacing = 0;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;

    bool operator==(const TextParagraphStyle &o) const = default;
};

// A character that stands for a box of fixed size (an inline picture): it takes width
// points across, ascent above the base line and descent below it, whatever its font.
struct TextInlineObject
{
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;

    bool operator==(const TextInlineObject &o) const = default;
};

// The attributes of one run. A field that is not set is not part of the run's attributes
// (the layout then uses its default font, black, no underline, natural alignment).
struct TextAttributes
{
    std::optional<QFont> font;
    std::optional<QColor> foreground;
    std::optional<bool> underline;
    std::optional<TextParagraphStyle> paragraph;
    std::optional<TextInlineObject> inlineObject;

    // Takes every field that `other` sets.
    void merge(const TextAttributes &other);
    bool operator==(const TextAttributes &o) const = default;
};

// Text with attribute runs. Indices and lengths are in UTF-16 code units, like QString's.
// Copies are cheap (implicitly shared containers).
class AttributedString
{
public:
    struct Run
    {
        int start = 0;
        int length = 0;
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(const QString &text, const TextAttributes &attributes = {});

    const QString &string() const { return m_text; }
    int length() const { return int(m_text.size()); }
    bool isEmpty() const { return m_text.isEmpty(); }

    void append(const QString &text, const TextAttributes &attributes = {});
    void append(const AttributedString &other);

    // Adds the fields of `attributes` over [start, start + length) (clamped to the text);
    // fields it does not set stay as they were.
    void addAttributes(const TextAttributes &attributes, int start, int length);
    // Replaces the attributes over the range.
    void setAttributes(const TextAttributes &attributes, int start, int length);
    TextAttributes attributesAt(int index) const;

    // Maximal runs of characters with the same attributes, in text order.
    QList<Run> runs() const;

private:
    void clamp(int &start, int &length) const;

    QString m_text;
    QVector<int> m_attrIndex;           // per code unit: index into m_table
    QVector<TextAttributes> m_table;
};
