// CAC (AC, id 0): the Aho-Corasick matcher as a complete deterministic
// automaton. Every state has all 256 transitions and carries the merged output
// list of its failure chain, so Scan is one table load per text byte plus a
// test of the output list; no failure link is followed while scanning.
//   Init  -> m_nodeCount * 1048 (sentinel and root included); -1 for an empty
//            set, null arrays or a failed allocation. Prints
//            "AC Node Count: <n>" to stdout after a successful build.
//   Scan  -> reports (index, start offset) by ascending end offset; at one end
//            byte the longest pattern first, equal patterns by ascending index.
//            A pattern of length 0 sits in every state's list and is reported
//            after every byte k with position k + 1. Returns length after a
//            full scan, 0 when nothing is built or as soon as the callback
//            returns a negative value.
#pragma once

#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"

struct ACNode {
    std::vector<int> outputs;  // own patterns, then those of the failure chain
    ACNode* next[256];         // complete after Init
    ACNode* fail;
    ACNode* link;  // next node in the list of all nodes
};

class CAC : public CPatternMatcher {
public:
    CAC();
    ~CAC() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    void Clear();

private:
    friend struct CACTestPeer;

    int CreateNode(ACNode* parent, unsigned char byte, ACNode** node);
    int Build(int count, const int* lengths, unsigned char** patterns);

    ACNode* m_root;
    ACNode* m_nodeList;  // owns every node, newest first
    int m_nodeCount;
    std::vector<int> m_lengths;  // turns an end offset into a start offset
};
