// Aho-Corasick: node count and memory figure, the complete transition table,
// merged output lists, report order at one end byte, stop and refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "matchers/automata/ac.h"
#include "tests/support/matcher_run.h"

// What the tests read of a built automaton, in terms of states reached from
// the root rather than of its layout.
struct CACTestPeer {
    static int NodeCount(const CAC& ac) { return ac.m_nodeCount; }
    static bool Built(const CAC& ac) { return ac.m_root != nullptr; }
    // Every transition of every allocated node is set, and the node list
    // holds NodeCount nodes.
    static bool Complete(const CAC& ac) {
        int nodes = 0;
        for (const ACNode* n = ac.m_nodeList; n != nullptr; n = n->link, ++nodes)
            for (const ACNode* t : n->next)
                if (t == nullptr) return false;
        return nodes == ac.m_nodeCount;
    }
    // The state the automaton is in after reading s from the root.
    static std::uintptr_t Walk(const CAC& ac, const std::string& s) {
        const ACNode* n = ac.m_root;
        for (unsigned char c : s) n = n->next[c];
        return reinterpret_cast<std::uintptr_t>(n);
    }
    static std::vector<int> Outputs(const CAC& ac, const std::string& s) {
        return reinterpret_cast<const ACNode*>(Walk(ac, s))->outputs;
    }
};

namespace {

using Peer = CACTestPeer;

using vtest::Load;
using vtest::Reports;
using vtest::ScanAll;

CAC& AsAC(const vtest::Loaded& l) { return *static_cast<CAC*>(l.matcher.get()); }

TEST(AC, UshersReportsLongestFirstAndReturnsLength) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_AC, {"he", "she", "his", "hers"});
    const std::string out = testing::internal::GetCapturedStdout();
    // Sentinel, root, h, he, her, hers, hi, his, s, sh, she.
    EXPECT_EQ(Peer::NodeCount(AsAC(l)), 11);
    EXPECT_EQ(l.initResult, 11 * 1048);
    EXPECT_EQ(out, "AC Node Count: 11\n");
    int result = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "ushers", 0, nullptr, &result), (Reports{{1, 1}, {0, 2}, {3, 2}}));
    EXPECT_EQ(result, 6);
}

TEST(AC, EveryReachableStateIsCompleteWithMergedOutputs) {
    auto l = Load(ALG_AC, {"he", "she", "his", "hers", "e"});
    const CAC& ac = AsAC(l);
    EXPECT_TRUE(Peer::Complete(ac));
    EXPECT_EQ(Peer::Outputs(ac, "she"), (std::vector<int>{1, 0, 4}));  // own, then the failure chain
    // Missing transitions lead where a failure walk would: "sh" + 'i' is "hi".
    EXPECT_EQ(Peer::Walk(ac, "shi"), Peer::Walk(ac, "hi"));
    EXPECT_NE(Peer::Walk(ac, "hi"), Peer::Walk(ac, ""));
    EXPECT_EQ(Peer::Walk(ac, "z"), Peer::Walk(ac, ""));
}

TEST(AC, EqualPatternsSmallerIndexFirstAndEdgesOfText) {
    auto l = Load(ALG_AC, {"ab", "xab", "ab"});
    EXPECT_EQ(ScanAll(*l.matcher, "abxab"), (Reports{{0, 0}, {2, 0}, {1, 2}, {0, 3}, {2, 3}}));
    // Patterns of several lengths through shared nodes, an equal pair split
    // by a longer one: the trie is that of pattern-by-pattern insertion.
    testing::internal::CaptureStdout();
    auto mixed = Load(ALG_AC, {"abcd", "ab", "", "xab", "ab", "b"});
    testing::internal::GetCapturedStdout();
    // Sentinel, root, a, ab, abc, abcd, x, xa, xab, b.
    EXPECT_EQ(Peer::NodeCount(AsAC(mixed)), 10);
    EXPECT_EQ(Peer::Outputs(AsAC(mixed), "ab"), (std::vector<int>{1, 4, 5, 2}));
    EXPECT_EQ(ScanAll(*mixed.matcher, "xabcd"), (Reports{{2, 1}, {2, 2}, {3, 0}, {1, 1}, {4, 1}, {5, 2}, {2, 3},
                                                        {2, 4}, {0, 1}, {2, 5}}));
}

TEST(AC, EmptyPatternIsReportedAfterEveryByte) {
    auto l = Load(ALG_AC, {"", "a"});
    ASSERT_GE(l.initResult, 0);
    EXPECT_EQ(ScanAll(*l.matcher, "ab"), (Reports{{1, 0}, {0, 1}, {0, 2}}));
}

TEST(AC, NegativeCallbackStopsBeforeTheOtherPatternsOfTheSameByte) {
    auto l = Load(ALG_AC, {"he", "she"});
    int result = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "ushers", 1, nullptr, &result), (Reports{{1, 1}}));
    EXPECT_EQ(result, 0);
    unsigned char text[] = "ushers";
    EXPECT_EQ(l.matcher->Scan(text, 6, nullptr, nullptr), 6);
    EXPECT_EQ(l.matcher->Scan(text, 0, nullptr, nullptr), 0);
}

TEST(AC, RefusesEmptySetAndBadArgumentsAndNeverScansUnbuilt) {
    CAC never;
    unsigned char text[] = "abc";
    EXPECT_EQ(never.Scan(text, 3, nullptr, nullptr), 0);

    testing::internal::CaptureStdout();
    auto none = Load(ALG_AC, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(none.initResult, -1);
    EXPECT_TRUE(ScanAll(*none.matcher, "abc").empty());

    int len = 1;
    unsigned char* pats[] = {text};
    CAC ac;
    EXPECT_EQ(ac.Init(1, nullptr, pats), -1);
    EXPECT_EQ(ac.Init(1, &len, nullptr), -1);
    EXPECT_FALSE(Peer::Built(ac));
}

TEST(AC, InitAgainReplacesTheSet) {
    CAC ac;
    unsigned char a[] = "abc", b[] = "xyz";
    int len = 3;
    unsigned char* first[] = {a};
    unsigned char* second[] = {b};
    testing::internal::CaptureStdout();
    ASSERT_GT(ac.Init(1, &len, first), 0);
    ASSERT_GT(ac.Init(1, &len, second), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Peer::NodeCount(ac), 5);
    EXPECT_EQ(ScanAll(ac, "abcxyz"), (Reports{{0, 3}}));
}

}  // namespace
