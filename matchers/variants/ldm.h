// CLDM (LDM, id 14): linear DAWG matching. The text is cut into consecutive
// windows of m bytes (m = shortest pattern length). Each window is read right
// to left through the suffix automaton of the reversed m-byte pattern
// prefixes, which finds the leftmost x from which the rest of the window is a
// pattern prefix; from x an Aho-Corasick automaton of the whole patterns runs
// through the window and beyond, as long as the candidate it follows still
// starts inside the window.
//   Init  -> dawg states * 1036 + count * (lengths[0] + 16)
//            + trie states * 1040, sentinels included; prints
//            "suffix automaton nodes: N" and "ac trie nodes: N". Returns -1
//            (nothing stays built) when count < 1, lengths or patterns is
//            null, the shortest length is below 1, an allocation fails or
//            the automata would need more than kDefaultStateLimit states.
//   Scan  -> reports (index, end offset + 1), window by window; within a
//            window by end ascending, and at one end the longer pattern
//            first. Only windows ending at or before length - M (M = longest
//            pattern length) are processed: an occurrence starting inside a
//            processed window is reported, one starting later only when an
//            earlier window's scan runs into it. An occurrence may be
//            reported by several windows. Of equal patterns only the highest
//            index is reported. Returns length / m, or 0 at once when the
//            callback returns a negative value; 0 when nothing is built.
// The suffix automaton is exact: a walk over an existing transition to a
// state with longer strings splits that state, so every state flagged as a
// prefix holds only reversed pattern prefixes, which the forward re-read from
// x relies on. The records point into the caller's pattern buffers, which
// must outlive the matcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "core/suffix_automaton.h"
#include "util/huge_pages.h"

struct DawgState {
    DawgState* next[256];
    DawgState* suffixLink;  // the sentinel for the initial state
    int len;                // longest string; 0 initial state, -1 sentinel
    bool terminal;          // the strings are reversed window prefixes
};

struct TrieState {
    int head;  // first output record, -1 for none
    TrieState* child[256];
    TrieState* fail;  // the root's is the sentinel
    int depth;        // 0 for the root, -1 for the sentinel
};

struct LdmRecord {
    int length;
    unsigned char* bytes;  // the caller's pattern buffer; not owned
    LdmRecord* next;       // next output of the same state, shorter
    int index;
};

class CLDM : public CPatternMatcher {
public:
    // As many states of both automata as 4 GB hold: a larger set is refused
    // rather than left to exhaust memory.
    static constexpr size_t kDefaultStateLimit = (size_t{1} << 32) / sizeof(TrieState);

    CLDM();
    ~CLDM() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    int Clear();

private:
    friend struct CLDMTestPeer;

    int CreateDawgState(DawgState* parent, unsigned char byte);
    int CreateTrieState(TrieState* parent, unsigned char byte);
    int BuildDawg(int count, unsigned char** patterns);
    int BuildForwardTrie(int count, int* lengths, unsigned char** patterns);
    int BuildFailLinks();
    // Copies the suffix automaton into the flat rows (and the pair table)
    // and frees its nodes; -1 when memory runs out.
    int FlattenDawg();

    DawgState* m_dawgRoot;
    TrieState* m_trieRoot;
    std::vector<DawgState*> m_dawgStates;  // during Init: sentinel first; owns them
    std::vector<TrieState*> m_trieStates;  // sentinel first; owns them
    std::vector<LdmRecord> m_records;
    int m_windowLen;
    int m_maxLen;
    // Most states (of both automata together) Init may make before it gives
    // up with -1.
    size_t m_stateLimit;
    // What the backward read uses. Once built, the suffix automaton is laid
    // out flat, numbered in creation order (the sentinel 0, which is no
    // state's transition, so 0 means none; the initial state 1), and its
    // nodes are freed: a row of 256 uint32_t transitions (1 KB instead of 2),
    // each the target's number | kPrefix when the target is terminal.
    bool m_built = false;
    size_t m_dawgCount = 0;  // as built, sentinel included
    huge_pages::Vector<uint32_t> m_dawgNext;
    // Two-byte shortcuts, empty when m is 1 (for m >= 2 no pattern is one
    // byte long, so a trie state of depth 1 reports nothing and fails to the
    // root). m_pairs: the first two backward reads of a window in one load,
    // indexed by the window's last byte and the one before it: the state
    // after both as a row entry (0 for none) | kFirstRead when the first
    // byte has a transition | kFirstPrefix when the state after it is
    // terminal. m_forward: for a window whose prefix is its last byte alone,
    // the trie state after that byte and the next (or null: the forward scan
    // ends there), indexed by both.
    std::vector<uint32_t> m_pairs;
    std::vector<const TrieState*> m_forward;
    static constexpr uint32_t kPrefix = suffix_automaton::kPrefix, kFirstRead = suffix_automaton::kFirstRead,
                              kFirstPrefix = suffix_automaton::kFirstPrefix, kStateMask = suffix_automaton::kStateMask;
};
