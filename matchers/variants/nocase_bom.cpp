#include "matchers/variants/nocase_bom.h"

#include <climits>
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

namespace {

// FoldByte as a table, so the scan folds with one load per byte.
struct FoldTable {
    unsigned char v[256];
    FoldTable() {
        for (int c = 0; c < 256; ++c) v[c] = CNocaseBOM::FoldByte(static_cast<unsigned char>(c));
    }
};
const FoldTable kFold;

// The records hold folded patterns; the text is folded as it is compared.
struct FoldedBytes {
    bool operator()(const unsigned char* text, const unsigned char* folded, int len) const {
        int k = 0;
        while (k < len && kFold.v[text[k]] == folded[k]) ++k;
        return k == len;
    }
};

}  // namespace

CNocaseBOM::CNocaseBOM()
    : m_root(nullptr), m_nodeList(nullptr), m_records(nullptr), m_lists(nullptr), m_windowLen(0),
      m_patternCount(0) {}

CNocaseBOM::~CNocaseBOM() { Clear(); }

void CNocaseBOM::FreeNodes() {
    oracle_nodes::FreeChain(m_nodeList);
    m_root = nullptr;
}

void CNocaseBOM::Clear() {
    FreeNodes();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_terminals.clear();
    std::free(m_lists);
    m_lists = nullptr;
    oracle_nodes::FreeRecords(m_records, m_patternCount);
    m_patternCount = 0;
}

BOMNode* CNocaseBOM::NewNode() {
    return oracle_nodes::NewPlainNode(m_nodeList);
}

int CNocaseBOM::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 0) return -1;
    m_windowLen = INT_MAX;
    if (!oracle_nodes::AllocRecords(m_records, m_lists, count)) return -1;
    m_patternCount = count;
    // Like CBOM's copy loop, but the copy is folded.
    for (int i = 0; i < count; ++i) {
        BOMRecord& r = m_records[i];
        r.index = i;
        r.length = lengths[i];
        r.bytes = CTool::BuffCopy(patterns[i], lengths[i]);
        if (r.bytes == nullptr) return -1;
        for (int k = 0; k < lengths[i]; ++k) r.bytes[k] = kFold.v[r.bytes[k]];
        if (lengths[i] < m_windowLen) m_windowLen = lengths[i];
    }

    m_root = NewNode();
    if (m_root == nullptr) return -1;
    const int m = count > 0 ? m_windowLen : 0;

    // Trie of the folded, reversed m-byte prefixes; patterns with the same
    // folded window share one list, highest index first. Only folded bytes
    // ever label a transition. Unlike CBOM, nothing is counted for a figure
    // or a console line: this matcher has neither; nodes only sizes the queue
    // and the terminal table.
    size_t nodes = 1;
    auto newNode = [this, &nodes] {
        BOMNode* v = NewNode();
        if (v != nullptr) ++nodes;
        return v;
    };
    factor_oracle::DenseStore store{newNode, [] {}};
    for (int i = 0; i < count; ++i) {
        BOMNode* node = factor_oracle::InsertReversedPrefix(store, m_root, m_records[i].bytes, m);
        if (node == nullptr) return -1;
        if (node->terminal == -1) node->terminal = i;
        m_records[i].next = m_lists[node->terminal];
        m_lists[node->terminal] = &m_records[i];
    }
    try {
        factor_oracle::AddSupplyLinks(store, m_root, nodes);
        m_terminals.assign(nodes + 1, -1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    auto next = [](const BOMNode* u, unsigned char c) -> const BOMNode* { return u->next[kFold.v[c]]; };
    auto keep = [this](const BOMNode* u, uint32_t state) { m_terminals[state] = u->terminal; };
    if (!flat_rows::Build(m_root, next, keep, m_rows)) return -1;
    FreeNodes();
    return 0;
}

int CNocaseBOM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_rows.empty() || m_patternCount == 0 || length <= 0) return 0;
    const int m = m_windowLen;
    if (m == 0) {
        // Zero-width windows, one at each position 0..length-1 (none at
        // length, where no occurrence can start).
        for (int pos = 0; pos < length; ++pos)
            if (!ReportChain<true, FoldedBytes>(m_lists[m_terminals[1]], text, pos, length, callback, userData))
                return 0;
        return 0;
    }
    window_chain::Walk(flat_rows::Walker{m_rows.data()}, text, length, m, [&](int pos, int state, long long) {
        return ReportChain<true, FoldedBytes>(m_lists[m_terminals[state]], text, pos, length, callback, userData);
    });
    return 0;  // no window count, unlike CBOM
}
