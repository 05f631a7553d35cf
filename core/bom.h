// CBOM (BOM, id 4): the set backward oracle matcher. A window as long as the
// shortest pattern (m) is read right to left through a factor oracle built on
// the reversed m-byte prefixes; a failed read jumps past the failing byte, a
// full read verifies every pattern sharing that prefix.
//   Init  -> m_nodeCount * 1036 + (lengths[0] + 16) * count; -1 when an
//            allocation fails or count > 0 comes with null arrays. Prints the
//            node and edge counts to stdout.
//   Scan  -> reports (index, start offset) by position ascending, and at one
//            position by index descending; stops at once on a negative
//            callback result (returns 0), else returns the windows examined.
// A shortest pattern of length 0 makes every position a window of width 0, so
// every pattern is verified at each position 0..length-1; an empty set reports
// nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "util/huge_pages.h"

struct BOMNode {
    int terminal;        // -1, or the lowest pattern index whose prefix ends here
    BOMNode* next[256];  // trie edges and oracle transitions
    BOMNode* supply;     // supply link; null for the root
    BOMNode* link;       // next node in the list of all nodes
};

struct BOMRecord {
    unsigned char* bytes;  // private copy, length + 1 bytes, last one 0
    int index;
    int length;
    BOMRecord* next;  // next record sharing the same window prefix
};

class CBOM : public CPatternMatcher {
public:
    CBOM();
    ~CBOM() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    void Clear();

private:
    BOMNode* m_root;
    BOMNode* m_nodeList;
    BOMRecord* m_records;
    BOMRecord** m_lists;
    int m_windowLen;
    int m_patternCount;
    int m_nodeCount;
    int m_edgeCount;
    // What Scan walks: the oracle as dense rows (flat_rows.h), and each
    // state's terminal. The nodes are freed once these are built.
    huge_pages::Vector<uint32_t> m_rows;
    std::vector<int> m_terminals;

    BOMNode* NewNode();
    void FreeNodes();
};
