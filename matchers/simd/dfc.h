// CDFC (DFC, id 24): Direct Filter Classification, as described in "DFC:
// Accelerating String Pattern Matching for Network Applications" (Choi,
// Chae, Jamshed, Park and Han, NSDI 2016), written from that description.
// A direct filter indexed by the two bytes at a text position has a 1 where
// some key begins with those two bytes; almost every position of a text
// ends there. At a position that passes, the keys are classified by length,
// each class behind a direct filter of its own (progressive filtering) and
// a compact table that confirms its keys exactly (confirm_table.h).
//
// Choices:
//   - Classes: keys of 0-1 bytes (their first byte; an empty key opens the
//     whole first filter), 2-3 bytes (their first two bytes), 4-7 bytes
//     (a 16-bit multiply-shift hash of their first 4 bytes), 8 bytes and
//     more (the same of their first 8). Each class's filter has 2^16 bits;
//     the 0-1 byte class needs none beyond the first filter.
//   - The compact tables are hash tables over each class's prefix (1, 2, 4
//     or 8 bytes), records holding the first 8 key bytes inline.
//   - The first filter holds a byte (0 or 1) for each of the 65,536 values
//     rather than a bit: one load a position and no shifts. It is tested
//     for 8 positions at once, one branch for the 8.
//   - One kernel for every SIMD level. The vector form of the bit filter
//     (V-PATCH, Stylianopoulos et al., ICPP 2017) gathers its words for 8
//     or 16 positions at once; with AVX2 that ran at 705 MB/s on the
//     default workload against 884 for the byte table (Zen 3, CPU time),
//     gathers being microcoded on AMD cores and slowed by the Gather Data
//     Sampling fix on Intel ones. The last 8
//     positions go through a zero-padded copy: nothing past the text is
//     read.
//
//   Init  -> 65,536 (the first filter) + 8,192 for each of the 2-3, 4-7 and
//            8+ byte classes that has keys + the confirm tables' bytes (4
//            per slot and one, 32 per key, key bytes past the eighth).
//            Serves every set: the empty set, empty keys, keys of any
//            length. -1 only for a negative count, null arrays with keys,
//            or exhausted memory. Prints nothing.
//   Scan  -> reports (index, start offset) of every occurrence, duplicates
//            once per copy, by position ascending and at one position by
//            index ascending (brute force's order). An empty key is found
//            at every offset of the text. A negative callback result stops
//            the scan at once. Returns length after a whole scan (0 for an
//            empty text), 0 when the callback stopped it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "matchers/simd/confirm_table.h"

struct DfcTables {
    static constexpr int kClasses = 4;  // 0-1, 2-3, 4-7, 8+ bytes
    std::vector<uint8_t> first;         // the first filter: 1 for the two bytes v
    // The class filters of classes 1-3 (class 0 has none), empty when the
    // class has no key.
    std::vector<uint32_t> classFilter[kClasses];
    uint32_t classes = 0;  // bit c: class c has keys
};

class CDFC : public CPatternMatcher {
public:
    CDFC();
    ~CDFC() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;

private:
    friend struct CDFCTestPeer;

    int m_count = 0;
    DfcTables m_tables;
    std::vector<ConfirmTable> m_classes;  // one per class, empty ones too
};
