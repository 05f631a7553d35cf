#include "matchers/automata/ac.h"

#include <climits>
#include <cstdio>
#include <new>

CAC::CAC() : m_root(nullptr), m_nodeList(nullptr), m_nodeCount(0) {}

CAC::~CAC() { Clear(); }

void CAC::Clear() {
    while (m_nodeList != nullptr) {
        ACNode* n = m_nodeList;
        m_nodeList = n->link;
        delete n;
    }
    m_root = nullptr;
    m_nodeCount = 0;
    std::vector<int>().swap(m_lengths);
}

int CAC::CreateNode(ACNode* parent, unsigned char byte, ACNode** node) {
    ACNode* n = new (std::nothrow) ACNode;
    *node = n;
    if (n == nullptr) return -1;
    ++m_nodeCount;
    for (ACNode*& t : n->next) t = nullptr;
    n->fail = nullptr;
    n->link = m_nodeList;
    m_nodeList = n;
    if (parent != nullptr) parent->next[byte] = n;
    return 1;
}

int CAC::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 1 || lengths == nullptr || patterns == nullptr) return -1;
    int r;
    // Output lists, the length copy and the queue are containers: a failed
    // allocation inside them must end Init with -1, not an exception.
    try {
        r = Build(count, lengths, patterns);
    } catch (const std::bad_alloc&) {
        r = -1;
    }
    if (r < 0) {
        // A half-built automaton has incomplete transitions: never scan it.
        m_root = nullptr;
        return -1;
    }
    std::printf("AC Node Count: %d\n", m_nodeCount);
    const long long bytes = static_cast<long long>(m_nodeCount) * 1048;
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

int CAC::Build(int count, const int* lengths, unsigned char** patterns) {
    // A negative length walks like length 0 and is reported like it.
    m_lengths.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) m_lengths[i] = lengths[i] > 0 ? lengths[i] : 0;

    m_nodeCount = 0;
    ACNode* sentinel;
    if (CreateNode(nullptr, 0, &sentinel) < 0) return -1;
    ACNode* root;
    if (CreateNode(sentinel, 0, &root) < 0) return -1;
    m_root = root;
    for (ACNode*& t : sentinel->next) t = root;

    // The patterns are walked one depth at a time (all first bytes, then all
    // second bytes, ...) rather than one whole pattern after another. The
    // trie is the same, but nodes are allocated shallow first, so the few
    // shallow states that a scan spends most of its time in lie next to each
    // other in memory instead of between the deep nodes of every pattern.
    std::vector<ACNode*> at(static_cast<size_t>(count), root);  // node reached by each pattern
    std::vector<int> active;  // patterns with bytes left at this depth, ascending index
    for (int i = 0; i < count; ++i)
        if (m_lengths[i] > 0) active.push_back(i);
    for (int depth = 0; !active.empty(); ++depth) {
        size_t keep = 0;
        for (int i : active) {
            ACNode* s = at[i];
            const unsigned char b = patterns[i][depth];
            if (s->next[b] == nullptr) {
                ACNode* child;
                if (CreateNode(s, b, &child) < 0) return -1;
            }
            at[i] = s->next[b];
            if (m_lengths[i] > depth + 1) active[keep++] = i;
        }
        active.resize(keep);
    }
    // Equal patterns end in the same node, in ascending index.
    for (int i = 0; i < count; ++i) at[i]->outputs.push_back(i);
    root->fail = sentinel;

    // Failure links and merged outputs, breadth first: a failure state is
    // shallower, so its list is already complete when it is copied.
    std::vector<ACNode*> queue;
    queue.reserve(static_cast<size_t>(m_nodeCount));
    queue.push_back(root);
    for (size_t head = 0; head < queue.size(); ++head) {
        ACNode* p = queue[head];
        for (int b = 0; b < 256; ++b) {
            ACNode* s = p->next[b];
            if (s == nullptr) continue;
            queue.push_back(s);
            ACNode* f = p->fail;
            while (f->next[b] == nullptr) f = f->fail;  // the sentinel ends it
            s->fail = f->next[b];
            const std::vector<int>& inherited = s->fail->outputs;
            s->outputs.insert(s->outputs.end(), inherited.begin(), inherited.end());
        }
    }

    // Completion of the transition table in the same order: a missing entry
    // copies that of the (already complete) failure state.
    for (ACNode* s : queue) {
        for (int b = 0; b < 256; ++b)
            if (s->next[b] == nullptr) s->next[b] = s->fail->next[b];
    }
    return 1;
}

int CAC::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_root == nullptr || length <= 0) return 0;
    const ACNode* state = m_root;
    if (callback == nullptr) {
        // The walk is what a timed scan without reports measures; the
        // volatile sink keeps the compiler from dropping it as dead.
        for (int k = 0; k < length; ++k) state = state->next[text[k]];
        const ACNode* volatile sink = state;
        (void)sink;
        return length;
    }
    const int* lens = m_lengths.data();
    for (int k = 0; k < length; ++k) {
        state = state->next[text[k]];
        if (state->outputs.empty()) continue;
        for (int idx : state->outputs)
            if (callback(idx, k - lens[idx] + 1, userData) < 0) return 0;
    }
    return length;
}
