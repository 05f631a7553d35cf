// CBandBOM (BandBOM, id 1): set backward oracle matching whose states keep
// their transitions as a band, an array covering only the bytes from the
// smallest to the largest one with a transition. A window as long as the
// shortest pattern (m) is read right to left; a failing byte moves the window
// past it, a full read verifies the patterns beginning with the window and
// moves it by one.
//   Init  -> (m + 16) * count + sum over states of (4 * width + 20)
//            + 4 * states; prints "BandBOM node count=N". Returns -1 when
//            count < 1, lengths or patterns is null, the shortest length is
//            below 1, or an allocation fails (nothing stays built then).
//   Scan  -> reports (index, start offset) of every occurrence lying wholly
//            inside the text, by position ascending and, at one position, by
//            index descending; equal patterns are reported once per copy.
//            Returns the windows examined; on a negative callback result it
//            stops at once and returns the windows finished before the
//            current one. Returns 1 when nothing is built.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "core/window_chain.h"

struct BandRecord {
    int index;
    int length;
    unsigned char* bytes;  // private copy with a trailing 0
    BandRecord* next;      // next candidate sharing the same window
};

struct BandNode {
    BandRecord* head;      // candidate list of a whole reversed window
    BandNode** children;   // the band: entry k is the transition on low + k
    int low;               // smallest byte with a transition (0 for none)
    int width;             // span of the band (0 for none)
    BandNode* supply;      // the oracle's supply link
    // Ordered transitions while Init builds (the band bounds are its first
    // and last keys); freed once the band is made.
    std::map<unsigned char, BandNode*>* map;
};

class CBandBOM : public CPatternMatcher {
public:
    CBandBOM();
    ~CBandBOM() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    int Clear();

private:
    friend struct CBandBOMTestPeer;
    struct OracleStore;

    BandNode* m_root;
    // The root's band as a direct table (a dead node outside it): every
    // window's first read, without the band's bounds and pointer.
    const BandNode* m_rootNext[256];
    window_chain::PairFilter m_pairs;  // every window's first two reads
    int m_patternCount;
    int m_windowLen;
    BandRecord* m_records;
    std::vector<BandNode*> m_nodes;  // sentinel first; owns them
    // States that may be allocated; a test lowers it to make an allocation
    // fail at a chosen point.
    size_t m_nodeLimit;

    // One state with an empty map, or null.
    BandNode* AllocNode();
    int CreateNode(BandNode* parent, unsigned char byte);
    int BuildOracle(int* lengths, unsigned char** patterns);
    int MakeBands();
    // The root's table and the pair filter, from the finished bands.
    void FillRootTable();
};
