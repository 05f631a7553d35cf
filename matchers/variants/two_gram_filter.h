// The filter shared by the Shift-Or 2-gram matchers (CSOG2, CImprSOG2). A
// window of m bytes (the shortest pattern length rounded down to a multiple of
// 4, at most 32) can hold an occurrence only where its 2-grams (byte pairs)
// occur at their offsets in some pattern; a window that passes is hashed (XOR
// of its little-endian 32-bit words) and must hit a 65,536-bit bitmap of
// folded hashes before its patterns are looked up. The two matchers differ
// only in that lookup (bisection over records sorted by hash, or a hash index)
// and in the wording of their refusal line.
//
// The 2-gram stage only chooses where to look, so it may pass more windows
// than the textbook Shift-Or automaton as long as it passes every window where
// a pattern occurs. It reads one 2-gram every `stride` bytes instead of every
// byte, and splits the patterns by length into a short and a long bucket, each
// with a filter window of its own (up to 8 and 10 bytes): the long patterns
// then fill several probes each even when one short pattern makes m small.
// Init picks the split and the stride that a cost model says are cheapest on
// random text; the windows verified, and so the reports, never depend on them.
//
// Build side: TwoGramWindow, BuildTwoGramFilter, SetHashFilter. Run side:
// TwoGramScan, HashFilterHas, WindowHash.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/pattern_matcher/pattern_matcher.h"
#include "core/le_words.h"

// XOR of the m / 4 little-endian 32-bit words at p.
inline uint32_t WindowHash(const unsigned char* p, int m) {
    uint32_t h = 0;
    for (int k = 0; k < m; k += 4) h ^= LoadLE32(p + k);
    return h;
}

inline uint32_t FoldHash(uint32_t h) { return (h ^ (h >> 16)) & 0xffffu; }

// The 2-gram at text[k]: the first byte is the low byte.
inline unsigned TwoGram(const unsigned char* text, long long k) { return LoadLE16(text + k); }

// The window length for a set, or -1 when the set cannot be served: an empty
// set or null arrays (silently), or a shortest pattern under 4 bytes, which
// prints shortMessage and an end of line. The window holds whole 32-bit
// words for the hash.
inline int TwoGramWindow(int count, const int* lengths, unsigned char* const* patterns, const char* shortMessage) {
    if (count < 1 || lengths == nullptr || patterns == nullptr) return -1;
    int shortest = INT_MAX;
    for (int i = 0; i < count; ++i) shortest = std::min(shortest, lengths[i]);
    if (shortest < 4) {
        std::printf("%s\n", shortMessage);
        return -1;
    }
    return std::min(shortest / 4 * 4, 32);
}

// One 16-bit mask per 2-gram. Bits 0..6 belong to the short bucket, bits
// 7..15 to the long one; bit kField[b] + j is set when no pattern of bucket b
// has the 2-gram at offset j of its filter window. Offsets past a bucket's
// window stay clear; every bit of an unused bucket is set.
inline constexpr int kTwoGramField[2] = {0, 7};
inline constexpr int kTwoGramMaxWindow[2] = {8, 10};

// Probes are taken in blocks: kTwoGramBlock probes whose windows are judged
// together, plus kTwoGramPad probes after them that the last windows reach.
inline constexpr int kTwoGramBlock = 256;
inline constexpr int kTwoGramPad = 8;

// Judges the windows of one block. p is the text at the block's first probe;
// probe i reads the 2-gram at p + i * stride. Fills e with the probes' masks
// and rej[i] with bit o set when the window starting o bytes before probe i
// (o < stride) is rejected; sets bit i % 64 of open[i / 64] when some window
// of probe i passes. e holds kTwoGramBlock + kTwoGramPad entries, rej
// kTwoGramBlock, open kTwoGramBlock / 64.
using TwoGramBlockFn = void (*)(const uint16_t* masks, const unsigned char* p, uint16_t* e, uint16_t* rej,
                                uint64_t* open);

struct TwoGramPlan {
    int stride = 1;                // a probe every stride bytes
    int split = 0;                 // shorter patterns form the short bucket; 0: one bucket
    int window[2] = {0, 0};        // filter window of each bucket, 0 when unused
    TwoGramBlockFn block = nullptr;  // for the stride and the selected SIMD path
};

// Fills masks (65,536 entries) for the count patterns, every one at least 4
// bytes long, choosing the split and the stride, and the block kernel for
// SelectedIsa().
void BuildTwoGramFilter(int count, const int* lengths, unsigned char* const* patterns, uint16_t* masks,
                        TwoGramPlan& plan);
// The same for a split and a stride given by a test (split 0: one bucket).
// False when they do not fit the set.
bool BuildTwoGramFilterAs(int count, const int* lengths, unsigned char* const* patterns, int split, int stride,
                          uint16_t* masks, TwoGramPlan& plan);

inline void SetHashFilter(unsigned char* hashFilter, uint32_t h) {
    const uint32_t f = FoldHash(h);
    hashFilter[f >> 3] |= static_cast<unsigned char>(1u << (f & 7));
}

inline bool HashFilterHas(const unsigned char* hashFilter, uint32_t h) {
    const uint32_t f = FoldHash(h);
    return (hashFilter[f >> 3] & (1u << (f & 7))) != 0;
}

// Calls verify(start) for the start of every m-byte window inside the text
// that the filter passes, in ascending order, each once; every window where a
// pattern occurs is among them. The windows too near the end for a whole
// block are all verified.
template <class Verify>
void TwoGramScan(const uint16_t* masks, const TwoGramPlan& plan, int m, const unsigned char* text, int length,
                 Verify&& verify) {
    const long long n = length;
    const int stride = plan.stride;
    const long long step = static_cast<long long>(stride) * kTwoGramBlock;
    // A block reads the 2-grams of probes up to kTwoGramBlock + kTwoGramPad - 1.
    const long long reach = static_cast<long long>(stride) * (kTwoGramBlock + kTwoGramPad);
    long long base = 0;
    long long next = 0;  // the first window start no block has judged
    if (reach < n) {
        alignas(64) uint16_t e[kTwoGramBlock + kTwoGramPad];
        alignas(64) uint16_t rej[kTwoGramBlock];
        uint64_t open[kTwoGramBlock / 64];
        for (; base + reach < n; base += step) {
            plan.block(masks, text + base, e, rej, open);
            for (int word = 0; word < kTwoGramBlock / 64; ++word) {
                for (uint64_t lanes = open[word]; lanes != 0; lanes &= lanes - 1) {
                    const int i = 64 * word + __builtin_ctzll(lanes);
                    // Windows further before the probe start earlier: o falls.
                    for (int o = stride - 1; o >= 0; --o) {
                        const long long s = base + static_cast<long long>(stride) * i - o;
                        if ((rej[i] >> o & 1) == 0 && s >= 0 && s + m <= n) verify(static_cast<int>(s));
                    }
                }
            }
        }
        next = std::max(0LL, base - (stride - 1));
    }
    for (long long s = next; s + m <= n; ++s) verify(static_cast<int>(s));
}
