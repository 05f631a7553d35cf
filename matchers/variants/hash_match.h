// CHashMatch (HashMatch, id 10): each pattern of 4 bytes or more is indexed
// by its first four bytes (a little-endian 32-bit key) in a hash multimap
// (flat_multimap.h);
// the text is looked up in aligned 4-byte blocks. Its reports are candidate
// positions: nothing past the first four bytes is compared.
//   Init  -> 0 (no memory figure); -1 only when count > 0 comes with null
//            arrays or the index cannot be allocated. Patterns shorter than 4
//            bytes get no entry and are never reported; an empty set is
//            accepted and reports nothing.
//   Scan  -> reports (index, 4j) for every block j, 4j + 4 <= length, whose
//            bytes equal a pattern's first four bytes, by block ascending;
//            patterns sharing a key come in the multimap's order (no defined
//            order). Occurrences at offsets not divisible by 4, and a trailing
//            part under 4 bytes, are never reported. A negative callback
//            result stops the scan. Returns 0.
#pragma once

#include <cstdint>

#include "core/pattern_matcher/pattern_matcher.h"
#include "matchers/variants/flat_multimap.h"

class CHashMatch : public CPatternMatcher {
public:
    ~CHashMatch() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;

private:
    friend struct CHashMatchTestPeer;

    FlatMultimap m_hashIndex;
};
