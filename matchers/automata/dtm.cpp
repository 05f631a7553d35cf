#include "matchers/automata/dtm.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "core/verify_chain.h"
#include "core/window_chain.h"
#include "util/tool.h"

namespace {

void FreeSubtree(DTMTrieNode* node) {
    if (node == nullptr) return;
    for (auto& kv : node->children) FreeSubtree(kv.second);  // depth <= 10
    delete node;
}

}  // namespace

CDTM::CDTM() : m_root(nullptr), m_windowLen(INT_MAX), m_nodeCount(0), m_patternCount(0) {}

CDTM::~CDTM() { Clear(); }

void CDTM::Clear() {
    for (DTMPatternRecord& r : m_records) CTool::BuffFree(r.bytes);
    m_records.clear();
    m_records.shrink_to_fit();
    FreeSubtree(m_root);  // only non-null when a build failed part way
    m_root = nullptr;
    m_windowLen = INT_MAX;
    m_patternCount = 0;
    m_nodeCount = 0;
}

DTMTrieNode* CDTM::NewNode() {
    DTMTrieNode* n = new (std::nothrow) DTMTrieNode;
    if (n == nullptr) return nullptr;
    n->shift = m_windowLen;
    n->candidates = nullptr;
    ++m_nodeCount;
    return n;
}

namespace {

// The double array as window_chain walks it: slot 0 (emptied by Seal) is the
// dead state. A leaf's base is its shift (1..m-1) or a record number; the walk
// never steps from a record leaf (it lies at depth m), and a step from a
// shift leaf reads slots 1..264, whose checks never name a leaf.
struct SlotWalker {
    using State = int;
    const DAEntry* a;
    State Root() const { return 1; }
    State Step(State s, unsigned char c) const {
        const int t = a[s].base + c;
        return a[t].check == s ? t : 0;
    }
    bool Dead(State s) const { return s == 0; }
    int Payload(State s) const { return -a[s].base; }
};

}  // namespace

int CDTM::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 1) return -1;
    m_patternCount = count;
    int result = -1;
    try {
        result = Build(count, lengths, patterns);
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    // A refused or failed build leaves the matcher empty, so a Scan after it
    // reads nothing.
    if (result < 0) Clear();
    return result;
}

int CDTM::Build(int count, int* lengths, unsigned char** patterns) {
    int m = INT_MAX;
    long long lengthSum = 0;
    for (int i = 0; i < count; ++i) {
        if (lengths[i] < m) m = lengths[i];
        lengthSum += lengths[i];
    }
    if (m < 1) return -1;
    if (m > kMaxWindow) m = kMaxWindow;  // bounds the trie's depth and each window's reads
    m_windowLen = m;

    m_records.assign(static_cast<size_t>(count), DTMPatternRecord{0, 0, nullptr, nullptr});
    for (int i = 0; i < count; ++i) {
        DTMPatternRecord& r = m_records[static_cast<size_t>(i)];
        r.index = i;
        r.length = lengths[i];
        r.bytes = CTool::BuffCopy(patterns[i], lengths[i]);
        if (r.bytes == nullptr) return -1;
    }

    // Trie of the reversed factors of every pattern's first m bytes: for each
    // prefix p[0..n], the path p[n], p[n-1], ..., p[0].
    m_nodeCount = 0;
    m_root = NewNode();
    if (m_root == nullptr) return -1;
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = patterns[i];
        DTMTrieNode* node = nullptr;
        for (int n = 0; n < m; ++n) {
            node = m_root;
            for (int k = n; k >= 0; --k) {
                auto it = node->children.try_emplace(p[k], nullptr).first;
                if (it->second == nullptr) {
                    it->second = NewNode();
                    if (it->second == nullptr) {
                        node->children.erase(it);
                        return -1;
                    }
                }
                node = it->second;
            }
            if (m - 1 - n < node->shift) node->shift = m - 1 - n;
        }
        m_records[static_cast<size_t>(i)].next = node->candidates;
        node->candidates = &m_records[static_cast<size_t>(i)];
    }

    // Copy breadth first into the double array, freeing each node once its
    // slot is written.
    if (m_array.Create(static_cast<int>(m_nodeCount * 1.2)) < 0) return -1;
    std::vector<std::pair<int, DTMTrieNode*>> queue;
    std::vector<int> labels;
    queue.reserve(static_cast<size_t>(m_nodeCount));
    labels.reserve(256);
    queue.emplace_back(m_array.Root(), m_root);
    m_root = nullptr;  // from here the queue owns the nodes
    for (size_t head = 0; head < queue.size(); ++head) {
        const int slot = queue[head].first;
        DTMTrieNode* node = queue[head].second;
        if (!node->children.empty()) {
            labels.clear();
            for (const auto& kv : node->children) labels.push_back(kv.first);
            const int b = m_array.FindBase(labels);
            if (b < 0) {
                for (size_t k = head; k < queue.size(); ++k) FreeSubtree(queue[k].second);
                return -1;
            }
            m_array.SetBase(slot, b);
            for (const auto& kv : node->children) {
                m_array.SetCheck(b + kv.first, slot);
                queue.emplace_back(b + kv.first, kv.second);
            }
        } else {
            m_array.SetBase(slot, node->shift > 0 ? node->shift : -node->candidates->index);
        }
        delete node;
    }
    m_array.Shrink();
    m_array.Seal();
    // Only walks of two reads or more use it; with m = 1 a read from the
    // root may end on a record leaf, which is no state to step from.
    if (m >= 2) m_pairs.Build(SlotWalker{m_array.m_entries.data()});

    const long long bytes = lengthSum + 16LL * count + 8LL * m_array.m_size;
    return ReportMemory(static_cast<long long>(bytes));
}


int CDTM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_patternCount < 1) return 1;
    const int m = m_windowLen;
    if (m > length) return 0;
    const DTMPatternRecord* records = m_records.data();
    const long long windows = window_chain::Walk(
        SlotWalker{m_array.m_entries.data()}, m_pairs, text, length, m, [&](int pos, int record, long long) {
            return ReportChain(&records[record], text, pos, length, callback, userData);
        });
    // A stop returns 1, unlike DatBOM and CBOM (0).
    return windows < 0 ? 1 : static_cast<int>(windows);
}
