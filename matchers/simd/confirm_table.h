// Exact confirmation for the SIMD filters (Teddy, FDR, DFC). A filter names
// a start offset and a set of groups (buckets, length classes) whose keys
// may begin there; each group's ConfirmTable then says which of its keys
// really do, and ReportAt reports them all, by index ascending.
//
// A ConfirmTable is the hashed confirm table of FDR (Wang et al., NSDI 2019,
// section 4): the first P bytes at the start (P = the group's shortest key,
// at most 8) are hashed by multiply-shift into a power-of-two slot array;
// a slot lists its records in index order. A record holds the key's first
// min(length, 8) bytes as a little-endian word with a byte mask, so most
// candidates end after one AND and compare, and only longer keys compare
// their tail bytes. Tables are built at Init and only read by Scan.
//
// Build side: ConfirmTable::Build. Run side: ConfirmTable::First/Next,
// ReportAt.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"

// One key of a group.
struct ConfirmRecord {
    uint64_t head;  // the first min(length, 8) bytes, little-endian
    uint64_t mask;  // 0xff in each byte that head holds
    int32_t length;
    int32_t index;  // the key's index in the set
    uint32_t tail;  // offset of bytes 8.. in the table's byte pool
    uint32_t pad;
};

// Where a walk over one slot stands: the loaded word at the start, the bytes
// left in the text from it, and the current record.
struct ConfirmCursor {
    uint64_t word;
    long long left;
    const ConfirmRecord* at;
    const ConfirmRecord* end;
    const unsigned char* pool;  // the table's tail bytes
};

// Up to 8 bytes at p, of which only left (> 0) may be read; zeros past them.
inline uint64_t LoadUpTo8(const unsigned char* p, long long left) {
    uint64_t w = 0;
    std::memcpy(&w, p, left >= 8 ? 8 : static_cast<size_t>(left));
    return w;
}

class ConfirmTable {
public:
    // The keys ids[0..n) of the set (lengths, patterns), ids ascending.
    // False when memory runs out.
    bool Build(const int* ids, int n, const int* lengths, unsigned char* const* patterns);

    // The bytes the table holds: 4 per slot and one, 32 per record, and the
    // tail bytes of keys longer than 8 bytes.
    long long Bytes() const;

    bool Empty() const { return m_records.empty(); }

    // Positions c at the first record matching at text[s..n); false when
    // none does.
    bool First(const unsigned char* text, long long n, long long s, ConfirmCursor& c) const {
        const long long left = n - s;
        if (left < m_prefix || left <= 0) {
            // Only an empty key can match at or after the end; it never
            // reaches here with left <= 0 (starts lie inside the text).
            return false;
        }
        c.word = left >= 8 ? Load8(text + s) : LoadUpTo8(text + s, left);
        c.left = left;
        const uint32_t slot = static_cast<uint32_t>(((c.word & m_prefixMask) * kMultiplier) >> m_shift);
        c.at = m_records.data() + m_slots[slot];
        c.end = m_records.data() + m_slots[slot + 1];
        c.pool = m_pool.data();
        return Advance(text + s, c);
    }

    // Moves c past its record to the next one matching (in the table that
    // First positioned it in); false when none.
    static bool Next(const unsigned char* textAtStart, ConfirmCursor& c) {
        ++c.at;
        return Advance(textAtStart, c);
    }

private:
    static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

    static uint64_t Load8(const unsigned char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }

    static bool Advance(const unsigned char* p, ConfirmCursor& c) {
        for (; c.at != c.end; ++c.at) {
            const ConfirmRecord& r = *c.at;
            if ((c.word & r.mask) != r.head || r.length > c.left) continue;
            if (r.length <= 8 || std::memcmp(p + 8, c.pool + r.tail, static_cast<size_t>(r.length - 8)) == 0)
                return true;
        }
        return false;
    }

    int m_prefix = 0;  // bytes every key of the group has, at most 8
    uint64_t m_prefixMask = 0;
    int m_shift = 63;  // 64 - log2(slot count)
    std::vector<uint32_t> m_slots;  // slot count + 1 offsets into m_records
    std::vector<ConfirmRecord> m_records;
    std::vector<unsigned char> m_pool;
};

// What the filters' Init and Scan share around their tables.

// Builds tables[g] from the keys groups[g] (index ascending) for g < count,
// and adds to bytes what every non-empty group's table holds (an empty group
// is never named by a candidate). False when memory runs out; may also throw
// std::bad_alloc.
bool BuildConfirmTables(const std::vector<int>* groups, size_t count, const int* lengths,
                        unsigned char* const* patterns, std::vector<ConfirmTable>& tables, long long& bytes);

// An Init figure: bytes, or INT_MAX for more.
inline int InitFigure(long long bytes) { return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes); }

// What a scan needs to report a candidate: the text, the callback and the
// group tables a candidate's bits name (bit g: tables[g]).
struct ConfirmReporter {
    const unsigned char* text;
    long long n;
    MatchCallback callback;
    void* userData;
    const ConfirmTable* tables;

    // Reports every key of the groups in `groups` (at most 16) that occurs
    // at s, by index ascending. False when the callback asked to stop.
    bool ReportAt(long long s, uint32_t groups) const {
        if ((groups & (groups - 1)) == 0) return ReportOne(s, tables[__builtin_ctz(groups)]);
        return ReportMerged(s, groups);
    }

private:
    bool ReportOne(long long s, const ConfirmTable& t) const {
        ConfirmCursor c;
        for (bool ok = t.First(text, n, s, c); ok; ok = ConfirmTable::Next(text + s, c))
            if (!Call(c.at->index, s)) return false;
        return true;
    }

    // Several groups: each one's matches come by index ascending, so a merge
    // of at most 16 cursors gives the order without a buffer.
    bool ReportMerged(long long s, uint32_t groups) const;

    bool Call(int index, long long s) const {
        return callback == nullptr || callback(index, static_cast<int>(s), userData) >= 0;
    }
};

// A filter's Scan: filter(reporter) runs the filter over the whole text and
// reports its candidates, false when the callback stopped it. Returns length
// after a whole scan (0 for an empty text), 0 after a stop; a filter that is
// not ready (no keys) reads nothing and returns length.
template <class Filter>
int ScanConfirmed(unsigned char* text, int length, MatchCallback callback, void* userData, bool ready,
                  const std::vector<ConfirmTable>& tables, Filter&& filter) {
    if (length <= 0) return 0;
    if (!ready) return length;
    const ConfirmReporter r{text, length, callback, userData, tables.data()};
    return filter(r) ? length : 0;
}
