// What is particular to BDM: the window moves, the state count line and memory figure,
// stopping, the sets it refuses and failed allocations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matchers/automata/bdm.h"
#include "tests/support/matcher_run.h"

struct CBDMTestPeer {
    static int WindowLen(const CBDM& m) { return m.m_windowLen; }
    static size_t States(const CBDM& m) { return m.m_nodeCount + m.m_nodes.size(); }
    static bool Built(const CBDM& m) { return m.m_built; }
    // Init gives up once it would make more states than this.
    static void LimitStates(CBDM& m, size_t limit) { m.m_nodeLimit = limit; }
};

namespace {

using Peer = CBDMTestPeer;

using vtest::DirectSet;
using vtest::Load;
using vtest::Reports;
using vtest::ScanAll;


TEST(BDM, MovesToTheLongestPrefixSeen) {
    auto l = Load(ALG_BDM, {"abc"});
    int windows = 0;
    // Windows at 0 (sees "ab", fails on 'x', moves by 1), 1 (reports, moves
    // by 3) and 4 (reports).
    EXPECT_EQ(ScanAll(*l.matcher, "xabcabc", 0, nullptr, &windows), (Reports{{0, 1}, {0, 4}}));
    EXPECT_EQ(windows, 3);
    EXPECT_TRUE(ScanAll(*l.matcher, "ab", 0, nullptr, &windows).empty());
    EXPECT_EQ(windows, 0);
    unsigned char text[] = "abcabc";
    EXPECT_EQ(l.matcher->Scan(text, 6, nullptr, nullptr), 2);
    EXPECT_EQ(l.matcher->Scan(text, -3, nullptr, nullptr), 0);
}

TEST(BDM, StateCountLineAndMemoryFigure) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_BDM, {"ab"});
    // Sentinel, root and the two states of "ba".
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "suffix automaton nodes: 4\n");
    EXPECT_EQ(l.initResult, 4 * 1040 + 1 * (2 + 16));

    testing::internal::CaptureStdout();
    auto two = Load(ALG_BDM, {"abcd", "xy"});
    testing::internal::GetCapturedStdout();
    const CBDM& bdm = *static_cast<CBDM*>(two.matcher.get());
    EXPECT_EQ(Peer::WindowLen(bdm), 2);
    // Pattern 0's length stands for every pattern.
    EXPECT_EQ(two.initResult, static_cast<int>(Peer::States(bdm)) * 1040 + 2 * (4 + 16));
}

TEST(BDM, EqualPatternsHigherIndexFirstAndStop) {
    auto l = Load(ALG_BDM, {"abc", "abc", "abd"});
    EXPECT_EQ(ScanAll(*l.matcher, "abcabd"), (Reports{{1, 0}, {0, 0}, {2, 3}}));
    int result = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "abcabd", 1, nullptr, &result), (Reports{{1, 0}}));
    EXPECT_EQ(result, 0);
}

TEST(BDM, RefusesSetsItCannotServe) {
    CBDM m;
    DirectSet none({});
    EXPECT_EQ(none.Init(m), -1);
    int len = 1;
    unsigned char a = 'a';
    unsigned char* pa = &a;
    EXPECT_EQ(m.Init(1, nullptr, &pa), -1);
    EXPECT_EQ(m.Init(1, &len, nullptr), -1);
    // A window of width 0 could never move.
    DirectSet empty({"abc", ""});
    EXPECT_EQ(empty.Init(m), -1);
    unsigned char text[] = "abcabc";
    EXPECT_EQ(m.Scan(text, 6, nullptr, nullptr), 0);

    // A refused set leaves nothing behind, also after a good one.
    DirectSet good({"bc"});
    ASSERT_GT(good.Init(m), 0);
    EXPECT_EQ(empty.Init(m), -1);
    EXPECT_FALSE(Peer::Built(m));
    EXPECT_TRUE(ScanAll(m, "abcabc").empty());
    ASSERT_GT(good.Init(m), 0);
    EXPECT_EQ(none.Init(m), -1);
    EXPECT_TRUE(ScanAll(m, "abcabc").empty());
}

// A state that cannot be made, at any point of the build, refuses the set
// and keeps nothing; the limit stands for a failed allocation.
TEST(BDM, StateThatCannotBeMadeRefusesTheSet) {
    DirectSet set({"abab", "baba", "abba"});
    CBDM plain;
    testing::internal::CaptureStdout();
    ASSERT_GT(set.Init(plain), 0);
    const size_t total = Peer::States(plain);
    for (size_t limit = 0; limit < total; ++limit) {
        CBDM m;
        Peer::LimitStates(m, limit);
        EXPECT_EQ(set.Init(m), -1) << limit;
        EXPECT_FALSE(Peer::Built(m));
        EXPECT_EQ(Peer::States(m), 0u);
        EXPECT_TRUE(ScanAll(m, "xxababbabaabba").empty());
    }
    CBDM exact;
    Peer::LimitStates(exact, total);
    EXPECT_EQ(set.Init(exact), set.Init(plain));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ScanAll(exact, "xxababbabaabba"), ScanAll(plain, "xxababbabaabba"));
}

}  // namespace
