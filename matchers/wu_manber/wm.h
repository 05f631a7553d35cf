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
//            the shortest pattern). The text is only read; the comparison
//            writes a stop byte into the matcher's own pattern copy, so one
//            object must not be scanned by two threads at once.
// A shortest pattern above 257 bytes caps the default shift at 255 (8 bits).
#pragma once

#include "core/pattern_matcher/pattern_matcher.h"

struct WMPattern {
    unsigned char* text;  // private copy, length + 1 bytes
    int length;
    int index;
    WMPattern* next;  // next pattern with the same last-block hash
};

class CWM : public CPatternMatcher {
public:
    static constexpr int kTableSize = 1 << 18;

    CWM();
    ~CWM() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    void Clear();

    // Hash of the block x[e-2], x[e-1], x[e]: the low 6 bits of each byte.
    static unsigned BlockHash(const unsigned char* x, long long e) {
        return ((x[e] & 0x3Fu) << 12) | ((x[e - 1] & 0x3Fu) << 6) | (x[e - 2] & 0x3Fu);
    }

    unsigned char m_shift[kTableSize];
    WMPattern* m_hash[kTableSize];
    WMPattern* m_records;
    int m_minLen;
    int m_patternCount;
};
