// The chained window walk, with and without its pair filter, against the
// one-by-one walk it stands for: the same windows, visits, window count and
// stops, on text where chains hold, text
// where they keep breaking (so the walk turns plain for a while), and text
// that alternates between the two.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/window_chain.h"
#include "tests/support/factor_trie.h"

namespace {

using vtest::FactorTrie;
using vtest::PlainWalk;
using vtest::TrieWalker;
using vtest::Visit;

std::string RandomBytes(std::mt19937& rng, size_t n, int alphabet, char base) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(base + static_cast<int>(rng() % static_cast<unsigned>(alphabet)));
    return s;
}

TEST(WindowChain, SameWindowsVisitsAndStopsAsTheOneByOneWalk) {
    std::mt19937 rng(4242);
    // Keys over all 256 bytes: windows fail at their second read and the
    // chains hold. Words over four letters, and text made of them: windows
    // read far, chains break at once, and the walk goes plain.
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) keys.push_back(RandomBytes(rng, 4 + rng() % 6, 256, '\0'));
    std::vector<std::string> words;
    for (int i = 0; i < 40; ++i) words.push_back(RandomBytes(rng, 4 + rng() % 5, 4, 'a'));
    auto wordText = [&](size_t n) {
        std::string s;
        while (s.size() < n) s += words[rng() % words.size()] + RandomBytes(rng, rng() % 2, 4, 'a');
        return s;
    };
    auto keyText = [&](size_t n) {  // random bytes with a key every 1000 or so
        std::string s;
        while (s.size() < n) s += RandomBytes(rng, rng() % 2000, 256, '\0') + keys[rng() % keys.size()];
        return s;
    };
    auto mixed = [&](size_t block, int blocks) {
        std::string s;
        for (int b = 0; b < blocks; ++b) s += b % 2 ? wordText(block) : keyText(block);
        return s;
    };
    struct Case {
        const char* name;
        const std::vector<std::string>* set;
        std::string text;
    };
    std::vector<std::string> all = keys;
    all.insert(all.end(), words.begin(), words.end());
    const Case cases[] = {
        {"random", &keys, keyText(200000)},
        {"words", &words, wordText(200000)},
        {"alternating", &all, mixed(30000, 9)},
        {"short_blocks", &all, mixed(700, 60)},
        {"tiny", &all, "abca"},
        {"empty", &all, ""},
    };
    for (const Case& c : cases) {
        int m = 1 << 30;
        for (const std::string& p : *c.set) m = std::min(m, static_cast<int>(p.size()));
        for (int window : {m, 2, 1}) {
            const FactorTrie trie(*c.set, window);
            const TrieWalker walker{&trie};
            std::vector<Visit> expected;
            const long long windows = PlainWalk(walker, c.text, window, -1, expected);
            // Whole walks, then stops at the first, a middle and the last visit.
            std::vector<long long> stops = {-1};
            if (!expected.empty()) {
                stops.push_back(expected.front().ordinal);
                stops.push_back(expected[expected.size() / 2].ordinal);
                stops.push_back(expected.back().ordinal);
            }
            window_chain::PairFilter pairs;
            pairs.Build(walker);
            for (long long stopAt : stops) {
                std::vector<Visit> want;
                const long long wantResult = PlainWalk(walker, c.text, window, stopAt, want);
                for (bool withPairs : {false, true}) {
                    std::vector<Visit> got;
                    auto visit = [&](int pos, int payload, long long ordinal) {
                        got.push_back({pos, payload, ordinal});
                        return ordinal != stopAt;
                    };
                    const auto* text = reinterpret_cast<const unsigned char*>(c.text.data());
                    const int length = static_cast<int>(c.text.size());
                    const long long result = withPairs ? window_chain::Walk(walker, pairs, text, length, window, visit)
                                                       : window_chain::Walk(walker, text, length, window, visit);
                    SCOPED_TRACE(std::string(c.name) + " m=" + std::to_string(window) + " stop=" +
                                 std::to_string(stopAt) + (withPairs ? " with pairs" : ""));
                    EXPECT_EQ(result, wantResult);
                    EXPECT_TRUE(got == want) << got.size() << " visits, expected " << want.size();
                }
            }
            if (window >= 2 && c.text.size() > 1000) {
                EXPECT_GT(windows, 0);
                EXPECT_FALSE(expected.empty());  // the planted words and keys are met
            }
        }
    }
}

}  // namespace
