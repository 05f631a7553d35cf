// CWM (WM, id 20): the Wu-Manber block-shift matcher. Every pattern is aligned
// on its own last byte; the last 3 bytes of the window (the block) are hashed
// to 18 bits and index a SHIFT table and a HASH table of pattern chains, both
// fixed-size members of the object. A zero shift compares the chain's
// patterns in full.
//   Init  -> count * (lengths[0] + 16) + 1,310,720; -1 for an empty set, a
//            pattern shorter than 3 bytes (the block hash reads two bytes
//            before the block's last byte) or a failed allocation.
//   Scan  -> reports (index, start offset) by ascending end offset and, at one
//            end byte, by ascending pattern index whatever the lengths; every
//            occurrence, equal patterns once per copy. The callback's result
//            is ignored: a negative value does not stop the scan. Returns the
//            number of window positions examined (0 for a text shorter than
//            the shortest pattern). Neither the text nor the matcher is
//            written.
// A shortest pattern above 257 bytes caps the default shift at 255 (8 bits).
#pragma once

#include "core/pattern_matcher/pattern_matcher.h"
#include "matchers/wu_manber/block_shift.h"

// 6 bits of each block byte: 18-bit hashes.
class CWM : public CBlockShiftMatcher<6> {
public:
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;

private:
    friend struct CWMTestPeer;
};
