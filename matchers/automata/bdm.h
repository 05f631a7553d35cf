// CBDM (BDM, id 2): backward DAWG matching. A window as long as the shortest
// pattern (m) is read right to left through the suffix automaton of the
// reversed m-byte prefixes; the window then moves to the longest pattern
// prefix seen before the last byte read (by m when there was none).
//   Init  -> states * 1040 + count * (lengths[0] + 16); prints
//            "suffix automaton nodes: N". Returns -1 (and keeps nothing
//            built) when count < 1, lengths or patterns is null, the shortest
//            length is below 1 (a window of width 0 could never move), an
//            allocation fails or the automaton would need more than
//            kDefaultNodeLimit states.
//   Scan  -> reports (index, start offset) of every occurrence lying wholly
//            inside the text, by position ascending and, at one position, by
//            index descending; equal patterns are reported once per copy.
//            Returns the windows examined, or 0 at once when the callback
//            returns a negative value; 0 when nothing is built.
// The records point into the caller's pattern buffers, which must outlive the
// matcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "core/suffix_automaton.h"
#include "util/huge_pages.h"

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
    // As many states as 4 GB hold: a larger automaton is refused rather than
    // left to exhaust memory.
    static constexpr size_t kDefaultNodeLimit = (size_t{1} << 32) / sizeof(SuffixAutomatonNode);

    CBDM();
    ~CBDM() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    int Clear();

private:
    friend struct CBDMTestPeer;

    int CreateNode(SuffixAutomatonNode* parent, unsigned char byte);
    int BuildAutomaton(int count, int* lengths, unsigned char** patterns);
    // Copies the built automaton into the flat tables and frees the nodes;
    // -1 when memory runs out.
    int Flatten();

    SuffixAutomatonNode* m_root;
    std::vector<SuffixAutomatonNode*> m_nodes;  // during Init: sentinel first; owns them
    std::vector<BDMRecord> m_records;
    int m_windowLen;
    size_t m_nodeLimit;  // most states Init may make before it gives up with -1
    // What Scan reads. Once built, the states are laid out flat, numbered in
    // creation order (the sentinel 0, which is no state's transition, so 0
    // means none; the root 1), and the nodes are freed: a row of 256
    // uint32_t transitions (1 KB instead of 2), each the target's number |
    // kPrefix when the target is terminal, and the candidate list of each
    // state. The first two reads of a window come from one 64K-entry table
    // indexed by the window's last byte and the one before it (m >= 2): the
    // state after both as a row entry (0 for none) | kFirstRead when the
    // first byte has a transition | kFirstPrefix when the state after it is
    // terminal.
    bool m_built = false;
    size_t m_nodeCount = 0;  // as built, sentinel included
    huge_pages::Vector<uint32_t> m_next;
    std::vector<const BDMRecord*> m_head;
    std::vector<uint32_t> m_pairs;
    static constexpr uint32_t kPrefix = suffix_automaton::kPrefix, kFirstRead = suffix_automaton::kFirstRead,
                              kFirstPrefix = suffix_automaton::kFirstPrefix, kStateMask = suffix_automaton::kStateMask;
};
