#include "matchers/automata/bdm.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

CBDM::CBDM() : m_root(nullptr), m_windowLen(0) {}

CBDM::~CBDM() { Clear(); }

int CBDM::Clear() {
    for (SuffixAutomatonNode* n : m_nodes) ::operator delete(n);
    m_nodes.clear();
    m_records.clear();
    m_root = nullptr;
    return 1;
}

SuffixAutomatonNode* CBDM::AllocNode() {
    void* p = ::operator new(sizeof(SuffixAutomatonNode), std::nothrow);
    if (p == nullptr) return nullptr;
    std::memset(p, 0, sizeof(SuffixAutomatonNode));
    return static_cast<SuffixAutomatonNode*>(p);
}

int CBDM::CreateNode(SuffixAutomatonNode* parent, unsigned char byte) {
    SuffixAutomatonNode* n = AllocNode();
    if (n == nullptr) return -1;
    try {
        m_nodes.push_back(n);
    } catch (const std::bad_alloc&) {
        ::operator delete(n);
        return -1;
    }
    if (parent != nullptr) parent->next[byte] = n;
    return 1;
}

int CBDM::Extend(SuffixAutomatonNode* p, unsigned char c) {
    if (CreateNode(p, c) < 0) return -1;
    SuffixAutomatonNode* n = m_nodes.back();
    n->len = p->len + 1;
    SuffixAutomatonNode* s = p->suffixLink;
    // The sentinel has every transition, so this walk always ends.
    while (s->next[c] == nullptr) {
        s->next[c] = n;
        s = s->suffixLink;
    }
    SuffixAutomatonNode* q = s->next[c];
    if (q->len == s->len + 1) {
        n->suffixLink = q;
        return 1;
    }
    if (Split(s, c) < 0) return -1;
    n->suffixLink = s->next[c];
    return 1;
}

// Gives s a transition on c to a clone of its current target q whose longest
// string is one byte longer than s's, and moves the shorter strings of q
// (every state on s's suffix path that led to q) over to the clone.
int CBDM::Split(SuffixAutomatonNode* s, unsigned char c) {
    SuffixAutomatonNode* q = s->next[c];
    if (CreateNode(s, c) < 0) return -1;
    SuffixAutomatonNode* k = m_nodes.back();
    k->len = s->len + 1;
    k->suffixLink = q->suffixLink;
    q->suffixLink = k;
    // The clone starts with no candidates and is not terminal.
    std::memcpy(k->next, q->next, sizeof k->next);
    for (SuffixAutomatonNode* t = s->suffixLink; t != nullptr && t->next[c] == q; t = t->suffixLink) t->next[c] = k;
    return 1;
}

int CBDM::BuildAutomaton(int count, int* lengths, unsigned char** patterns) {
    (void)lengths;
    SuffixAutomatonNode* sentinel = AllocNode();
    if (sentinel == nullptr) return -1;
    try {
        m_nodes.push_back(sentinel);
    } catch (const std::bad_alloc&) {
        ::operator delete(sentinel);
        return -1;
    }
    sentinel->len = -1;
    if (CreateNode(sentinel, 0) < 0) return -1;
    m_root = m_nodes.back();
    m_root->terminal = true;
    m_root->len = 0;
    m_root->suffixLink = sentinel;
    for (int c = 0; c < 256; ++c) sentinel->next[c] = m_root;

    const int m = m_windowLen;
    std::vector<SuffixAutomatonNode*> finals;
    try {
        finals.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = patterns[i];
        SuffixAutomatonNode* state = m_root;
        int k = m - 1;
        for (; k >= 0 && state->next[p[k]] != nullptr; --k) state = state->next[p[k]];
        for (; k >= 0; --k) {
            if (Extend(state, p[k]) < 0) return -1;
            state = state->next[p[k]];
        }
        m_records[static_cast<size_t>(i)].next = state->head;
        state->head = &m_records[static_cast<size_t>(i)];
        finals[static_cast<size_t>(i)] = state;
    }
    for (SuffixAutomatonNode* f : finals)
        for (SuffixAutomatonNode* s = f; !s->terminal; s = s->suffixLink) s->terminal = true;

    std::printf("suffix automaton nodes: %d\n", static_cast<int>(m_nodes.size()));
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
    try {
        m_records.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) m_records.push_back({lengths[i], patterns[i], nullptr, i});
    } catch (const std::bad_alloc&) {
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
        static_cast<long long>(m_nodes.size()) * 1040 + static_cast<long long>(count) * (static_cast<long long>(lengths[0]) + 16);
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

int CBDM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_root == nullptr) return 0;
    const int m = m_windowLen;
    int windows = 0;
    if (length < m) return 0;
    const int lastStart = length - m;
    int w = 0;
    while (w <= lastStart) {
        const SuffixAutomatonNode* state = m_root;
        int last = w + m - 1;
        int j = w + m - 1;
        for (; j >= w; --j) {
            if (state->terminal) last = j;
            state = state->next[text[j]];
            if (state == nullptr) break;
        }
        if (j < w) {
            for (const BDMRecord* r = state->head; r != nullptr; r = r->next) {
                const int len = r->length;
                if (len > length - w) continue;
                // The window already matched the first m bytes; the last byte
                // rejects most remaining candidates cheaply.
                if (text[w + len - 1] != r->bytes[len - 1] ||
                    std::memcmp(text + w, r->bytes, static_cast<size_t>(len - 1)) != 0)
                    continue;
                if (callback != nullptr && callback(r->index, w, userData) < 0) return 0;
            }
        }
        w = last + 1;
        ++windows;
    }
    return windows;
}
