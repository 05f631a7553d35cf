/*
 * Finds keys by successive filters: a byte table over the two bytes at a position, then a bit
 * filter for each length class, then the exact confirm tables. Init fills them from the keys'
 * first bytes, and the scan looks them up from the text through the same Two and ClassIndex, so a
 * change to either function moves both sides together. ScalarFrom visits positions in ascending
 * order, by eights, then singly, then over a padded copy, which gives the reports their order.
 */
#include "matchers/simd/dfc.h"

#include <algorithm>
#include <cstring>
#include <new>


namespace {

inline int ClassOf(int length) { return length < 2 ? 0 : length < 4 ? 1 : length < 8 ? 2 : 3; }

// On a little-endian machine the first byte is the low one, which Init relies on when it builds
// p[0] | next << 8.
inline uint32_t Two(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint64_t Eight(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The 16-bit index of class c's filter for the 8 bytes w at a position.
inline uint32_t ClassIndex(int c, uint64_t w) {
    switch (c) {
        case 1: return static_cast<uint32_t>(w & 0xffff);
        // Only the low four bytes take part, so text after a 4-byte key cannot change its index.
        case 2: return (static_cast<uint32_t>(w) * 0x9E3779B1u) >> 16;
        default: return static_cast<uint32_t>((w * 0x9E3779B97F4A7C15ull) >> 48);
    }
}

// The upper bits pick the word and the low five the bit: 0x1234 is bit 20 of word 145.
inline bool Has(const uint32_t* bits, uint32_t v) { return (bits[v >> 5] >> (v & 31) & 1) != 0; }
inline void Set(uint32_t* bits, uint32_t v) { bits[v >> 5] |= 1u << (v & 31); }

// --- Run side ---------------------------------------------------------------

// The classes whose filters pass at s, w holding the 8 bytes there (zeros
// past the text). Class 0 passes with the first filter.
inline uint32_t Classes(const DfcTables& t, uint64_t w) {
    uint32_t groups = t.classes & 1u;
    for (uint32_t c = t.classes & ~1u; c != 0; c &= c - 1) {
        const int k = __builtin_ctz(c);
        if (Has(t.classFilter[k].data(), ClassIndex(k, w))) groups |= 1u << k;
    }
    return groups;
}

// A position that passed the first filter, inside the text with 8 bytes
// readable.
inline bool Candidate(const DfcTables& t, const ConfirmReporter& r, long long s) {
    const uint32_t groups = Classes(t, Eight(r.text + s));
    // ReportAt needs at least one group, because it takes the lowest set bit and that is undefined
    // for zero.
    return groups == 0 || r.ReportAt(s, groups);
}

// Positions from pos on, the last 8 over a zero-padded copy.
bool ScalarFrom(const DfcTables& t, const ConfirmReporter& r, long long pos) {
    const unsigned char* text = r.text;
    const long long n = r.n;
    const uint8_t* f = t.first.data();
    // Eight positions a step, one branch for the eight.
    for (; pos + 16 <= n; pos += 8) {
        uint32_t pass = 0;
        // Entries must be exactly 0 or 1, as each is shifted into its own bit of pass; taking the
        // lowest bit first keeps positions ascending.
        for (int i = 0; i < 8; ++i) pass |= static_cast<uint32_t>(f[Two(text + pos + i)]) << i;
        for (; pass != 0; pass &= pass - 1)
            if (!Candidate(t, r, pos + __builtin_ctz(pass))) [[unlikely]]
                return false;
    }
    for (; pos + 8 <= n; ++pos)
        if (f[Two(text + pos)] != 0 && !Candidate(t, r, pos)) return false;
    // At most 7 bytes are left, so the last eight-byte load starts at offset 6 and stays within
    // the 16. Padding zeros may pass a filter as key bytes, but the confirm table checks the real
    // text and rejects keys longer than what is left.
    unsigned char pad[16] = {};
    if (pos < n) std::memcpy(pad, text + pos, static_cast<size_t>(n - pos));
    for (long long s = pos; s < n; ++s) {
        const unsigned char* p = pad + (s - pos);
        if (f[Two(p)] == 0) continue;
        const uint32_t groups = Classes(t, Eight(p));
        if (groups != 0 && !r.ReportAt(s, groups)) return false;
    }
    return true;
}

}  // namespace

CDFC::CDFC() = default;
CDFC::~CDFC() = default;

int CDFC::Init(int count, int* lengths, unsigned char** patterns) {
    m_count = 0;
    m_classes.clear();
    if (!Readable(count, lengths, patterns)) return -1;
    long long bytes = 65536;
    try {
        m_tables.first.assign(65536, 0);
        m_tables.classes = 0;
        std::vector<int> members[DfcTables::kClasses];
        // Pushing i in ascending order gives the confirm tables the ascending ids that their
        // report order depends on.
        for (int i = 0; i < count; ++i) members[ClassOf(lengths[i])].push_back(i);
        for (int c = 0; c < DfcTables::kClasses; ++c) {
            m_tables.classFilter[c].clear();
            if (members[c].empty()) continue;
            m_tables.classes |= 1u << c;
            if (c > 0) {
                m_tables.classFilter[c].assign(2048, 0);
                bytes += 8192;
            }
        }
        for (int i = 0; i < count; ++i) {
            const unsigned char* p = patterns[i];
            const int c = ClassOf(lengths[i]);
            if (lengths[i] == 0) {
                std::fill(m_tables.first.begin(), m_tables.first.end(), 1);
            } else if (lengths[i] == 1) {
                // Any byte may follow a one-byte key: 0x61 sets 0x0061, 0x0161 and so on to
                // 0xff61.
                for (uint32_t next = 0; next < 256; ++next) m_tables.first[p[0] | next << 8] = 1;
            } else {
                m_tables.first[Two(p)] = 1;
            }
            if (c > 0) {
                uint64_t w = 0;
                std::memcpy(&w, p, static_cast<size_t>(std::min(lengths[i], 8)));
                Set(m_tables.classFilter[c].data(), ClassIndex(c, w & (c == 1 ? 0xffffull : c == 2 ? 0xffffffffull : ~0ull)));
            }
        }
        if (!BuildConfirmTables(members, DfcTables::kClasses, lengths, patterns, m_classes, bytes)) return -1;
    } catch (const std::bad_alloc&) {
        m_classes.clear();
        return -1;
    }
    // Set last, so that after a failed Init the count is still 0 and Scan leaves the half-built
    // tables alone.
    m_count = count;
    return InitFigure(bytes);
}

int CDFC::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    return ScanConfirmed(text, length, callback, userData, m_count != 0, m_classes,
                         [this](const ConfirmReporter& r) { return ScalarFrom(m_tables, r, 0); });
}
