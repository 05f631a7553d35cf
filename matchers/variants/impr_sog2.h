// CImprSOG2 (ImprSOG2, id 12): SOG2's three-stage search (the 2-gram filter
// of two_gram_filter.h on an m-byte window, bitmap of folded window hashes,
// byte comparison) with a hash multimap from window hash to pattern index in
// place of the sorted records, so a window that passes the bitmap finds its
// candidates in constant expected time.
//   Init  -> 8 * count + sum of lengths + 270,336 (the multimap's entries are
//            not counted); -1 for an empty set, null arrays, a failed
//            allocation, or a shortest pattern under 4 bytes (which also
//            prints "error! CImprSOG2::Init: min pattern length < 4").
//   Scan  -> reports (index, start offset) by position ascending; patterns
//            matching at one position come in the multimap's order (no
//            defined order). Every occurrence, duplicates once per copy. A
//            negative callback result only abandons the current window.
//            Returns length when loaded, 0 when empty.
#pragma once

#include <cstdint>

#include "core/pattern_matcher/pattern_matcher.h"
#include "matchers/variants/flat_multimap.h"
#include "matchers/variants/two_gram_filter.h"

struct PatternCopy {
    unsigned char* bytes;  // private copy, length + 1 bytes, last one 0
    int length;
};

class CImprSOG2 : public CPatternMatcher {
public:
    CImprSOG2();
    ~CImprSOG2() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    int Clear();

private:
    friend struct CImprSOG2TestPeer;

    // Checks the window at text[start, start + m); textLen bounds the full
    // comparison. 0 when the bitmap rejected the window or the callback asked
    // to stop, else 1.
    int Verify(const unsigned char* text, int textLen, int start, MatchCallback callback, void* userData);

    FlatMultimap m_hashIndex;
    PatternCopy* m_records;
    int m_patternCount;
    int m_windowLen;
    // By 2-gram, bits as kTwoGramField lays them out: 131,072 bytes, though
    // the Init figure still counts the 262,144 of 32-bit masks.
    uint16_t m_gramMasks[65536];
    unsigned char m_hashFilter[8192];
    TwoGramPlan m_plan;
};
