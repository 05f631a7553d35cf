// CSOG2 (SOG2, id 17): Shift-Or over 2-grams. A window of m bytes (the
// shortest pattern length rounded down to a multiple of 4, at most 32) can
// hold an occurrence only where its byte pairs occur at their offsets in the
// patterns; the 2-gram filter (two_gram_filter.h) passes such windows, and
// each one is hashed (XOR of its little-endian 32-bit words), checked against
// a 65,536-bit bitmap of folded hashes, looked up by bisection in the records
// sorted by hash, and finally compared byte by byte.
//   Init  -> 16 * count + sum of lengths + 270,336; -1 for an empty set, null
//            arrays, a failed allocation, or a shortest pattern under 4 bytes
//            (which also prints "error! min pattern length < 4").
//   Scan  -> reports (index, start offset) by position ascending, and at one
//            position by index ascending; every occurrence, duplicates once
//            per copy. A negative callback result only abandons the current
//            window: the scan goes on at the next offset. Returns length when
//            loaded, 0 when empty.
#pragma once

#include <cstdint>

#include "core/pattern_matcher/pattern_matcher.h"
#include "matchers/variants/two_gram_filter.h"

struct SogRecord {
    int index;
    uint32_t hash;         // WindowHash of the pattern's first m bytes
    unsigned char* bytes;  // private copy, length + 1 bytes, last one 0
    int length;
};

class CSOG2 : public CPatternMatcher {
public:
    CSOG2();
    ~CSOG2() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    int Clear();

private:
    friend struct CSOG2TestPeer;

    // Checks the window at text[start, start + m); textLen bounds the full
    // comparison of longer patterns. 0 when the bitmap rejected the window
    // or the callback asked to stop, else 1.
    int Verify(const unsigned char* text, int textLen, int start, MatchCallback callback, void* userData);

    SogRecord* m_records;
    int m_patternCount;
    int m_windowLen;
    // By 2-gram, bits as kTwoGramField lays them out: 131,072 bytes, though
    // the Init figure still counts the 262,144 of 32-bit masks.
    uint16_t m_gramMasks[65536];
    unsigned char m_hashFilter[8192];
    TwoGramPlan m_plan;
};
