// CMapBOM (MapBOM, id 15): the set backward oracle matcher with compact nodes.
// Each oracle node keeps its transitions in an ordered byte -> node map (a
// 256-bit presence mask over the targets in byte order) instead of 256 direct
// pointers, so a node costs a few dozen bytes and a step a bit test and a
// population count.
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

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "core/window_chain.h"

struct MapBOMNode;

// Ordered map from a byte to a node. The targets are kept in ascending byte
// order; a bit per byte value says which are present, so the rank of a byte
// (its slot) is the number of present bytes below it. A lookup is thus a bit
// test and a population count, with no search and no data-dependent branch
// beyond the presence test.
class MapBOMTransitions {
public:
    MapBOMNode* Find(unsigned char c) const {
        const unsigned w = c >> 6;
        const uint64_t bit = uint64_t{1} << (c & 63);
        if ((m_present[w] & bit) == 0) return nullptr;
        return m_targets[m_below[w] + static_cast<unsigned>(std::popcount(m_present[w] & (bit - 1)))];
    }
    // Find without a branch on the data: a missing byte gives `none`.
    MapBOMNode* FindOr(unsigned char c, MapBOMNode* none) const {
        const unsigned w = c >> 6;
        const uint64_t bit = uint64_t{1} << (c & 63);
        const uint64_t present = m_present[w];
        const bool in = (present & bit) != 0;
        const unsigned rank = m_below[w] + static_cast<unsigned>(std::popcount(present & (bit - 1)));
        MapBOMNode* const* targets = in ? m_targets.data() : &none;
        return targets[in ? rank : 0];
    }
    void Set(unsigned char c, MapBOMNode* target);  // may throw std::bad_alloc

    // Calls f(byte, target) for every entry, in ascending byte order.
    template <typename F>
    void ForEach(F f) const {
        size_t k = 0;
        for (unsigned w = 0; w < 4; ++w)
            for (uint64_t bits = m_present[w]; bits != 0; bits &= bits - 1)
                f(static_cast<unsigned char>(w * 64 + static_cast<unsigned>(std::countr_zero(bits))), m_targets[k++]);
    }
    size_t size() const { return m_targets.size(); }

private:
    uint64_t m_present[4] = {0, 0, 0, 0};  // bit c: byte c has an entry
    uint8_t m_below[4] = {0, 0, 0, 0};     // entries in the lower words
    std::vector<MapBOMNode*> m_targets;    // by byte ascending
};

struct MapBOMNode {
    int terminal;  // -1, or the lowest pattern index whose window ends here
    MapBOMTransitions transitions;  // trie edges and oracle transitions
    MapBOMNode* supply;             // null for the root
    MapBOMNode* link;               // next node in the list of all nodes

    MapBOMNode* Find(unsigned char c) const { return transitions.Find(c); }
    void Set(unsigned char c, MapBOMNode* target) { transitions.Set(c, target); }  // may throw std::bad_alloc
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

private:
    friend struct CMapBOMTestPeer;
    struct OracleStore;

    MapBOMNode* m_root;
    // The root's transitions as a direct table (a dead node for a missing
    // byte): every window's first read, without the map's two loads.
    const MapBOMNode* m_rootNext[256];
    window_chain::PairFilter m_pairs;  // every window's first two reads
    MapBOMNode* m_nodeList;
    MapBOMRecord* m_records;
    MapBOMRecord** m_lists;
    int m_windowLen;
    int m_patternCount;
    int m_nodeCount;
    int m_edgeCount;

    MapBOMNode* NewNode();
    int Build(int count, int* lengths, unsigned char** patterns);
};
