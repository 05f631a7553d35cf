// CIntegerMatch (IntegerMatch, id 13): direct addressing for 2-byte patterns.
// Each such pattern is a little-endian 16-bit value; one process-wide table of
// 65,536 entries maps a value to the last pattern index that has it, and the
// text is read as aligned 16-bit values, one table load each.
//   Init  -> 1 when count <= 0 or an array is null, otherwise 0 (the 256 KB
//            table is static and not reported). Patterns of any length other
//            than 2 are ignored; the table is not cleared first.
//   Scan  -> reports (index, 2j) for every j, 2j + 2 <= length, whose value is
//            in the table, by position ascending, one report per position,
//            with the last pattern index of that value. Occurrences at odd
//            offsets are never reported. A negative callback result stops the
//            scan. Returns 0.
// Lifecycle: the table is shared by every object. The first constructor after
// program start, or after a destructor, fills it with -1; the destructor only
// clears the fill flag. So at most one object may be in use at a time and each
// is initialised once: a second live object sees (and adds to) the first's
// entries.
#pragma once

#include "core/pattern_matcher/pattern_matcher.h"

class CIntegerMatch : public CPatternMatcher {
public:
    CIntegerMatch();
    ~CIntegerMatch() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
};
