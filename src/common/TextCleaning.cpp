#include "TextCleaning.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// ---- Polynomial hashes modulo 2^61 - 1 -------------------------------------------------------
// A piece of text is found through the hash of its characters; every match is then checked
// character by character, so a collision costs time, never a wrong result.

constexpr quint64 kMod = (quint64(1) << 61) - 1;
constexpr quint64 kBase = 1000003;

quint64 mulMod(quint64 a, quint64 b)
{
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    const quint64 r = quint64(p & kMod) + quint64(p >> 61);
    return r >= kMod ? r - kMod : r;
}

quint64 addMod(quint64 a, quint64 b)
{
    const quint64 r = a + b;
    return r >= kMod ? r - kMod : r;
}

quint64 keyOf(quint64 hash, qsizetype length)
{
    return hash ^ (quint64(length) * 0x9E3779B97F4A7C15ull);
}

// h(c0 c1 … ck) = c0·B^k + c1·B^(k-1) + … + ck; characters may be added at either end.
struct Hash
{
    quint64 hash = 0;
    quint64 power = 1;   // B^length
    qsizetype length = 0;

    void append(QChar c)
    {
        hash = addMod(mulMod(hash, kBase), quint64(c.unicode()) + 1);
        power = mulMod(power, kBase);
        ++length;
    }
    void prepend(QChar c)
    {
        hash = addMod(mulMod(quint64(c.unicode()) + 1, power), hash);
        power = mulMod(power, kBase);
        ++length;
    }
    quint64 key() const { return keyOf(hash, length); }
};

quint64 keyOfText(QStringView text)
{
    Hash h;
    for (const QChar c : text)
        h.append(c);
    return h.key();
}

// ---- The text as a list of characters ---------------------------------------------------------
// Node i is character i of the text; node size() is the list's head and end. Removed nodes
// stay where they are, so nodes keep the text's order.
class CharList
{
public:
    explicit CharList(QStringView text)
        : m_text(text), m_end(int(text.size())), m_next(m_end + 1), m_prev(m_end + 1), m_alive(m_end, 1)
    {
        for (int i = 0; i <= m_end; ++i) {
            m_next[i] = i == m_end ? 0 : i + 1;
            m_prev[i] = i == 0 ? m_end : i - 1;
        }
        if (m_end == 0)
            m_next[0] = 0;
    }

    int end() const { return m_end; }
    int next(int node) const { return m_next[node]; }
    int prev(int node) const { return m_prev[node]; }
    bool alive(int node) const { return node < m_end && m_alive[node]; }
    QChar at(int node) const { return node < m_end ? m_text[node] : QChar(); }
    int size() const { return m_size; }

    // Removes the nodes from first to last (alive and in a row).
    void remove(int first, int last)
    {
        const int before = m_prev[first];
        const int after = m_next[last];
        for (int node = first;; node = m_next[node]) {
            m_alive[node] = 0;
            --m_size;
            if (node == last)
                break;
        }
        m_next[before] = after;
        m_prev[after] = before;
    }

    QString text() const
    {
        QString out;
        out.reserve(m_size);
        for (int node = m_next[m_end]; node != m_end; node = m_next[node])
            out.append(m_text[node]);
        return out;
    }

private:
    QStringView m_text;
    int m_end;
    int m_size = m_end;
    std::vector<int> m_next;
    std::vector<int> m_prev;
    std::vector<char> m_alive;
};

// Places where a piece may start, by the key of the piece that starts there: each entry is a
// start node and the node the piece ends with. Entries go stale when the text changes; the
// user checks them when taking them.
class StartIndex
{
public:
    void add(quint64 key, int start, int last)
    {
        const int previous = m_heads.value(key, -1);
        m_entries.push_back({start, last, previous});
        m_heads.insert(key, int(m_entries.size()) - 1);
    }

    std::vector<std::pair<int, int>> take(quint64 key)
    {
        std::vector<std::pair<int, int>> out;
        const auto it = m_heads.constFind(key);
        if (it == m_heads.constEnd())
            return out;
        for (int e = it.value(); e >= 0; e = m_entries[e].previous)
            out.emplace_back(m_entries[e].start, m_entries[e].last);
        m_heads.erase(it);
        return out;
    }

private:
    struct Entry
    {
        int start;
        int last;
        int previous;
    };
    QHash<quint64, int> m_heads;
    std::vector<Entry> m_entries;
};

// ---- Pieces from an opening mark to the first closing mark after it -----------------------------
// Angle: "<" … ">". Span: "|p" … "|e"; two-character marks may form where a removal joins
// a "|" to a "p" or an "e".
enum class Marks { Angle, Span };

class MarkedText
{
public:
    // With a vocabulary (the keys of the only pieces that will ever be removed, and their
    // texts) only the places where one of them may start are indexed; without, every place.
    MarkedText(QStringView text, Marks marks, const QSet<quint64> *vocabulary = nullptr,
               const QStringList *vocabularyTexts = nullptr)
        : m_list(text), m_marks(marks), m_vocabulary(vocabulary), m_vocabularyTexts(vocabularyTexts),
          m_firstOpen(text.size(), -1)
    {
        if (m_marks == Marks::Angle) {
            m_closeNext.assign(text.size() + 1, m_list.end());
            m_closePrev.assign(text.size() + 1, m_list.end());
        }
        int segmentStart = 0;
        int lastClose = m_list.end();
        for (int i = 0; i < int(text.size()); ++i) {
            if (!closesAt(text, i))
                continue;
            const int last = m_marks == Marks::Angle ? i : i + 1;
            Hash h;
            for (int j = last; j >= segmentStart; --j) {
                h.prepend(text[j]);
                if (opensAt(text, j)) {
                    m_firstOpen[i] = j;
                    if (wanted(h.key()))
                        m_index.add(h.key(), j, i);
                }
            }
            if (m_marks == Marks::Angle) {
                m_closeNext[lastClose] = i;
                m_closePrev[i] = lastClose;
                lastClose = i;
            }
            segmentStart = last + 1;
            i = last;
        }
    }

    QString text() const { return m_list.text(); }

    // Whether indexing anew the places that removals joined has cost more than a few times the
    // text's length (pieces nested in long runs of opening marks, without a vocabulary to
    // prune the search): the caller then goes on with the text as it now is, one piece at a
    // time over the whole text.
    bool exhausted() const { return m_effort > m_budget; }
    // Characters before the front.
    int frontOffset() const
    {
        int offset = 0;
        for (int node = m_list.next(m_list.end()); node != m_front && node != m_list.end(); node = m_list.next(node))
            ++offset;
        return offset;
    }

    // Removes every piece that now equals `piece` (key: its key).
    void removeEverywhere(quint64 key, QStringView piece) { removePass(-1, -1, key, piece); }

    // The first opening mark at or after the front (the place where the last front piece
    // was, at first the start), and the piece it opens; false when there is none, or no
    // closing mark after it.
    bool frontPiece(int *open, int *close, QString *piece)
    {
        int node = m_front;
        while (node != m_list.end() && !isOpen(node))
            node = m_list.next(node);
        m_front = node;
        if (node == m_list.end())
            return false;
        piece->clear();
        piece->append(m_list.at(node));
        int j = m_list.next(node);
        if (m_marks == Marks::Span) {
            piece->append(m_list.at(j));
            j = m_list.next(j);
        }
        for (; j != m_list.end(); j = m_list.next(j)) {
            if (isClose(j)) {
                *open = node;
                *close = j;
                piece->append(m_list.at(j));
                if (m_marks == Marks::Span)
                    piece->append(m_list.at(m_list.next(j)));
                return true;
            }
            piece->append(m_list.at(j));
        }
        return false;
    }

    // Removes the front piece and every other piece that now equals it; the front moves to
    // the character after it.
    void removeFrontPiece(int open, int close, const QString &piece)
    {
        const int left = m_list.prev(open);
        removePass(open, close, keyOfText(piece), piece);
        m_front = m_list.next(left);
        m_frontIndex = m_front;
    }

    // How many times "<Value" now occurs (Angle only; counted once asked for).
    int valueTagCount() const { return m_valueTags; }
    void countValueTags()
    {
        m_countValueTags = true;
        m_valueTags = 0;
        for (int node = m_list.next(m_list.end()); node != m_list.end(); node = m_list.next(node))
            m_valueTags += startsValueTag(node);
    }

private:
    bool opensAt(QStringView text, int i) const
    {
        return m_marks == Marks::Angle ? text[i] == u'<'
                                       : text[i] == u'|' && i + 1 < text.size() && text[i + 1] == u'p';
    }
    bool closesAt(QStringView text, int i) const
    {
        return m_marks == Marks::Angle ? text[i] == u'>'
                                       : text[i] == u'|' && i + 1 < text.size() && text[i + 1] == u'e';
    }
    bool isOpen(int node) const
    {
        return m_marks == Marks::Angle ? m_list.at(node) == u'<'
                                       : m_list.at(node) == u'|' && m_list.at(m_list.next(node)) == u'p';
    }
    bool isClose(int node) const
    {
        return m_marks == Marks::Angle ? m_list.at(node) == u'>'
                                       : m_list.at(node) == u'|' && m_list.at(m_list.next(node)) == u'e';
    }
    // Whether node is the last character of a closing mark.
    bool endsClose(int node) const
    {
        return m_marks == Marks::Angle ? m_list.at(node) == u'>'
                                       : m_list.at(node) == u'e' && m_list.at(m_list.prev(node)) == u'|';
    }
    int closeLast(int close) const { return m_marks == Marks::Angle ? close : m_list.next(close); }
    bool wanted(quint64 key) const { return !m_vocabulary || m_vocabulary->contains(key); }

    bool startsValueTag(int node) const
    {
        static const QString valueTag = QStringLiteral("<Value");
        for (const QChar c : valueTag) {
            if (node == m_list.end() || m_list.at(node) != c)
                return false;
            node = m_list.next(node);
        }
        return true;
    }

    bool matches(int open, int close, QStringView piece) const
    {
        const int last = closeLast(close);
        int node = open;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            if (node == m_list.end() || m_list.at(node) != piece[i])
                return false;
            if (node == last)
                return i + 1 == piece.size();
            node = m_list.next(node);
        }
        return false;
    }

    struct Junction
    {
        int left;           // the character before the removed piece
        bool leftOpens;     // the part of its segment before the piece holds an opening mark
        int close;          // Angle: the closing mark that now ends the joined segment
    };

    void removePass(int frontOpen, int frontClose, quint64 key, QStringView piece)
    {
        std::vector<std::pair<int, int>> pieces;
        if (frontOpen >= 0)
            pieces.emplace_back(frontOpen, frontClose);
        for (const auto &[open, close] : m_index.take(key)) {
            if (open != frontOpen && m_list.alive(open) && m_list.alive(close) && matches(open, close, piece))
                pieces.emplace_back(open, close);
        }
        // From the right, so that each piece's segment is still as it was when the pass began.
        std::sort(pieces.begin(), pieces.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
        std::vector<Junction> junctions;
        junctions.reserve(pieces.size());
        for (const auto &[open, close] : pieces)
            junctions.push_back(cut(open, close));
        std::vector<int> valueTagStarts;
        for (const Junction &j : junctions) {
            if (j.left != m_list.end() && !m_list.alive(j.left))
                continue;   // a piece further left was removed next to this one
            if (m_countValueTags)
                collectValueTagStarts(j.left, &valueTagStarts);
            relink(j);
        }
        std::sort(valueTagStarts.begin(), valueTagStarts.end());
        m_valueTags += int(std::unique(valueTagStarts.begin(), valueTagStarts.end()) - valueTagStarts.begin());
    }

    Junction cut(int open, int close)
    {
        const int last = closeLast(close);
        Junction j{m_list.prev(open), m_firstOpen[close] != open, m_list.end()};
        if (m_marks == Marks::Angle) {
            // The segment's part before the piece joins the next segment.
            const int before = m_closePrev[close];
            j.close = m_closeNext[close];
            m_closeNext[before] = j.close;
            m_closePrev[j.close] = before;
            if (j.leftOpens && j.close != m_list.end())
                m_firstOpen[j.close] = m_firstOpen[close];
        }
        if (m_countValueTags) {
            for (int node = open;; node = m_list.next(node)) {
                m_valueTags -= startsValueTag(node);
                if (node == last)
                    break;
            }
        }
        m_list.remove(open, last);
        return j;
    }

    // "<Value" now starting within five characters before the junction reaches across it.
    void collectValueTagStarts(int left, std::vector<int> *starts) const
    {
        int node = left;
        for (int k = 0; k < 5 && node != m_list.end(); ++k, node = m_list.prev(node)) {
            if (startsValueTag(node))
                starts->push_back(node);
        }
    }

    // After a removal the part of the segment before it runs on to the next closing mark: the
    // pieces from its opening marks are indexed again.
    void relink(const Junction &junction)
    {
        const int left = junction.left;
        if (left == m_list.end() || left < m_frontIndex)
            return;
        const bool formsMark = m_marks == Marks::Span && m_list.at(left) == u'|'
            && (m_list.at(m_list.next(left)) == u'p' || m_list.at(m_list.next(left)) == u'e');
        if (!junction.leftOpens && !formsMark)
            return;

        // The rest of the segment: from the junction to the end of its closing mark.
        Hash tail;
        int close = m_list.end();
        int firstOpenAfter = -1;
        if (m_marks == Marks::Span && isClose(left)) {
            close = left;
            tail.append(m_list.at(m_list.next(left)));
        } else {
            for (int node = m_list.next(left); node != m_list.end(); node = m_list.next(node)) {
                if (isClose(node)) {
                    close = node;
                    tail.append(m_list.at(node));
                    if (m_marks == Marks::Span)
                        tail.append(m_list.at(m_list.next(node)));
                    break;
                }
                if (firstOpenAfter < 0 && isOpen(node))
                    firstOpenAfter = node;
                tail.append(m_list.at(node));
            }
        }
        if (close == m_list.end())
            return;   // no closing mark after it: nothing can be removed there

        const bool pruned = m_vocabulary != nullptr;
        if (pruned && !isVocabularySuffix(tail.key()))
            return;
        int firstOpen = -1;
        for (int node = left; node != m_list.end() && node >= m_frontIndex && !endsClose(node);
             node = m_list.prev(node)) {
            if (!pruned && ++m_effort > m_budget)
                return;
            tail.prepend(m_list.at(node));
            if (pruned && !isVocabularySuffix(tail.key()))
                break;
            if (isOpen(node)) {
                firstOpen = node;
                if (wanted(tail.key()))
                    m_index.add(tail.key(), node, close);
            }
        }
        if (m_marks == Marks::Span)
            m_firstOpen[close] = firstOpen >= 0 ? firstOpen : firstOpenAfter;
    }

    bool isVocabularySuffix(quint64 key)
    {
        if (!m_suffixesBuilt) {
            m_suffixesBuilt = true;
            for (const QString &t : *m_vocabularyTexts) {
                Hash h;
                for (qsizetype i = t.size(); i-- > 0;) {
                    h.prepend(t[i]);
                    m_suffixes.insert(h.key());
                }
            }
        }
        return m_suffixes.contains(key);
    }

    CharList m_list;
    Marks m_marks;
    const QSet<quint64> *m_vocabulary;
    const QStringList *m_vocabularyTexts;
    QSet<quint64> m_suffixes;
    bool m_suffixesBuilt = false;
    StartIndex m_index;
    std::vector<int> m_firstOpen;   // by closing mark: the first opening mark of its segment
    std::vector<int> m_closeNext;   // Angle: the closing marks as a list (head: the list's end)
    std::vector<int> m_closePrev;
    int m_front = 0;
    int m_frontIndex = 0;
    bool m_countValueTags = false;
    int m_valueTags = 0;
    qint64 m_effort = 0;
    qint64 m_budget = 8 * qint64(m_list.end()) + 4096;
};

// ---- Ten-character codes ----------------------------------------------------------------------
class CodedText
{
public:
    static constexpr int kCodeLength = 10;

    explicit CodedText(QStringView text) : m_list(text), m_key(text.size(), 0), m_hasWindow(text.size(), 0)
    {
        for (int i = 0; i < int(text.size()); ++i) {
            if (text[i] == u'|')
                index(i);
        }
        m_front = m_list.next(m_list.end());
        findFront();
    }

    QString run(bool keepCodeAtEnd)
    {
        while (m_front != m_list.end()) {
            const int rest = m_list.size() - m_before;
            if (keepCodeAtEnd ? rest <= kCodeLength : rest < kCodeLength)
                break;
            removeCode();
            findFront();
        }
        return m_list.text();
    }

private:
    // The code starting at node (ten characters from it), if the text holds that many.
    bool windowAt(int node, quint64 *key, QString *code = nullptr) const
    {
        Hash h;
        for (int k = 0; k < kCodeLength; ++k, node = m_list.next(node)) {
            if (node == m_list.end())
                return false;
            h.append(m_list.at(node));
            if (code)
                code->append(m_list.at(node));
        }
        *key = h.key();
        return true;
    }

    void index(int node)
    {
        quint64 key = 0;
        m_hasWindow[node] = windowAt(node, &key);
        m_key[node] = key;
        if (m_hasWindow[node])
            m_index.add(key, node, node);
    }

    bool matches(int node, QStringView code) const
    {
        for (const QChar c : code) {
            if (node == m_list.end() || m_list.at(node) != c)
                return false;
            node = m_list.next(node);
        }
        return true;
    }

    void findFront()
    {
        while (m_front != m_list.end() && m_list.at(m_front) != u'|') {
            m_front = m_list.next(m_front);
            ++m_before;
        }
    }

    // Removes the code at the front and, from left to right without overlap, every other
    // occurrence of it; then indexes anew the codes that now reach across a removal.
    void removeCode()
    {
        quint64 key = 0;
        QString code;
        windowAt(m_front, &key, &code);
        std::vector<int> starts;
        starts.push_back(m_front);
        for (const auto &entry : m_index.take(key)) {
            const int node = entry.first;
            if (m_list.alive(node) && m_hasWindow[node] && m_key[node] == key)
                starts.push_back(node);
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        std::vector<std::pair<int, int>> cuts;   // first and last node
        int lastCut = -1;
        for (const int node : starts) {
            if (node <= lastCut || !matches(node, code))
                continue;
            int last = node;
            for (int k = 1; k < kCodeLength; ++k)
                last = m_list.next(last);
            cuts.emplace_back(node, last);
            lastCut = last;
        }
        std::vector<int> lefts;
        lefts.reserve(cuts.size());
        for (const auto &[first, last] : cuts) {
            lefts.push_back(m_list.prev(first));
            m_list.remove(first, last);
        }
        m_front = m_list.next(lefts.front());
        for (const int left : lefts) {
            int node = left;
            for (int k = 1; k < kCodeLength && node != m_list.end(); ++k, node = m_list.prev(node)) {
                if (m_list.at(node) == u'|')
                    index(node);
            }
        }
    }

    CharList m_list;
    StartIndex m_index;
    std::vector<quint64> m_key;       // by node: the key of the code starting there
    std::vector<char> m_hasWindow;    // by node: ten characters start there
    int m_front = 0;                  // the first "|"
    int m_before = 0;                 // characters before the front
};

// ---- The common case in one pass ------------------------------------------------------------
// When no piece starts inside another and no removal can join characters into a new piece,
// removing each piece where it stands, from left to right, gives the same text: these scans
// do that, and give up (nothing) at the first sign of anything else.

// Calls visit(start, open, close) for each segment of the text up to and including a ">"
// (close), with the position of its "<" (-1 without); false, and no further calls, at a
// segment that holds two "<".
template<typename Visit>
bool forEachSegment(const QString &text, Visit visit)
{
    qsizetype segment = 0;
    qsizetype open = -1;
    int opens = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'<') {
            if (opens++ == 0)
                open = i;
        } else if (text[i] == u'>') {
            if (opens > 1)
                return false;
            visit(segment, opens ? open : qsizetype(-1), i);
            segment = i + 1;
            opens = 0;
        }
    }
    return true;
}

// Tags: fine when no segment holds two "<".
std::optional<QString> removeLoneTags(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype rest = 0;
    const bool lone = forEachSegment(text, [&](qsizetype start, qsizetype open, qsizetype close) {
        out.append(QStringView(text).mid(start, (open >= 0 ? open : close + 1) - start));
        rest = close + 1;
    });
    if (!lone)
        return std::nullopt;
    out.append(QStringView(text).mid(rest));
    return out;
}

// The tags taken while "<Value" remains: fine when no segment holds two "<". Then the first
// "<" is always that of the next tag not yet taken, and "<Value" occurs only inside tags
// and after the last ">".
std::optional<QStringList> loneValueTags(const QString &text)
{
    static const QString valueTag = QStringLiteral("<Value");
    QList<QStringView> order;
    QHash<QStringView, int> counts;
    const bool lone = forEachSegment(text, [&](qsizetype, qsizetype open, qsizetype close) {
        if (open < 0)
            return;
        const QStringView tag = QStringView(text).mid(open, close - open + 1);
        int &count = counts[tag];
        if (count++ == 0)
            order << tag;
    });
    if (!lone)
        return std::nullopt;
    qsizetype remaining = text.count(valueTag);
    QStringList tags;
    for (const QStringView tag : order) {
        if (remaining <= 0)
            break;
        tags << tag.toString();
        remaining -= counts.value(tag) * tag.count(valueTag);
    }
    return tags;
}

// Spans: fine when no segment (up to a "|e") holds two "|p" and no removal leaves a "|"
// right before a "p" or an "e".
std::optional<QString> removeLoneSpans(const QString &text)
{
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype segment = 0;
    qsizetype open = -1;
    int opens = 0;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (text[i] != u'|')
            continue;
        if (text[i + 1] == u'p') {
            if (opens++ == 0)
                open = i;
            ++i;
        } else if (text[i + 1] == u'e') {
            if (opens > 1)
                return std::nullopt;
            if (opens == 1) {
                out.append(QStringView(text).mid(segment, open - segment));
                const QChar after = i + 2 < n ? text[i + 2] : QChar();
                if (!out.isEmpty() && out.back() == u'|' && (after == u'p' || after == u'e'))
                    return std::nullopt;
            } else {
                out.append(QStringView(text).mid(segment, i + 2 - segment));
            }
            segment = i + 2;
            opens = 0;
            ++i;
        }
    }
    out.append(QStringView(text).mid(segment));
    return out;
}

// Ten-character codes: fine when no code removed holds a further "|", and no "|" kept lies
// within nine characters before a code removed. The first "|" is a code while the text from
// it on, less what the codes already taken will remove from it, is long enough.
std::optional<QString> removeLoneCodes(const QString &text, bool keepCodeAtEnd)
{
    constexpr qsizetype kLength = 10;
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    QSet<QStringView> taken;
    qsizetype barsAfter = text.count(QLatin1Char('|'));
    qsizetype lastKept = -kLength;
    bool taking = true;
    // Once the text left is short: how often each code still occurs after i, and how many
    // characters the codes taken will remove there.
    bool counting = false;
    QHash<QStringView, qsizetype> ahead;
    qsizetype removedAhead = 0;
    qsizetype i = 0;
    while (i < n) {
        if (text[i] != u'|') {
            out.append(text[i]);
            ++i;
            continue;
        }
        --barsAfter;
        const bool whole = i + kLength <= n;
        const QStringView code = whole ? QStringView(text).mid(i, kLength) : QStringView();
        if (counting && whole)
            --ahead[code];
        bool remove = whole && taken.contains(code);
        if (remove) {
            if (counting)
                removedAhead -= kLength;
        } else if (taking) {
            if (!counting && (n - i) - kLength * (barsAfter + 1) <= kLength) {
                counting = true;
                for (qsizetype j = i + 1; j + kLength <= n; ++j) {
                    if (text[j] == u'|')
                        ++ahead[QStringView(text).mid(j, kLength)];
                }
                for (const QStringView c : std::as_const(taken))
                    removedAhead += kLength * ahead.value(c);
            }
            const qsizetype rest = (n - i) - (counting ? removedAhead : 0);
            taking = keepCodeAtEnd ? rest > kLength : rest >= kLength;
            if (taking) {
                remove = true;
                taken.insert(code);
                if (counting)
                    removedAhead += kLength * ahead.value(code);
            }
        }
        if (!remove) {
            lastKept = i;
            out.append(text[i]);
            ++i;
            continue;
        }
        if (i - lastKept < kLength || code.mid(1).contains(u'|'))
            return std::nullopt;
        i += kLength;
    }
    return out;
}

} // namespace

QString TextCleaning::removeTags(const QString &text)
{
    if (std::optional<QString> simple = removeLoneTags(text))
        return *simple;
    // The tags in the order they are found, each distinct one with its key.
    QStringList distinct;
    std::vector<quint64> distinctKeys;
    QSet<quint64> keys;
    QHash<QString, int> idOfTag;
    std::vector<int> order;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('>'), open);
        const QString tag = close < 0 ? text.mid(open) + QLatin1Char('>') : text.mid(open, close - open + 1);
        auto it = idOfTag.constFind(tag);
        if (it == idOfTag.constEnd()) {
            it = idOfTag.insert(tag, int(distinct.size()));
            distinct << tag;
            distinctKeys.push_back(keyOfText(tag));
            keys.insert(distinctKeys.back());
        }
        order.push_back(it.value());
        pos = close < 0 ? text.size() : close;
    }
    if (order.empty())
        return text;
    MarkedText marked(text, Marks::Angle, &keys, &distinct);
    for (const int id : order)
        marked.removeEverywhere(distinctKeys[size_t(id)], distinct.at(id));
    return marked.text();
}

QStringList TextCleaning::takeValueTags(const QString &text)
{
    if (std::optional<QStringList> simple = loneValueTags(text))
        return *simple;
    QStringList tags;
    MarkedText marked(text, Marks::Angle);
    marked.countValueTags();
    int open = 0;
    int close = 0;
    QString tag;
    while (marked.valueTagCount() > 0 && marked.frontPiece(&open, &close, &tag)) {
        tags << tag;
        marked.removeFrontPiece(open, close, tag);
        if (marked.exhausted()) {
            QString copy = marked.text();
            while (copy.contains(QLatin1String("<Value"))) {
                const qsizetype start = copy.indexOf(QLatin1Char('<'));
                const qsizetype end = copy.indexOf(QLatin1Char('>'), start + 1);
                if (end < 0)
                    break;
                tags << copy.mid(start, end - start + 1);
                copy.remove(tags.last());
            }
            break;
        }
    }
    return tags;
}

QString TextCleaning::removeTenCharCodes(const QString &text, bool keepCodeAtEnd)
{
    if (!text.contains(QLatin1Char('|')))
        return text;
    if (std::optional<QString> simple = removeLoneCodes(text, keepCodeAtEnd))
        return *simple;
    return CodedText(text).run(keepCodeAtEnd);
}

QString TextCleaning::removeHiddenSpans(const QString &text)
{
    if (!text.contains(QLatin1String("|p")))
        return text;
    if (std::optional<QString> simple = removeLoneSpans(text))
        return *simple;
    MarkedText marked(text, Marks::Span);
    int open = 0;
    int close = 0;
    QString span;
    while (marked.frontPiece(&open, &close, &span)) {
        marked.removeFrontPiece(open, close, span);
        if (marked.exhausted()) {
            QString rest = marked.text();
            qsizetype pos = marked.frontOffset();
            while (true) {
                const qsizetype start = rest.indexOf(QLatin1String("|p"), pos);
                const qsizetype end = start < 0 ? -1 : rest.indexOf(QLatin1String("|e"), start + 2);
                if (end < 0)
                    break;
                const QString piece = rest.mid(start, end + 2 - start);
                QString tail = rest.mid(start);
                tail.remove(piece);
                rest = rest.left(start) + tail;
                pos = start;
            }
            return rest;
        }
    }
    return marked.text();
}
