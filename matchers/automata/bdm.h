// CBDM (BDM, id 2): backward DAWG matching. A window as long as the shortest
// pattern (m) is read right to left through the suffix automaton of the
// reversed m-byte prefixes; the window then moves to the longest pattern
// prefix seen before the last byte read (by m when there was none).
//   Init  -> states * 1040 + count * (lengths[0] + 16); prints
//            "suffix automaton nodes: N". Returns -1 (and keeps nothing
//            built) when count < 1, lengths or patterns is null, the shortest
//            length is below 1 (a window of width 0 could never move) or an
//            allocation fails.
//   Scan  -> reports (index, start offset) of every occurrence lying wholly
//            inside the text, by position ascending and, at one position, by
//            index descending; equal patterns are reported once per copy.
//            Returns the windows examined, or 0 at once when the callback
//            returns a negative value; 0 when nothing is built.
// The records point into the caller's pattern buffers, which must outlive the
// matcher.
#pragma once

#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"

struct BDMRecord {
    int length;
    unsigned char* bytes;  // the caller's pattern buffer; not owned
    BDMRecord* next;       // next candidate sharing the same window
    int index;
};

struct SuffixAutomatonNode {
    BDMRecord* head;  // candidate list of a whole reversed window
    SuffixAutomatonNode* next[256];
    SuffixAutomatonNode* suffixLink;
    int len;        // longest string of the state; -1 for the sentinel
    bool terminal;  // the state's strings are reversed pattern prefixes
};

class CBDM : public CPatternMatcher {
public:
    CBDM();
    ~CBDM() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    int Clear();

    SuffixAutomatonNode* m_root;
    std::vector<SuffixAutomatonNode*> m_nodes;  // sentinel first; owns them
    std::vector<BDMRecord> m_records;
    int m_windowLen;

protected:
    // One zero-filled state, or null; the only allocation of a state, so a
    // test can make it fail.
    virtual SuffixAutomatonNode* AllocNode();

private:
    int CreateNode(SuffixAutomatonNode* parent, unsigned char byte);
    int Extend(SuffixAutomatonNode* state, unsigned char byte);
    int Split(SuffixAutomatonNode* s, unsigned char byte);
    int BuildAutomaton(int count, int* lengths, unsigned char** patterns);
};
