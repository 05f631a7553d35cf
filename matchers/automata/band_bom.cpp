#include "matchers/automata/band_bom.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/factor_oracle.h"
#include "core/verify_chain.h"
#include "core/window_chain.h"
#include "util/tool.h"

CBandBOM::CBandBOM()
    : m_root(nullptr), m_patternCount(0), m_windowLen(INT_MAX), m_records(nullptr), m_nodeLimit(SIZE_MAX) {}

CBandBOM::~CBandBOM() { Clear(); }

int CBandBOM::Clear() {
    for (BandNode* n : m_nodes) {
        delete n->map;
        delete[] n->children;
        delete n;
    }
    m_nodes.clear();
    if (m_records != nullptr) {
        for (int i = 0; i < m_patternCount; ++i) CTool::BuffFree(m_records[i].bytes);
        std::free(m_records);
        m_records = nullptr;
    }
    m_root = nullptr;
    m_patternCount = 0;
    m_windowLen = INT_MAX;
    return 1;
}

BandNode* CBandBOM::AllocNode() {
    if (m_nodes.size() >= m_nodeLimit) return nullptr;
    BandNode* n = new (std::nothrow) BandNode;
    if (n == nullptr) return nullptr;
    n->head = nullptr;
    n->children = nullptr;
    n->low = 0;
    n->width = 0;
    n->supply = nullptr;
    n->map = new (std::nothrow) std::map<unsigned char, BandNode*>;
    if (n->map == nullptr) {
        delete n;
        return nullptr;
    }
    return n;
}

int CBandBOM::CreateNode(BandNode* parent, unsigned char byte) {
    BandNode* n = AllocNode();
    if (n == nullptr) return -1;
    try {
        m_nodes.push_back(n);
        if (parent != nullptr) (*parent->map)[byte] = n;
    } catch (const std::bad_alloc&) {
        if (m_nodes.empty() || m_nodes.back() != n) {
            delete n->map;
            delete n;
        }
        return -1;
    }
    return 1;
}

// Ordered child maps while building; MakeBands turns them into bands after.
struct CBandBOM::OracleStore {
    using Node = BandNode*;
    CBandBOM* owner;
    Node Child(Node u, unsigned char c) const {
        auto it = u->map->find(c);
        return it == u->map->end() ? nullptr : it->second;
    }
    Node NewChild(Node u, unsigned char c) {
        if (owner->CreateNode(u, c) < 0) return nullptr;
        return owner->m_nodes.back();
    }
    void AddOracleEdge(Node k, unsigned char c, Node v) { k->map->emplace(c, v); }
    Node Supply(Node u) const { return u->supply; }
    void SetSupply(Node u, Node s) { u->supply = s; }
    template <class F>
    void ForEachChild(Node u, F f) const {
        for (const auto& [c, t] : *u->map) f(c, t);
    }
};

int CBandBOM::BuildOracle(int* lengths, unsigned char** patterns) {
    (void)lengths;
    if (CreateNode(nullptr, 0) < 0) return -1;
    BandNode* sentinel = m_nodes.back();
    if (CreateNode(sentinel, 0) < 0) return -1;
    m_root = m_nodes.back();
    try {
        for (int c = 0; c < 256; ++c) sentinel->map->emplace(static_cast<unsigned char>(c), m_root);
        OracleStore store{this};
        for (int i = 0; i < m_patternCount; ++i) {
            BandNode* state = factor_oracle::InsertReversedPrefix(store, m_root, patterns[i], m_windowLen);
            if (state == nullptr) return -1;
            m_records[i].next = state->head;
            state->head = &m_records[i];
        }
        // The sentinel ends every supply walk (it has every byte).
        m_root->supply = sentinel;
        factor_oracle::AddSupplyLinks(store, m_root, m_nodes.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::printf("BandBOM node count=%d\n", static_cast<int>(m_nodes.size()));
    return 1;
}

int CBandBOM::MakeBands() {
    for (BandNode* n : m_nodes) {
        if (n->map == nullptr) continue;
        if (!n->map->empty()) {
            const int low = n->map->begin()->first;
            const int width = n->map->rbegin()->first - low + 1;
            BandNode** band = new (std::nothrow) BandNode*[static_cast<size_t>(width)]();
            if (band == nullptr) return -1;
            for (const auto& [c, t] : *n->map) band[c - low] = t;
            n->children = band;
            n->low = low;
            n->width = width;
        }
        delete n->map;
        n->map = nullptr;
    }
    return 1;
}

int CBandBOM::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 1 || lengths == nullptr || patterns == nullptr) return -1;
    int m = INT_MAX;
    for (int i = 0; i < count; ++i)
        if (lengths[i] < m) m = lengths[i];
    m_windowLen = m;
    // A window of width 0 could never fail nor hold a candidate.
    if (m < 1) return -1;

    m_records = static_cast<BandRecord*>(std::calloc(static_cast<size_t>(count), sizeof(BandRecord)));
    if (m_records == nullptr) return -1;
    m_patternCount = count;
    // Each oracle matcher copies into its own record layout (and NocaseBOM
    // folds the copy), so the copy loops stay apart.
    for (int i = 0; i < count; ++i) {
        BandRecord& r = m_records[i];
        r.index = i;
        r.length = lengths[i];
        r.bytes = CTool::BuffCopy(patterns[i], lengths[i]);
        r.next = nullptr;
        if (r.bytes == nullptr) {
            Clear();
            return -1;
        }
    }
    // A half-built oracle may miss transitions: keep nothing rather than
    // scan with it.
    if (BuildOracle(lengths, patterns) < 0 || MakeBands() < 0) {
        Clear();
        return -1;
    }
    FillRootTable();

    long long bytes = (static_cast<long long>(m) + 16) * count + 4LL * static_cast<long long>(m_nodes.size());
    for (const BandNode* n : m_nodes) bytes += 4LL * n->width + 20;
    return ReportMemory(static_cast<long long>(bytes));
}

namespace {

// A state with no band: where a walk goes after a missing transition, and
// stays. kNoBand stands in for a missing band so that a step always reads.
const BandNode kDeadNode{nullptr, nullptr, 0, 0, nullptr, nullptr};
BandNode* const kNoBand[1] = {nullptr};

// One step through a band, without a branch on the data: one unsigned
// compare covers both ends of the band, and a byte outside it reads the
// stand-in entry.
inline const BandNode* BandStep(const BandNode* s, unsigned char c) {
    const unsigned d = static_cast<unsigned>(c - s->low);
    const int in = static_cast<int>(d < static_cast<unsigned>(s->width));
    const uintptr_t keep = uintptr_t{0} - static_cast<uintptr_t>(in);
    const auto band = reinterpret_cast<BandNode* const*>((reinterpret_cast<uintptr_t>(s->children) & keep) |
                                                         (reinterpret_cast<uintptr_t>(kNoBand) & ~keep));
    return window_chain::OrElse<const BandNode>(band[d & static_cast<unsigned>(keep)], &kDeadNode);
}

// The bands as window_chain walks them. MapBOM's walker has the same shape;
// the step and the payload (a record chain here) are each layout's own.
struct BandWalker {
    using State = const BandNode*;
    const BandNode* root;
    const BandNode* const* rootNext;
    State Root() const { return root; }
    State Step(State s, unsigned char c) const {
        // Folded away where the walk steps from the root it was given.
        if (s == root) return rootNext[c];
        return BandStep(s, c);
    }
    bool Dead(State s) const { return s == &kDeadNode; }
    const BandRecord* Payload(State s) const { return s->head; }
};

}  // namespace

void CBandBOM::FillRootTable() {
    for (int c = 0; c < 256; ++c) m_rootNext[c] = BandStep(m_root, static_cast<unsigned char>(c));
    m_pairs.Build(BandWalker{m_root, m_rootNext});
}

int CBandBOM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_patternCount < 1 || m_root == nullptr) return 1;
    const int m = m_windowLen;
    if (length < m) return 0;
    const long long windows = window_chain::Walk(
        BandWalker{m_root, m_rootNext}, m_pairs, text, length, m, [&](int pos, const BandRecord* head, long long) {
            return ReportChain(head, text, pos, length, callback, userData);
        });
    // Unlike CBOM, a window is counted when it ends, so a stop returns the
    // windows finished before this one: the stopping window's number.
    return static_cast<int>(windows < 0 ? -1 - windows : windows);
}
