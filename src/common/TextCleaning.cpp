#include "TextCleaning.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <climits>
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
// block; on the hostile shapes known it stays a few look-ups per segment.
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
    std::vector<int> firstAt;
    std::vector<char> flags;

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
        trim(firstAt);
        trim(flags);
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
    SegmentStack(QStringView text, Marks marks, Pieces *pieces, quint64 base, bool fromText, bool keepSteps)
        : m_text(text), m_marks(marks), m_pieces(pieces), m_base(base), m_fromText(fromText),
          m_keepSteps(keepSteps), m_work(workspace()),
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
    }

    void run()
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
        }
        segment(from, n, false);
    }

    QString text() const
    {
        QString out = m_done;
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
        m_hash.resize(size_t(size) + 1);
        if (m_keepSteps)
            m_origin.resize(size_t(size));
        const int reach = m_marks == Marks::Angle ? 0 : 1;
        while (!m_opens.empty() && m_opens.back() + reach >= size)
            m_opens.pop_back();
    }

    // The segment whose own characters start at `own` on the stack and end on its top: cut it
    // at the first step whose piece it then ends with, or leave it for good.
    void settle(int own)
    {
        std::vector<std::pair<int, int>> excluded;   // (start, piece) found to collide
        while (true) {
            const Best best = search(own, excluded);
            if (best.piece >= 0) {
                if (!sameText(best.start, best.piece)) {
                    excluded.emplace_back(best.start, best.piece);
                    continue;
                }
                cut(int(best.step), best.start, own);
                return;
            }
            if (m_fromText && !m_opens.empty()) {
                // Nothing before it is left to cut: its first opening mark is the text's first.
                const int start = m_opens.front();
                const QStringView piece(reinterpret_cast<const QChar *>(m_chars.data()) + start, top() - start);
                cut(m_pieces->addStep(piece, hashOfRange(start, top())), start, own);
                return;
            }
            // Never cut: nothing before it can change any more.
            m_done.append(reinterpret_cast<const QChar *>(m_chars.data()), qsizetype(m_chars.size()));
            m_chars.clear();
            m_hash.resize(1);
            m_origin.clear();
            m_opens.clear();
            m_blocks.clear();
            return;
        }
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

        if (bySteps <= byOpens && bySteps <= byLengths) {
            for (int step = after + 1; step <= last; ++step) {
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
            for (auto it = opensFrom; it != opensTo && qint64(after) + 1 < best->step; ++it)
                tryAt(*it);
        } else {
            for (auto it = lengthsFrom; it != lengthsTo && qint64(after) + 1 < best->step; ++it) {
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
    }

    QStringView m_text;
    Marks m_marks;
    Pieces *m_pieces;
    quint64 m_base;
    bool m_fromText;
    bool m_keepSteps;
    Workspace &m_work;
    QString m_done;                   // left for good
    std::vector<char16_t> &m_chars;   // the stack
    std::vector<quint64> &m_hash;     // m_hash[i]: hash of the stack's first i characters
    std::vector<int> &m_origin;       // by stack character: its place in the text
    std::vector<int> &m_opens;        // the opening marks on the stack, increasing
    std::vector<Block> m_blocks;      // bottom to top; steps decrease upwards
    std::vector<int> &m_removedAt;
};

// The first step before which the text no longer holds `word`, given the step that removed each
// character (0: none); steps + 1 when it holds it before every step. The removals are made again
// step by step on a list of the characters, counting the occurrences around each.
int firstStepWithout(QStringView text, const std::vector<int> &removedAt, int steps, QStringView word)
{
    Workspace &work = workspace();
    const int n = int(text.size());
    const int w = int(word.size());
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
    const auto spells = [&](int node) {
        for (int k = 0; k < w; ++k, node = next[size_t(node)]) {
            if (node == head || text[node] != word[k])
                return false;
        }
        return true;
    };
    // flags: bit 0, an occurrence starts here; bit 1, removed.
    std::vector<char> &flags = work.flags;
    flags.assign(size_t(n), 0);
    int count = 0;
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        flags[size_t(at)] = 1;
        ++count;
    }
    std::vector<int> &firstAt = work.firstAt;
    std::vector<int> &nextAt = work.nextAt;
    firstAt.assign(size_t(steps) + 1, -1);
    nextAt.resize(size_t(n));
    for (int i = n - 1; i >= 0; --i) {
        const int step = removedAt[size_t(i)];
        if (step > 0 && step <= steps) {
            nextAt[size_t(i)] = firstAt[size_t(step)];
            firstAt[size_t(step)] = i;
        }
    }
    std::vector<int> lefts;
    for (int step = 1; step <= steps; ++step) {
        if (count == 0)
            return step;
        lefts.clear();
        for (int i = firstAt[size_t(step)]; i >= 0; i = nextAt[size_t(i)]) {
            int node = i;
            for (int k = 0; k < w && node != head; ++k, node = prev[size_t(node)]) {
                if (flags[size_t(node)] & 1) {
                    flags[size_t(node)] &= ~1;
                    --count;
                }
            }
            lefts.push_back(prev[size_t(i)]);
            next[size_t(prev[size_t(i)])] = next[size_t(i)];
            prev[size_t(next[size_t(i)])] = prev[size_t(i)];
            flags[size_t(i)] |= 2;
        }
        for (const int left : lefts) {
            if (left == head || (flags[size_t(left)] & 2))
                continue;
            int node = left;
            for (int k = 0; k < w && node != head; ++k, node = prev[size_t(node)]) {
                if (!(flags[size_t(node)] & 1) && spells(node)) {
                    flags[size_t(node)] |= 1;
                    ++count;
                }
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
        : m_text(text), m_end(int(text.size())), m_next(size_t(m_end) + 1), m_prev(size_t(m_end) + 1),
          m_alive(size_t(m_end), 1)
    {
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
    std::vector<int> m_next;
    std::vector<int> m_prev;
    std::vector<char> m_alive;
};

// The places where each code (by its exact ten characters) may start. A place goes stale when
// a removal changes the ten characters after it; it is then indexed again under its new code,
// and the stale entry is dropped when its old code is taken.
class CodedText
{
public:
    static constexpr int kCodeLength = 10;

    explicit CodedText(QStringView text) : m_list(text)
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
    // The ten characters from node, if the text holds that many.
    std::optional<QString> codeAt(int node) const
    {
        QString code;
        code.reserve(kCodeLength);
        for (int k = 0; k < kCodeLength; ++k, node = m_list.next(node)) {
            if (node == m_list.end())
                return std::nullopt;
            code.append(m_list.at(node));
        }
        return code;
    }

    void index(int node)
    {
        if (std::optional<QString> code = codeAt(node))
            m_index[*code].push_back(node);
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
        const QString code = *codeAt(m_front);
        std::vector<int> starts = m_index.take(code);
        starts.push_back(m_front);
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
    QHash<QString, std::vector<int>> m_index;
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
    SegmentStack stack(text, Marks::Angle, &pieces, base, false, false);
    stack.run();
    return stack.text();
}

QStringList TextCleaning::takeValueTags(const QString &text)
{
    static const QString valueTag = QStringLiteral("<Value");
    if (!text.contains(valueTag))
        return {};
    if (std::optional<QStringList> simple = loneValueTags(text))
        return *simple;
    const WorkspaceRelease release;
    Pieces pieces;
    SegmentStack stack(text, Marks::Angle, &pieces, hashBase(), true, true);
    stack.run();
    const int taken = firstStepWithout(text, stack.removedAt(), pieces.steps(), valueTag) - 1;
    QStringList tags;
    tags.reserve(taken);
    for (int step = 1; step <= taken; ++step)
        tags << pieces.text(pieces.pieceAt(step)).toString();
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
    const WorkspaceRelease release;
    Pieces pieces;
    SegmentStack stack(text, Marks::Span, &pieces, hashBase(), true, false);
    stack.run();
    return stack.text();
}

void TextCleaning::testing::forceHashBase(quint64 base)
{
    g_forcedBase.store(base, std::memory_order_relaxed);
}
