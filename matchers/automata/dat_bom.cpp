#include "matchers/automata/dat_bom.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

#include "core/factor_oracle.h"
#include "core/verify_chain.h"
#include "core/window_chain.h"

CDatBOM::CDatBOM() : m_root(nullptr), m_windowLen(0), m_nodeCount(0), m_edgeCount(0) {}

CDatBOM::~CDatBOM() = default;

namespace {

// The double array as window_chain walks it: slot 0 (emptied by Seal) is the
// dead state; a slot whose base is negative redirects to its home slot. A
// state carries its slot's base, so that the next step's read does not wait
// for the redirection test: redirections are rare, and their branch leaves
// the usual path one load shorter than a select would.
struct OracleWalker {
    struct State {
        int slot;
        int base;
    };
    const DAEntry* a;
    State Root() const { return State{1, a[1].base}; }
    State Step(State s, unsigned char c) const {
        const int t = s.base + c;
        const DAEntry e = a[t];
        if (e.check != s.slot) return State{0, 0};
        if (e.base < 0) [[unlikely]]
            return State{-e.base, a[-e.base].base};
        return State{t, e.base};
    }
    bool Dead(State s) const { return s.slot == 0; }
    int Payload(State s) const { return s.base; }
};

}  // namespace

int CDatBOM::Init(int count, int* lengths, unsigned char** patterns) {
    if (count < 1) return -1;
    m_records.clear();
    // Every pointer node of the build, freed together at the end whatever
    // happens; only the records and the double array outlive Init.
    std::vector<DatBOMNode*> nodes;
    int result = -1;
    try {
        result = Build(count, lengths, patterns, nodes);
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    for (DatBOMNode* n : nodes) delete n;
    m_root = nullptr;
    if (result < 0) m_records.clear();  // an empty matcher scans nothing
    return result;
}

// Direct-table nodes owned by the build's node vector; trie edges, the
// sentinel's edge to the root and oracle transitions are counted, as the
// console lines report them.
struct CDatBOM::OracleStore {
    using Node = DatBOMNode*;
    CDatBOM* owner;
    std::vector<DatBOMNode*>* nodes;
    Node NewNode() {
        nodes->push_back(nullptr);  // may throw before anything is allocated
        DatBOMNode* n = new (std::nothrow) DatBOMNode;
        if (n == nullptr) return nullptr;
        std::memset(n, 0, sizeof *n);
        n->head = -1;
        nodes->back() = n;
        ++owner->m_nodeCount;
        return n;
    }
    Node Child(Node u, unsigned char c) const { return u->next[c]; }
    Node NewChild(Node u, unsigned char c) {
        Node v = NewNode();
        if (v == nullptr) return nullptr;
        u->next[c] = v;
        ++owner->m_edgeCount;
        return v;
    }
    void AddOracleEdge(Node k, unsigned char c, Node v) {
        k->next[c] = v;
        ++owner->m_edgeCount;
    }
    Node Supply(Node u) const { return u->supply; }
    void SetSupply(Node u, Node s) { u->supply = s; }
    template <class F>
    void ForEachChild(Node u, F f) const {
        factor_oracle::ForEachDenseChild(u->next, f);
    }
};

int CDatBOM::Build(int count, int* lengths, unsigned char** patterns, std::vector<DatBOMNode*>& nodes) {
    int m = INT_MAX;
    for (int i = 0; i < count; ++i)
        if (lengths[i] < m) m = lengths[i];
    if (m < 0) return -1;
    m_windowLen = m;

    m_records.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) m_records[static_cast<size_t>(i)] = {lengths[i], patterns[i], nullptr, i};

    // Trie of the reversed m-byte prefixes, under a sentinel whose every
    // transition leads to the root, so that each supply walk ends there.
    m_nodeCount = 0;
    m_edgeCount = 0;
    OracleStore store{this, &nodes};
    DatBOMNode* sentinel = store.NewNode();
    if (sentinel == nullptr) return -1;
    m_root = store.NewNode();
    if (m_root == nullptr) return -1;
    ++m_edgeCount;
    for (int c = 0; c < 256; ++c) sentinel->next[c] = m_root;
    m_root->supply = sentinel;
    for (int i = 0; i < count; ++i) {
        DatBOMNode* node = factor_oracle::InsertReversedPrefix(store, m_root, patterns[i], m);
        if (node == nullptr) return -1;
        DatBOMRecord& r = m_records[static_cast<size_t>(i)];
        r.next = node->head >= 0 ? &m_records[static_cast<size_t>(node->head)] : nullptr;
        node->head = i;
    }
    std::printf("trie node count: %d\n", m_nodeCount);

    factor_oracle::AddSupplyLinks(store, m_root, static_cast<size_t>(m_nodeCount));
    m_root->supply = nullptr;
    std::printf("Oracle Node Count: %d\n", m_nodeCount);
    std::printf("Oracle Edge Count: %d\n", m_edgeCount);

    // Copy into the double array. A state keeps the first slot at which the
    // copy meets it (its home); every later transition to it gets a slot of
    // its own that redirects there.
    if (m_array.Create(2048) < 0) return -1;
    m_array.SetCheck(1, 0);
    std::unordered_map<const DatBOMNode*, int> home;
    home.reserve(static_cast<size_t>(m_nodeCount));
    home.emplace(m_root, 1);
    std::vector<std::pair<int, const DatBOMNode*>> work;
    work.reserve(static_cast<size_t>(m_nodeCount));
    work.emplace_back(1, m_root);
    std::vector<int> labels;
    labels.reserve(256);
    int maxLeafBase = 0;
    for (size_t at = 0; at < work.size(); ++at) {
        const int slot = work[at].first;
        const DatBOMNode* node = work[at].second;
        labels.clear();
        for (int c = 0; c < 256; ++c)
            if (node->next[c] != nullptr) labels.push_back(c);
        if (labels.empty()) {
            if (node->head != -1) {
                m_array.SetBase(slot, node->head);
                if (node->head > maxLeafBase) maxLeafBase = node->head;
            }
            continue;
        }
        const int b = m_array.FindBase(labels);
        if (b < 0) return -1;
        m_array.SetBase(slot, b);
        for (int c : labels) {
            const DatBOMNode* t = node->next[c];
            m_array.SetCheck(b + c, slot);
            auto found = home.find(t);
            if (found == home.end()) {
                home.emplace(t, b + c);
                work.emplace_back(b + c, t);
            } else {
                m_array.SetBase(b + c, -found->second);
            }
        }
    }
    m_array.Shrink();
    m_array.Seal();
    // An oracle transition can reach a leaf before the window is read to its
    // start; the next step then adds a byte to the leaf's record number, so
    // the storage must reach that far too.
    if (m_array.ExtendReach(maxLeafBase) < 0) return -1;
    if (m >= 2) m_pairs.Build(OracleWalker{m_array.m_entries.data()});  // only walks of two reads use it
    std::printf("Dat Oralce Size: %d\n", m_array.m_size);

    const long long bytes = static_cast<long long>(count) * (static_cast<long long>(lengths[0]) + 16) +
                            8LL * m_array.m_size;
    return ReportMemory(static_cast<long long>(bytes));
}


int CDatBOM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_records.empty()) return 0;
    const int m = m_windowLen;
    const DatBOMRecord* records = m_records.data();
    if (m == 0) {
        // Zero-width windows stop at length - 1: no occurrence starts at length.
        for (int w = 0; w < length; ++w)
            if (!ReportChain(&records[m_array.m_entries[1].base], text, w, length, callback, userData)) return 0;
        return length > 0 ? length : 0;
    }
    const long long windows = window_chain::Walk(
        OracleWalker{m_array.m_entries.data()}, m_pairs, text, length, m, [&](int pos, int record, long long) {
            return ReportChain(&records[record], text, pos, length, callback, userData);
        });
    return windows < 0 ? 0 : static_cast<int>(windows);
}
