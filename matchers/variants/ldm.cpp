#include "matchers/variants/ldm.h"

#include <climits>
#include <cstdio>
#include <new>
#include <unordered_map>

#include "core/suffix_automaton.h"
#include "core/verify_chain.h"

CLDM::CLDM() : m_dawgRoot(nullptr), m_trieRoot(nullptr), m_windowLen(0), m_maxLen(0), m_stateLimit(kDefaultStateLimit) {}

CLDM::~CLDM() { Clear(); }

int CLDM::Clear() {
    suffix_automaton::FreeStates(m_dawgStates);
    suffix_automaton::FreeStates(m_trieStates);
    m_records.clear();
    m_built = false;
    m_dawgCount = 0;
    decltype(m_dawgNext)().swap(m_dawgNext);
    std::vector<uint32_t>().swap(m_pairs);
    std::vector<const TrieState*>().swap(m_forward);
    m_dawgRoot = nullptr;
    m_trieRoot = nullptr;
    return 1;
}

int CLDM::CreateDawgState(DawgState* parent, unsigned char byte) {
    if (m_dawgStates.size() + m_trieStates.size() >= m_stateLimit) return -1;
    return suffix_automaton::NewChildState(m_dawgStates, parent, byte) == nullptr ? -1 : 1;
}

int CLDM::CreateTrieState(TrieState* parent, unsigned char byte) {
    if (m_dawgStates.size() + m_trieStates.size() >= m_stateLimit) return -1;
    TrieState* s = suffix_automaton::NewZeroedState(m_trieStates);
    if (s == nullptr) return -1;
    s->head = -1;
    if (parent != nullptr) {
        parent->child[byte] = s;
        s->depth = parent->depth + 1;
    }
    return 1;
}

int CLDM::BuildDawg(int count, unsigned char** patterns) {
    auto create = [this](DawgState* parent, unsigned char b) {
        return CreateDawgState(parent, b) < 0 ? nullptr : m_dawgStates.back();
    };
    m_dawgRoot = suffix_automaton::Start<DawgState>(create);
    if (m_dawgRoot == nullptr) return -1;
    // A walk that meets a transition to a state with longer strings than
    // the ones walked splits that state (BDM follows it as it is). The
    // automaton is then exact: a state flagged as a prefix holds only
    // reversed window prefixes, and the forward re-read from x walks trie
    // children that must exist. Following it could flag a state that also
    // holds strings which are no pattern prefix.
    if (!suffix_automaton::AddWindows(m_dawgRoot, count, patterns, m_windowLen,
                                      suffix_automaton::OnLongerTarget::kSplit, create, [](int, DawgState*) {}))
        return -1;

    std::printf("suffix automaton nodes: %d\n", static_cast<int>(m_dawgStates.size()));
    return 1;
}

int CLDM::FlattenDawg() {
    if (!suffix_automaton::FlattenAndFree(m_dawgStates, m_windowLen, m_dawgNext, m_pairs, m_dawgCount,
                                          [](const std::vector<DawgState*>&) {}))
        return -1;
    m_dawgRoot = nullptr;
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
    if (BuildFailLinks() < 0) return -1;
    if (m_windowLen >= 2) {
        try {
            m_forward.assign(size_t{1} << 16, nullptr);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        for (int b1 = 0; b1 < 256; ++b1) {
            const TrieState* t1 = m_trieRoot->child[b1];
            if (t1 == nullptr) continue;
            for (int b2 = 0; b2 < 256; ++b2) m_forward[static_cast<size_t>(b1) << 8 | static_cast<size_t>(b2)] = t1->child[b2];
        }
    }
    return 1;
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
    if (!BorrowRecords(m_records, count, lengths, patterns)) {
        Clear();
        return -1;
    }
    if (BuildDawg(count, patterns) < 0 || BuildForwardTrie(count, lengths, patterns) < 0 || FlattenDawg() < 0) {
        // A half-built automaton could send the forward re-read to a missing
        // child: keep nothing.
        Clear();
        return -1;
    }
    m_built = true;
    const long long bytes = static_cast<long long>(m_dawgCount) * 1036 +
                            static_cast<long long>(count) * (static_cast<long long>(lengths[0]) + 16) +
                            static_cast<long long>(m_trieStates.size()) * 1040;
    return ReportMemory(static_cast<long long>(bytes));
}

int CLDM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (!m_built) return 0;
    const int m = m_windowLen;
    // Window ends run while p <= length - M; long long keeps p + m from
    // overflowing near the top of the int range.
    const long long lastEnd = static_cast<long long>(length) - m_maxLen;
    const uint32_t* next = m_dawgNext.data();
    const uint32_t* pairs = m_pairs.empty() ? nullptr : m_pairs.data();
    for (long long pp = m - 1; pp <= lastEnd; pp += m) {
        const int p = static_cast<int>(pp);
        uint32_t state = 1;  // the initial state
        int x = p + 1;
        int k = 0;
        if (pairs != nullptr) {
            const uint32_t e = pairs[static_cast<size_t>(text[p]) << 8 | text[p - 1]];
            if (e & kFirstPrefix) x = p;
            if (e & kPrefix) x = p - 1;
            state = e & kStateMask;
            if (state == 0) {
                if (x == p + 1) continue;
                k = m;  // the read ended at the first or second byte
            } else {
                k = 2;
            }
        }
        for (; k < m; ++k) {
            const uint32_t t = next[static_cast<size_t>(state) * 256 + text[p - k]];
            if (t == 0) break;
            if (t & kPrefix) x = p - k;
            state = t & kStateMask;
        }
        if (x == p + 1) continue;

        const TrieState* t = m_trieRoot;
        int pos = p + 1;
        int i = 0;
        if (x == p && pairs != nullptr) {
            // The state of text[p] (depth 1) reports nothing; after
            // text[p + 1] (which exists: p + 1 < length - M + 2 <= length)
            // the walk goes on, or falls to the root and ends.
            t = m_forward[static_cast<size_t>(text[p]) << 8 | text[p + 1]];
            if (t == nullptr) continue;
            pos = p + 2;
            i = 1;
        } else {
            // text[x..p] is a pattern prefix, so every child below exists.
            for (int y = x; y <= p; ++y) t = t->child[text[y]];
        }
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
