#include "matchers/variants/ldm.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

CLDM::CLDM() : m_dawgRoot(nullptr), m_trieRoot(nullptr), m_windowLen(0), m_maxLen(0) {}

CLDM::~CLDM() { Clear(); }

int CLDM::Clear() {
    for (DawgState* s : m_dawgStates) ::operator delete(s);
    for (TrieState* s : m_trieStates) ::operator delete(s);
    m_dawgStates.clear();
    m_trieStates.clear();
    m_records.clear();
    m_dawgRoot = nullptr;
    m_trieRoot = nullptr;
    return 1;
}

DawgState* CLDM::AllocDawgState() {
    void* p = ::operator new(sizeof(DawgState), std::nothrow);
    if (p == nullptr) return nullptr;
    std::memset(p, 0, sizeof(DawgState));
    return static_cast<DawgState*>(p);
}

TrieState* CLDM::AllocTrieState() {
    void* p = ::operator new(sizeof(TrieState), std::nothrow);
    if (p == nullptr) return nullptr;
    std::memset(p, 0, sizeof(TrieState));
    return static_cast<TrieState*>(p);
}

int CLDM::CreateDawgState(DawgState* parent, unsigned char byte) {
    DawgState* s = AllocDawgState();
    if (s == nullptr) return -1;
    try {
        m_dawgStates.push_back(s);
    } catch (const std::bad_alloc&) {
        ::operator delete(s);
        return -1;
    }
    if (parent != nullptr) parent->next[byte] = s;
    return 1;
}

int CLDM::CreateTrieState(TrieState* parent, unsigned char byte) {
    TrieState* s = AllocTrieState();
    if (s == nullptr) return -1;
    try {
        m_trieStates.push_back(s);
    } catch (const std::bad_alloc&) {
        ::operator delete(s);
        return -1;
    }
    s->head = -1;
    if (parent != nullptr) {
        parent->child[byte] = s;
        s->depth = parent->depth + 1;
    }
    return 1;
}

// r's transition on c leads to q with longer strings than r's plus c: give r
// (and every state on its suffix path that led to q) a clone of q holding
// just the strings up to r.len + 1.
int CLDM::SplitDawg(DawgState* r, unsigned char c) {
    DawgState* q = r->next[c];
    if (CreateDawgState(r, c) < 0) return -1;
    DawgState* k = m_dawgStates.back();
    k->len = r->len + 1;
    k->suffixLink = q->suffixLink;
    q->suffixLink = k;
    std::memcpy(k->next, q->next, sizeof k->next);
    for (DawgState* s = r->suffixLink; s != nullptr && s->next[c] == q; s = s->suffixLink) s->next[c] = k;
    return 1;
}

int CLDM::ExtendDawg(DawgState* last, unsigned char c) {
    if (CreateDawgState(last, c) < 0) return -1;
    DawgState* cur = m_dawgStates.back();
    cur->len = last->len + 1;
    DawgState* r = last->suffixLink;
    // The sentinel has every transition, so this walk always ends.
    while (r->next[c] == nullptr) {
        r->next[c] = cur;
        r = r->suffixLink;
    }
    DawgState* q = r->next[c];
    if (q->len != r->len + 1) {
        if (SplitDawg(r, c) < 0) return -1;
        q = r->next[c];
    }
    cur->suffixLink = q;
    return 1;
}

int CLDM::BuildDawg(int count, unsigned char** patterns) {
    if (CreateDawgState(nullptr, 0) < 0) return -1;
    DawgState* sentinel = m_dawgStates.back();
    sentinel->len = -1;
    if (CreateDawgState(sentinel, 0) < 0) return -1;
    m_dawgRoot = m_dawgStates.back();
    m_dawgRoot->terminal = true;
    m_dawgRoot->len = 0;
    m_dawgRoot->suffixLink = sentinel;
    for (int c = 0; c < 256; ++c) sentinel->next[c] = m_dawgRoot;

    const int m = m_windowLen;
    std::vector<DawgState*> windows;
    try {
        windows.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = patterns[i];
        DawgState* state = m_dawgRoot;
        for (int k = m - 1; k >= 0; --k) {
            const unsigned char c = p[k];
            DawgState* q = state->next[c];
            if (q == nullptr) {
                if (ExtendDawg(state, c) < 0) return -1;
            } else if (q->len != state->len + 1) {
                // Following q as it is would let the extensions below grow
                // from a state whose longest string is not the one walked.
                if (SplitDawg(state, c) < 0) return -1;
            }
            state = state->next[c];
        }
        windows[static_cast<size_t>(i)] = state;
    }
    for (DawgState* w : windows)
        for (DawgState* s = w; !s->terminal; s = s->suffixLink) s->terminal = true;

    std::printf("suffix automaton nodes: %d\n", static_cast<int>(m_dawgStates.size()));
    return 1;
}

int CLDM::BuildForwardTrie(int count, int* lengths, unsigned char** patterns) {
    if (CreateTrieState(nullptr, 0) < 0) return -1;
    TrieState* sentinel = m_trieStates.back();
    sentinel->depth = -1;
    if (CreateTrieState(nullptr, 0) < 0) return -1;
    m_trieRoot = m_trieStates.back();
    m_trieRoot->depth = 0;
    m_trieRoot->fail = sentinel;
    for (int c = 0; c < 256; ++c) sentinel->child[c] = m_trieRoot;

    for (int i = 0; i < count; ++i) {
        TrieState* t = m_trieRoot;
        for (int k = 0; k < lengths[i]; ++k) {
            const unsigned char c = patterns[i][k];
            if (t->child[c] == nullptr && CreateTrieState(t, c) < 0) return -1;
            t = t->child[c];
        }
        // Equal patterns end here together; the last one wins.
        t->head = i;
    }
    std::printf("ac trie nodes: %d\n", static_cast<int>(m_trieStates.size()));
    return BuildFailLinks();
}

int CLDM::BuildFailLinks() {
    std::vector<TrieState*> queue;
    try {
        queue.reserve(m_trieStates.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
    queue.push_back(m_trieRoot);
    for (size_t h = 0; h < queue.size(); ++h) {
        TrieState* p = queue[h];
        for (int c = 0; c < 256; ++c) {
            TrieState* q = p->child[c];
            if (q == nullptr) continue;
            queue.push_back(q);
            TrieState* s = p->fail;
            while (s->child[c] == nullptr) s = s->fail;
            TrieState* r = s->child[c];
            q->fail = r;
            // r is shallower, so its list is complete: appending it keeps
            // every list ordered longest first.
            if (r->head != -1) {
                if (q->head != -1)
                    m_records[static_cast<size_t>(q->head)].next = &m_records[static_cast<size_t>(r->head)];
                else
                    q->head = r->head;
            }
        }
    }
    return 1;
}

int CLDM::Init(int count, int* lengths, unsigned char** patterns) {
    // Clearing first means a refused set never leaves an older build behind.
    Clear();
    if (count < 1 || lengths == nullptr || patterns == nullptr) return -1;
    int m = INT_MAX, M = 0;
    for (int i = 0; i < count; ++i) {
        if (lengths[i] < m) m = lengths[i];
        if (lengths[i] > M) M = lengths[i];
    }
    // Windows of width 0 would never advance.
    if (m < 1) return -1;
    m_windowLen = m;
    m_maxLen = M;
    try {
        m_records.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) m_records.push_back({lengths[i], patterns[i], nullptr, i});
    } catch (const std::bad_alloc&) {
        Clear();
        return -1;
    }
    if (BuildDawg(count, patterns) < 0 || BuildForwardTrie(count, lengths, patterns) < 0) {
        // A half-built automaton could send the forward re-read to a missing
        // child: keep nothing.
        Clear();
        return -1;
    }
    const long long bytes = static_cast<long long>(m_dawgStates.size()) * 1036 +
                            static_cast<long long>(count) * (static_cast<long long>(lengths[0]) + 16) +
                            static_cast<long long>(m_trieStates.size()) * 1040;
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

int CLDM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_dawgRoot == nullptr || m_trieRoot == nullptr) return 0;
    const int m = m_windowLen;
    // Window ends run while p <= length - M; long long keeps p + m from
    // overflowing near the top of the int range.
    const long long lastEnd = static_cast<long long>(length) - m_maxLen;
    for (long long pp = m - 1; pp <= lastEnd; pp += m) {
        const int p = static_cast<int>(pp);
        const DawgState* state = m_dawgRoot;
        int x = p + 1;
        for (int k = 0; k < m; ++k) {
            state = state->next[text[p - k]];
            if (state == nullptr) break;
            if (state->terminal) x = p - k;
        }
        if (x == p + 1) continue;

        // text[x..p] is a pattern prefix, so every child below exists.
        const TrieState* t = m_trieRoot;
        for (int y = x; y <= p; ++y) t = t->child[text[y]];

        int pos = p + 1;
        int i = 0;
        for (;;) {
            if (t->head != -1 && callback != nullptr) {
                for (const LdmRecord* r = &m_records[static_cast<size_t>(t->head)]; r != nullptr; r = r->next)
                    if (callback(r->index, pos, userData) < 0) return 0;
            }
            if (pos == length) break;
            const unsigned char c = text[pos];
            const TrieState* n = t->child[c];
            // A fallback no deeper than the bytes read past p would start
            // after the window: that candidate belongs to a later window.
            while (n == nullptr) {
                t = t->fail;
                if (t->depth <= i) break;
                n = t->child[c];
            }
            if (n == nullptr) break;
            t = n;
            ++pos;
            ++i;
        }
    }
    return length / m;
}
