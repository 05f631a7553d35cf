// GMSM: the two 64 K tables, the memory figure, the limits of the data model
// and the stop convention.
#include <gtest/gtest.h>

#include "matchers/automata/gmsm.h"
#include "tests/support/matcher_run.h"

// Reads the build's private state.
struct CGMSMTestPeer {
    static int WindowLen(const CGMSM& g) { return g.m_windowLen; }
    static int PatternCount(const CGMSM& g) { return g.m_patternCount; }
    static int NodeCount(const CGMSM& g) { return g.m_nodeCount; }
    static int RecordLength(const CGMSM& g, int i) { return g.m_records[i].length; }
    static const GMSMNode* Root(const CGMSM& g) { return g.m_root; }
    static const unsigned char* ShiftTable(const CGMSM& g) { return g.m_shiftTable; }
    static GMSMNode* const* DirectTable(const CGMSM& g) { return g.m_directTable; }
};

namespace {

using Peer = CGMSMTestPeer;
using vtest::Load;
using vtest::Reports;
using vtest::ScanAll;

CGMSM& Gmsm(vtest::Loaded& l) { return *static_cast<CGMSM*>(l.matcher.get()); }

int At(unsigned char x, unsigned char y) { return x + 256 * y; }

TEST(GMSM, ReportsAndAlwaysReturnsZero) {
    auto l = Load(ALG_GMSM, {"abcd", "xbcd"});
    int result = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "zabcdxbcd", 0, nullptr, &result), (Reports{{0, 1}, {1, 5}}));
    EXPECT_EQ(result, 0);
    result = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "abcdabcd", 1, nullptr, &result), (Reports{{0, 0}}));
    EXPECT_EQ(result, 0);
    result = -1;
    EXPECT_TRUE(ScanAll(*l.matcher, "bcd", 0, nullptr, &result).empty());
    EXPECT_EQ(result, 0);
}

TEST(GMSM, ShiftAndDirectTables) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_GMSM, {"abcd", "xbcd"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    CGMSM& g = Gmsm(l);
    ASSERT_EQ(Peer::WindowLen(g), 4);
    EXPECT_EQ(Peer::ShiftTable(g)[At('c', 'd')], 0);
    EXPECT_EQ(Peer::ShiftTable(g)[At('b', 'c')], 1);
    EXPECT_EQ(Peer::ShiftTable(g)[At('a', 'b')], 2);
    EXPECT_EQ(Peer::ShiftTable(g)[At('x', 'b')], 2);
    // A last byte that starts a pattern allows only m - 1.
    EXPECT_EQ(Peer::ShiftTable(g)[At('q', 'a')], 3);
    EXPECT_EQ(Peer::ShiftTable(g)[At('d', 'x')], 3);
    EXPECT_EQ(Peer::ShiftTable(g)[At('q', 'z')], 4);
    int direct = 0;
    for (int k = 0; k < CGMSM::kTableSize; ++k) direct += Peer::DirectTable(g)[k] != nullptr;
    EXPECT_EQ(direct, 1);
    // "d" then "c" from the root: the trie state at depth 2.
    EXPECT_EQ(Peer::DirectTable(g)[At('c', 'd')], Peer::Root(g)->next['d']->next['c']);
    // Root, d, c, b, a, x: six states; the count starts at 1.
    EXPECT_EQ(Peer::NodeCount(g), 7);
    EXPECT_EQ(l.initResult, 8 + 20 * 2 + 327936 + 16 * 7);
    // The m - 1 move lands on the pattern that starts at the window's end.
    EXPECT_EQ(ScanAll(*l.matcher, "qqqabcd"), (Reports{{0, 3}}));
}

TEST(GMSM, EqualPatternsHighestIndexFirst) {
    auto l = Load(ALG_GMSM, {"hello", "hello", "help"});
    EXPECT_EQ(ScanAll(*l.matcher, "help hello"), (Reports{{2, 0}, {1, 5}, {0, 5}}));
}

TEST(GMSM, EmptySetIsAnEmptyMatcher) {
    auto l = Load(ALG_GMSM, {});
    EXPECT_EQ(l.initResult, 327936 + 16 * 2);
    EXPECT_TRUE(ScanAll(*l.matcher, std::string(5000, 'a')).empty());
}

TEST(GMSM, RefusesSetsOutsideItsLimits) {
    const vtest::PatternSet refused[] = {
        {"a", "abc"},                                 // window of one byte
        {"", "abc"},                                  // window of none
        {std::string(256, 'q')},                      // shift beyond a byte
        {"abc", std::string(32768, 'z')},             // length beyond 16 signed bits
        {std::string(65536 + 5, 'z'), "abc"},         // whose low 16 bits look small
    };
    for (const vtest::PatternSet& set : refused) {
        testing::internal::CaptureStdout();
        auto l = Load(ALG_GMSM, set);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(l.initResult, -1) << set.size();
        EXPECT_EQ(Peer::PatternCount(Gmsm(l)), 0);
        EXPECT_TRUE(ScanAll(*l.matcher, "abcabc" + std::string(300, 'q')).empty());
    }
}

TEST(GMSM, LimitsThemselvesAreServed) {
    const std::string w255(255, 'q');
    auto a = Load(ALG_GMSM, {w255, w255 + "r"});
    ASSERT_GE(a.initResult, 0);
    EXPECT_EQ(Peer::WindowLen(Gmsm(a)), 255);
    EXPECT_EQ(ScanAll(*a.matcher, "r" + w255 + "r"), (Reports{{1, 1}, {0, 1}}));

    const std::string big = "st" + std::string(32765, '.');
    auto b = Load(ALG_GMSM, {"st", big});
    ASSERT_GE(b.initResult, 0);
    EXPECT_EQ(Peer::RecordLength(Gmsm(b), 1), 32767);
    EXPECT_EQ(ScanAll(*b.matcher, "x" + big + "st"), (Reports{{1, 1}, {0, 1}, {0, 32768}}));

    auto c = Load(ALG_GMSM, {"ab"});
    EXPECT_EQ(ScanAll(*c.matcher, "abab"), (Reports{{0, 0}, {0, 2}}));
}

TEST(GMSM, InitAgainReplacesTheBuild) {
    std::unique_ptr<CGMSM> g(new CGMSM);
    unsigned char p1[] = "needle";
    unsigned char p2[] = "hay";
    unsigned char* pats[] = {p1, p2};
    int lens[] = {6, 3};
    ASSERT_GT(g->Init(2, lens, pats), 0);
    EXPECT_EQ(Peer::WindowLen(*g), 3);
    ASSERT_GT(g->Init(1, lens, pats), 0);
    EXPECT_EQ(Peer::WindowLen(*g), 6);
    EXPECT_EQ(Peer::NodeCount(*g), 1 + 7);  // restarted: root and six states
    unsigned char text[] = "hayneedle";
    int hits = 0;
    g->Scan(text, 9, [](int, int, void* u) { return ++*static_cast<int*>(u), 0; }, &hits);
    EXPECT_EQ(hits, 1);
}

}  // namespace
