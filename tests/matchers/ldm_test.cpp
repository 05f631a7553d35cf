// What is particular to LDM: its end-offset reports window by window, the exact suffix
// automaton, the count lines and memory figure, stopping, the sets it refuses
// and failed allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "matchers/variants/ldm.h"
#include "tests/support/matcher_run.h"

struct CLDMTestPeer {
    static size_t DawgStates(const CLDM& m) { return m.m_dawgCount + m.m_dawgStates.size(); }
    static size_t TrieStates(const CLDM& m) { return m.m_trieStates.size(); }
    static bool Built(const CLDM& m) { return m.m_built || m.m_dawgRoot != nullptr || m.m_trieRoot != nullptr; }
    // Init gives up once it would make more states (both automata) than this.
    static void LimitStates(CLDM& m, size_t limit) { m.m_stateLimit = limit; }
    // Reads s through the suffix automaton: -1 when a transition is missing,
    // else whether the state reached is flagged as a prefix.
    static int Read(const CLDM& m, const std::string& s) {
        uint32_t st = 1 | CLDM::kPrefix;  // the initial state, which is terminal
        for (unsigned char c : s) {
            st = m.m_dawgNext[static_cast<size_t>(st & CLDM::kStateMask) * 256 + c];
            if (st == 0) return -1;
        }
        return (st & CLDM::kPrefix) != 0 ? 1 : 0;
    }
};

namespace {

using Peer = CLDMTestPeer;

using vtest::DirectSet;
using vtest::Load;
using vtest::Reports;
using vtest::ScanAll;


vtest::Loaded Quiet(const vtest::PatternSet& set) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_LDM, set);
    testing::internal::GetCapturedStdout();
    return l;
}

TEST(LDM, ReportsEndPlusOneWindowByWindow) {
    struct Case {
        const char* name;
        vtest::PatternSet set;
        std::string text;
        Reports want;
        int result;
    };
    const Case cases[] = {
        // "bc" comes through the merged output of the state "abc".
        {"merged_output", {"abcd", "bc"}, "abcdzzzz", {{1, 3}, {0, 4}}, 4},
        // "ab" starts after the first window, whose scan reaches it, and is
        // reported again by its own window; the longer pattern comes first.
        {"reported_twice", {"xab", "ab"}, "zxabqq", {{0, 4}, {1, 4}, {1, 4}}, 3},
        // Windows end at 3 only (7 > 10 - 4): the occurrence at 4 is lost.
        {"past_last_window", {"abcd"}, "zzzzabcdzz", {}, 2},
        {"in_first_window", {"abcd"}, "abcdzzzzzz", {{0, 4}}, 2},
        {"shorter_than_longest", {"ab", "abcdef"}, "abab", {}, 2},
        {"equal_patterns", {"abc", "abc", "xyz", "abc"}, "zabcz", {{3, 4}}, 1},
    };
    for (const Case& c : cases) {
        auto l = Quiet(c.set);
        ASSERT_GT(l.initResult, 0) << c.name;
        int result = -1;
        EXPECT_EQ(ScanAll(*l.matcher, c.text, 0, nullptr, &result), c.want) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST(LDM, StopsAtOnceAndAcceptsNullCallback) {
    auto l = Quiet({"xab", "ab"});
    int result = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "zxabqqxab", 1, nullptr, &result), (Reports{{0, 4}}));
    EXPECT_EQ(result, 0);
    unsigned char text[] = "zxabqqxab";
    EXPECT_EQ(l.matcher->Scan(text, 9, nullptr, nullptr), 4);
    EXPECT_EQ(l.matcher->Scan(text, 0, nullptr, nullptr), 0);
}

TEST(LDM, CountLinesAndMemoryFigure) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_LDM, {"ab"});
    // Suffix automaton: sentinel, initial state, "b", "ba"; trie: sentinel,
    // root, "a", "ab".
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "suffix automaton nodes: 4\nac trie nodes: 4\n");
    EXPECT_EQ(l.initResult, 4 * 1036 + 1 * (2 + 16) + 4 * 1040);
}

TEST(LDM, SplitsStatesOnAWalkOverALongerTransition) {
    // The reversed windows "ab" then "bc": the walk for "bc" meets the
    // transition root -b-> "ab", whose state is longer than "b"; it is split
    // off as a state of its own, so there are six states, not five.
    auto l = Quiet({"ba", "cb"});
    EXPECT_EQ(Peer::DawgStates(*static_cast<CLDM*>(l.matcher.get())), 6u);
}

TEST(LDM, SuffixAutomatonIsExact) {
    // Every string up to m bytes over the alphabet is read exactly when it is
    // a factor of a reversed window, and ends on a flagged state exactly when
    // it is a suffix of one (a reversed window prefix).
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        const int alpha = 2 + static_cast<int>(rng() % 2);
        const int window = 2 + static_cast<int>(rng() % 4);
        vtest::PatternSet set;
        const int count = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < count; ++i) {
            std::string p;
            const int len = window + static_cast<int>(rng() % 3);
            for (int k = 0; k < len; ++k) p += static_cast<char>('a' + rng() % alpha);
            set.push_back(p);
        }
        int m = window + 2;
        for (const std::string& p : set) m = std::min(m, static_cast<int>(p.size()));
        std::set<std::string> factors, suffixes;
        for (const std::string& p : set) {
            std::string rw(p.rend() - m, p.rend());
            for (int a = 0; a < m; ++a)
                for (int b = a + 1; b <= m; ++b) factors.insert(rw.substr(a, b - a));
            for (int a = 0; a < m; ++a) suffixes.insert(rw.substr(a));
        }
        auto l = Quiet(set);
        ASSERT_GT(l.initResult, 0);
        const CLDM& ldm = *static_cast<CLDM*>(l.matcher.get());
        std::vector<std::string> frontier{""};
        for (int len = 1; len <= m; ++len) {
            std::vector<std::string> grown;
            for (const std::string& s : frontier)
                for (int c = 0; c < alpha; ++c) grown.push_back(s + static_cast<char>('a' + c));
            for (const std::string& s : grown) {
                const int want = !factors.count(s) ? -1 : suffixes.count(s) ? 1 : 0;
                ASSERT_EQ(Peer::Read(ldm, s), want) << "seed " << seed << " string " << s << "\n"
                                              << vtest::Describe(set, "");
            }
            frontier = std::move(grown);
        }
    }
}

TEST(LDM, RefusesSetsItCannotServe) {
    CLDM m;
    unsigned char text[] = "abcabc";
    EXPECT_EQ(m.Scan(text, 6, nullptr, nullptr), 0);  // nothing built
    DirectSet none({});
    EXPECT_EQ(none.Init(m), -1);
    int len = 1;
    unsigned char a = 'a';
    unsigned char* pa = &a;
    EXPECT_EQ(m.Init(1, nullptr, &pa), -1);
    EXPECT_EQ(m.Init(1, &len, nullptr), -1);
    // Windows of width 0 would never advance.
    DirectSet empty({"abc", ""});
    EXPECT_EQ(empty.Init(m), -1);
    EXPECT_EQ(m.Scan(text, 6, nullptr, nullptr), 0);

    DirectSet good({"bc"});
    testing::internal::CaptureStdout();
    ASSERT_GT(good.Init(m), 0);
    EXPECT_EQ(empty.Init(m), -1);
    EXPECT_FALSE(Peer::Built(m));
    EXPECT_TRUE(ScanAll(m, "abcabc").empty());
    ASSERT_GT(good.Init(m), 0);
    EXPECT_EQ(none.Init(m), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ScanAll(m, "abcabc").empty());
}

// A state that cannot be made, in either automaton, refuses the set and
// keeps nothing; the limit stands for a failed allocation.
TEST(LDM, StateThatCannotBeMadeRefusesTheSet) {
    DirectSet set({"abab", "bab", "abba"});
    CLDM plain;
    testing::internal::CaptureStdout();
    ASSERT_GT(set.Init(plain), 0);
    const size_t total = Peer::DawgStates(plain) + Peer::TrieStates(plain);
    for (size_t limit = 0; limit < total; ++limit) {
        CLDM m;
        Peer::LimitStates(m, limit);
        EXPECT_EQ(set.Init(m), -1) << limit;
        EXPECT_FALSE(Peer::Built(m));
        EXPECT_EQ(Peer::DawgStates(m) + Peer::TrieStates(m), 0u);
        EXPECT_TRUE(ScanAll(m, "ababbabbaabbaabab").empty());
    }
    CLDM exact;
    Peer::LimitStates(exact, total);
    EXPECT_EQ(set.Init(exact), set.Init(plain));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ScanAll(exact, "ababbabbaabbaabab"), ScanAll(plain, "ababbabbaabbaabab"));
}

}  // namespace
