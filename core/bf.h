// CBF (BF, id 3): brute force, the reference every other matcher is checked
// against. Compares every pattern at every position with the base members.
//   Init  -> 1 (no structures of its own).
//   Scan  -> reports (index, start offset) by position ascending, then index
//            ascending; every occurrence, duplicates once per copy; an empty
//            pattern matches at every position. Returns 1 after a full scan,
//            0 as soon as the callback returns a negative value.
#pragma once

#include "core/pattern_matcher/pattern_matcher.h"

class CBF : public CPatternMatcher {
public:
    ~CBF() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
};
