// The on-line suffix automaton of the reversed m-byte pattern windows, as the
// backward DAWG matchers (BDM, LDM) read it. One builder serves both; they
// differ in one choice only, what a window's walk does when it meets an
// existing transition to a state whose strings are longer than the ones
// walked (a non-solid transition):
//   kFollow  takes it as it is. Later extensions then grow from a state whose
//            longest string is not the one walked, so the automaton may
//            accept a few strings that are no factor of any reversed window,
//            and a state flagged as a prefix may also hold such strings.
//   kSplit   splits the state first, as the extension itself does, which
//            gives the exact suffix automaton of the set.
// A State provides `next[256]` (null for no transition), `suffixLink`, `len`
// (longest string; 0 for the initial state, -1 for the sentinel) and
// `terminal`. States are zero-filled when created, and the sentinel has every
// transition, so every suffix-link walk ends there.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace suffix_automaton {

enum class OnLongerTarget { kFollow, kSplit };

// One zero-filled state appended to owner, which frees it with
// ::operator delete; null when memory runs out.
template <class State>
State* NewZeroedState(std::vector<State*>& owner) {
    void* p = ::operator new(sizeof(State), std::nothrow);
    if (p == nullptr) return nullptr;
    try {
        owner.push_back(static_cast<State*>(p));
    } catch (const std::bad_alloc&) {
        ::operator delete(p);
        return nullptr;
    }
    std::memset(p, 0, sizeof(State));
    return static_cast<State*>(p);
}

// A new zero-filled state appended to owner and made parent->next[byte]
// (when parent is not null); null when memory runs out.
template <class State>
State* NewChildState(std::vector<State*>& owner, State* parent, unsigned char byte) {
    State* s = NewZeroedState(owner);
    if (s != nullptr && parent != nullptr) parent->next[byte] = s;
    return s;
}

// Frees every state of owner (each made by NewZeroedState) and empties it.
template <class State>
void FreeStates(std::vector<State*>& owner) {
    for (State* s : owner) ::operator delete(s);
    owner.clear();
}

// create(parent, byte) makes a new zero-filled state parent->next[byte] and
// returns it, or null when the allocation fails (or is refused).

// r's transition on c leads to q with longer strings than r's plus c: give r
// (and every state on its suffix path that led to q) a clone of q holding
// just the strings up to r.len + 1. The clone holds no candidates and is not
// a prefix state. False when the clone cannot be made.
template <class State, class Create>
bool Split(State* r, unsigned char c, Create&& create) {
    State* q = r->next[c];
    State* k = create(r, c);
    if (k == nullptr) return false;
    k->len = r->len + 1;
    k->suffixLink = q->suffixLink;
    q->suffixLink = k;
    std::memcpy(k->next, q->next, sizeof k->next);
    for (State* s = r->suffixLink; s != nullptr && s->next[c] == q; s = s->suffixLink) s->next[c] = k;
    return true;
}

// The on-line extension of the automaton whose last state is last by c.
template <class State, class Create>
bool Extend(State* last, unsigned char c, Create&& create) {
    State* cur = create(last, c);
    if (cur == nullptr) return false;
    cur->len = last->len + 1;
    State* r = last->suffixLink;
    while (r->next[c] == nullptr) {
        r->next[c] = cur;
        r = r->suffixLink;
    }
    if (r->next[c]->len != r->len + 1 && !Split(r, c, create)) return false;
    cur->suffixLink = r->next[c];
    return true;
}

// Adds the reversed window p[m-1], ..., p[0] from root; returns the state
// reached after p[0], or null when a state cannot be made. From the first
// byte without a transition on, every byte extends the automaton.
template <class State, class Create>
State* AddReversedWindow(State* root, const unsigned char* p, int m, OnLongerTarget onLonger, Create&& create) {
    State* state = root;
    for (int k = m - 1; k >= 0; --k) {
        const unsigned char c = p[k];
        State* q = state->next[c];
        if (q == nullptr) {
            if (!Extend(state, c, create)) return nullptr;
        } else if (onLonger == OnLongerTarget::kSplit && q->len != state->len + 1) {
            if (!Split(state, c, create)) return nullptr;
        }
        state = state->next[c];
    }
    return state;
}

// The sentinel and the initial state, the sentinel leading to the initial
// state on every byte; the initial state, or null when a state cannot be made.
template <class State, class Create>
State* Start(Create&& create) {
    State* sentinel = create(nullptr, 0);
    if (sentinel == nullptr) return nullptr;
    sentinel->len = -1;
    State* root = create(sentinel, 0);
    if (root == nullptr) return nullptr;
    root->terminal = true;
    root->len = 0;
    root->suffixLink = sentinel;
    for (int c = 0; c < 256; ++c) sentinel->next[c] = root;
    return root;
}

// Flags window and its suffix path as reversed window prefixes; the walk
// stops at the first state already flagged (the initial state at the latest).
template <class State>
void MarkPrefixPath(State* window) {
    for (State* s = window; !s->terminal; s = s->suffixLink) s->terminal = true;
}

// Adds the reversed m-byte windows of the count patterns from root, then
// flags each window's state and its suffix path as prefixes (after all are
// added: a later window may split a state on an earlier one's path).
// onWindow(i, state) is told the state each window reached. False when a
// state cannot be made.
template <class State, class Create, class OnWindow>
bool AddWindows(State* root, int count, unsigned char** patterns, int m, OnLongerTarget onLonger, Create&& create,
                OnWindow&& onWindow) {
    std::vector<State*> windows;
    try {
        windows.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        State* w = AddReversedWindow(root, patterns[i], m, onLonger, create);
        if (w == nullptr) return false;
        onWindow(i, w);
        windows[static_cast<size_t>(i)] = w;
    }
    for (State* w : windows) MarkPrefixPath(w);
    return true;
}

// The flat form both matchers scan. rows: 256 entries per state, in the
// order of states, each the target's number | kPrefix when the target is a
// prefix state, 0 for none; the sentinel's row (0) stays empty, as it is
// never read. pairs, for windows of two bytes or more: the first two reads
// from the initial state (row 1) in one table, entry b1 << 8 | b2 being the
// row entry after both | kFirstRead when b1 has a transition | kFirstPrefix
// when the state after b1 is a prefix state. May throw std::bad_alloc.
inline constexpr uint32_t kPrefix = 1u << 31, kFirstRead = 1u << 30, kFirstPrefix = 1u << 29,
                          kStateMask = kFirstPrefix - 1;

template <class State, class Rows>
void Flatten(const std::vector<State*>& states, int windowLen, Rows& rows, std::vector<uint32_t>& pairs) {
    const size_t n = states.size();
    std::unordered_map<const State*, uint32_t> number;
    number.reserve(n);
    for (size_t i = 0; i < n; ++i) number.emplace(states[i], static_cast<uint32_t>(i));
    rows.assign(n * 256, 0);
    for (size_t i = 1; i < n; ++i) {
        const State* s = states[i];
        for (int c = 0; c < 256; ++c) {
            const State* t = s->next[c];
            if (t != nullptr) rows[i * 256 + static_cast<size_t>(c)] = number.at(t) | (t->terminal ? kPrefix : 0);
        }
    }
    if (windowLen < 2) return;
    pairs.assign(size_t{1} << 16, 0);
    for (size_t b1 = 0; b1 < 256; ++b1) {
        const uint32_t e1 = rows[256 + b1];
        if (e1 == 0) continue;
        const uint32_t flags = kFirstRead | ((e1 & kPrefix) != 0 ? kFirstPrefix : 0);
        for (size_t b2 = 0; b2 < 256; ++b2) pairs[b1 << 8 | b2] = rows[(e1 & kStateMask) * size_t{256} + b2] | flags;
    }
}

// Flatten, then keep(states) copies what else the matcher wants of the
// states (it may throw std::bad_alloc as well), then the states are freed and
// count is their number. False, with the states and count left as they were,
// when memory runs out.
template <class State, class Rows, class Keep>
bool FlattenAndFree(std::vector<State*>& states, int windowLen, Rows& rows, std::vector<uint32_t>& pairs,
                    size_t& count, Keep&& keep) {
    try {
        Flatten(states, windowLen, rows, pairs);
        keep(static_cast<const std::vector<State*>&>(states));
    } catch (const std::bad_alloc&) {
        return false;
    }
    count = states.size();
    FreeStates(states);
    return true;
}

}  // namespace suffix_automaton
