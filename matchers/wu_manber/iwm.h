// CIWM (IWM, id 11): the improved Wu-Manber matcher. As CWM, but the block
// hash keeps 5 bits per byte (32,768-entry tables inside the object), and the
// default shift is the shortest length m, made safe by two prefix rules (a
// block ending in a pattern's first byte shifts at most m - 1, one ending in
// its first two bytes at most m - 2).
//   Init  -> count * (lengths[0] + 16) + 196,608; -1 for an empty set, a
//            pattern shorter than 3 bytes or a failed allocation.
//   Scan  -> reports (index, start offset) by ascending end offset and, at one
//            end byte, by ascending pattern index; every occurrence, equal
//            patterns once per copy. Stops at once on a negative callback
//            result (returns 0), else returns the window positions examined.
//            The text is only read, so on return it holds the bytes it held
//            on entry.
// A shortest pattern above 255 bytes caps every shift at 255 (8 bits).
#pragma once

#include "core/pattern_matcher/pattern_matcher.h"
#include "matchers/wu_manber/block_shift.h"

// 5 bits of each block byte: 15-bit hashes, so upper- and lower-case ASCII
// letters hash alike.
class CIWM : public CBlockShiftMatcher<5> {
public:
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;

private:
    friend struct CIWMTestPeer;
};
