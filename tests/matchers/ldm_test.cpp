// What is particular to LDM: its end-offset reports window by window, the exact suffix
// automaton, the count lines and memory figure, stopping, the sets it refuses
// and failed allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "matchers/variants/ldm.h"
#include "tests/support/matcher_run.h"

namespace {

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
    auto* ldm = static_cast<CLDM*>(l.matcher.get());
    EXPECT_EQ(ldm->m_dawgStates.size(), 6u);
}

// Reads s through the suffix automaton: -1 when a transition is missing,
// else whether the state reached is flagged as a prefix.
int Read(const CLDM& ldm, const std::string& s) {
    const DawgState* st = ldm.m_dawgRoot;
    for (unsigned char c : s) {
        st = st->next[c];
        if (st == nullptr) return -1;
    }
    return st->terminal ? 1 : 0;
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
                ASSERT_EQ(Read(ldm, s), want) << "seed " << seed << " string " << s << "\n"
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
    EXPECT_EQ(m.m_dawgRoot, nullptr);
    EXPECT_TRUE(ScanAll(m, "abcabc").empty());
    ASSERT_GT(good.Init(m), 0);
    EXPECT_EQ(none.Init(m), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ScanAll(m, "abcabc").empty());
}

// Fails the suffix-automaton or trie allocation numbered failAt.
class FailingLDM : public CLDM {
public:
    FailingLDM(bool dawg, int failAt) : m_dawg(dawg), m_failAt(failAt) {}

protected:
    DawgState* AllocDawgState() override {
        return m_dawg && m_calls++ == m_failAt ? nullptr : CLDM::AllocDawgState();
    }
    TrieState* AllocTrieState() override {
        return !m_dawg && m_calls++ == m_failAt ? nullptr : CLDM::AllocTrieState();
    }

private:
    bool m_dawg;
    int m_failAt;
    int m_calls = 0;
};

TEST(LDM, FailedAllocationRefusesTheSet) {
    DirectSet set({"abab", "bab", "abba"});
    CLDM plain;
    testing::internal::CaptureStdout();
    ASSERT_GT(set.Init(plain), 0);
    for (bool dawg : {true, false}) {
        const size_t total = dawg ? plain.m_dawgStates.size() : plain.m_trieStates.size();
        for (size_t failAt = 0; failAt < total; ++failAt) {
            FailingLDM m(dawg, static_cast<int>(failAt));
            EXPECT_EQ(set.Init(m), -1) << dawg << " " << failAt;
            EXPECT_TRUE(m.m_dawgStates.empty());
            EXPECT_TRUE(m.m_trieStates.empty());
            EXPECT_TRUE(ScanAll(m, "ababbabbaabbaabab").empty());
        }
        FailingLDM late(dawg, static_cast<int>(total));
        EXPECT_GT(set.Init(late), 0);
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace
