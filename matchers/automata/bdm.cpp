#include "matchers/automata/bdm.h"

#include <climits>
#include <cstdio>
#include <new>
#include <unordered_map>

#include "core/verify_chain.h"
#include "core/suffix_automaton.h"

CBDM::CBDM() : m_root(nullptr), m_windowLen(0), m_nodeLimit(kDefaultNodeLimit) {}

CBDM::~CBDM() { Clear(); }

int CBDM::Clear() {
    suffix_automaton::FreeStates(m_nodes);
    m_records.clear();
    m_root = nullptr;
    m_built = false;
    m_nodeCount = 0;
    decltype(m_next)().swap(m_next);
    std::vector<const BDMRecord*>().swap(m_head);
    std::vector<uint32_t>().swap(m_pairs);
    return 1;
}

int CBDM::Flatten() {
    auto keepHeads = [this](const std::vector<SuffixAutomatonNode*>& states) {
        m_head.resize(states.size());
        for (size_t i = 0; i < states.size(); ++i) m_head[i] = states[i]->head;
    };
    if (!suffix_automaton::FlattenAndFree(m_nodes, m_windowLen, m_next, m_pairs, m_nodeCount, keepHeads)) return -1;
    m_root = nullptr;
    m_built = true;
    return 1;
}

int CBDM::CreateNode(SuffixAutomatonNode* parent, unsigned char byte) {
    if (m_nodes.size() >= m_nodeLimit) return -1;
    return suffix_automaton::NewChildState(m_nodes, parent, byte) == nullptr ? -1 : 1;
}

int CBDM::BuildAutomaton(int count, int* lengths, unsigned char** patterns) {
    (void)lengths;
    auto create = [this](SuffixAutomatonNode* parent, unsigned char b) {
        return CreateNode(parent, b) < 0 ? nullptr : m_nodes.back();
    };
    m_root = suffix_automaton::Start<SuffixAutomatonNode>(create);
    if (m_root == nullptr) return -1;
    // A walk follows an existing transition whatever the length of its
    // target (no split). The automaton may then accept a few strings that
    // are no factor of a window, and flag as a prefix a state that also
    // holds such strings: either only shortens a move (a window is read
    // further, or moves to a start where nothing begins), and candidates
    // are verified in full, so no occurrence is lost. Splitting would
    // change the state count that Init prints and the windows Scan counts.
    const bool built = suffix_automaton::AddWindows(
        m_root, count, patterns, m_windowLen, suffix_automaton::OnLongerTarget::kFollow, create,
        [this](int i, SuffixAutomatonNode* state) {
            m_records[static_cast<size_t>(i)].next = state->head;
            state->head = &m_records[static_cast<size_t>(i)];
        });
    if (!built) return -1;

    const size_t states = m_nodes.size();
    if (Flatten() < 0) return -1;

    std::printf("suffix automaton nodes: %d\n", static_cast<int>(states));
    return 1;
}

int CBDM::Init(int count, int* lengths, unsigned char** patterns) {
    // Clearing first means a refused set never leaves an older build behind.
    Clear();
    if (count < 1 || lengths == nullptr || patterns == nullptr) return -1;
    int m = INT_MAX;
    for (int i = 0; i < count; ++i)
        if (lengths[i] < m) m = lengths[i];
    // A window of width 0 reads nothing and could never move.
    if (m < 1) return -1;
    m_windowLen = m;
    if (!BorrowRecords(m_records, count, lengths, patterns)) {
        Clear();
        return -1;
    }
    if (BuildAutomaton(count, lengths, patterns) < 0) {
        // A half-built automaton may lack transitions or candidates: keep
        // nothing rather than scan with it.
        Clear();
        return -1;
    }
    const long long bytes =
        static_cast<long long>(m_nodeCount) * 1040 + static_cast<long long>(count) * (static_cast<long long>(lengths[0]) + 16);
    return ReportMemory(static_cast<long long>(bytes));
}

int CBDM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (!m_built) return 0;
    const int m = m_windowLen;
    int windows = 0;
    if (length < m) return 0;
    const int lastStart = length - m;
    const uint32_t* next = m_next.data();
    const uint32_t* pairs = m_pairs.empty() ? nullptr : m_pairs.data();
    int w = 0;
    while (w <= lastStart) {
        uint32_t state = 1 | kPrefix;  // the root, which is terminal
        int last = w + m - 1;
        int j = w + m - 1;
        if (pairs != nullptr) {
            // The root is terminal, so the first read leaves last at the
            // window's end; the second byte is read from the first's state.
            const uint32_t e = pairs[static_cast<size_t>(text[j]) << 8 | text[j - 1]];
            if ((e & kFirstRead) == 0) {
                w += m;
                ++windows;
                continue;
            }
            if (e & kFirstPrefix) last = j - 1;
            if ((e & kStateMask) == 0) {
                w = last + 1;
                ++windows;
                continue;
            }
            state = e & (kStateMask | kPrefix);
            j -= 2;
        }
        for (; j >= w; --j) {
            if (state & kPrefix) last = j;
            state = next[static_cast<size_t>(state & kStateMask) * 256 + text[j]];
            if (state == 0) break;
        }
        if (j < w && !ReportChain(m_head[state & kStateMask], text, w, length, callback, userData)) return 0;
        w = last + 1;
        ++windows;
    }
    return windows;
}
