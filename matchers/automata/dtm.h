// CDTM (DTM, id 7): the double-array factor trie matcher. A window of m bytes
// (m = the shortest pattern length, capped at 10) is read right to left
// through a trie of all reversed factors of the patterns' first m bytes,
// stored in a CDoubleArray. A byte that leaves the trie moves the window past
// it; a whole window that spells some pattern's first m bytes has the
// patterns sharing them compared directly.
//   Init  -> sum of lengths + 16 * count + 8 * m_array.m_size; -1 when count <
//            1, when a pattern has length 0, or when an allocation fails (the
//            matcher is then left empty). Prints nothing.
//   Scan  -> reports (index, start offset) of every occurrence inside the
//            text, by position ascending and at one position by index
//            descending. Returns the windows examined; 0 for a text shorter
//            than m; 1 when nothing is built or when a negative callback
//            result stopped the scan at once.
#pragma once

#include <map>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "core/window_chain.h"
#include "matchers/automata/double_array.h"

struct DTMPatternRecord {
    int index;
    int length;
    unsigned char* bytes;    // private copy, length + 1 bytes, last one 0
    DTMPatternRecord* next;  // next candidate with the same first m bytes
};

struct DTMTrieNode {
    int shift;                     // m - 1 - n at the end of reversed prefix n; 0 for a whole window
    DTMPatternRecord* candidates;  // patterns whose first m bytes spell this node, highest index first
    std::map<unsigned char, DTMTrieNode*> children;
};

class CDTM : public CPatternMatcher {
public:
    static constexpr int kMaxWindow = 10;

    CDTM();
    ~CDTM() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    void Clear();

private:
    friend struct CDTMTestPeer;

    DTMTrieNode* m_root;
    std::vector<DTMPatternRecord> m_records;
    int m_windowLen;
    int m_nodeCount;
    int m_patternCount;
    CDoubleArray m_array;
    window_chain::PairFilter m_pairs;  // every window's first two reads

    DTMTrieNode* NewNode();
    int Build(int count, int* lengths, unsigned char** patterns);
};
