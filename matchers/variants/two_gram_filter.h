// The filter shared by the Shift-Or 2-gram matchers (CSOG2, CImprSOG2): a
// window of m bytes, the shortest pattern length rounded down to a multiple
// of 4 and capped at 32; a Shift-Or automaton over the 65,536 byte pairs
// (2-grams) that passes a window when each of its m - 1 pairs occurs at its
// offset in some pattern's window; and a 65,536-bit bitmap of folded window
// hashes that a passing window must hit before its patterns are looked up.
// The two matchers differ only in that lookup (bisection over records sorted
// by hash, or a hash index) and in the wording of their refusal line.
//
// Build side: TwoGramWindow, ResetTwoGramTables, AddTwoGramWindow. Run side:
// TwoGramScan, HashFilterHas, WindowHash.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/pattern_matcher/pattern_matcher.h"
#include "matchers/variants/le_words.h"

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
// words for the hash, and its m - 1 filter bits fit one 32-bit word.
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

// Every 2-gram possible nowhere (all mask bits 1), no hash present.
inline void ResetTwoGramTables(uint32_t* gramMasks, unsigned char* hashFilter) {
    std::fill(gramMasks, gramMasks + 65536, 0xFFFFFFFFu);
    std::memset(hashFilter, 0, 8192);
}

// Adds one pattern's window (its first m bytes, with WindowHash h): bit j of
// the mask of the 2-gram at offset j is cleared, and the hash's fold is set.
inline void AddTwoGramWindow(uint32_t* gramMasks, unsigned char* hashFilter, const unsigned char* window, int m,
                             uint32_t h) {
    const uint32_t f = FoldHash(h);
    hashFilter[f >> 3] |= static_cast<unsigned char>(1u << (f & 7));
    for (int j = 0; j + 1 < m; ++j) gramMasks[TwoGram(window, j)] &= ~(1u << j);
}

inline bool HashFilterHas(const unsigned char* hashFilter, uint32_t h) {
    const uint32_t f = FoldHash(h);
    return (hashFilter[f >> 3] & (1u << (f & 7))) != 0;
}

// Calls verify(start) for every window start that passes the Shift-Or filter,
// in ascending order. D starts all ones, so bit m - 2 clears only after m - 1
// pairs: a passing window [k - m + 2, k + 2) lies inside the text.
template <class Verify>
void TwoGramScan(const uint32_t* gramMasks, int m, const unsigned char* text, int length, Verify&& verify) {
    const uint32_t hit = 1u << (m - 2);
    uint32_t d = 0xFFFFFFFFu;
    for (int k = 0; k + 1 < length; ++k) {
        d = (d << 1) | gramMasks[TwoGram(text, k)];
        if ((d & hit) == 0) verify(k - m + 2);
    }
}
