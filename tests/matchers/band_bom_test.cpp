// What is particular to BandBOM: the band layout, the node count line and memory figure,
// what a stop returns, the sets it refuses and failed allocations.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "matchers/automata/band_bom.h"
#include "tests/support/matcher_run.h"

// Reads the build's private state, and makes the state allocation fail.
struct CBandBOMTestPeer {
    static const std::vector<BandNode*>& Nodes(const CBandBOM& b) { return b.m_nodes; }
    static const BandNode* Root(const CBandBOM& b) { return b.m_root; }
    static int WindowLen(const CBandBOM& b) { return b.m_windowLen; }
    static int PatternCount(const CBandBOM& b) { return b.m_patternCount; }
    // The allocation of state number `states` (counting from 0) fails.
    static void LimitStates(CBandBOM& b, size_t states) { b.m_nodeLimit = states; }
};

namespace {

using Peer = CBandBOMTestPeer;
using vtest::DirectSet;
using vtest::Load;
using vtest::Reports;
using vtest::ScanAll;


TEST(BandBOM, BandCoversOnlyTheUsedByteRange) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_BANDBOM, {"a", "z"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BandBOM node count=4\n");
    auto* b = static_cast<CBandBOM*>(l.matcher.get());
    ASSERT_EQ(Peer::Nodes(*b).size(), 4u);
    const BandNode* sentinel = Peer::Nodes(*b)[0];
    EXPECT_EQ(sentinel->low, 0);
    EXPECT_EQ(sentinel->width, 256);
    EXPECT_EQ(sentinel->map, nullptr);
    const BandNode* root = Peer::Root(*b);
    EXPECT_EQ(root->low, 97);
    EXPECT_EQ(root->width, 26);
    int nulls = 0;
    for (int k = 0; k < root->width; ++k) nulls += root->children[k] == nullptr;
    EXPECT_EQ(nulls, 24);
    EXPECT_EQ(Peer::Nodes(*b)[2]->width, 0);
    EXPECT_EQ(Peer::Nodes(*b)[2]->children, nullptr);
    // (m + 16) * count + sum(4 * width + 20) + 4 * states.
    EXPECT_EQ(l.initResult, (1 + 16) * 2 + (4 * 256 + 20) + (4 * 26 + 20) + 20 + 20 + 4 * 4);
    // Bytes just outside the band, and the extremes, fail without a read of
    // the band; the ones inside hit.
    EXPECT_EQ(ScanAll(*l.matcher, std::string("`a{z\x00\xff", 6)), (Reports{{0, 1}, {1, 3}}));
}

TEST(BandBOM, WindowCountsAndStop) {
    auto l = Load(ALG_BANDBOM, {"abcd", "xbcd"});
    EXPECT_EQ(ScanAll(*l.matcher, "zabcdxbcd"), (Reports{{0, 1}, {1, 5}}));
    int windows = -1;
    ScanAll(*l.matcher, "abc", 0, nullptr, &windows);
    EXPECT_EQ(windows, 0);

    // Windows at 0 and 2 fail on 'x'; the third reports and is not counted.
    auto ab = Load(ALG_BANDBOM, {"ab"});
    EXPECT_EQ(ScanAll(*ab.matcher, "xxxxabab", 1, nullptr, &windows), (Reports{{0, 4}}));
    EXPECT_EQ(windows, 2);
    unsigned char text[] = "xxxxabab";
    // 0 -> 2 -> 4 (report, +1) -> 5 -> 6 (report, +1): five windows.
    EXPECT_EQ(ab.matcher->Scan(text, 8, nullptr, nullptr), 5);
}

TEST(BandBOM, RefusesSetsItCannotServe) {
    CBandBOM m;
    unsigned char text[] = "abcabc";
    EXPECT_EQ(m.Scan(text, 6, nullptr, nullptr), 1);  // nothing built
    DirectSet none({});
    EXPECT_EQ(none.Init(m), -1);
    int len = 1;
    unsigned char a = 'a';
    unsigned char* pa = &a;
    EXPECT_EQ(m.Init(1, nullptr, &pa), -1);
    EXPECT_EQ(m.Init(1, &len, nullptr), -1);
    DirectSet empty({"abc", ""});
    EXPECT_EQ(empty.Init(m), -1);
    EXPECT_EQ(Peer::WindowLen(m), 0);
    EXPECT_EQ(Peer::Root(m), nullptr);
    EXPECT_EQ(m.Scan(text, 6, nullptr, nullptr), 1);

    DirectSet good({"bc"});
    ASSERT_GT(good.Init(m), 0);
    EXPECT_EQ(empty.Init(m), -1);
    EXPECT_TRUE(ScanAll(m, "abcabc").empty());
    ASSERT_GT(good.Init(m), 0);
    EXPECT_EQ(none.Init(m), -1);
    EXPECT_TRUE(ScanAll(m, "abcabc").empty());
}

TEST(BandBOM, FailedAllocationRefusesTheSet) {
    DirectSet set({"abab", "baba", "abba"});
    testing::internal::CaptureStdout();
    int failAt = 0;
    for (;; ++failAt) {
        CBandBOM m;
        Peer::LimitStates(m, static_cast<size_t>(failAt));
        if (set.Init(m) >= 0) break;
        EXPECT_EQ(Peer::Root(m), nullptr);
        EXPECT_EQ(Peer::PatternCount(m), 0);
        EXPECT_TRUE(Peer::Nodes(m).empty());
        EXPECT_TRUE(ScanAll(m, "xxababbabaabba").empty());
        ASSERT_LT(failAt, 1000);
    }
    CBandBOM plain;
    set.Init(plain);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(failAt, static_cast<int>(Peer::Nodes(plain).size()));
}

}  // namespace
