#include "TextCleaning.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// How the pieces "<…>" (tags) and "|p … |e" (hidden spans) are removed.
//
// A piece runs from an opening mark to the first closing mark after it, and holds no other
// closing mark; so every occurrence of a piece ends at a closing mark, and a removal only ever
// cuts the end off the stretch of text that runs up to a closing mark (a "segment"), joining
// what is left of it to the next segment. Each segment is therefore cut at most once, at the
// first step whose piece its text then ends with, and its text at a step depends only on the
// segments before it. The text is read once from left to right, segment by segment, keeping
// what is left of the segments already read on a stack of characters, in blocks by the step
// that cut them: at step t a segment's text is its own characters plus the blocks above the
// first block cut at t or later. The segment is cut at the first step that one of the pieces
// found at its end belongs to; the cut takes the piece off the top of the stack and merges the
// blocks it reached. Where the pieces come from the text itself (the first piece in it at each
// step), the segment that holds the first opening mark of the text, once nothing before it is
// left to cut, makes the next step.
//
// The pieces at a segment's end are looked up by polynomial hash (a random base, modulo
// 2^61 - 1) of the stack's characters; the piece chosen is then compared character by
// character, so a collision costs a further look-up, never a wrong result.
//
// Cost: each character is pushed once and taken off at most once, and each piece chosen is
// compared once, over the characters its cut removes. A segment looks at its own characters,
// then at the blocks below them only while a step between a block's own and the best found so
// far remains; each block it looks at is merged into its cut (or kept for good), and looking at
// a block costs the fewest of: those steps, the opening marks in the block, the distinct piece
// lengths that reach into it. Distinct lengths of pieces that together take at most n
// characters number at most sqrt(2n), so the whole is O(n) plus at most that much per merged
// block. A block that a cut merges only in part may be looked at again by the next segment, so
// the segments stop looking once they have looked at a few places or steps a character
// (kLookBudget), and the text is read again with automata of the pieces, where a block costs
// O(log^2) to look at whatever it holds: O(n log^2 n) in all, however often the same kept block
// is reached again. For the tags of removeTags, which are known before the text is read, that
// is one automaton of them all (TagAutomaton); where the pieces are made as the text is read,
// the steps go into automata in groups as they are made (StepGroup), each step into O(log n)
// of them, and a block costs O(log^3).
//
// Two-character marks ("|p", "|e") may form where a removal joins a "|" to a "p" or an "e". Such
// a joined closing mark ends a segment of its own, made at the step of the removal; a joined
// opening mark is an opening mark from then on.

namespace {

// ---- Polynomial hashes modulo 2^61 - 1 -------------------------------------------------------

constexpr quint64 kMod = (quint64(1) << 61) - 1;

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

quint64 subMod(quint64 a, quint64 b) { return a >= b ? a - b : a + kMod - b; }

std::atomic<quint64> g_forcedBase{0};
std::atomic<bool> g_forcedAutomaton{false};
thread_local qint64 t_looks = 0;   // the places and steps looked at by this thread's last call

quint64 hashBase()
{
    if (const quint64 forced = g_forcedBase.load(std::memory_order_relaxed))
        return forced % kMod;
    static const quint64 base = QRandomGenerator::system()->generate64() % (kMod - (quint64(1) << 32))
        + (quint64(1) << 32);
    return base;
}

quint64 hashOf(QStringView text, quint64 base)
{
    quint64 h = 0;
    for (const QChar c : text)
        h = addMod(mulMod(h, base), quint64(c.unicode()) + 1);
    return h;
}

quint64 keyOf(quint64 hash, qsizetype length)
{
    return hash ^ (quint64(length) * 0x9E3779B97F4A7C15ull);
}

enum class Marks { Angle, Span };

// How many places or steps per character of the text the segments may look at before the
// automata take over: for removeTags, that of the tags (see TagAutomaton); where the pieces come
// from the text, those of its steps (see StepGroup). The shapes that stay close to linear look
// at one a character or fewer.
constexpr qint64 kLookBudget = 2;

// ---- The pieces and the steps that remove them -----------------------------------------------
class Pieces
{
public:
    struct Piece
    {
        quint64 hash;
        int offset;             // in the texts
        int length;
        int sameKey;            // the next piece with the same key, or -1
        int firstStep;
        std::vector<int> more;  // the later steps, increasing

        // The first step after `after`, or INT_MAX.
        int stepAfter(int after) const
        {
            if (firstStep > after)
                return firstStep;
            const auto it = std::upper_bound(more.begin(), more.end(), after);
            return it == more.end() ? INT_MAX : *it;
        }
    };

    Pieces() { m_stepPiece.push_back(-1); }   // steps count from 1

    // Room for up to `steps` steps of pieces `characters` long in all, so that a text of many
    // pieces is not copied as they come (untouched room costs nothing).
    void reserve(qsizetype steps, qsizetype characters)
    {
        m_pieces.reserve(size_t(steps));
        m_stepPiece.reserve(size_t(steps) + 1);
        m_texts.reserve(characters);
    }

    // No steps again, keeping the room.
    void clear()
    {
        m_pieces.clear();
        m_texts.clear();
        m_slots.clear();
        m_used = 0;
        m_stepPiece.assign(1, -1);
        m_lengths.clear();
    }

    // Adds the next step, which removes `text` (its hash: hash); returns the step.
    int addStep(QStringView text, quint64 hash)
    {
        const int step = int(m_stepPiece.size());
        const quint64 key = keyOf(hash, text.size());
        int id = find(key, text, hash);
        if (id < 0) {
            id = int(m_pieces.size());
            m_pieces.push_back({hash, int(m_texts.size()), int(text.size()), insert(key, id), step, {}});
            m_texts.append(text);
            const int length = int(text.size());
            const auto at = std::lower_bound(m_lengths.begin(), m_lengths.end(), length);
            if (at == m_lengths.end() || *at != length)
                m_lengths.insert(at, length);
        } else {
            m_pieces[size_t(id)].more.push_back(step);
        }
        m_stepPiece.push_back(id);
        return step;
    }

    int steps() const { return int(m_stepPiece.size()) - 1; }
    int count() const { return int(m_pieces.size()); }
    int pieceAt(int step) const { return m_stepPiece[size_t(step)]; }
    const Piece &piece(int id) const { return m_pieces[size_t(id)]; }
    QStringView text(int id) const
    {
        return QStringView(m_texts).mid(m_pieces[size_t(id)].offset, m_pieces[size_t(id)].length);
    }
    // The first piece with the key, or -1; the others follow through sameKey.
    int first(quint64 key) const
    {
        if (m_slots.empty())
            return -1;
        for (size_t i = slotOf(key);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i].id < 0)
                return -1;
            if (m_slots[i].key == key)
                return m_slots[i].id;
        }
    }
    // The lengths of the pieces, increasing.
    const std::vector<int> &lengths() const { return m_lengths; }

private:
    struct Slot
    {
        quint64 key = 0;
        int id = -1;
    };

    size_t slotOf(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & (m_slots.size() - 1); }

    int find(quint64 key, QStringView text, quint64 hash) const
    {
        for (int id = first(key); id >= 0; id = m_pieces[size_t(id)].sameKey) {
            if (m_pieces[size_t(id)].hash == hash && this->text(id) == text)
                return id;
        }
        return -1;
    }

    // Makes id the first piece with the key; returns the one it displaces, or -1.
    int insert(quint64 key, int id)
    {
        if (2 * (m_used + 1) > m_slots.size()) {
            std::vector<Slot> old(std::max<size_t>(64, 2 * m_slots.size()));
            old.swap(m_slots);
            for (const Slot &slot : old) {
                if (slot.id < 0)
                    continue;
                size_t i = slotOf(slot.key);
                while (m_slots[i].id >= 0)
                    i = (i + 1) & (m_slots.size() - 1);
                m_slots[i] = slot;
            }
        }
        size_t i = slotOf(key);
        while (m_slots[i].id >= 0 && m_slots[i].key != key)
            i = (i + 1) & (m_slots.size() - 1);
        const int displaced = m_slots[i].id;
        if (displaced < 0)
            ++m_used;
        m_slots[i] = {key, id};
        return displaced;
    }

    std::vector<Piece> m_pieces;
    QString m_texts;
    std::vector<Slot> m_slots;   // open addressing, a power of two
    size_t m_used = 0;
    std::vector<int> m_stepPiece;
    std::vector<int> m_lengths;
};

// ---- Tags known beforehand: an automaton of the pieces -------------------------------------
// Where the pieces are the tags of the text as given (removeTags), each one is a "<", characters
// other than ">", and a ">"; the stack then holds no ">" but the last of the segment on top. The
// automaton of the pieces (a trie with, for each node, its longest proper suffix that is a node)
// is run along the stack, one state per character pushed, so the state after the top's ">" is the
// longest piece the stack ends with, and the pieces it ends with are that piece and the pieces
// below it in the tree of pieces (each piece's parent is the longest piece it ends with). What a
// segment needs, the first step after a block's step whose piece the stack ends with and that
// starts in or above the block, is then a question about one path of that tree: the tree is cut
// into heavy paths, and each path keeps its pieces' steps in order with a tree of their places on
// the path, so the question costs O(log^2) whatever the text below the top holds.
//
// A move of the automaton follows the trie where it can; otherwise it takes the deepest node of
// the suffix tree above the state that has the character as a trie edge, found among that
// character's edges (ordered by the suffix tree's preorder) in O(log).
class TagAutomaton
{
public:
    explicit TagAutomaton(const Pieces &pieces) : m_pieces(pieces), m_keys(64, 0), m_values(64, -1)
    {
        buildTrie();
        buildLinks();
        buildMoves();
        buildPaths();
    }

    // The state after `state` and c.
    int next(int state, char16_t c) const
    {
        const int child = findChild(state, c);
        if (child >= 0)
            return child;
        if (state == 0)
            return 0;
        // Moves off the trie repeat (runs of one mark): the last ones are kept.
        const quint64 key = (quint64(state) << 16 | c) + 1;
        if (m_memo.empty())
            m_memo.resize(256);
        MoveMemo &memo = m_memo[size_t((key * 0x9E3779B97F4A7C15ull) >> 56)];
        if (memo.key == key)
            return memo.to;
        memo.key = key;
        memo.to = moveOffTrie(state, c);
        return memo.to;
    }

    // The piece a state stands for, or -1.
    int pieceOf(int state) const { return m_piece[size_t(state)]; }

    // The longest of `piece` and the pieces it ends with that is at most `length` long, or -1.
    int within(int piece, int length) const
    {
        int v = piece;
        while (v >= 0) {
            if (m_pieces.piece(v).length <= length)
                return v;
            const int head = m_head[size_t(v)];
            if (m_pieces.piece(head).length > length) {
                v = m_up[size_t(head)];
                continue;
            }
            // On the path from head down to v the lengths grow.
            const int *nodes = m_pathNodes.data() + m_pathFrom[size_t(head)];
            int lo = 0;
            int hi = m_place[size_t(v)];   // nodes[lo] fits, nodes[hi] does not
            while (hi - lo > 1) {
                const int mid = (lo + hi) / 2;
                if (m_pieces.piece(nodes[mid]).length <= length)
                    lo = mid;
                else
                    hi = mid;
            }
            return nodes[lo];
        }
        return -1;
    }

    // The first step after `after` of `piece` or of a piece it ends with; INT_MAX when none.
    int firstStep(int piece, int after) const
    {
        int best = INT_MAX;
        for (int v = piece; v >= 0 && best > after + 1;) {
            const int head = m_head[size_t(v)];
            best = std::min(best, firstStepOnPath(head, m_place[size_t(v)], after));
            v = m_up[size_t(head)];
        }
        return best;
    }

private:
    // The deepest node of the suffix tree above `state` with a trie edge for c, moved along it.
    int moveOffTrie(int state, char16_t c) const
    {
        const int ci = charIndex(c);
        if (ci < 0)
            return 0;
        const int b = m_moveFrom[size_t(ci)];
        const int e = m_moveFrom[size_t(ci) + 1];
        const int at = m_tin[size_t(state)];
        const int k = int(std::upper_bound(m_moveTin.begin() + b, m_moveTin.begin() + e, at) - m_moveTin.begin()) - 1;
        if (k < b)
            return 0;
        const int i = lastAtLeast(1, 0, m_moveSize, b, k, at);
        return i < 0 ? 0 : m_moveTo[size_t(i)];
    }

    // The index of c among the edges' characters, or -1.
    int charIndex(char16_t c) const
    {
        if (c < 128)
            return m_asciiIndex[c];
        const auto it = std::lower_bound(m_moveChars.begin(), m_moveChars.end(), c);
        return it != m_moveChars.end() && *it == c ? int(it - m_moveChars.begin()) : -1;
    }

    // ---- the trie
    // A node's first child is kept beside it; the others, rarer, in the table.
    int findChild(int node, char16_t c) const
    {
        const int first = m_child0[size_t(node)];
        if (first >= 0 && m_char[size_t(first)] == c)
            return first;
        if (!m_branches[size_t(node)])
            return -1;
        const quint64 key = (quint64(node) << 16 | c) + 1;
        for (size_t i = slotOf(key);; i = (i + 1) & (m_keys.size() - 1)) {
            if (m_keys[i] == 0)
                return -1;
            if (m_keys[i] == key)
                return m_values[i];
        }
    }
    size_t slotOf(quint64 key) const
    {
        key ^= key >> 29;
        key *= 0xBF58476D1CE4E5B9ull;
        key ^= key >> 32;
        return size_t(key) & (m_keys.size() - 1);
    }
    void insertChild(int node, char16_t c, int child)
    {
        if (2 * (m_used + 1) > m_keys.size()) {
            std::vector<quint64> keys(std::max<size_t>(64, 2 * m_keys.size()), 0);
            std::vector<int> values(keys.size());
            keys.swap(m_keys);
            values.swap(m_values);
            for (size_t i = 0; i < keys.size(); ++i) {
                if (keys[i] == 0)
                    continue;
                size_t j = slotOf(keys[i]);
                while (m_keys[j] != 0)
                    j = (j + 1) & (m_keys.size() - 1);
                m_keys[j] = keys[i];
                m_values[j] = values[i];
            }
        }
        const quint64 key = (quint64(node) << 16 | c) + 1;
        size_t i = slotOf(key);
        while (m_keys[i] != 0)
            i = (i + 1) & (m_keys.size() - 1);
        m_keys[i] = key;
        m_values[i] = child;
        ++m_used;
    }

    void buildTrie()
    {
        m_piece.assign(1, -1);
        m_char.assign(1, 0);
        m_firstChild.assign(1, -1);
        m_nextSibling.assign(1, -1);
        m_child0.assign(1, -1);
        m_branches.assign(1, 0);
        for (int id = 0; id < m_pieces.count(); ++id) {
            int node = 0;
            for (const QChar ch : m_pieces.text(id)) {
                const char16_t c = ch.unicode();
                int child = findChild(node, c);
                if (child < 0) {
                    child = int(m_piece.size());
                    m_piece.push_back(-1);
                    m_char.push_back(c);
                    m_firstChild.push_back(-1);
                    m_nextSibling.push_back(m_firstChild[size_t(node)]);
                    m_firstChild[size_t(node)] = child;
                    m_child0.push_back(-1);
                    m_branches.push_back(0);
                    if (m_child0[size_t(node)] < 0) {
                        m_child0[size_t(node)] = child;
                    } else {
                        m_branches[size_t(node)] = 1;
                        insertChild(node, c, child);
                    }
                }
                node = child;
            }
            m_piece[size_t(node)] = id;
        }
    }

    // Suffix links in breadth-first order, the preorder of the suffix tree, and the tree of
    // pieces (m_up: each piece's parent, -1 under the root).
    void buildLinks()
    {
        const size_t n = m_piece.size();
        std::vector<int> link(n, 0);
        m_order.clear();
        m_order.reserve(n);
        m_order.push_back(0);
        for (size_t i = 0; i < m_order.size(); ++i) {
            const int v = m_order[i];
            for (int child = m_firstChild[size_t(v)]; child >= 0; child = m_nextSibling[size_t(child)]) {
                m_order.push_back(child);
                if (v == 0)
                    continue;
                const char16_t c = m_char[size_t(child)];
                int w = link[size_t(v)];
                int to = findChild(w, c);
                while (to < 0 && w != 0) {
                    w = link[size_t(w)];
                    to = findChild(w, c);
                }
                link[size_t(child)] = to >= 0 ? to : 0;
            }
        }
        // Preorder of the suffix tree.
        std::vector<int> first(n, -1);
        std::vector<int> sibling(n, -1);
        for (size_t i = n; i-- > 1;) {
            const int v = m_order[i];
            sibling[size_t(v)] = first[size_t(link[size_t(v)])];
            first[size_t(link[size_t(v)])] = v;
        }
        m_tin.assign(n, 0);
        m_tout.assign(n, 0);
        std::vector<int> stack{0};
        std::vector<int> preorder;
        preorder.reserve(n);
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            m_tin[size_t(v)] = int(preorder.size());
            preorder.push_back(v);
            for (int child = first[size_t(v)]; child >= 0; child = sibling[size_t(child)])
                stack.push_back(child);
        }
        std::vector<int> size(n, 1);
        for (size_t i = n; i-- > 1;)
            size[size_t(link[size_t(preorder[i])])] += size[size_t(preorder[i])];
        for (size_t v = 0; v < n; ++v)
            m_tout[v] = m_tin[v] + size[v] - 1;
        // The tree of pieces, through the nearest piece among the suffix links.
        std::vector<int> out(n, -1);
        m_up.assign(size_t(m_pieces.count()), -1);
        for (size_t i = 1; i < n; ++i) {
            const int v = m_order[i];
            const int l = link[size_t(v)];
            out[size_t(v)] = m_piece[size_t(l)] >= 0 ? l : out[size_t(l)];
            if (m_piece[size_t(v)] >= 0 && out[size_t(v)] >= 0)
                m_up[size_t(m_piece[size_t(v)])] = m_piece[size_t(out[size_t(v)])];
        }
    }

    // The trie edges by character, then by the suffix-tree preorder of the node they leave.
    void buildMoves()
    {
        const size_t n = m_piece.size();
        // The characters on the edges, each with an index: ASCII ones straight from a table,
        // the others by search in the sorted list.
        m_moveChars.assign(m_char.begin() + 1, m_char.end());
        std::sort(m_moveChars.begin(), m_moveChars.end());
        m_moveChars.erase(std::unique(m_moveChars.begin(), m_moveChars.end()), m_moveChars.end());
        m_asciiIndex.fill(-1);
        for (size_t i = 0; i < m_moveChars.size() && m_moveChars[i] < 128; ++i)
            m_asciiIndex[m_moveChars[i]] = qint16(i);
        m_moveFrom.assign(m_moveChars.size() + 1, 0);
        std::vector<int> edgeChar(n, -1);
        for (size_t v = 1; v < n; ++v) {
            edgeChar[v] = charIndex(m_char[v]);
            ++m_moveFrom[size_t(edgeChar[v]) + 1];
        }
        for (size_t c = 1; c < m_moveFrom.size(); ++c)
            m_moveFrom[c] += m_moveFrom[c - 1];
        std::vector<int> fill(m_moveFrom.begin(), m_moveFrom.end() - 1);
        m_moveTin.assign(n - 1, 0);
        m_moveTo.assign(n - 1, 0);
        std::vector<int> tout(n - 1, 0);
        // Nodes in preorder, so that each character's edges come in preorder of their source.
        std::vector<int> byTin(n);
        for (size_t v = 0; v < n; ++v)
            byTin[size_t(m_tin[v])] = int(v);
        for (const int source : byTin) {
            for (int child = m_firstChild[size_t(source)]; child >= 0; child = m_nextSibling[size_t(child)]) {
                const int at = fill[size_t(edgeChar[size_t(child)])]++;
                m_moveTin[size_t(at)] = m_tin[size_t(source)];
                tout[size_t(at)] = m_tout[size_t(source)];
                m_moveTo[size_t(at)] = child;
            }
        }
        m_moveSize = 1;
        while (m_moveSize < int(n - 1))
            m_moveSize *= 2;
        m_moveMax.assign(size_t(2 * m_moveSize), -1);
        for (size_t i = 0; i < tout.size(); ++i)
            m_moveMax[size_t(m_moveSize) + i] = tout[i];
        for (int i = m_moveSize - 1; i >= 1; --i)
            m_moveMax[size_t(i)] = std::max(m_moveMax[size_t(2 * i)], m_moveMax[size_t(2 * i + 1)]);
        std::vector<int>().swap(m_firstChild);
        std::vector<int>().swap(m_nextSibling);
        std::vector<int>().swap(m_tout);
    }

    // The last index in [b, k] whose edge leaves a node whose subtree holds preorder `at`.
    int lastAtLeast(int node, int nl, int nr, int b, int k, int at) const
    {
        if (nr <= b || nl > k || m_moveMax[size_t(node)] < at)
            return -1;
        if (nr - nl == 1)
            return nl;
        const int mid = (nl + nr) / 2;
        const int right = lastAtLeast(2 * node + 1, mid, nr, b, k, at);
        return right >= 0 ? right : lastAtLeast(2 * node, nl, mid, b, k, at);
    }

    // Heavy paths of the tree of pieces, and each path's steps.
    void buildPaths()
    {
        const int count = m_pieces.count();
        // Pieces in breadth-first order of the trie: a parent (shorter) before its children.
        std::vector<int> order;
        order.reserve(size_t(count));
        for (const int v : m_order) {
            if (m_piece[size_t(v)] >= 0)
                order.push_back(m_piece[size_t(v)]);
        }
        std::vector<int>().swap(m_order);
        std::vector<int> size(size_t(count), 1);
        std::vector<int> heavy(size_t(count), -1);
        for (size_t i = order.size(); i-- > 0;) {
            const int p = order[i];
            const int up = m_up[size_t(p)];
            if (up < 0)
                continue;
            size[size_t(up)] += size[size_t(p)];
            if (heavy[size_t(up)] < 0 || size[size_t(heavy[size_t(up)])] < size[size_t(p)])
                heavy[size_t(up)] = p;
        }
        m_head.assign(size_t(count), 0);
        m_place.assign(size_t(count), 0);
        std::vector<int> pathLength(size_t(count), 0);
        for (const int p : order) {
            const int up = m_up[size_t(p)];
            if (up >= 0 && heavy[size_t(up)] == p) {
                m_head[size_t(p)] = m_head[size_t(up)];
                m_place[size_t(p)] = m_place[size_t(up)] + 1;
            } else {
                m_head[size_t(p)] = p;
            }
            pathLength[size_t(m_head[size_t(p)])] = m_place[size_t(p)] + 1;
        }
        m_pathFrom.assign(size_t(count), 0);
        int total = 0;
        for (int p = 0; p < count; ++p) {
            m_pathFrom[size_t(p)] = total;
            total += pathLength[size_t(p)];
        }
        m_pathNodes.assign(size_t(total), 0);
        for (int p = 0; p < count; ++p)
            m_pathNodes[size_t(m_pathFrom[size_t(m_head[size_t(p)])] + m_place[size_t(p)])] = p;
        // Each path's steps, in order, under a tree of the places of their pieces on the path.
        std::vector<int> stepCount(size_t(count), 0);
        const int steps = m_pieces.steps();
        for (int t = 1; t <= steps; ++t)
            ++stepCount[size_t(m_head[size_t(m_pieces.pieceAt(t))])];
        m_stepFrom.assign(size_t(count) + 1, 0);
        m_treeFrom.assign(size_t(count), 0);
        m_treeSize.assign(size_t(count), 0);
        int stepTotal = 0;
        int treeTotal = 0;
        for (int p = 0; p < count; ++p) {
            m_stepFrom[size_t(p)] = stepTotal;
            stepTotal += stepCount[size_t(p)];
            int treeSize = 0;
            if (stepCount[size_t(p)] > 0) {
                treeSize = 1;
                while (treeSize < stepCount[size_t(p)])
                    treeSize *= 2;
            }
            m_treeSize[size_t(p)] = treeSize;
            m_treeFrom[size_t(p)] = treeTotal;
            treeTotal += 2 * treeSize;
        }
        m_stepFrom[size_t(count)] = stepTotal;
        m_stepOf.assign(size_t(stepTotal), 0);
        std::vector<int> fill(m_stepFrom);
        for (int t = 1; t <= steps; ++t) {
            const int head = m_head[size_t(m_pieces.pieceAt(t))];
            m_stepOf[size_t(fill[size_t(head)]++)] = t;
        }
        m_tree.assign(size_t(treeTotal), INT_MAX);
        for (int p = 0; p < count; ++p) {
            const int treeSize = m_treeSize[size_t(p)];
            if (treeSize == 0)
                continue;
            int *tree = m_tree.data() + m_treeFrom[size_t(p)];
            const int *pathSteps = m_stepOf.data() + m_stepFrom[size_t(p)];
            for (int i = 0; i < stepCount[size_t(p)]; ++i)
                tree[treeSize + i] = m_place[size_t(m_pieces.pieceAt(pathSteps[i]))];
            for (int i = treeSize - 1; i >= 1; --i)
                tree[i] = std::min(tree[2 * i], tree[2 * i + 1]);
        }
    }

    // The first step after `after` of a piece on head's path at a place up to `place`.
    int firstStepOnPath(int head, int place, int after) const
    {
        const int treeSize = m_treeSize[size_t(head)];
        if (treeSize == 0)
            return INT_MAX;
        const int *steps = m_stepOf.data() + m_stepFrom[size_t(head)];
        const int count = m_stepFrom[size_t(head) + 1] - m_stepFrom[size_t(head)];
        const int from = int(std::upper_bound(steps, steps + count, after) - steps);
        if (from >= count)
            return INT_MAX;
        const int i = firstAtMost(m_tree.data() + m_treeFrom[size_t(head)], 1, 0, treeSize, from, place);
        return i < 0 ? INT_MAX : steps[i];
    }

    static int firstAtMost(const int *tree, int node, int nl, int nr, int from, int place)
    {
        if (nr <= from || tree[node] > place)
            return -1;
        if (nr - nl == 1)
            return nl;
        const int mid = (nl + nr) / 2;
        const int left = firstAtMost(tree, 2 * node, nl, mid, from, place);
        return left >= 0 ? left : firstAtMost(tree, 2 * node + 1, mid, nr, from, place);
    }

    struct MoveMemo
    {
        quint64 key = 0;
        int to = 0;
    };

    const Pieces &m_pieces;
    mutable std::vector<MoveMemo> m_memo;   // 256 once a move leaves the trie
    // Trie: children by (node, character); per node its piece (-1), edge character, parent.
    std::vector<quint64> m_keys;
    std::vector<int> m_values;
    size_t m_used = 0;
    std::vector<int> m_piece;
    std::vector<char16_t> m_char;
    std::vector<int> m_child0;
    std::vector<char> m_branches;
    std::vector<int> m_firstChild;
    std::vector<int> m_nextSibling;
    std::vector<int> m_order;   // breadth-first
    // Suffix tree preorder; moves by character.
    std::vector<int> m_tin;
    std::vector<int> m_tout;
    std::vector<char16_t> m_moveChars;   // the edges' characters, increasing
    std::array<qint16, 128> m_asciiIndex{};
    std::vector<int> m_moveFrom;   // by character index: its first edge
    std::vector<int> m_moveTin;
    std::vector<int> m_moveTo;
    std::vector<int> m_moveMax;
    int m_moveSize = 1;
    // Tree of pieces and its heavy paths.
    std::vector<int> m_up;
    std::vector<int> m_head;
    std::vector<int> m_place;
    std::vector<int> m_pathFrom;
    std::vector<int> m_pathNodes;
    std::vector<int> m_stepFrom;
    std::vector<int> m_stepOf;
    std::vector<int> m_treeFrom;
    std::vector<int> m_treeSize;
    std::vector<int> m_tree;
};

// ---- Steps in groups, each with the automaton of its pieces --------------------------------
// Where the pieces are made as the text is read (the first piece at each step), the automaton
// cannot be made beforehand. Each new piece comes from the first opening mark on the stack and
// takes everything from there, so nothing left below it can start a piece again: the stack is
// then empty but for a "|" on top (a "p" or "e" may still join it; any "|" below it wait aside
// until it goes), and the steps so far can be put in automata without reading the stack again.
// They go in groups of consecutive steps: the last kGroupSteps steps at most are looked at one
// by one (by hash, as above); each full run of them becomes a group, and two groups of the same
// size merge into one, so that a step is built into O(log) automata in all and the stack runs
// through O(log) of them.
constexpr int kGroupSteps = 16;

class StepGroup
{
public:
    // Steps first…last of `all`, in automata of their own pieces.
    StepGroup(const Pieces &all, int first, int last) : m_first(first), m_last(last), m_own(std::make_unique<Pieces>())
    {
        for (int t = first; t <= last; ++t) {
            const int id = all.pieceAt(t);
            m_own->addStep(all.text(id), all.piece(id).hash);
        }
        m_automaton = std::make_unique<TagAutomaton>(*m_own);
    }
    // Every step of pieces known beforehand.
    explicit StepGroup(const Pieces &all)
        : m_first(1), m_last(all.steps()), m_automaton(std::make_unique<TagAutomaton>(all))
    {
    }

    int first() const { return m_first; }
    int last() const { return m_last; }
    const TagAutomaton &automaton() const { return *m_automaton; }

    // The first step after `after` of a piece of the group that the stack ends with and that
    // is at most `reach` long, given the longest piece of the group the stack ends with;
    // INT_MAX when none.
    int firstStep(int longest, int reach, int after) const
    {
        const int piece = m_automaton->within(longest, reach);
        if (piece < 0)
            return INT_MAX;
        const int step = m_automaton->firstStep(piece, std::max(0, after - m_first + 1));
        return step == INT_MAX ? INT_MAX : step + m_first - 1;
    }

    std::vector<int> state;   // by stack place: the automaton's state after the stack's first i

private:
    int m_first;
    int m_last;
    std::unique_ptr<Pieces> m_own;
    std::unique_ptr<TagAutomaton> m_automaton;
};

// ---- Buffers ----------------------------------------------------------------------------------
// A long text needs buffers several times its size, and mapping fresh memory for them costs
// more than the cleaning itself: each thread keeps its buffers from one call to the next, up to
// kKeptLength characters' worth.
struct Workspace
{
    static constexpr size_t kKeptLength = size_t(5) << 18;   // 1.25 M characters

    std::vector<char16_t> chars;
    std::vector<quint64> hash;
    std::vector<int> origin;
    std::vector<int> opens;
    std::vector<int> removedAt;
    static constexpr size_t kPowerStep = size_t(1) << 16;
    std::vector<quint64> power;
    std::vector<quint64> powerHigh;
    quint64 powerBase = 0;
    // firstStepWithout
    std::vector<int> next;
    std::vector<int> prev;
    std::vector<int> nextAt;
    std::vector<int> inside;
    std::vector<char> flags;
    // Ten-character codes
    std::vector<int> listNext;
    std::vector<int> listPrev;
    std::vector<char> listAlive;
    std::vector<int> entryNode;
    std::vector<int> entryNext;
    std::vector<quint64> headKeys;
    std::vector<int> heads;
    std::vector<int> state;   // the tags' automaton, by stack place

    // base^k for k up to `length`, in two tables: base^(k mod 2^16) and base^(2^16 * (k div 2^16)).
    void preparePowers(quint64 base, size_t length)
    {
        if (powerBase != base || power.empty()) {
            powerBase = base;
            power.assign(1, 1);
            power.reserve(kPowerStep + 1);
            while (power.size() <= kPowerStep)
                power.push_back(mulMod(power.back(), base));
            powerHigh.assign(1, 1);
        }
        while ((powerHigh.size() - 1) * kPowerStep < length)
            powerHigh.push_back(mulMod(powerHigh.back(), power[kPowerStep]));
    }
    quint64 powerOf(size_t k) const { return mulMod(power[k & (kPowerStep - 1)], powerHigh[k / kPowerStep]); }

    qint64 keptBytes() const
    {
        qint64 bytes = 0;
        const auto add = [&](const auto &v) { bytes += qint64(v.capacity() * sizeof(v[0])); };
        add(chars);
        add(hash);
        add(origin);
        add(opens);
        add(removedAt);
        add(power);
        add(powerHigh);
        add(next);
        add(prev);
        add(nextAt);
        add(inside);
        add(flags);
        add(listNext);
        add(listPrev);
        add(listAlive);
        add(entryNode);
        add(entryNext);
        add(headKeys);
        add(heads);
        add(state);
        return bytes;
    }

    void release()
    {
        const auto trim = [](auto &v) {
            if (v.capacity() > kKeptLength)
                std::decay_t<decltype(v)>().swap(v);
        };
        trim(chars);
        trim(hash);
        trim(origin);
        trim(opens);
        trim(removedAt);
        trim(next);
        trim(prev);
        trim(nextAt);
        trim(inside);
        trim(flags);
        trim(listNext);
        trim(listPrev);
        trim(listAlive);
        trim(entryNode);
        trim(entryNext);
        trim(headKeys);
        trim(heads);
        trim(state);
    }
};

Workspace &workspace()
{
    thread_local Workspace w;
    return w;
}

// Releases the thread's oversized buffers when the cleaner using them returns.
struct WorkspaceRelease
{
    ~WorkspaceRelease() { workspace().release(); }
};

// ---- Reading the text segment by segment -----------------------------------------------------
class SegmentStack
{
public:
    // fromText: the pieces are made as the text is read (the first piece at each step) instead
    // of given. keepSteps: the step that removed each character of the text is kept.
    // byAutomata: the pieces the stack ends with are read from the automata of the steps (see
    // StepGroup) instead of looked up by hash; with pieces given, one automaton of them all.
    SegmentStack(QStringView text, Marks marks, Pieces *pieces, quint64 base, bool fromText, bool keepSteps,
                 bool byAutomata = false)
        : m_text(text), m_marks(marks), m_pieces(pieces), m_base(base), m_fromText(fromText),
          m_keepSteps(keepSteps), m_byAutomata(byAutomata), m_work(workspace()),
          m_chars(m_work.chars), m_hash(m_work.hash), m_origin(m_work.origin), m_opens(m_work.opens),
          m_removedAt(m_work.removedAt)
    {
        m_work.preparePowers(base, size_t(text.size()));
        m_chars.clear();
        m_hash.assign(1, 0);
        m_origin.clear();
        m_opens.clear();
        m_removedAt.clear();
        m_chars.reserve(size_t(text.size()));
        m_hash.reserve(size_t(text.size()) + 1);
        if (keepSteps) {
            m_removedAt.assign(size_t(text.size()), 0);
            m_origin.reserve(size_t(text.size()));
        }
        if (m_byAutomata && !fromText) {
            m_groups.push_back(std::make_unique<StepGroup>(*pieces));
            m_groups.back()->state.swap(m_work.state);
            m_groups.back()->state.reserve(size_t(text.size()) + 1);
            m_groups.back()->state.assign(1, 0);
            m_grouped = pieces->steps();
        }
    }
    ~SegmentStack()
    {
        t_looks += m_looked;
        if (!m_groups.empty())
            m_groups.front()->state.swap(m_work.state);
    }
    SegmentStack(const SegmentStack &) = delete;
    SegmentStack &operator=(const SegmentStack &) = delete;

    // Reads the whole text; false when it gave up, once the segments had looked at more than
    // `budget` places or steps.
    bool run(qint64 budget = LLONG_MAX)
    {
        const qsizetype n = m_text.size();
        qsizetype from = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const bool closes = m_marks == Marks::Angle
                ? m_text[i] == u'>'
                : m_text[i] == u'|' && i + 1 < n && m_text[i + 1] == u'e';
            if (!closes)
                continue;
            const qsizetype end = m_marks == Marks::Angle ? i + 1 : i + 2;
            segment(from, end, true);
            from = end;
            i = end - 1;
            if (m_looked > budget)
                return false;
        }
        segment(from, n, false);
        return true;
    }

    QString text() const
    {
        QString out = m_done;
        out.append(QString(qsizetype(m_spareBars.size()), u'|'));
        out.append(reinterpret_cast<const QChar *>(m_chars.data()), qsizetype(m_chars.size()));
        return out;
    }

    // By character of the text: the step that removed it, 0 when none did.
    const std::vector<int> &removedAt() const { return m_removedAt; }

private:
    struct Block
    {
        int start;   // first character on the stack
        int step;    // the step that cut the segment it is left of
    };
    struct Best
    {
        qint64 step = LLONG_MAX;
        int start = -1;
        int piece = -1;
    };

    int top() const { return int(m_chars.size()); }
    // m_hash is kept: but for the automaton of pieces given, which finds them without it.
    bool hashed() const { return !m_byAutomata || m_fromText; }

    quint64 hashOfRange(int from, int to) const
    {
        return subMod(m_hash[size_t(to)], mulMod(m_hash[size_t(from)], m_work.powerOf(size_t(to - from))));
    }

    bool opensAt(int at) const
    {
        return m_marks == Marks::Angle ? m_chars[size_t(at)] == u'<'
                                       : at + 1 < top() && m_chars[size_t(at)] == u'|' && m_chars[size_t(at) + 1] == u'p';
    }

    // The characters [from, to) of the text, one segment's own; a closing segment ends with
    // its closing mark.
    void segment(qsizetype from, qsizetype to, bool closing)
    {
        if (m_marks == Marks::Span) {
            // A "|" left on top joined to an "e": a closing mark, made when the "|" was left.
            while (from < to && !m_chars.empty() && m_chars.back() == u'|' && m_text[from] == u'e') {
                const int own = top();
                push(from, from + 1);
                settle(own);
                ++from;
            }
        }
        const int own = top();
        push(from, to);
        if (closing)
            settle(own);
    }

    void push(qsizetype from, qsizetype to)
    {
        for (qsizetype i = from; i < to; ++i) {
            const char16_t c = m_text[i].unicode();
            const int at = top();
            m_chars.push_back(c);
            for (const auto &group : m_groups)
                group->state.push_back(group->automaton().next(group->state.back(), c));
            // With the automaton of pieces given, pieces are found without the stack's hashes.
            if (hashed())
                m_hash.push_back(addMod(mulMod(m_hash.back(), m_base), quint64(c) + 1));
            if (m_keepSteps)
                m_origin.push_back(int(i));
            if (m_marks == Marks::Angle) {
                if (c == u'<')
                    m_opens.push_back(at);
            } else if (c == u'p' && at > 0 && m_chars[size_t(at) - 1] == u'|') {
                m_opens.push_back(at - 1);
            }
        }
    }

    void truncate(int size)
    {
        m_chars.resize(size_t(size));
        if (hashed())
            m_hash.resize(size_t(size) + 1);
        if (m_keepSteps)
            m_origin.resize(size_t(size));
        for (const auto &group : m_groups)
            group->state.resize(size_t(size) + 1);
        const int reach = m_marks == Marks::Angle ? 0 : 1;
        while (!m_opens.empty() && m_opens.back() + reach >= size)
            m_opens.pop_back();
    }

    // The segment whose own characters start at `own` on the stack and end on its top: cut it
    // at the first step whose piece it then ends with, or leave it for good.
    void settle(int own)
    {
        if (m_byAutomata) {
            settleByAutomata(own);
            return;
        }
        std::vector<std::pair<int, int>> excluded;   // (start, piece) found to collide
        Best best = search(own, excluded);
        while (best.piece >= 0 && !sameText(best.start, best.piece)) {
            excluded.emplace_back(best.start, best.piece);
            best = search(own, excluded);
        }
        if (best.piece >= 0)
            cut(int(best.step), best.start, own);
        else
            makeStepOrKeep(own);
    }

    // Where nothing before the segment is left to cut: with the pieces made from the text, its
    // first opening mark is the text's first, and the piece from there makes the next step;
    // otherwise (or without an opening mark) it stays for good.
    void makeStepOrKeep(int own)
    {
        if (!m_fromText || m_opens.empty()) {
            keepForGood();
            return;
        }
        const int start = m_opens.front();
        const QStringView piece(reinterpret_cast<const QChar *>(m_chars.data()) + start, top() - start);
        cut(m_pieces->addStep(piece, hashOfRange(start, top())), start, own);
        if (m_byAutomata) {
            leaveDeadForGood();
            groupSteps();
        }
    }

    // Never cut: nothing before it can change any more.
    void keepForGood()
    {
        m_done.append(QString(qsizetype(m_spareBars.size()), u'|'));
        m_spareBars.clear();
        m_done.append(reinterpret_cast<const QChar *>(m_chars.data()), qsizetype(m_chars.size()));
        clearStack();
    }

    // An empty stack; what it held went elsewhere.
    void clearStack()
    {
        m_chars.clear();
        m_hash.resize(1);
        m_origin.clear();
        m_opens.clear();
        m_blocks.clear();
        for (const auto &group : m_groups)
            group->state.assign(1, 0);
    }

    // As settle(), with the pieces the stack ends with read from the automata (and the steps
    // not yet in one one by one): for the segment's own characters and then each block below,
    // the first step after the block's own whose piece starts in or above it, while a step
    // between remains. Each block looked at but the last is merged into the cut.
    void settleByAutomata(int own)
    {
        m_longest.clear();
        for (const auto &group : m_groups)
            m_longest.push_back(group->automaton().pieceOf(group->state.back()));
        int best = INT_MAX;
        int lo = own;
        int after = 0;
        size_t k = m_blocks.size();
        while (after + 1 < best) {
            for (size_t g = 0; g < m_groups.size(); ++g) {
                if (m_longest[g] < 0 || m_groups[g]->last() <= after)
                    continue;
                ++m_looked;
                best = std::min(best, m_groups[g]->firstStep(m_longest[g], top() - lo, after));
            }
            // The steps not yet in a group, at most kGroupSteps of them.
            const int last = std::min(best - 1, m_pieces->steps());
            for (int step = std::max(after, m_grouped) + 1; step <= last; ++step) {
                ++m_looked;
                const int id = m_pieces->pieceAt(step);
                const int start = top() - m_pieces->piece(id).length;
                if (start >= lo && hashOfRange(start, top()) == m_pieces->piece(id).hash && sameText(start, id)) {
                    best = step;
                    break;
                }
            }
            if (k == 0)
                break;
            --k;
            lo = m_blocks[k].start;
            after = m_blocks[k].step;
        }
        if (best != INT_MAX) {
            cut(best, top() - m_pieces->piece(m_pieces->pieceAt(best)).length, own);
            return;
        }
        makeStepOrKeep(own);
    }

    // After a new piece: nothing on the stack can start a piece any more, but the run of "|" it
    // ends with. A "p" or an "e" may still join the top one, and a later piece that starts at
    // that one leaves the one below it to meet what follows, and so on down the run. The top
    // "|" stays on the stack and the others wait below it (m_spareBars); the rest is left for
    // good.
    void leaveDeadForGood()
    {
        int bars = 0;
        while (m_marks == Marks::Span && bars < top() && m_chars[size_t(top() - 1 - bars)] == u'|')
            ++bars;
        if (bars == 0) {
            keepForGood();
            return;
        }
        const int barStep = m_blocks.empty() ? 0 : m_blocks.back().step;
        const int from = top() - bars;
        std::vector<int> origins(size_t(bars), 0);
        if (m_keepSteps)
            std::copy(m_origin.begin() + from, m_origin.end(), origins.begin());
        m_chars.resize(size_t(from));
        if (m_keepSteps)
            m_origin.resize(size_t(from));
        // Below something else, the "|" waiting below the run stay where they are for good.
        if (from > 0)
            keepForGood();
        else
            clearStack();
        m_spareBars.insert(m_spareBars.end(), origins.begin(), origins.end() - 1);
        pushBar(origins.back(), barStep);
    }

    // A "|" on the stack, on its own or on top of what is there, joined to what follows it at
    // `step` (0: always).
    void pushBar(int origin, int step)
    {
        m_chars.push_back(u'|');
        if (hashed())
            m_hash.push_back(addMod(mulMod(m_hash.back(), m_base), quint64(u'|') + 1));
        if (m_keepSteps)
            m_origin.push_back(origin);
        for (const auto &group : m_groups)
            group->state.push_back(group->automaton().next(group->state.back(), u'|'));
        if (step > 0)
            m_blocks.push_back({top() - 1, step});
    }

    // Puts a full run of steps not yet in a group into one, and merges groups of one size.
    void groupSteps()
    {
        if (m_pieces->steps() - m_grouped < kGroupSteps)
            return;
        int first = m_grouped + 1;
        int size = m_pieces->steps() - m_grouped;
        while (!m_groups.empty() && m_groups.back()->last() - m_groups.back()->first() + 1 == size) {
            first = m_groups.back()->first();
            size *= 2;
            m_groups.pop_back();
        }
        m_groups.push_back(std::make_unique<StepGroup>(*m_pieces, first, m_pieces->steps()));
        m_grouped = m_pieces->steps();
        // The stack holds at most a "|" here.
        StepGroup &group = *m_groups.back();
        group.state.assign(1, 0);
        for (const char16_t c : m_chars)
            group.state.push_back(group.automaton().next(group.state.back(), c));
    }

    bool sameText(int start, int piece) const
    {
        const QStringView text = m_pieces->text(piece);
        if (text.size() != top() - start)
            return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].unicode() != m_chars[size_t(start + i)])
                return false;
        }
        return true;
    }

    Best search(int own, const std::vector<std::pair<int, int>> &excluded) const
    {
        Best best;
        int hi = top();
        int lo = own;
        int step = 0;   // the segment's own characters: at every step
        size_t k = m_blocks.size();
        while (qint64(step) + 1 < best.step) {
            if (lo < hi)
                searchRange(lo, hi, step, excluded, &best);
            if (k == 0)
                break;
            --k;
            hi = lo;
            lo = m_blocks[k].start;
            step = m_blocks[k].step;
        }
        return best;
    }

    // Pieces that start in [lo, hi) on the stack and end on its top, at a step after `after`.
    void searchRange(int lo, int hi, int after, const std::vector<std::pair<int, int>> &excluded, Best *best) const
    {
        const int last = int(std::min<qint64>(best->step - 1, m_pieces->steps()));
        if (last <= after)
            return;
        const int end = top();
        const auto isExcluded = [&](int start, int piece) {
            return std::find(excluded.begin(), excluded.end(), std::make_pair(start, piece)) != excluded.end();
        };
        const qint64 bySteps = last - after;
        const auto opensFrom = std::lower_bound(m_opens.begin(), m_opens.end(), lo);
        const auto opensTo = std::lower_bound(opensFrom, m_opens.end(), hi);
        const qint64 byOpens = opensTo - opensFrom;
        const std::vector<int> &lengths = m_pieces->lengths();
        const auto lengthsFrom = std::lower_bound(lengths.begin(), lengths.end(), end - hi + 1);
        const auto lengthsTo = std::upper_bound(lengthsFrom, lengths.end(), end - lo);
        const qint64 byLengths = lengthsTo - lengthsFrom;

        ++m_looked;
        if (bySteps <= byOpens && bySteps <= byLengths) {
            for (int step = after + 1; step <= last; ++step) {
                ++m_looked;
                const int id = m_pieces->pieceAt(step);
                const Pieces::Piece &piece = m_pieces->piece(id);
                const int start = end - piece.length;
                if (start < lo || hashOfRange(start, end) != piece.hash || isExcluded(start, id))
                    continue;
                *best = {step, start, id};
                return;
            }
            return;
        }
        const auto tryAt = [&](int start) {
            const quint64 hash = hashOfRange(start, end);
            for (int id = m_pieces->first(keyOf(hash, end - start)); id >= 0; id = m_pieces->piece(id).sameKey) {
                const Pieces::Piece &piece = m_pieces->piece(id);
                if (piece.hash != hash || piece.length != end - start || isExcluded(start, id))
                    continue;
                const int step = piece.stepAfter(after);
                if (step <= last && step < best->step)
                    *best = {step, start, id};
            }
        };
        if (byOpens <= byLengths) {
            for (auto it = opensFrom; it != opensTo && qint64(after) + 1 < best->step; ++it) {
                ++m_looked;
                tryAt(*it);
            }
        } else {
            for (auto it = lengthsFrom; it != lengthsTo && qint64(after) + 1 < best->step; ++it) {
                ++m_looked;
                if (opensAt(end - *it))
                    tryAt(end - *it);
            }
        }
    }

    // Cuts the segment at `step`: the characters from `start` to the top go, and the blocks the
    // cut reached merge with what is left of the segment.
    void cut(int step, int start, int own)
    {
        if (m_keepSteps) {
            for (int i = start; i < top(); ++i)
                m_removedAt[size_t(m_origin[size_t(i)])] = step;
        }
        int left = own;
        while (!m_blocks.empty() && m_blocks.back().step < step) {
            left = m_blocks.back().start;
            m_blocks.pop_back();
        }
        truncate(start);
        const bool joinsBelow = !m_blocks.empty() && m_blocks.back().step == step;
        if (!joinsBelow && start > left)
            m_blocks.push_back({left, step});
        // The cut took the whole stack, down to a "|" left after a new piece: the one waiting
        // below it meets what follows from this step on.
        if (top() == 0 && !m_spareBars.empty()) {
            const int origin = m_spareBars.back();
            m_spareBars.pop_back();
            pushBar(origin, step);
        }
    }

    QStringView m_text;
    Marks m_marks;
    Pieces *m_pieces;
    quint64 m_base;
    bool m_fromText;
    bool m_keepSteps;
    bool m_byAutomata;
    mutable qint64 m_looked = 0;
    Workspace &m_work;
    QString m_done;                   // left for good
    std::vector<char16_t> &m_chars;   // the stack
    std::vector<quint64> &m_hash;     // m_hash[i]: hash of the stack's first i characters
    std::vector<int> &m_origin;       // by stack character: its place in the text
    std::vector<int> &m_opens;        // the opening marks on the stack, increasing
    std::vector<Block> m_blocks;      // bottom to top; steps decrease upwards
    std::vector<int> &m_removedAt;
    std::vector<std::unique_ptr<StepGroup>> m_groups;   // older steps first
    int m_grouped = 0;                // the steps up to this one are in m_groups
    std::vector<int> m_longest;       // by group: the longest of its pieces the stack ends with
    // The "|" below the stack's first, each joined to the next (see leaveDeadForGood), bottom
    // first: by each, its place in the text.
    std::vector<int> m_spareBars;
};

// The first step before which the text no longer holds `word`, given the step that removed each
// character (0: none); steps + 1 when it holds it before every step. The removals are made again
// step by step on a list of the characters, keeping the occurrences: each character knows the
// occurrence it is in (the word overlaps no occurrence of itself, so at most one), which its
// removal ends, and each join of what was on both sides of a removal is read for new ones.
int firstStepWithout(QStringView text, const std::vector<int> &removedAt, int steps, QStringView word)
{
    Workspace &work = workspace();
    const int n = int(text.size());
    const int w = int(word.size());
    Q_ASSERT(w > 0 && w <= 32);
    for (int k = 1; k < w; ++k)
        Q_ASSERT(word.left(k) != word.right(k));
    const int head = n;   // the list's head and end
    std::vector<int> &next = work.next;
    std::vector<int> &prev = work.prev;
    next.resize(size_t(n) + 1);
    prev.resize(size_t(n) + 1);
    for (int i = 0; i < n; ++i) {
        next[size_t(i)] = i + 1;
        prev[size_t(i)] = i - 1;
    }
    if (n > 0)
        prev[0] = head;
    next[size_t(head)] = n > 0 ? 0 : head;
    prev[size_t(head)] = n > 0 ? n - 1 : head;
    // By character: the occurrence it is in (its start), or -1; an occurrence lives while its
    // start's flag is set.
    std::vector<int> &inside = work.inside;
    inside.assign(size_t(n), -1);
    std::vector<char> &flags = work.flags;   // bit 0: a live occurrence starts here
    flags.assign(size_t(n), 0);
    int count = 0;
    const auto found = [&](int start) {
        flags[size_t(start)] = 1;
        ++count;
        for (int k = 0, node = start; k < w; ++k, node = next[size_t(node)])
            inside[size_t(node)] = start;
    };
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
        found(int(at));
    // The characters of each step, in the text's order.
    std::vector<int> &nextAt = work.nextAt;
    std::vector<int> firstAt(size_t(steps) + 1, -1);
    nextAt.resize(size_t(n));
    for (int i = n - 1; i >= 0; --i) {
        const int step = removedAt[size_t(i)];
        if (step > 0 && step <= steps) {
            nextAt[size_t(i)] = firstAt[size_t(step)];
            firstAt[size_t(step)] = i;
        }
    }
    std::vector<int> lefts;
    int nodes[32];
    char16_t around[64];
    for (int step = 1; step <= steps; ++step) {
        if (count == 0)
            return step;
        lefts.clear();
        for (int i = firstAt[size_t(step)]; i >= 0; i = nextAt[size_t(i)]) {
            const int start = inside[size_t(i)];
            if (start >= 0 && flags[size_t(start)]) {
                flags[size_t(start)] = 0;
                --count;
            }
            // A run of removed characters joins its left once.
            if (lefts.empty() || lefts.back() != prev[size_t(i)])
                lefts.push_back(prev[size_t(i)]);
            next[size_t(prev[size_t(i)])] = next[size_t(i)];
            prev[size_t(next[size_t(i)])] = prev[size_t(i)];
            inside[size_t(i)] = -2;   // removed
        }
        for (const int left : lefts) {
            if (left == head || inside[size_t(left)] == -2 || next[size_t(left)] == head)
                continue;
            // A new occurrence holds the characters on both sides of the join.
            if (!word.left(w - 1).contains(text[left]) || !word.mid(1).contains(text[next[size_t(left)]]))
                continue;
            // Up to w characters from the left of the join back, and w - 1 after it: a new
            // occurrence starts among the first and reaches into the others.
            int before = 0;
            for (int node = left; before < w && node != head; node = prev[size_t(node)])
                nodes[before++] = node;
            int length = 0;
            for (int k = before - 1; k >= 0; --k)
                around[length++] = text[nodes[k]].unicode();
            for (int node = next[size_t(left)], k = 1; k < w && node != head; ++k, node = next[size_t(node)])
                around[length++] = text[node].unicode();
            for (int k = 0; k < before && k + w <= length; ++k) {
                const int start = nodes[before - 1 - k];
                if (flags[size_t(start)] || k + w <= before)
                    continue;
                if (std::equal(word.begin(), word.end(), around + k,
                               [](QChar a, char16_t b) { return a.unicode() == b; }))
                    found(start);
            }
        }
    }
    return steps + 1;
}

// ---- Ten-character codes ----------------------------------------------------------------------

// Node i is character i of the text; node size() is the list's head and end. Removed nodes
// stay where they are, so nodes keep the text's order.
class CharList
{
public:
    explicit CharList(QStringView text)
        : m_text(text), m_end(int(text.size())), m_next(workspace().listNext), m_prev(workspace().listPrev),
          m_alive(workspace().listAlive)
    {
        m_next.resize(size_t(m_end) + 1);
        m_prev.resize(size_t(m_end) + 1);
        m_alive.assign(size_t(m_end), 1);
        for (int i = 0; i <= m_end; ++i) {
            m_next[size_t(i)] = i == m_end ? 0 : i + 1;
            m_prev[size_t(i)] = i == 0 ? m_end : i - 1;
        }
        if (m_end == 0)
            m_next[0] = 0;
    }

    int end() const { return m_end; }
    int next(int node) const { return m_next[size_t(node)]; }
    int prev(int node) const { return m_prev[size_t(node)]; }
    bool alive(int node) const { return node < m_end && m_alive[size_t(node)]; }
    QChar at(int node) const { return node < m_end ? m_text[node] : QChar(); }
    int size() const { return m_size; }

    // Removes the nodes from first to last (alive and in a row).
    void remove(int first, int last)
    {
        const int before = m_prev[size_t(first)];
        const int after = m_next[size_t(last)];
        for (int node = first;; node = m_next[size_t(node)]) {
            m_alive[size_t(node)] = 0;
            --m_size;
            if (node == last)
                break;
        }
        m_next[size_t(before)] = after;
        m_prev[size_t(after)] = before;
    }

    QString text() const
    {
        QString out;
        out.reserve(m_size);
        for (int node = m_next[size_t(m_end)]; node != m_end; node = m_next[size_t(node)])
            out.append(m_text[node]);
        return out;
    }

private:
    QStringView m_text;
    int m_end;
    int m_size = m_end;
    std::vector<int> &m_next;
    std::vector<int> &m_prev;
    std::vector<char> &m_alive;
};

// The places where each code may start, by the hash of its ten characters: one flat chain of
// places per hash, no string per place. A place goes stale when a removal changes the ten
// characters after it; it is then indexed again under its new code, and the stale entry is
// dropped when its old hash is taken. Codes that share a hash share a chain: taking one code
// keeps the places of the others. The hashes are taken modulo 2^64 with an odd base: with an
// even one, a code's first characters would count for nothing once the base's power reached
// 2^64 (with eight zero low bits, base^8 does), and codes that differ only there would all
// share one chain.
class CodedText
{
public:
    static constexpr int kCodeLength = 10;

    CodedText(QStringView text, quint64 base)
        : m_list(text), m_base(base | 1), m_entryNode(workspace().entryNode), m_entryNext(workspace().entryNext)
    {
        // The first codes from a window over the text as it is.
        const int n = int(text.size());
        m_entryNode.clear();
        m_entryNext.clear();
        m_entryNode.reserve(size_t(n) + 16);
        m_entryNext.reserve(size_t(n) + 16);
        quint64 top = 1;   // m_base^(kCodeLength - 1)
        for (int k = 1; k < kCodeLength; ++k)
            top *= m_base;
        quint64 window = 0;
        for (int i = 0; i < std::min(n, kCodeLength); ++i)
            window = window * m_base + text[i].unicode() + 1;
        for (int i = 0; i + kCodeLength <= n; ++i) {
            if (text[i] == u'|')
                push(window, i);
            if (i + kCodeLength < n)
                window = (window - (quint64(text[i].unicode()) + 1) * top) * m_base + text[i + kCodeLength].unicode() + 1;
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
    // The hash of the ten characters from node, or false when the text holds fewer.
    bool codeHash(int node, quint64 *hash) const
    {
        quint64 h = 0;
        for (int k = 0; k < kCodeLength; ++k, node = m_list.next(node)) {
            if (node == m_list.end())
                return false;
            h = h * m_base + m_list.at(node).unicode() + 1;
        }
        *hash = h;
        return true;
    }

    void index(int node)
    {
        quint64 hash = 0;
        if (codeHash(node, &hash))
            push(hash, node);
    }

    void push(quint64 hash, int node)
    {
        ++t_looks;
        int &head = m_heads.slot(hash);
        m_entryNode.push_back(node);
        m_entryNext.push_back(head);
        head = int(m_entryNode.size()) - 1;
    }

    bool matches(int node, const char16_t *code) const
    {
        for (int k = 0; k < kCodeLength; ++k, node = m_list.next(node)) {
            if (node == m_list.end() || m_list.at(node).unicode() != code[k])
                return false;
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
        char16_t code[kCodeLength];
        quint64 hash = 0;
        codeHash(m_front, &hash);
        for (int k = 0, node = m_front; k < kCodeLength; ++k, node = m_list.next(node))
            code[k] = m_list.at(node).unicode();
        std::vector<int> starts{m_front};
        std::vector<int> others;   // places of other codes with the same hash
        const int chain = m_heads.take(hash);
        if (chain >= 0) {
            for (int e = chain; e >= 0; e = m_entryNext[size_t(e)]) {
                ++t_looks;
                const int node = m_entryNode[size_t(e)];
                if (!m_list.alive(node))
                    continue;
                quint64 now = 0;
                if (matches(node, code))
                    starts.push_back(node);
                else if (codeHash(node, &now) && now == hash)
                    others.push_back(node);
            }
        }
        std::sort(others.begin(), others.end());
        others.erase(std::unique(others.begin(), others.end()), others.end());
        for (const int node : others)
            push(hash, node);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        std::vector<std::pair<int, int>> cuts;   // first and last node
        int lastCut = -1;
        for (const int node : starts) {
            if (node <= lastCut || !m_list.alive(node) || !matches(node, code))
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
    quint64 m_base;
    // By hash: its last entry (-1: none), in open addressing.
    class Heads
    {
    public:
        Heads() : m_keys(workspace().headKeys), m_heads(workspace().heads)
        {
            m_keys.assign(1024, 0);
            m_heads.assign(1024, kFree);
        }

        int &slot(quint64 hash)
        {
            if (2 * (m_used + 1) > m_keys.size())
                grow();
            size_t i = at(hash);
            while (m_heads[i] >= -1 && m_keys[i] != hash)
                i = (i + 1) & (m_keys.size() - 1);
            if (m_heads[i] < -1) {
                m_keys[i] = hash;
                m_heads[i] = -1;
                ++m_used;
            }
            return m_heads[i];
        }
        // The chain of the hash, which is then empty: -1 when none.
        int take(quint64 hash)
        {
            for (size_t i = at(hash);; i = (i + 1) & (m_keys.size() - 1)) {
                if (m_heads[i] < -1)
                    return -1;
                if (m_keys[i] == hash)
                    return std::exchange(m_heads[i], -1);
            }
        }

    private:
        static constexpr int kFree = -2;
        size_t at(quint64 hash) const { return size_t((hash * 0x9E3779B97F4A7C15ull) >> 32) & (m_keys.size() - 1); }
        void grow()
        {
            std::vector<quint64> keys(2 * m_keys.size());
            std::vector<int> heads(keys.size(), kFree);
            keys.swap(m_keys);
            heads.swap(m_heads);
            for (size_t j = 0; j < keys.size(); ++j) {
                if (heads[j] < -1)
                    continue;
                size_t i = at(keys[j]);
                while (m_heads[i] >= -1)
                    i = (i + 1) & (m_keys.size() - 1);
                m_keys[i] = keys[j];
                m_heads[i] = heads[j];
            }
        }
        std::vector<quint64> &m_keys;
        std::vector<int> &m_heads;
        size_t m_used = 0;
    };

    std::vector<int> &m_entryNode;
    std::vector<int> &m_entryNext;   // the entry before, or -1
    Heads m_heads;
    int m_front = 0;    // the first "|"
    int m_before = 0;   // characters before the front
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
    // A quick look first: a text that is not plain fails at its first such segment, which may
    // be the last.
    if (!forEachSegment(text, [](qsizetype, qsizetype, qsizetype) {}))
        return std::nullopt;
    QList<QStringView> order;
    QHash<QStringView, int> counts;
    forEachSegment(text, [&](qsizetype, qsizetype open, qsizetype close) {
        if (open < 0)
            return;
        const QStringView tag = QStringView(text).mid(open, close - open + 1);
        int &count = counts[tag];
        if (count++ == 0)
            order << tag;
    });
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

// Reads the text segment by segment into `stack`: by hash while the segments look at no more
// than kLookBudget places or steps a character, and past that (or when forced) again with the
// automata of the pieces. Pieces made from the text are made again from none for that.
void readSegments(std::optional<SegmentStack> &stack, Pieces &pieces, QStringView text, Marks marks, quint64 base,
                  bool fromText, bool keepSteps)
{
    if (!g_forcedAutomaton.load(std::memory_order_relaxed)) {
        stack.emplace(text, marks, &pieces, base, fromText, keepSteps);
        if (stack->run(kLookBudget * text.size() + 8 * 1024))
            return;
        stack.reset();
        if (fromText)
            pieces.clear();
    }
    stack.emplace(text, marks, &pieces, base, fromText, keepSteps, true);
    stack->run();
}

} // namespace

QString TextCleaning::removeTags(const QString &text)
{
    t_looks = 0;
    if (!text.contains(QLatin1Char('<')))
        return text;
    if (std::optional<QString> simple = removeLoneTags(text))
        return *simple;
    const WorkspaceRelease release;
    const quint64 base = hashBase();
    Pieces pieces;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('>'), open);
        if (close < 0) {
            const QString tag = text.mid(open) + QLatin1Char('>');
            pieces.addStep(tag, hashOf(tag, base));
            break;
        }
        const QStringView tag = QStringView(text).mid(open, close - open + 1);
        pieces.addStep(tag, hashOf(tag, base));
        pos = close;
    }
    std::optional<SegmentStack> stack;
    readSegments(stack, pieces, text, Marks::Angle, base, false, false);
    return stack->text();
}

QStringList TextCleaning::takeValueTags(const QString &text)
{
    t_looks = 0;
    static const QString valueTag = QStringLiteral("<Value");
    if (!text.contains(valueTag))
        return {};
    if (std::optional<QStringList> simple = loneValueTags(text))
        return *simple;
    const WorkspaceRelease release;
    const quint64 base = hashBase();
    Pieces pieces;
    pieces.reserve(text.count(QLatin1Char('<')), text.size());
    std::optional<SegmentStack> stack;
    readSegments(stack, pieces, text, Marks::Angle, base, true, true);
    const int taken = firstStepWithout(text, stack->removedAt(), pieces.steps(), valueTag) - 1;
    QStringList tags;
    tags.reserve(taken);
    for (int step = 1; step <= taken; ++step)
        tags << pieces.text(pieces.pieceAt(step)).toString();
    return tags;
}

QString TextCleaning::removeTenCharCodes(const QString &text, bool keepCodeAtEnd)
{
    t_looks = 0;
    if (!text.contains(QLatin1Char('|')))
        return text;
    if (std::optional<QString> simple = removeLoneCodes(text, keepCodeAtEnd))
        return *simple;
    const WorkspaceRelease release;
    return CodedText(text, hashBase()).run(keepCodeAtEnd);
}

QString TextCleaning::removeHiddenSpans(const QString &text)
{
    t_looks = 0;
    if (!text.contains(QLatin1String("|p")))
        return text;
    if (std::optional<QString> simple = removeLoneSpans(text))
        return *simple;
    const WorkspaceRelease release;
    const quint64 base = hashBase();
    Pieces pieces;
    pieces.reserve(text.count(QLatin1String("|p")), text.size());
    std::optional<SegmentStack> stack;
    readSegments(stack, pieces, text, Marks::Span, base, true, false);
    return stack->text();
}

void TextCleaning::testing::forceHashBase(quint64 base)
{
    g_forcedBase.store(base, std::memory_order_relaxed);
}

qint64 TextCleaning::testing::looksOfLastCall()
{
    return t_looks;
}

qint64 TextCleaning::testing::keptBufferBytes()
{
    return workspace().keptBytes();
}

void TextCleaning::testing::forceTagAutomaton(bool on)
{
    g_forcedAutomaton.store(on, std::memory_order_relaxed);
}
