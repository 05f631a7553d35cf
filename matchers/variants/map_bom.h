// CMapBOM (MapBOM, id 15): the set backward oracle matcher with compact nodes.
// Each oracle node keeps its transitions in an ordered byte -> node map (a
// sorted array searched by bisection) instead of 256 direct pointers, so a
// node costs a few dozen bytes and a step a short search.
//   Init  -> count * (lengths[0] + 16) + m_nodeCount * 24, capped at INT_MAX;
//            prints "BOM Oracle Node Count: N" and "BOM Oracle Edge Count: E".
//            Returns -1 when an allocation fails or a length is negative.
//   Scan  -> reports (index, start offset) by position ascending, and at one
//            position by index descending; a negative callback result stops
//            the scan at once and Scan returns 1; otherwise it returns the
//            windows examined.
// A record holds its length in 16 bits: a pattern is taken as its first
// (length mod 65536) bytes, for the copy, the window and the verification
// alike, so a pattern of 65,536 bytes or more matches as that shortened prefix.
// An empty set reports nothing; a shortest (taken) length of 0 makes every
// position 0..length-1 a window of width 0 at which every pattern is verified.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"

struct MapBOMNode {
    int terminal;  // -1, or the lowest pattern index whose window ends here
    // Trie edges and oracle transitions, sorted by byte.
    std::vector<std::pair<unsigned char, MapBOMNode*>> transitions;
    MapBOMNode* supply;  // null for the root
    MapBOMNode* link;    // next node in the list of all nodes

    MapBOMNode* Find(unsigned char c) const;
    void Set(unsigned char c, MapBOMNode* target);  // may throw std::bad_alloc
};

struct MapBOMRecord {
    unsigned char* bytes;  // private copy of the taken length, plus a 0 byte
    int index;
    uint16_t length;
    MapBOMRecord* next;
};

class CMapBOM : public CPatternMatcher {
public:
    CMapBOM();
    ~CMapBOM() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    void Clear();

    MapBOMNode* m_root;
    MapBOMNode* m_nodeList;
    MapBOMRecord* m_records;
    MapBOMRecord** m_lists;
    int m_windowLen;
    int m_patternCount;
    int m_nodeCount;
    int m_edgeCount;

private:
    MapBOMNode* NewNode();
    int Build(int count, int* lengths, unsigned char** patterns);
};
