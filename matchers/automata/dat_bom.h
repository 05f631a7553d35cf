// CDatBOM (DatBOM, id 6): backward oracle matching over a double array. A
// window of m bytes (m = the shortest pattern length) is read right to left
// through a factor oracle of the reversed first m bytes of all patterns; a
// byte without transition moves the window past it, a whole window has the
// patterns that begin with it compared directly. The oracle is built with
// pointer nodes and copied breadth first into a CDoubleArray; a transition to
// a state already placed becomes a redirection slot (base = -home slot).
//   Init  -> count * (lengths[0] + 16) + 8 * m_array.m_size; -1 when count < 1
//            or an allocation fails. Prints "trie node count: ", "Oracle Node
//            Count: ", "Oracle Edge Count: " and "Dat Oralce Size: " lines.
//            The records point into the caller's pattern buffers, which must
//            outlive the matcher (InitPatterns' own arrays do).
//   Scan  -> reports (index, start offset) of every occurrence inside the
//            text, by position ascending and at one position by index
//            descending. Returns the windows examined, or 0 at once when the
//            callback returns a negative value.
// A shortest pattern of length 0 makes m = 0: each position 0..length-1 is a
// window that reads nothing and has every pattern compared there.
#pragma once

#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "core/window_chain.h"
#include "matchers/automata/double_array.h"

struct DatBOMRecord {
    int length;
    const unsigned char* bytes;  // the caller's buffer, not a copy
    DatBOMRecord* next;          // next candidate with the same first m bytes
    int index;
};

struct DatBOMNode {
    int head;               // first record of the candidate list, -1 for none
    DatBOMNode* next[256];  // trie edges and oracle transitions
    DatBOMNode* supply;
};

class CDatBOM : public CPatternMatcher {
public:
    CDatBOM();
    ~CDatBOM() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;

private:
    friend struct CDatBOMTestPeer;
    struct OracleStore;

    DatBOMNode* m_root;
    std::vector<DatBOMRecord> m_records;
    int m_windowLen;
    int m_nodeCount;
    int m_edgeCount;
    CDoubleArray m_array;
    window_chain::PairFilter m_pairs;  // every window's first two reads

    int Build(int count, int* lengths, unsigned char** patterns, std::vector<DatBOMNode*>& nodes);
};
