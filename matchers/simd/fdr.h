// CFDR (FDR, id 23): the bucketed shift-or filter over super-characters for
// large sets described in "Hyperscan: A Fast Multi-pattern Regex Matcher
// for Modern CPUs" (Wang et al., NSDI 2019, section 4), written from that
// description. Keys are sorted by length and cut into up to 8 buckets. A
// super-character is the byte at a text position and the low bits of the
// next one (a domain of d = 9..15 bits). A table indexed by the domain holds
// 64 bits per super-character: for each of the 8 offsets j of a key's first
// 8 positions and each bucket b, a 0 when some key of b may have that
// super-character at offset j. The scan ORs the entries of 8 text positions,
// each shifted by its position, into a 128-bit shift-or state; a 0 left in
// lane L and bit b after a block says that bucket b may start at p - 7 + L.
// Candidates are confirmed in the bucket's hashed confirm table
// (confirm_table.h).
//
// Choices:
//   - Buckets are contiguous runs of the keys sorted by length, picked by
//     dynamic programming over the estimated pass rate of each run on
//     random text; short keys (1 or 2 bytes, or an empty one) then sit in
//     buckets of their own and do not blunt the others.
//   - A key shorter than its 8 offsets (or whose last byte has no next byte
//     for the super-character) leaves those offsets (bits) open, so keys of
//     every length, 0 included, are found exactly.
//   - The domain d and the stride (a table lookup at every 1st, 2nd or 4th
//     position; a start is then checked at 8, 4 or 2 of its offsets) come
//     from the same cost model: lookups per byte, table size against the
//     caches, and confirms.
//   - The stride is planned for random text; a stretch of 4 KB that finds
//     candidates in many blocks (text of the keys' own bytes) makes the
//     next stretches look at every position, and a later one tries the
//     planned stride again.
//   - Paths: scalar (the state as two 64-bit words), SSE4.2 (one 128-bit
//     state, byte shifts), AVX2 (two blocks a step, one in each 128-bit
//     lane), AVX-512BW (four blocks a step). The blocks that would read the
//     last byte's successor go through the scalar path over a zero-padded
//     copy of the text's last bytes: bytes past the end are never read, and
//     starts past the end never reported.
//
//   Init  -> 8 x 2^d (the table) + the confirm tables' bytes (4 per slot and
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

struct FdrTables {
    std::vector<uint64_t> masks;  // 2^domain entries; byte 7 - j is offset j
    uint32_t domainMask = 0;
    int domain = 9;
    int stride = 1;
};

// Where a scan stands between stretches of text: the next block's base,
// the lanes carried into it, and the steps of the last stretch that had
// candidates.
struct FdrRun {
    long long p = 0;
    uint64_t carry = 0x00ffffffffffffffull;  // starts -7..-1 closed, 0 open
    long long busy = 0;
};

// Runs the blocks of one stretch of text (see fdr.cpp); false when the
// callback asked to stop.
using FdrChunk = bool (*)(const FdrTables& t, const ConfirmReporter& r, FdrRun& run, long long stop);

class CFDR : public CPatternMatcher {
public:
    CFDR();
    ~CFDR() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;

private:
    friend struct CFDRTestPeer;

    // Init with the domain (9-15 bits) and stride (1, 2, 4) given, or
    // chosen by the cost model where 0.
    int Build(int count, int* lengths, unsigned char** patterns, int domain, int stride);

    int m_count = 0;
    FdrTables m_tables;
    std::vector<ConfirmTable> m_buckets;
    const FdrChunk* m_kernels = nullptr;  // by stride 1, 2, 4, for the selected path
};
