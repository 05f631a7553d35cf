// What is particular to BDM: the window moves, the state count line and memory figure,
// stopping, the sets it refuses and failed allocations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matchers/automata/bdm.h"
#include "tests/support/matcher_run.h"

namespace {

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
    auto* bdm = static_cast<CBDM*>(two.matcher.get());
    EXPECT_EQ(bdm->m_windowLen, 2);
    // Pattern 0's length stands for every pattern.
    EXPECT_EQ(two.initResult, static_cast<int>(bdm->m_nodes.size()) * 1040 + 2 * (4 + 16));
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
    EXPECT_EQ(m.m_root, nullptr);
    EXPECT_TRUE(ScanAll(m, "abcabc").empty());
    ASSERT_GT(good.Init(m), 0);
    EXPECT_EQ(none.Init(m), -1);
    EXPECT_TRUE(ScanAll(m, "abcabc").empty());
}

TEST(BDM, LengthsBeyondSixteenBits) {
    std::string big(70000, 'q');
    big += "end";
    auto l = Load(ALG_BDM, {big, "qe"});
    ASSERT_GT(l.initResult, 0);
    const std::string text = "qq" + big + "q";
    EXPECT_EQ(ScanAll(*l.matcher, text), (Reports{{0, 2}, {1, 70001}}));
    EXPECT_EQ(ScanAll(*l.matcher, text.substr(0, text.size() - 2)), (Reports{{1, 70001}}));
}

// Fails the state allocation numbered failAt (0-based).
class FailingBDM : public CBDM {
public:
    explicit FailingBDM(int failAt) : m_failAt(failAt) {}

protected:
    SuffixAutomatonNode* AllocNode() override { return m_calls++ == m_failAt ? nullptr : CBDM::AllocNode(); }

private:
    int m_failAt;
    int m_calls = 0;
};

TEST(BDM, FailedAllocationRefusesTheSet) {
    DirectSet set({"abab", "baba", "abba"});
    testing::internal::CaptureStdout();
    int failAt = 0;
    for (;; ++failAt) {
        FailingBDM m(failAt);
        const int r = set.Init(m);
        if (r >= 0) break;
        EXPECT_EQ(m.m_root, nullptr);
        EXPECT_TRUE(m.m_nodes.empty());
        EXPECT_TRUE(ScanAll(m, "xxababbabaabba").empty());
        ASSERT_LT(failAt, 1000);
    }
    testing::internal::GetCapturedStdout();
    CBDM plain;
    testing::internal::CaptureStdout();
    set.Init(plain);
    testing::internal::GetCapturedStdout();
    // Every allocation before the last successful build was tried.
    EXPECT_EQ(failAt, static_cast<int>(plain.m_nodes.size()));
}

}  // namespace
