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

// count * (lengths[0] + 16) + the bytes of both tables, capped to an int.
inline int BlockShiftFigure(int count, const int* lengths, long long tableBytes) {
    const long long bytes = static_cast<long long>(count) * (static_cast<long long>(lengths[0]) + 16) + tableBytes;
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

// The window walk: the window's last byte p starts at minLen - 1; a non-zero
// shift moves p on, a zero shift compares the chain of the block's hash, in
// chain order, as patterns ending at p, then moves p on by one. Returns the
// number of windows examined. With kStopOnNegative a negative callback result
// ends the scan at once and the result is 0; otherwise it is ignored.
template <class Hash, bool kStopOnNegative>
int BlockShiftScan(const unsigned char* shift, WMPattern* const* heads, int minLen, const unsigned char* text,
                   int length, MatchCallback callback, void* userData) {
    int n = 0;
    // 64-bit window end: p + shift must not overflow near the largest length.
    long long p = minLen - 1;
    while (p < length) {
        ++n;
        const unsigned h = Hash::Of(text, p);
        const unsigned s = shift[h];
        if (s > 0) {
            p += s;
            continue;
        }
        for (const WMPattern* r = heads[h]; r != nullptr; r = r->next) {
            const long long start = p - r->length + 1;
            if (start < 0 || !PatternAt(text + start, r->text, r->length) || callback == nullptr) continue;
            const int answer = callback(r->index, static_cast<int>(start), userData);
            if (kStopOnNegative && answer < 0) return 0;
        }
        ++p;
    }
    return n;
}
