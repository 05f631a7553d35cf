#include "matchers/variants/suff_trie_match.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/verify_chain.h"

CSuffTrieMatch::CSuffTrieMatch() : m_root(nullptr), m_windowLen(0), m_nodeLimit(kDefaultNodeLimit) {}

CSuffTrieMatch::~CSuffTrieMatch() { Clear(); }

int CSuffTrieMatch::Clear() {
    for (SuffixTrieNode* n : m_nodes) delete n;
    m_nodes.clear();
    m_records.clear();
    m_root = nullptr;
    return 1;
}

SuffixTrieNode* CSuffTrieMatch::CreateNode(SuffixTrieNode* parent, unsigned char byte) {
    if (m_nodes.size() >= static_cast<size_t>(m_nodeLimit)) return nullptr;
    SuffixTrieNode* n = new (std::nothrow) SuffixTrieNode;
    if (n == nullptr) return nullptr;
    try {
        m_nodes.push_back(n);
    } catch (...) {
        delete n;
        return nullptr;
    }
    std::memset(n->child, 0, sizeof n->child);
    n->head = -1;
    n->suffixLink = nullptr;
    n->parent = parent;
    n->shift = -1;
    if (parent != nullptr) parent->child[byte] = n;
    return n;
}

int CSuffTrieMatch::AddChild(SuffixTrieNode* s, unsigned char c) {
    SuffixTrieNode* n = CreateNode(s, c);
    if (n == nullptr) return -1;
    // Every suffix of the new string must be a node too: walk the suffix
    // links of s until one already continues with c (the sentinel always does).
    SuffixTrieNode* x = s->suffixLink;
    while (x->child[c] == nullptr) {
        SuffixTrieNode* y = CreateNode(x, c);
        if (y == nullptr) return -1;
        n->suffixLink = y;
        n = y;
        x = x->suffixLink;
    }
    n->suffixLink = x->child[c];
    return 1;
}

int CSuffTrieMatch::BuildTrie(int count, int* /*lengths*/, unsigned char** patterns) {
    SuffixTrieNode* sentinel = CreateNode(nullptr, 0);
    if (sentinel == nullptr) return -1;
    m_root = CreateNode(sentinel, 0);
    if (m_root == nullptr) return -1;
    for (int c = 0; c < 256; ++c) sentinel->child[c] = m_root;
    m_root->suffixLink = sentinel;

    const int m = m_windowLen;
    std::vector<SuffixTrieNode*> windowNodes;
    try {
        windowNodes.reserve(static_cast<size_t>(count));
    } catch (...) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        SuffixTrieNode* node = m_root;
        for (int k = m - 1; k >= 0; --k) {
            const unsigned char c = patterns[i][k];
            if (node->child[c] == nullptr && AddChild(node, c) < 0) return -1;
            node = node->child[c];
        }
        m_records[i].next = node->head == -1 ? nullptr : &m_records[node->head];
        node->head = i;
        windowNodes.push_back(node);
    }

    // Proper suffixes of a reversed window are the reversed window prefixes:
    // an occurrence may start right after a failure only there. A walk that
    // meets a marked node stops: the rest of that chain is marked already.
    for (SuffixTrieNode* t : windowNodes) {
        for (SuffixTrieNode* x = t->suffixLink; x != nullptr && x->shift != 0; x = x->suffixLink) x->shift = 0;
    }
    for (SuffixTrieNode* n : m_nodes)
        if (n->shift == -1) n->shift = 1;
    return 1;
}

int CSuffTrieMatch::Init(int count, int* lengths, unsigned char** patterns) {
    if (count < 1) return -1;
    Clear();
    int m = INT_MAX;
    for (int i = 0; i < count; ++i) {
        if (lengths[i] < 0) return -1;
        if (lengths[i] < m) m = lengths[i];
    }
    m_windowLen = m;
    try {
        m_records.resize(static_cast<size_t>(count));
    } catch (...) {
        return -1;
    }
    for (int i = 0; i < count; ++i) m_records[i] = {lengths[i], patterns[i], nullptr, i};

    if (BuildTrie(count, lengths, patterns) < 0) {
        // Half a trie would miss matches: nothing is served.
        Clear();
        return -1;
    }
    std::printf("Suffix Trie Nodes Count: %zu\n", m_nodes.size());
    const long long bytes = static_cast<long long>(m_nodes.size()) * 1040 +
                            static_cast<long long>(count) * (static_cast<long long>(lengths[0]) + 16);
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

int CSuffTrieMatch::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_root == nullptr) return 0;
    const int m = m_windowLen;
    // A window of width 0 would also sit at position length, where no
    // occurrence can start: stop one short.
    const int last = (m == 0) ? length - 1 : length - m;
    int windows = 0;
    int s = 0;
    while (s <= last) {
        ++windows;
        const SuffixTrieNode* node = m_root;
        int q = s + m - 1;
        while (q >= s) {
            const SuffixTrieNode* next = node->child[text[q]];
            if (next == nullptr) break;
            node = next;
            --q;
        }
        if (q >= s) {
            s = q + 1 + node->shift;
            continue;
        }
        // Every window node has a record; the callback's answer is ignored.
        ReportChain<false>(&m_records[static_cast<size_t>(node->head)], text, s, length, callback, userData);
        s += node->shift;
    }
    return windows;
}
