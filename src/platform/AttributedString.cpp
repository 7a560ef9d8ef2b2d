/*
 * Stores attributed text as the plain string, a parallel per-code-unit index, and a table of
 * attribute sets. Each edit appends new table entries and repoints the affected indices; entries
 * are never removed or changed. Because of this, two indices can point to equal attributes. runs()
 * groups characters by index or by equal value, so it still returns runs that cannot be extended.
 */
#include "AttributedString.h"

#include <QHash>

void TextAttributes::merge(const TextAttributes &other)
{
    // Only the fields that other sets replace those here; unset fields leave the current values in
    // place.
    if (other.font)
        font = other.font;
    if (other.foreground)
        foreground = other.foreground;
    if (other.underline)
        underline = other.underline;
    if (other.paragraph)
        paragraph = other.paragraph;
    if (other.inlineObject)
        inlineObject = other.inlineObject;
}

AttributedString::AttributedString(const QString &text, const TextAttributes &attributes)
{
    append(text, attributes);
}

void AttributedString::append(const QString &text, const TextAttributes &attributes)
{
    // Empty text adds neither characters nor a table entry.
    if (text.isEmpty())
        return;
    int index = -1;
    // Text appended with the same attributes as the last table entry reuses that entry instead of
    // growing the table.
    if (!m_table.isEmpty() && m_table.constLast() == attributes)
        index = int(m_table.size()) - 1;
    else {
        m_table.append(attributes);
        index = int(m_table.size()) - 1;
    }
    m_text.append(text);
    // Adds text.size() copies of the index at the end, one for each new code unit.
    m_attrIndex.insert(m_attrIndex.size(), text.size(), index);
}

void AttributedString::append(const AttributedString &other)
{
    for (const Run &run : other.runs())
        append(other.m_text.mid(run.start, run.length), run.attributes);
}

void AttributedString::clamp(int &start, int &length) const
{
    // With a 10-unit text, start 8 and length 5 become 8 and 2. A negative length forces start 0
    // and length 0.
    start = qBound(0, start, length >= 0 ? int(m_text.size()) : 0);
    length = qBound(0, length, int(m_text.size()) - start);
}

void AttributedString::addAttributes(const TextAttributes &attributes, int start, int length)
{
    clamp(start, length);
    // Each old entry gets one merged entry, so the loop adds at most one per run.
    QHash<int, int> merged;
    for (int i = start; i < start + length; ++i) {
        const int old = m_attrIndex[i];
        auto it = merged.constFind(old);
        if (it == merged.constEnd()) {
            TextAttributes a = m_table[old];
            a.merge(attributes);
            m_table.append(a);
            it = merged.insert(old, int(m_table.size()) - 1);
        }
        m_attrIndex[i] = it.value();
    }
}

void AttributedString::setAttributes(const TextAttributes &attributes, int start, int length)
{
    clamp(start, length);
    // An empty range returns early, before a table entry would be added that nothing points to.
    if (length == 0)
        return;
    m_table.append(attributes);
    const int index = int(m_table.size()) - 1;
    for (int i = start; i < start + length; ++i)
        m_attrIndex[i] = index;
}

TextAttributes AttributedString::attributesAt(int index) const
{
    // Out-of-range indices, including any index into an empty string, return empty attributes.
    if (index < 0 || index >= m_attrIndex.size())
        return {};
    return m_table[m_attrIndex[index]];
}

QList<AttributedString::Run> AttributedString::runs() const
{
    QList<Run> out;
    int i = 0;
    const int n = int(m_text.size());
    while (i < n) {
        int j = i + 1;
        // Indices are compared by value as well, because separate edits can leave equal attribute
        // sets at different table indices.
        while (j < n && (m_attrIndex[j] == m_attrIndex[i] || m_table[m_attrIndex[j]] == m_table[m_attrIndex[i]]))
            ++j;
        out.append(Run{i, j - i, m_table[m_attrIndex[i]]});
        i = j;
    }
    return out;
}
