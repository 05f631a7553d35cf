#include <gtest/gtest.h>

#include "matchers/variants/suff_trie_match.h"
#include "tests/support/matcher_run.h"

struct CSuffTrieMatchTestPeer {
    static void LimitNodes(CSuffTrieMatch& m, int limit) { m.m_nodeLimit = limit; }
};

namespace {

using vtest::Load;
using vtest::Reports;
using vtest::ScanAll;

TEST(SuffTrieMatch, NodeCountLineAndMemoryFigure) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_SUFFTRIEMATCH, {"abc", "abd"});
    const std::string out = testing::internal::GetCapturedStdout();
    // Sentinel, root and the factors c cb cba b ba a d db dba of the reversed
    // windows "cba" and "dba".
    EXPECT_EQ(out, "Suffix Trie Nodes Count: 11\n");
    EXPECT_EQ(l.initResult, 11 * 1040 + 2 * (3 + 16));
}

TEST(SuffTrieMatch, SkipsOneMoreByteAfterANonPrefix) {
    auto l = Load(ALG_SUFFTRIEMATCH, {"abcd"});
    int windows = 0;
    // Window 0 fails on 'x' after "bcd" (no prefix of "abcd"): next window 2.
    // Window 2 fails on 'd' after "ab" (a prefix): next window 4, which matches.
    EXPECT_EQ(ScanAll(*l.matcher, "xbcdabcd", 0, nullptr, &windows), (Reports{{0, 4}}));
    EXPECT_EQ(windows, 3);
    // A failure on the very first byte read moves the window by m.
    EXPECT_TRUE(ScanAll(*l.matcher, "zzzzzzzz", 0, nullptr, &windows).empty());
    EXPECT_EQ(windows, 2);
    ScanAll(*l.matcher, "abc", 0, nullptr, &windows);
    EXPECT_EQ(windows, 0);
}

TEST(SuffTrieMatch, NegativeCallbackResultDoesNotStop) {
    auto l = Load(ALG_SUFFTRIEMATCH, {"ab", "abcd"});
    EXPECT_EQ(ScanAll(*l.matcher, "abcdab", 1), (Reports{{1, 0}, {0, 0}, {0, 4}}));
    unsigned char text[] = "abab";
    EXPECT_EQ(l.matcher->Scan(text, 4, nullptr, nullptr), 3);
}

TEST(SuffTrieMatch, EmptySetRefusedEmptyPatternServed) {
    EXPECT_LT(Load(ALG_SUFFTRIEMATCH, {}).initResult, 0);
    auto l = Load(ALG_SUFFTRIEMATCH, {"b", ""});
    ASSERT_GE(l.initResult, 0);
    int windows = 0;
    // Every position is a window of width 0; nothing at position 3.
    EXPECT_EQ(ScanAll(*l.matcher, "abb", 0, nullptr, &windows), (Reports{{1, 0}, {1, 1}, {0, 1}, {1, 2}, {0, 2}}));
    EXPECT_EQ(windows, 3);
}

TEST(SuffTrieMatch, RefusesATrieBeyondItsNodeLimit) {
    CSuffTrieMatch m;
    unsigned char bytes[] = "abcdefgh";
    unsigned char* patterns[] = {bytes};
    int lengths[] = {8};
    // 8 distinct bytes give 8 * 9 / 2 factors, plus sentinel and root.
    CSuffTrieMatchTestPeer::LimitNodes(m, 37);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.Init(1, lengths, patterns), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(ScanAll(m, "abcdefgh").empty());
    CSuffTrieMatchTestPeer::LimitNodes(m, 38);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.Init(1, lengths, patterns), 38 * 1040 + 8 + 16);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ScanAll(m, "xabcdefgh"), (Reports{{0, 1}}));
}

}  // namespace
