// The block-shift construction shared by the Wu-Manber matchers (CWM, CIWM):
// pattern records aligned on their last byte, a SHIFT table and a HASH table
// of record chains, both indexed by the hash of a 3-byte block, and the scan
// that walks them. The two matchers differ only in the hash policy (how many
// low bits of each byte count), in the default shift with its prefix rules
// (CIWM's own) and in their reaction to a negative callback result.
//
// Build side: LoadBlockPatterns, LowerBlockShifts, BuildBlockChains,
// BlockShiftFigure. Run side: BlockShiftScan.
#pragma once

#include <climits>
#include <cstdlib>

#include "core/pattern_matcher/pattern_matcher.h"
#include "core/verify_chain.h"
#include "core/le_words.h"
#include "util/tool.h"

struct WMPattern {
    unsigned char* text;  // private copy, length + 1 bytes
    int length;
    int index;
    WMPattern* next;  // next pattern with the same last-block hash
};

// Hash of the block x[e-2], x[e-1], x[e]: the low kBitsPerByte bits of each
// byte, the last byte highest. Bytes that agree in those bits hash alike;
// the full comparison separates them.
template <int kBitsPerByte>
struct BlockHashPolicy {
    static constexpr int kTableSize = 1 << (3 * kBitsPerByte);
    static constexpr unsigned kMask = (1u << kBitsPerByte) - 1;

    static unsigned Of(const unsigned char* x, long long e) {
        return ((x[e] & kMask) << (2 * kBitsPerByte)) | ((x[e - 1] & kMask) << kBitsPerByte) | (x[e - 2] & kMask);
    }
    // The same from LoadLE32(x + e - 2), whose fourth byte is ignored: one
    // load where the text may be read one byte past e.
    static unsigned OfWord(uint32_t w) {
        return ((w >> (16 - 2 * kBitsPerByte)) & (kMask << (2 * kBitsPerByte))) |
               ((w >> (8 - kBitsPerByte)) & (kMask << kBitsPerByte)) | (w & kMask);
    }
};

// Frees every record's copy and the record array; leaves an empty set.
inline void FreeBlockPatterns(WMPattern*& records, int& patternCount) {
    if (records != nullptr) {
        for (int i = 0; i < patternCount; ++i) CTool::BuffFree(records[i].text);
        std::free(records);
        records = nullptr;
    }
    patternCount = 0;
}

// What CWM and CIWM hold: the two tables of their hash's width inside the
// object, the records the chains link and the shortest length. Each fills
// the tables and scans in its own file.
template <int kBitsPerByte>
class CBlockShiftMatcher : public CPatternMatcher {
public:
    ~CBlockShiftMatcher() override { Clear(); }
    void Clear() { FreeBlockPatterns(m_records, m_patternCount); }

protected:
    using Hash = BlockHashPolicy<kBitsPerByte>;
    static constexpr int kTableSize = Hash::kTableSize;
    static unsigned BlockHash(const unsigned char* x, long long e) { return Hash::Of(x, e); }

    unsigned char m_shift[kTableSize];
    WMPattern* m_hash[kTableSize];
    WMPattern* m_records = nullptr;
    int m_minLen = 0;
    int m_patternCount = 0;
};

// Records in index order with private copies, and the shortest length.
// -1 for an empty set, null arrays, a pattern shorter than one block (the
// hash reads two bytes before a block's last byte) or a failed allocation;
// the set is then empty.
inline int LoadBlockPatterns(int count, const int* lengths, unsigned char* const* patterns, WMPattern*& records,
                             int& patternCount, int& minLen) {
    if (count < 1 || lengths == nullptr || patterns == nullptr) return -1;
    for (int i = 0; i < count; ++i)
        if (lengths[i] < 3) return -1;

    records = static_cast<WMPattern*>(std::calloc(static_cast<size_t>(count), sizeof(WMPattern)));
    if (records == nullptr) return -1;
    patternCount = count;
    minLen = INT_MAX;
    for (int i = 0; i < count; ++i) {
        WMPattern& r = records[i];
        r.index = i;
        r.next = nullptr;
        r.length = lengths[i];
        r.text = CTool::BuffCopy(patterns[i], lengths[i]);
        if (r.text == nullptr) {
            FreeBlockPatterns(records, patternCount);  // nothing a later Scan could walk
            return -1;
        }
        if (r.length < minLen) minLen = r.length;
    }
    return 0;
}

// A value capped to what an 8-bit shift entry holds.
inline unsigned char CapShift(int v) { return static_cast<unsigned char>(v < 255 ? v : 255); }

// The part of the SHIFT table every variant shares, over the defaults
// already in shift: 0 for each pattern's last block, and each block inside a
// pattern lowered to its distance l from the pattern's last byte. Blocks
// ending at offsets 0 and 1 do not exist; distances above 255 never lower an
// 8-bit entry.
template <class Hash>
void LowerBlockShifts(unsigned char* shift, const WMPattern* records, int count) {
    for (int i = 0; i < count; ++i) shift[Hash::Of(records[i].text, records[i].length - 1)] = 0;
    for (int i = 0; i < count; ++i) {
        const WMPattern& r = records[i];
        const int top = r.length - 3 < 255 ? r.length - 3 : 255;
        for (int l = 1; l <= top; ++l) {
            unsigned char& s = shift[Hash::Of(r.text, r.length - 1 - l)];
            if (s > l) s = static_cast<unsigned char>(l);
        }
    }
}

// The HASH table: every head null, then each record on the chain of its last
// block's hash, in ascending index. Prepending from the highest index gives
// the same lists as appending at the tail, without walking them.
template <class Hash>
void BuildBlockChains(WMPattern** heads, WMPattern* records, int count) {
    for (int h = 0; h < Hash::kTableSize; ++h) heads[h] = nullptr;
    for (int i = count - 1; i >= 0; --i) {
        WMPattern& r = records[i];
        WMPattern*& head = heads[Hash::Of(r.text, r.length - 1)];
        r.next = head;
        head = &r;
    }
}

// count * (lengths[0] + 16) + the bytes of both tables.
inline long long BlockShiftFigure(int count, const int* lengths, long long tableBytes) {
    return static_cast<long long>(count) * (static_cast<long long>(lengths[0]) + 16) + tableBytes;
}

// The window walk: the window's last byte p starts at minLen - 1; a non-zero
// shift moves p on, a zero shift compares the chain of the block's hash, in
// chain order, as patterns ending at p, then moves p on by one. Returns the
// number of windows examined. With kStopOnNegative a negative callback result
// ends the scan at once and the result is 0; otherwise it is ignored.
//
// Each step waits for the shift the previous one loaded, so one walk leaves
// the processor idle. Long texts are walked in rounds of kBlockLanes lanes at
// once, each over a segment of kBlockSegment bytes: lane 0 continues the walk,
// the others start at their segment's first byte. Walks that meet at one
// window go on together, so once the walk coming from the left lands on a
// window the next lane examined, the rest of that lane's windows are the
// walk's own: their count is added and their zero-shift windows compared, in
// order. Until they meet, the walk steps on by itself. Reports, their order
// and the count are those of the single walk.
inline constexpr int kBlockLanes = 4;
inline constexpr int kBlockSegment = 2048;

template <class Hash, bool kStopOnNegative>
class BlockShiftWalk {
public:
    BlockShiftWalk(const unsigned char* shift, WMPattern* const* heads, const unsigned char* text, int length,
                   MatchCallback callback, void* userData)
        : m_shift(shift), m_heads(heads), m_text(text), m_length(length), m_callback(callback), m_userData(userData) {}

    // Examines the window ending at p; false when the callback asked to stop.
    bool Step(long long& p, long long& n) const {
        ++n;
        const unsigned h = Hash::Of(m_text, p);
        const unsigned s = m_shift[h];
        if (s > 0) {
            p += s;
            return true;
        }
        const bool go = Compare(h, p);
        ++p;
        return go;
    }

    // Walks from p to the end of the text; false when stopped.
    bool Rest(long long& p, long long& n) const {
        while (p < m_length)
            if (!Step(p, n)) return false;
        return true;
    }

    // Walks from p in rounds of lanes while a whole round fits the text.
    bool Lanes(long long& p, long long& n) const {
        constexpr long long kRound = static_cast<long long>(kBlockLanes) * kBlockSegment;
        while (m_length - p >= 2 * kRound)
            if (!Round(p, n)) return false;
        return true;
    }

private:
    // Lanes check their segment's end every kCheckEvery steps, so one may
    // walk up to kCheckEvery - 1 windows past it: still its own walk.
    static constexpr int kCheckEvery = 4;

    struct Lane {
        long long p;  // the next window end to examine
        int windows, hits;
        int32_t window[kBlockSegment + kCheckEvery];  // window ends examined, ascending
        int32_t hit[kBlockSegment + kCheckEvery];     // those with a zero shift
    };

    // The patterns of hash h's chain that end at p; false when stopped.
    bool Compare(unsigned h, long long p) const {
        for (const WMPattern* r = m_heads[h]; r != nullptr; r = r->next) {
            const long long start = p - r->length + 1;
            if (start < 0 || !PatternAt(m_text + start, r->text, r->length) || m_callback == nullptr) continue;
            const int answer = m_callback(r->index, static_cast<int>(start), m_userData);
            if (kStopOnNegative && answer < 0) return false;
        }
        return true;
    }

    // Walks every lane through its segment [start, start + kBlockSegment).
    // The lanes' positions and counts stay in locals, which the compiler
    // keeps in registers, so each walk's chain is load, hash, load, add. The
    // text is read up to 255 * kCheckEvery bytes past the last segment.
    void WalkLanes(Lane* lanes, long long start) const {
        long long p[kBlockLanes], end[kBlockLanes];
        int windows[kBlockLanes], hits[kBlockLanes];
        for (int j = 0; j < kBlockLanes; ++j) {
            p[j] = start + static_cast<long long>(j) * kBlockSegment;
            end[j] = p[j] + kBlockSegment;
            windows[j] = hits[j] = 0;
        }
        auto step = [&](int j) {
            const long long q = p[j];
            const unsigned s = m_shift[Hash::OfWord(LoadLE32(m_text + q - 2))];
            lanes[j].window[windows[j]++] = static_cast<int32_t>(q);
            if (s == 0) lanes[j].hit[hits[j]++] = static_cast<int32_t>(q);
            p[j] = q + (s == 0 ? 1 : s);
        };
        // In step while every lane is inside its segment, then each alone.
        for (;;) {
            bool inside = true;
#pragma GCC unroll 8
            for (int j = 0; j < kBlockLanes; ++j) inside &= p[j] < end[j];
            if (!inside) break;
#pragma GCC unroll 4
            for (int k = 0; k < kCheckEvery; ++k)
#pragma GCC unroll 8
                for (int j = 0; j < kBlockLanes; ++j) step(j);
        }
        for (int j = 0; j < kBlockLanes; ++j) {
            while (p[j] < end[j]) step(j);
            lanes[j].p = p[j];
            lanes[j].windows = windows[j];
            lanes[j].hits = hits[j];
        }
    }

    // Compares the zero-shift windows of lane from window end `from` on.
    bool CompareHits(const Lane& lane, long long from) const {
        for (int k = 0; k < lane.hits; ++k)
            if (lane.hit[k] >= from && !Compare(Hash::Of(m_text, lane.hit[k]), lane.hit[k])) return false;
        return true;
    }

    bool Round(long long& p, long long& n) const {
        Lane lanes[kBlockLanes];
        WalkLanes(lanes, p);

        n += lanes[0].windows;
        if (!CompareHits(lanes[0], 0)) return false;
        p = lanes[0].p;
        for (int j = 1; j < kBlockLanes; ++j) {
            const Lane& lane = lanes[j];
            int k = 0;
            for (;;) {
                while (k < lane.windows && lane.window[k] < p) ++k;
                if (k < lane.windows && lane.window[k] == p) {
                    n += lane.windows - k;
                    if (!CompareHits(lane, p)) return false;
                    p = lane.p;
                    break;
                }
                // Every window of the lane lies behind p: either p is where
                // the lane stopped, or the walks never met and the lane's
                // work is lost.
                if (k == lane.windows && p >= lane.p) break;
                if (!Step(p, n)) return false;
            }
        }
        return true;
    }

    const unsigned char* m_shift;
    WMPattern* const* m_heads;
    const unsigned char* m_text;
    long long m_length;
    MatchCallback m_callback;
    void* m_userData;
};

template <class Hash, bool kStopOnNegative>
int BlockShiftScan(const unsigned char* shift, WMPattern* const* heads, int minLen, const unsigned char* text,
                   int length, MatchCallback callback, void* userData) {
    const BlockShiftWalk<Hash, kStopOnNegative> walk(shift, heads, text, length, callback, userData);
    // 64-bit window end: p + shift must not overflow near the largest length.
    long long p = minLen - 1;
    long long n = 0;
    if (!walk.Lanes(p, n) || !walk.Rest(p, n)) return 0;
    return static_cast<int>(n);
}
