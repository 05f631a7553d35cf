// A trie of the patterns' reversed factors walked window by window, as the
// reference for the window matchers' window counts: the chained walk's test
// and DTM's (whose double array holds this very trie) compare with it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vtest {

// A trie of the reversed factors of the patterns' first m bytes, as DTM
// builds it; state -1 is dead, and a step from it stays there.
struct FactorTrie {
    std::vector<std::map<unsigned char, int>> next{1};
    std::vector<int> whole{-1};  // pattern whose first m bytes end here, or -1

    FactorTrie(const std::vector<std::string>& patterns, int m) {
        for (size_t i = 0; i < patterns.size(); ++i) {
            const std::string& p = patterns[i];
            for (int n = 0; n < m; ++n) {
                int s = 0;
                for (int k = n; k >= 0; --k) {
                    const unsigned char c = static_cast<unsigned char>(p[static_cast<size_t>(k)]);
                    auto it = next[static_cast<size_t>(s)].find(c);
                    if (it == next[static_cast<size_t>(s)].end()) {
                        next.emplace_back();
                        whole.push_back(-1);
                        it = next[static_cast<size_t>(s)].emplace(c, static_cast<int>(next.size()) - 1).first;
                    }
                    s = it->second;
                }
                if (n == m - 1) whole[static_cast<size_t>(s)] = static_cast<int>(i);
            }
        }
    }
};

struct TrieWalker {
    using State = int;
    const FactorTrie* t;
    State Root() const { return 0; }
    State Step(State s, unsigned char c) const {
        if (s < 0) return -1;
        const auto& row = t->next[static_cast<size_t>(s)];
        const auto it = row.find(c);
        return it == row.end() ? -1 : it->second;
    }
    bool Dead(State s) const { return s < 0; }
    int Payload(State s) const { return t->whole[static_cast<size_t>(s)]; }
};

struct Visit {
    int pos;
    int payload;
    long long ordinal;
    bool operator==(const Visit&) const = default;
};

// The walk the chain stands for, window by window: visits of whole windows
// go to visits; stops after the visit numbered stopAt (-1: never). Returns
// what window_chain::Walk returns.
inline long long PlainWalk(const TrieWalker& w, const std::string& text, int m, long long stopAt, std::vector<Visit>& visits) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const int last = static_cast<int>(text.size()) - m;
    long long windows = 0;
    for (int pos = 0; pos <= last; ++windows) {
        int state = w.Root();
        int f = pos + m - 1;
        for (; f >= pos; --f) {
            state = w.Step(state, s[f]);
            if (w.Dead(state)) break;
        }
        if (f >= pos) {
            pos = f + 1;
            continue;
        }
        visits.push_back({pos, w.Payload(state), windows});
        if (windows == stopAt) return -1 - windows;
        ++pos;
    }
    return windows;
}

}  // namespace vtest
