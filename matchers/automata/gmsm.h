// CGMSM (GMSM, id 8): a window of m bytes (m = the shortest pattern length)
// slides over the text. A 64 K shift table indexed by the window's last two
// bytes moves it at once, or, when those two bytes end some pattern's first m
// bytes, a 64 K direct table jumps to the oracle state they lead to; the rest
// of the window is read backwards through a factor oracle of the reversed
// first m bytes, and a whole window has the patterns that begin with it
// compared directly.
//   Init  -> sum of lengths + 20 * count + 327936 + 16 * m_nodeCount. An empty
//            set is accepted (an empty matcher, 327936 + 16 * 2). -1 for a set
//            outside the tables' limits (shortest pattern below 2 or above
//            255 bytes, a pattern above 32767 bytes, a negative count) and
//            when an allocation fails (the matcher is then left empty).
//            Prints nothing unless a state cannot be allocated.
//   Scan  -> reports (index, start offset) of every occurrence inside the
//            text, by position ascending and at one position by index
//            descending. Stops at once on a negative callback result. Always
//            returns 0.
#pragma once

#include <cstdint>

#include "core/pattern_matcher/pattern_matcher.h"

struct GMSMPatternRecord {
    unsigned char* bytes;  // private copy, length bytes plus one spare
    int index;
    int16_t length;
    GMSMPatternRecord* next;  // next candidate with the same first m bytes
};

struct GMSMNode {
    int id;           // -1 inside; else the first pattern whose first m bytes end here
    GMSMNode** next;  // 256 transitions, null where none
    GMSMNode* supply;
    GMSMNode* link;  // next in the list of all nodes
};

class CGMSM : public CPatternMatcher {
public:
    static constexpr int kMinWindow = 2;      // two bytes index the tables
    static constexpr int kMaxWindow = 255;    // a shift must fit in a byte
    static constexpr int kMaxLength = 32767;  // a record length is 16 bits, signed
    static constexpr int kTableSize = 65536;

    CGMSM();
    ~CGMSM() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;

private:
    friend struct CGMSMTestPeer;

    int m_windowLen;
    int m_patternCount;
    int m_nodeCount;
    GMSMPatternRecord* m_records;
    GMSMPatternRecord** m_candidateHeads;
    GMSMNode* m_root;
    unsigned char m_shiftTable[kTableSize];  // by x + 256 * y of the window's last two bytes
    GMSMNode* m_directTable[kTableSize];     // state after y then x, where the shift is 0
    GMSMNode* m_nodeList;

    GMSMNode* CreateOneNode();
    int Build(int count, int* lengths, unsigned char** patterns);
    void Release();
};
