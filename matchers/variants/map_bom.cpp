#include "matchers/variants/map_bom.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/factor_oracle.h"
#include "core/oracle_nodes.h"
#include "core/verify_chain.h"
#include "core/window_chain.h"
#include "util/tool.h"

void MapBOMTransitions::Set(unsigned char c, MapBOMNode* target) {
    const unsigned w = c >> 6;
    const uint64_t bit = uint64_t{1} << (c & 63);
    const size_t slot = m_below[w] + static_cast<unsigned>(std::popcount(m_present[w] & (bit - 1)));
    if ((m_present[w] & bit) != 0) {
        m_targets[slot] = target;
        return;
    }
    m_targets.insert(m_targets.begin() + static_cast<std::ptrdiff_t>(slot), target);
    m_present[w] |= bit;
    for (unsigned k = w + 1; k < 4; ++k) ++m_below[k];
}

CMapBOM::CMapBOM()
    : m_root(nullptr), m_nodeList(nullptr), m_records(nullptr), m_lists(nullptr), m_windowLen(0),
      m_patternCount(0), m_nodeCount(0), m_edgeCount(0) {}

CMapBOM::~CMapBOM() { Clear(); }

void CMapBOM::Clear() {
    oracle_nodes::FreeChain(m_nodeList);
    m_root = nullptr;
    std::free(m_lists);
    m_lists = nullptr;
    oracle_nodes::FreeRecords(m_records, m_patternCount);
    m_patternCount = 0;
}

// Map nodes, counted as CBOM counts its direct-table ones (same console
// lines); Set may throw std::bad_alloc, which Init turns into -1.
struct CMapBOM::OracleStore {
    using Node = MapBOMNode*;
    CMapBOM* owner;
    Node Child(Node u, unsigned char c) const { return u->Find(c); }
    Node NewChild(Node u, unsigned char c) {
        Node v = owner->NewNode();
        if (v == nullptr) return nullptr;
        ++owner->m_edgeCount;
        u->Set(c, v);
        return v;
    }
    void AddOracleEdge(Node k, unsigned char c, Node v) {
        k->Set(c, v);
        ++owner->m_edgeCount;
    }
    Node Supply(Node u) const { return u->supply; }
    void SetSupply(Node u, Node s) { u->supply = s; }
    template <class F>
    void ForEachChild(Node u, F f) const {
        u->transitions.ForEach(f);
    }
};

MapBOMNode* CMapBOM::NewNode() {
    MapBOMNode* n = new (std::nothrow) MapBOMNode{-1, {}, nullptr, m_nodeList};
    if (n == nullptr) return nullptr;
    m_nodeList = n;
    ++m_nodeCount;
    return n;
}

int CMapBOM::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    m_nodeCount = 0;
    m_edgeCount = 0;
    if (count < 0) return -1;
    int built;
    try {
        built = Build(count, lengths, patterns);
    } catch (...) {
        built = -1;  // a map that could not grow
    }
    if (built < 0) {
        Clear();  // a half-built oracle is not scanned
        return -1;
    }
    std::printf("BOM Oracle Node Count: %d\n", m_nodeCount);
    std::printf("BOM Oracle Edge Count: %d\n", m_edgeCount);
    // Pattern 0's length stands for every pattern; an empty set has none.
    const long long perPattern = count > 0 ? static_cast<long long>(lengths[0]) + 16 : 0;
    const long long bytes = perPattern * count + static_cast<long long>(m_nodeCount) * 24;
    return ReportMemory(static_cast<long long>(bytes));
}

namespace {

// A node without transitions: the dead state of the walk, leading only to itself.
MapBOMNode g_deadNode{-1, {}, nullptr, nullptr};

// The oracle as window_chain walks it. BandBOM's walker has the same shape;
// the step and the payload (a list number here) are each layout's own.
struct NodeWalker {
    using State = const MapBOMNode*;
    const MapBOMNode* root;
    const MapBOMNode* const* rootNext;
    State Root() const { return root; }
    State Step(State s, unsigned char c) const {
        // Folded away where the walk steps from the root it was given.
        if (s == root) return rootNext[c];
        return s->transitions.FindOr(c, &g_deadNode);
    }
    bool Dead(State s) const { return s == &g_deadNode; }
    int Payload(State s) const { return s->terminal; }
};

}  // namespace

int CMapBOM::Build(int count, int* lengths, unsigned char** patterns) {
    m_windowLen = INT_MAX;
    if (!oracle_nodes::AllocRecords(m_records, m_lists, count)) return -1;
    m_patternCount = count;
    for (int i = 0; i < count; ++i) {
        if (lengths[i] < 0) return -1;
        MapBOMRecord& r = m_records[i];
        r.index = i;
        // The record's 16-bit field keeps the low half of the length; only
        // that many bytes are copied, windowed and verified.
        r.length = static_cast<uint16_t>(lengths[i] & 0xffff);
        if (lengths[i] > 0xffff) std::fprintf(stderr, "MapBOM: pattern %d has %d bytes; a record holds 16 bits of length, so it is matched as its first %d bytes\n", i, lengths[i], r.length);
        r.bytes = CTool::BuffCopy(patterns[i], r.length);
        if (r.bytes == nullptr) return -1;
        if (r.length < m_windowLen) m_windowLen = r.length;
    }

    m_root = NewNode();
    if (m_root == nullptr) return -1;
    const int m = count > 0 ? m_windowLen : 0;

    OracleStore store{this};
    for (int i = 0; i < count; ++i) {
        MapBOMNode* node = factor_oracle::InsertReversedPrefix(store, m_root, m_records[i].bytes, m);
        if (node == nullptr) return -1;
        if (node->terminal == -1) node->terminal = i;
        m_records[i].next = m_lists[node->terminal];
        m_lists[node->terminal] = &m_records[i];
    }
    // Set only ever grows a map of a node already dequeued (a supply), never
    // that of the node whose entries are being walked.
    factor_oracle::AddSupplyLinks(store, m_root, static_cast<size_t>(m_nodeCount));
    for (int c = 0; c < 256; ++c) m_rootNext[c] = m_root->transitions.FindOr(static_cast<unsigned char>(c), &g_deadNode);
    m_pairs.Build(NodeWalker{m_root, m_rootNext});
    return 1;
}

int CMapBOM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_root == nullptr || m_patternCount == 0) return 0;
    const int m = m_windowLen;
    if (m == 0) {
        // Zero-width windows at 0..length-1: none at length, where no
        // occurrence can start.
        for (int pos = 0; pos < length; ++pos)
            if (!ReportChain(m_lists[m_root->terminal], text, pos, length, callback, userData)) return 1;
        return length > 0 ? length : 0;
    }
    const long long windows =
        window_chain::Walk(NodeWalker{m_root, m_rootNext}, m_pairs, text, length, m, [&](int pos, int terminal, long long) {
            return ReportChain(m_lists[terminal], text, pos, length, callback, userData);
        });
    // A stop returns 1 here, where CBOM returns 0.
    return windows < 0 ? 1 : static_cast<int>(windows);
}
