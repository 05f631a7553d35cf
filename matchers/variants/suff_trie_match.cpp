/*
 * Searches for many patterns by reading each text window backward through a trie of the reversed
 * pattern windows. Init builds the trie with linked nodes (BuildTrie, AddChild, CreateNode), then
 * Flatten copies it into numbered tables and frees the nodes. Scan reads just those tables and the
 * records, and m_built keeps it from running until both steps have succeeded. Node numbers are
 * positions in m_nodes, so the sentinel must be created first and the root second.
 */
#include "matchers/variants/suff_trie_match.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

#include "core/verify_chain.h"

CSuffTrieMatch::CSuffTrieMatch() : m_root(nullptr), m_windowLen(0), m_nodeLimit(kDefaultNodeLimit) {}

CSuffTrieMatch::~CSuffTrieMatch() { Clear(); }

int CSuffTrieMatch::Clear() {
    for (SuffixTrieNode* n : m_nodes) delete n;
    m_nodes.clear();
    m_records.clear();
    m_root = nullptr;
    m_built = false;
    m_nodeCount = 0;
    decltype(m_child)().swap(m_child);
    std::vector<unsigned char>().swap(m_shift);
    std::vector<int>().swap(m_head);
    std::vector<uint32_t>().swap(m_pairs);
    return 1;
}

int CSuffTrieMatch::Flatten() {
    const size_t n = m_nodes.size();
    try {
        std::unordered_map<const SuffixTrieNode*, uint32_t> number;
        number.reserve(n);
        for (size_t i = 0; i < n; ++i) number.emplace(m_nodes[i], static_cast<uint32_t>(i));
        // Zero means "no child", so only existing edges need to be written below.
        m_child.assign(n * 256, 0);
        m_shift.resize(n);
        m_head.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const SuffixTrieNode* node = m_nodes[i];
            m_shift[i] = static_cast<unsigned char>(node->shift);
            m_head[i] = node->head;
            // The sentinel's children (all the root) are never read.
            if (i == 0) continue;
            for (int c = 0; c < 256; ++c)
                if (node->child[c] != nullptr) m_child[i * 256 + static_cast<size_t>(c)] = number.at(node->child[c]);
        }
        if (m_windowLen >= 2) {
            // Filled only for m >= 2, since a shorter window has no second byte to read; the empty
            // table tells Scan to walk byte by byte from the root.
            m_pairs.assign(size_t{1} << 16, 0);
            for (size_t b1 = 0; b1 < 256; ++b1) {
                const uint32_t n1 = m_child[256 + b1];
                if (n1 == 0) continue;
                // The flags share a word with the node number, which must therefore stay below
                // 2^30; the default node limit is far smaller.
                const uint32_t flags = kFirstRead | (m_shift[n1] != 0 ? kFirstShift : 0);
                for (size_t b2 = 0; b2 < 256; ++b2) m_pairs[b1 << 8 | b2] = m_child[n1 * size_t{256} + b2] | flags;
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    m_nodeCount = n;
    // The pointer nodes go only after every table is filled; on a failed allocation they stay in
    // m_nodes for Clear to delete.
    for (SuffixTrieNode* node : m_nodes) delete node;
    m_nodes.clear();
    m_root = nullptr;
    m_built = true;
    return 1;
}

SuffixTrieNode* CSuffTrieMatch::CreateNode(SuffixTrieNode* parent, unsigned char byte) {
    if (m_nodes.size() >= static_cast<size_t>(m_nodeLimit)) return nullptr;
    SuffixTrieNode* n = new (std::nothrow) SuffixTrieNode;
    if (n == nullptr) return nullptr;
    // The node is entered in m_nodes before its parent points to it, so a failed push_back leaves
    // no dangling child and Clear can reach every linked node.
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

// Adds the string of s followed by c, plus each suffix of it that is still absent, and chains them
// by suffix links. For the pattern "ba", read as 'a' then 'b', the second call creates "ab" and
// then "b", giving five nodes with the sentinel and root.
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
    // With the root as its child for every byte, the sentinel ends each suffix walk in AddChild
    // and gives one-byte strings the root as their suffix link.
    for (int c = 0; c < 256; ++c) sentinel->child[c] = m_root;
    m_root->suffixLink = sentinel;

    const int m = m_windowLen;
    std::vector<SuffixTrieNode*> windowNodes;
    try {
        // Reserving room for one entry per pattern means the push_back below cannot reallocate and
        // throw outside this try.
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
        // Prepending puts the highest index first. The links point into m_records, so that vector
        // must not be resized from here on.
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
    // Full window nodes end up with 1, as marking starts at their suffix links. When m is 0 the
    // root is itself the window node and also gets 1, which keeps Scan advancing.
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
    // Only the pointer is stored, so the caller's pattern buffers must outlive every Scan that
    // uses them.
    for (int i = 0; i < count; ++i) m_records[i] = {lengths[i], patterns[i], nullptr, i};

    if (BuildTrie(count, lengths, patterns) < 0 || Flatten() < 0) {
        // Half a trie would miss matches: nothing is served.
        Clear();
        return -1;
    }
    std::printf("Suffix Trie Nodes Count: %zu\n", m_nodeCount);
    // One pattern "ba" makes 5 nodes: 5 * 1040 + 1 * (2 + 16) = 5218.
    const long long bytes = static_cast<long long>(m_nodeCount) * 1040 +
                            static_cast<long long>(count) * (static_cast<long long>(lengths[0]) + 16);
    return ReportMemory(static_cast<long long>(bytes));
}

int CSuffTrieMatch::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (!m_built) return 0;
    const int m = m_windowLen;
    // A window of width 0 would also sit at position length, where no
    // occurrence can start: stop one short.
    const int last = (m == 0) ? length - 1 : length - m;
    const uint32_t* child = m_child.data();
    const unsigned char* shift = m_shift.data();
    const uint32_t* pairs = m_pairs.empty() ? nullptr : m_pairs.data();
    // This is 0 when m >= 1, because the empty string begins every window: if the last byte occurs
    // in no window, the next one starts right after it.
    const int rootShift = shift[1];
    int windows = 0;
    int s = 0;
    while (s <= last) {
        ++windows;
        uint32_t node = 1;  // the root
        int q = s + m - 1;
        if (pairs != nullptr) {
            // For the pattern "ba" and text "aaba", the window at 0 reads 'a' and then fails on
            // 'a'. No window begins with "a", so s becomes 1 + 1 = 2, where the match is found.
            const uint32_t e = pairs[static_cast<size_t>(text[q]) << 8 | text[q - 1]];
            if ((e & kFirstRead) == 0) {
                s = q + 1 + rootShift;
                continue;
            }
            node = e & kNodeMask;
            if (node == 0) {
                // The read failed at q - 1, after the first byte's node.
                s = q + ((e & kFirstShift) != 0 ? 1 : 0);
                continue;
            }
            q -= 2;
        }
        while (q >= s) {
            const uint32_t next = child[static_cast<size_t>(node) * 256 + text[q]];
            if (next == 0) break;
            node = next;
            --q;
        }
        if (q >= s) {
            // For the pattern "abc" and a window "xbc" at 0, the read fails at q = 0 after "bc",
            // which begins no window, so s becomes 0 + 1 + 1 = 2.
            s = q + 1 + shift[node];
            continue;
        }
        // Every window node has a record; the callback's answer is ignored.
        ReportChain<false>(&m_records[static_cast<size_t>(m_head[node])], text, s, length, callback, userData);
        s += shift[node];
    }
    return windows;
}
