// CAC (AC, id 0): the Aho-Corasick matcher as a complete deterministic
// automaton. Every state has all 256 transitions and carries the merged output
// list of its failure chain, so Scan is one table load per text byte plus a
// test of the state number; no failure link is followed while scanning.
//   Init  -> m_nodeCount * 1048 (sentinel and root included); -1 for an empty
//            set, null arrays, a failed allocation or a trie of more than
//            kMaxNodes nodes. Prints "AC Node Count: <n>" to stdout after a
//            successful build.
//   Scan  -> reports (index, start offset) by ascending end offset; at one end
//            byte the longest pattern first, equal patterns by ascending index.
//            A pattern of length 0 sits in every state's list and is reported
//            after every byte k with position k + 1. Returns length after a
//            full scan, 0 when nothing is built or as soon as the callback
//            returns a negative value.
//
// Layout. The figure counts 1048 bytes a node (a node of 256 pointers), as the
// design states; the automaton really holds something much smaller:
//   - bytes fall into classes (each byte that occurs in a pattern is a class
//     of its own, all others share one), and a dense state's row has one
//     uint32_t per class;
//   - a state number is its row offset (premultiplied), so a step is
//     T[s + cls[b]]; the dense states without outputs come first, so one
//     compare (s >= m_matchStart) finds every state that needs attention;
//   - dense rows go to the shallowest states (breadth-first order) as long as
//     they fit kDenseBudget bytes; deeper states, when a set is too large for
//     that, keep only their trie children and failure link and take the
//     failure walk to the nearest dense state. Their numbers follow the dense
//     rows (>= m_denseEnd).
// Scan reads long texts in kLanes interleaved segments, each started
// (longest pattern - 1) bytes early so that its state is exact from its first
// own byte on: the automaton's step is a dependent load, and independent
// segments overlap those loads. Reports of the first segment go out at once,
// the others' are kept (as state and position) and sent after it in order, so
// the order, the stop on a negative answer and the return value are those of
// one pass. Where states with outputs are frequent (many keywords in
// natural-language text) the segments note every state without a branch
// and sift the notes after each batch (see m_batch). The rows are mapped on
// huge pages (util/huge_pages.h), which spares a table of some megabytes
// read at random many TLB misses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "util/huge_pages.h"

class CAC : public CPatternMatcher {
public:
    // Largest trie Init builds; beyond it (about 80 GB by the figure, and
    // some 30 bytes a node really) the set is refused.
    static constexpr long long kMaxNodes = 80'000'000;
    // Most bytes the dense rows may take; deeper states go sparse.
    static constexpr size_t kDenseBudget = size_t{512} << 20;
    static constexpr int kLanes = 4;
    static constexpr int kDefaultChunk = 32 * 1024;  // bytes of one segment

    CAC();
    ~CAC() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    void Clear();

private:
    friend struct CACTestPeer;
    struct Event {  // a report of a later segment, sent when its turn comes
        int pos;
        uint32_t state;
    };

    int Build(int count, const int* lengths, unsigned char** patterns);
    // The state after reading b in state s, for a sparse s.
    uint32_t SparseStep(uint32_t s, unsigned char b) const;
    uint32_t Step(uint32_t s, unsigned char b) const {
        return s < m_denseEnd ? m_table[s + m_class[b]] : SparseStep(s, b);
    }
    // The index of state s in the per-state arrays.
    uint32_t Slot(uint32_t s) const { return s < m_denseEnd ? s / m_classCount : m_denseCount + (s - m_denseEnd); }
    bool HasOutputs(uint32_t s) const {
        const uint32_t slot = Slot(s);
        return m_ownBegin[slot] != m_ownBegin[slot + 1] || m_dictLink[slot] >= 0;
    }
    // Reports the outputs of state s for the byte at pos; false when the
    // callback asked to stop.
    bool Emit(uint32_t s, int pos, MatchCallback callback, void* userData) const;
    // One segment [pos, end) from state s; reports live (events null) or as
    // events. False when the callback asked to stop.
    template <bool kReport>
    bool RunOne(const unsigned char* text, int pos, int end, uint32_t& s, MatchCallback callback, void* userData,
                std::vector<Event>* events) const;
    template <bool kReport>
    int ScanLanes(const unsigned char* text, int length, MatchCallback callback, void* userData) const;

    int m_nodeCount;             // sentinel, root and trie nodes
    std::vector<int> m_lengths;  // turns an end offset into a start offset
    bool m_built;
    int m_maxLen;                 // longest pattern
    uint32_t m_start;             // the root's number
    uint32_t m_classCount;        // row width
    uint32_t m_denseCount;        // states with a row
    uint32_t m_denseEnd;          // first sparse number (m_denseCount * m_classCount)
    uint32_t m_matchStart;        // first dense number with outputs
    unsigned char m_class[256];   // byte -> class
    huge_pages::Vector<uint32_t> m_table;  // dense rows
    // Sparse states, by number - m_denseEnd: failure state, first child
    // (children are consecutive sparse states), and the byte each is reached by.
    std::vector<uint32_t> m_sparseFail;
    std::vector<uint32_t> m_sparseFirstChild;  // one more entry than states
    std::vector<unsigned char> m_sparseByte;
    // Outputs by slot: own patterns (ascending index) in m_own from
    // m_ownBegin[slot], then those of m_dictLink[slot] (the nearest state on
    // the failure chain with own patterns), and so on.
    std::vector<uint32_t> m_ownBegin;  // one more entry than states
    std::vector<int> m_own;
    std::vector<int> m_dictLink;
    // Bytes of one segment; the interleaved scan needs texts of at least
    // kLanes segments and a longest pattern no more than a quarter segment.
    int m_chunk;
    size_t m_denseBudget;
    // How the interleaved scan meets states with outputs: by leaving its
    // loop (cheap while they are rare), or by noting each one without a
    // branch and reporting them after a batch of kBatch steps (cheap when
    // they are frequent, as in natural-language text with many keywords).
    // Adaptive: batched after a round of segments in which more than one
    // step in kBatchDensity met one.
    enum class Batch { kAdaptive, kAlways, kNever };
    static constexpr int kBatch = 256;
    static constexpr int kBatchDensity = 64;
    Batch m_batch;
};
