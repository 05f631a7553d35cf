#include "core/bom.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/factor_oracle.h"
#include "core/flat_rows.h"
#include "core/oracle_nodes.h"
#include "core/verify_chain.h"
#include "core/window_chain.h"
#include "util/tool.h"

CBOM::CBOM()
    : m_root(nullptr), m_nodeList(nullptr), m_records(nullptr), m_lists(nullptr),
      m_windowLen(0), m_patternCount(0), m_nodeCount(0), m_edgeCount(0) {}

CBOM::~CBOM() { Clear(); }

void CBOM::FreeNodes() {
    oracle_nodes::FreeChain(m_nodeList);
    m_root = nullptr;
}

void CBOM::Clear() {
    FreeNodes();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_terminals.clear();
    std::free(m_lists);
    m_lists = nullptr;
    oracle_nodes::FreeRecords(m_records, m_patternCount);
}

BOMNode* CBOM::NewNode() {
    BOMNode* n = oracle_nodes::NewPlainNode(m_nodeList);
    if (n != nullptr) ++m_nodeCount;
    return n;
}

int CBOM::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 0) count = 0;
    if (count > 0 && (lengths == nullptr || patterns == nullptr)) return -1;
    m_windowLen = INT_MAX;
    m_patternCount = count;
    m_nodeCount = 0;
    m_edgeCount = 0;
    if (!oracle_nodes::AllocRecords(m_records, m_lists, count)) return -1;
    for (int i = 0; i < count; ++i) {
        BOMRecord& r = m_records[i];
        r.index = i;
        r.length = lengths[i];
        r.bytes = CTool::BuffCopy(patterns[i], lengths[i]);
        if (r.bytes == nullptr) return -1;
        if (lengths[i] < m_windowLen) m_windowLen = lengths[i];
    }

    m_root = NewNode();
    if (m_root == nullptr) return -1;
    const int m = count > 0 ? m_windowLen : 0;

    // Trie of the reversed m-byte prefixes; each depth-m node heads the list
    // of the patterns sharing that prefix, highest index first. Every trie
    // edge and oracle transition is counted.
    factor_oracle::DenseStore store{[this] { return NewNode(); }, [this] { ++m_edgeCount; }};
    for (int i = 0; i < count; ++i) {
        BOMNode* node = factor_oracle::InsertReversedPrefix(store, m_root, patterns[i], m);
        if (node == nullptr) return -1;
        if (node->terminal == -1) node->terminal = i;
        m_records[i].next = m_lists[node->terminal];
        m_lists[node->terminal] = &m_records[i];
    }
    try {
        factor_oracle::AddSupplyLinks(store, m_root, static_cast<size_t>(m_nodeCount));
    } catch (const std::bad_alloc&) {
        return -1;
    }

    try {
        m_terminals.assign(static_cast<size_t>(m_nodeCount) + 1, -1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    auto next = [](const BOMNode* u, unsigned char c) -> const BOMNode* { return u->next[c]; };
    auto keep = [this](const BOMNode* u, uint32_t state) { m_terminals[state] = u->terminal; };
    if (!flat_rows::Build(m_root, next, keep, m_rows)) return -1;
    FreeNodes();

    std::printf("BOM Oracle Node Count: %d\n", m_nodeCount);
    std::printf("BOM Oracle Edge Count: %d\n", m_edgeCount);
    // Pattern 0's length stands for every pattern; an empty set has none.
    const long long perPattern = count > 0 ? static_cast<long long>(lengths[0]) + 16 : 0;
    const long long bytes = static_cast<long long>(m_nodeCount) * 1036 + perPattern * count;
    return ReportMemory(static_cast<long long>(bytes));
}

int CBOM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    // length <= 0 holds no window; ruling it out here also keeps length - m
    // from overflowing for a very negative length.
    if (m_rows.empty() || m_patternCount == 0 || length <= 0) return 0;
    const int m = m_windowLen;
    if (m == 0) {
        // Zero-width windows, one at each position 0..length-1 (none at
        // length, where no occurrence starts), each read whole at the root.
        for (int pos = 0; pos < length; ++pos)
            if (!ReportChain(m_lists[m_terminals[1]], text, pos, length, callback, userData)) return 0;
        return length;
    }
    const long long windows =
        window_chain::Walk(flat_rows::Walker{m_rows.data()}, text, length, m, [&](int pos, int state, long long) {
            return ReportChain(m_lists[m_terminals[state]], text, pos, length, callback, userData);
        });
    return windows < 0 ? 0 : static_cast<int>(windows);
}
