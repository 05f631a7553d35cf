// DatBOM: windows, console lines, redirection slots, the reach of leaf
// record numbers, zero-width windows and refusals.
#include <gtest/gtest.h>

#include "matchers/automata/dat_bom.h"
#include "tests/support/matcher_run.h"

// Reads the build's private state.
struct CDatBOMTestPeer {
    static int WindowLen(const CDatBOM& d) { return d.m_windowLen; }
    static const CDoubleArray& Array(const CDatBOM& d) { return d.m_array; }
};

namespace {

using Peer = CDatBOMTestPeer;
using vtest::Load;
using vtest::Reports;
using vtest::ScanAll;

CDatBOM& Dat(vtest::Loaded& l) { return *static_cast<CDatBOM*>(l.matcher.get()); }

TEST(DatBOM, CountsWindowsAndStops) {
    auto l = Load(ALG_DATBOM, {"abcd", "xbcd"});
    int windows = 0;
    EXPECT_EQ(ScanAll(*l.matcher, "zabcdxbcd", 0, nullptr, &windows), (Reports{{0, 1}, {1, 5}}));
    EXPECT_EQ(windows, 4);  // windows starting at 0, 1, 2 and 5
    EXPECT_TRUE(ScanAll(*l.matcher, "bcd", 0, nullptr, &windows).empty());
    EXPECT_EQ(windows, 0);
    int stopped = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "abcdxbcd", 1, nullptr, &stopped), (Reports{{0, 0}}));
    EXPECT_EQ(stopped, 0);
}

TEST(DatBOM, ConsoleLinesRedirectionAndMemoryFigure) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_DATBOM, {"ab"});
    const std::string out = testing::internal::GetCapturedStdout();
    // Sentinel, root, "b", "ba"; edges: sentinel->root, two trie edges and
    // the oracle's root -a-> "ba".
    EXPECT_EQ(out, "trie node count: 4\nOracle Node Count: 4\nOracle Edge Count: 4\nDat Oralce Size: 260\n");
    const CDoubleArray& a = Peer::Array(Dat(l));
    EXPECT_EQ(a.Base(1), 160);  // root on 'a' (257) and 'b' (258)
    EXPECT_EQ(a.Check(257), 1);
    EXPECT_EQ(a.Base(257), 0);  // the leaf "ba": its list starts at record 0
    EXPECT_EQ(a.Check(258), 1);
    EXPECT_EQ(a.Base(258), 162);
    // "b" on 'a' leads to the leaf already placed at 257: a redirection.
    EXPECT_EQ(a.Check(259), 258);
    EXPECT_EQ(a.Base(259), -257);
    EXPECT_EQ(l.initResult, 1 * (2 + 16) + 8 * 260);
    EXPECT_EQ(ScanAll(*l.matcher, "aabab"), (Reports{{0, 1}, {0, 3}}));
}

TEST(DatBOM, RedirectionsAlwaysLeadToHomeSlots) {
    auto l = Load(ALG_DATBOM, {"abcab", "bcabc", "cabca", "aaaab", "babab"});
    const CDoubleArray& a = Peer::Array(Dat(l));
    int redirections = 0;
    for (int s = 257; s < a.m_size; ++s) {
        if (a.Check(s) <= 0 || a.Base(s) >= 0) continue;
        ++redirections;
        const int home = -a.Base(s);
        EXPECT_GT(a.Check(home), 0) << "slot " << s;
        EXPECT_GE(a.Base(home), 0) << "slot " << s << " redirects to another redirection";
    }
    EXPECT_GT(redirections, 0);
}

TEST(DatBOM, LeafReachedEarlyStaysInsideTheArray) {
    // 3000 copies of "ab": the leaf's base is record 2999, and the oracle's
    // root -a-> leaf lets a window reach it after one byte; the next byte is
    // then added to 2999.
    vtest::PatternSet set(3000, "ab");
    auto l = Load(ALG_DATBOM, set);
    ASSERT_GE(l.initResult, 0);
    const CDoubleArray& a = Peer::Array(Dat(l));
    EXPECT_GE(a.m_entries.size(), 2999u + 256);
    EXPECT_LT(a.m_size, 300);  // the figure still counts the logical size only
    EXPECT_EQ(l.initResult, 3000 * (2 + 16) + 8 * a.m_size);
    const Reports r = ScanAll(*l.matcher, "\xff" "a\x01" "abxa");
    ASSERT_EQ(r.size(), 3000u);
    EXPECT_EQ(r.front().index, 2999);
    EXPECT_EQ(r.front().pos, 3);
    EXPECT_EQ(r.back().index, 0);
}

TEST(DatBOM, EmptyPatternMakesZeroWidthWindows) {
    auto l = Load(ALG_DATBOM, {"", "b"});
    ASSERT_GE(l.initResult, 0);
    EXPECT_EQ(Peer::WindowLen(Dat(l)), 0);
    int windows = 0;
    EXPECT_EQ(ScanAll(*l.matcher, "abc", 0, nullptr, &windows), (Reports{{0, 0}, {1, 1}, {0, 1}, {0, 2}}));
    EXPECT_EQ(windows, 3);  // positions 0..2, none at the end of the text
    EXPECT_TRUE(ScanAll(*l.matcher, "").empty());
}

TEST(DatBOM, RefusesTheEmptySet) {
    auto l = Load(ALG_DATBOM, {});
    EXPECT_EQ(l.initResult, -1);
    int result = -1;
    EXPECT_TRUE(ScanAll(*l.matcher, "abc", 0, nullptr, &result).empty());
    EXPECT_EQ(result, 0);
}

}  // namespace
