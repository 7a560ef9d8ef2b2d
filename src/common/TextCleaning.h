#pragma once

#include <QString>
#include <QStringList>

// The text cleaners behind CommonUtil::filterHTML and GameText. Each one removes a piece of
// text together with every other occurrence of the same piece, one piece after another, so
// that the removal of one piece may join the text around it into a further occurrence of a
// later piece. They keep that result exactly, but work on the text as a linked list of
// characters with an index of the places where a piece can start, so a removal touches only
// the characters it removes and the few around it: the time grows with the text's length,
// not with its length times the number of distinct pieces.
namespace TextCleaning {

// Every tag "<…>" found from left to right (from a "<" to the first ">" after it, the search
// going on from that ">"; a final "<" without ">" counts as its text and a ">"), each removed
// in that order wherever it then occurs in the text.
QString removeTags(const QString &text);

// While the text holds "<Value": the tag at the first "<" (to the first ">" after it) is taken,
// and removed wherever it occurs. The tags in the order taken; a first "<" without a later ">"
// ends the list.
QStringList takeValueTags(const QString &text);

// While the text's first "|" has nine characters after it (ten with keepCodeAtEnd): those
// ten characters are removed wherever they occur.
QString removeTenCharCodes(const QString &text, bool keepCodeAtEnd);

// From the start: the first "|p" with a later "|e" gives the span up to and including that
// "|e", removed wherever it occurs from the span on; the search goes on where the span was.
QString removeHiddenSpans(const QString &text);

} // namespace TextCleaning
