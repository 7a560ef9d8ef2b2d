#pragma once

#include <QString>
#include <QStringList>

// The text cleaners behind CommonUtil::filterHTML and GameText. Each one removes a piece of
// text together with every other occurrence of the same piece, one piece after another, so
// that the removal of one piece may join the text around it into a further occurrence of a
// later piece. They keep that result exactly, in time close to linear in the text's length
// whatever its shape: see TextCleaning.cpp for how.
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

// While the text holds a "|p" with a "|e" after it: the span from the first "|p" up to and
// including the first "|e" after it is removed wherever it occurs.
QString removeHiddenSpans(const QString &text);

namespace testing {
// Makes the piece hashes use `base` (0: a random base again), so that tests can make pieces
// collide on purpose. Not for use outside tests.
void forceHashBase(quint64 base);
// Makes removeTags, takeValueTags and removeHiddenSpans read every text that is not plain with
// the automata of their pieces, which they otherwise take only for texts whose segments look
// far back (false: as usual again).
void forceTagAutomaton(bool on);
// The places and steps that the segments of this thread's last call of removeTags,
// takeValueTags or removeHiddenSpans looked at, or the places that its last call of
// removeTenCharCodes indexed and looked at: the work that grows with a text's shape.
qint64 looksOfLastCall();
// The bytes of the buffers this thread keeps for its next call.
qint64 keptBufferBytes();
} // namespace testing

} // namespace TextCleaning
