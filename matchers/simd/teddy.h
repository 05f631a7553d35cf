// CTeddy (Teddy, id 22): the packed shuffle filter for small sets described
// in "Hyperscan: A Fast Multi-pattern Regex Matcher for Modern CPUs" (Wang
// et al., NSDI 2019, section 4), written from that description. Each key's
// fingerprint is its first K bytes (K = 1, 2 or 3). Keys are packed into B
// buckets (8, or 16 in the "fat" form); for each fingerprint offset i two
// 16-byte tables give, by the low and by the high nibble of a byte, the
// buckets having a key whose byte i may have that nibble. At every text
// position s the buckets left after ANDing the tables of bytes s..s+K-1 are
// candidates; PSHUFB (VPSHUFB) looks up 16, 32 or 64 positions at once.
// Candidates are confirmed exactly, bucket by bucket (confirm_table.h).
//
// Choices:
//   - K and B come from a cost model at Init: the chance that a bucket
//     passes a random byte at offset i is |low nibbles| x |high nibbles| /
//     256; scan cost grows with K and B, confirm cost with the passes.
//   - Keys with the same fingerprint share a bucket; other keys are merged
//     greedily, two groups at a time, picking the merge that adds the least
//     pass chance (sets of hundreds of fingerprints are first cut, in
//     sorted order, into 64 groups). Any set is served: a large set only
//     passes more candidates.
//   - A key shorter than K leaves its bucket open at the offsets it lacks,
//     so an empty key (at every start) and 1-byte keys are found exactly.
//   - Paths: scalar (the same filter, from 256-entry byte tables), SSE4.2
//     (16 positions; two table sets when fat), AVX2 (32 positions, or 16
//     fat with the two bucket halves in the two 128-bit lanes), AVX-512BW
//     (64, or 32 fat). Positions whose fingerprint would run past the text
//     are filtered by the scalar path, which takes bytes past the end as
//     matching anything; nothing outside the text is read.
//
//   Init  -> 2,048 (the tables) + the confirm tables' bytes (4 per slot and
//            one, 32 per key, key bytes past the eighth). Serves every set:
//            the empty set, empty keys, keys of any length. -1 only for a
//            negative count, null arrays with keys, or exhausted memory.
//            Prints nothing.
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

// The filter's tables, laid out for the kernels.
struct TeddyTables {
    // [offset][bucket half: 0-7, 8-15][nibble] -> bucket bits of that half.
    alignas(64) uint8_t lo[3][2][16];
    alignas(64) uint8_t hi[3][2][16];
    // [offset][byte] -> every bucket that passes the byte there (scalar path).
    uint16_t byteMask[3][256];
    int k = 1;
    bool fat = false;
};

// Scans text from its start; false when the callback asked to stop.
using TeddyKernel = bool (*)(const TeddyTables& t, const ConfirmReporter& r);

class CTeddy : public CPatternMatcher {
public:
    CTeddy();
    ~CTeddy() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;

private:
    friend struct CTeddyTestPeer;

    // Init with the fingerprint length k (1-3) and bucket count (8 or 16)
    // given, or chosen by the cost model where 0.
    int Build(int count, int* lengths, unsigned char** patterns, int k, int buckets);

    int m_count = 0;
    TeddyTables m_tables;
    std::vector<ConfirmTable> m_buckets;
    TeddyKernel m_kernel = nullptr;
};
