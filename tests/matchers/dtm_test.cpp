// DTM: window bookkeeping, the factor trie as laid out in the double array,
// the memory figure, refusals and the stop convention.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <climits>
#include <cstring>

#include "matchers/automata/dtm.h"
#include "tests/support/matcher_run.h"

// Reads the build's private state.
struct CDTMTestPeer {
    static int NodeCount(const CDTM& d) { return d.m_nodeCount; }
    static int WindowLen(const CDTM& d) { return d.m_windowLen; }
    static int PatternCount(const CDTM& d) { return d.m_patternCount; }
    static const DTMTrieNode* Root(const CDTM& d) { return d.m_root; }
    static size_t RecordCount(const CDTM& d) { return d.m_records.size(); }
    static const CDoubleArray& Array(const CDTM& d) { return d.m_array; }
};

namespace {

using Peer = CDTMTestPeer;
using vtest::Load;
using vtest::Reports;
using vtest::ScanAll;

CDTM& Dtm(vtest::Loaded& l) { return *static_cast<CDTM*>(l.matcher.get()); }

TEST(DTM, CountsWindowsAndSkipsPastFailures) {
    auto l = Load(ALG_DTM, {"abc"});
    int windows = 0;
    // "xa" and "ca" read backwards are no factors of "abc": each moves by 2.
    EXPECT_EQ(ScanAll(*l.matcher, "xxabcabc", 0, nullptr, &windows), (Reports{{0, 2}, {0, 5}}));
    EXPECT_EQ(windows, 4);  // the windows ending at 2, 4, 5 and 7
    EXPECT_TRUE(ScanAll(*l.matcher, "ab", 0, nullptr, &windows).empty());
    EXPECT_EQ(windows, 0);
    ScanAll(*l.matcher, "", 0, nullptr, &windows);
    EXPECT_EQ(windows, 0);
}

TEST(DTM, StopsAtOnceAndReturnsOne) {
    auto l = Load(ALG_DTM, {"ab", "ab"});
    int result = 0;
    EXPECT_EQ(ScanAll(*l.matcher, "abab", 1, nullptr, &result), (Reports{{1, 0}}));
    EXPECT_EQ(result, 1);
    unsigned char text[] = "abab";
    EXPECT_EQ(l.matcher->Scan(text, 4, nullptr, nullptr), 3);  // null callback: runs to the end
}

TEST(DTM, TrieLayoutAndMemoryFigure) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_DTM, {"abc"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no console lines
    CDTM& d = Dtm(l);
    // Reversed factors of "abc": a, b, c, ba, cb, cba, plus the root.
    EXPECT_EQ(Peer::NodeCount(d), 7);
    EXPECT_EQ(Peer::WindowLen(d), 3);
    EXPECT_EQ(Peer::Root(d), nullptr);  // the pointer trie is gone after Init
    const CDoubleArray& a = Peer::Array(d);
    // Root's children a, b, c at 257..259; then "ba" at 260, "cb" at 261,
    // "cba" at 262.
    EXPECT_EQ(a.Base(1), 160);
    EXPECT_EQ(a.Check(257), 1);
    EXPECT_EQ(a.Base(257), 2);  // leaf "a": shift m - 1 - 0
    EXPECT_EQ(a.Base(258), 163);
    EXPECT_EQ(a.Check(260), 258);
    EXPECT_EQ(a.Base(260), 1);  // leaf "ba": shift 1
    EXPECT_EQ(a.Check(262), 261);
    EXPECT_EQ(a.Base(262), 0);  // leaf "cba", a whole window: -index 0
    EXPECT_EQ(a.m_size, 263);
    EXPECT_EQ(l.initResult, 3 + 16 * 1 + 8 * 263);
}

TEST(DTM, LeafOfAWholeWindowNamesTheHighestIndex) {
    auto l = Load(ALG_DTM, {"xy", "abq", "abr"});
    CDTM& d = Dtm(l);
    ASSERT_EQ(Peer::WindowLen(d), 2);
    // Walk "ba" from the root: the leaf's base is minus the highest index.
    const CDoubleArray& a = Peer::Array(d);
    const int sb = a.Base(1) + 'b';
    ASSERT_EQ(a.Check(sb), 1);
    const int sba = a.Base(sb) + 'a';
    ASSERT_EQ(a.Check(sba), sb);
    EXPECT_EQ(a.Base(sba), -2);
    EXPECT_EQ(ScanAll(*l.matcher, "abrabqxy"), (Reports{{2, 0}, {1, 3}, {0, 6}}));
    const long long sizes = 2 + 3 + 3 + 16 * 3;
    EXPECT_EQ(l.initResult, sizes + 8LL * a.m_size);
}

TEST(DTM, WindowIsTheShortestLengthCappedAtTen) {
    auto a = Load(ALG_DTM, {"abc", "abcdefghijklmnopqrst"});
    EXPECT_EQ(Peer::WindowLen(Dtm(a)), 3);
    auto b = Load(ALG_DTM, {"0123456789abcdef", "0123456789xyz", "0123456789abc"});
    EXPECT_EQ(Peer::WindowLen(Dtm(b)), 10);
    // The depth-10 trie cannot tell these apart; the comparison does.
    EXPECT_EQ(ScanAll(*b.matcher, "0123456789ab.0123456789abcdef"), (Reports{{2, 13}, {0, 13}}));
    auto c = Load(ALG_DTM, {"q"});
    EXPECT_EQ(Peer::WindowLen(Dtm(c)), 1);
    EXPECT_EQ(ScanAll(*c.matcher, "qaq"), (Reports{{0, 0}, {0, 2}}));
}

TEST(DTM, RefusesEmptySetsAndEmptyPatterns) {
    for (const vtest::PatternSet& set : {vtest::PatternSet{}, vtest::PatternSet{"abc", ""}, vtest::PatternSet{""}}) {
        auto l = Load(ALG_DTM, set);
        EXPECT_EQ(l.initResult, -1);
        CDTM& d = Dtm(l);
        EXPECT_EQ(Peer::PatternCount(d), 0);  // left empty: nothing to scan
        EXPECT_EQ(Peer::WindowLen(d), INT_MAX);
        int result = 0;
        EXPECT_TRUE(ScanAll(*l.matcher, "abcabc", 0, nullptr, &result).empty());
        EXPECT_EQ(result, 1);
    }
}

TEST(DTM, InitAgainReplacesTheSet) {
    CDTM d;
    unsigned char p1[] = "hello";
    unsigned char p2[] = "lo";
    unsigned char* pats[] = {p1, p2};
    int lens[] = {5, 2};
    ASSERT_GT(d.Init(2, lens, pats), 0);
    EXPECT_EQ(Peer::WindowLen(d), 2);
    int one[] = {5};
    ASSERT_GT(d.Init(1, one, pats), 0);
    EXPECT_EQ(Peer::WindowLen(d), 5);
    EXPECT_EQ(Peer::RecordCount(d), 1u);
    unsigned char text[] = "hello hello";
    int hits = 0;
    d.Scan(text, 11, [](int, int, void* u) { return ++*static_cast<int*>(u), 0; }, &hits);
    EXPECT_EQ(hits, 2);
}

TEST(DTM, JumpsNearTheLargestLengthStayInsideTheText) {
    // A text of INT_MAX bytes, zero pages except a pattern at its start.
    // Every later window of ten zero bytes jumps by ten, and the jump from the
    // last one (ending at INT_MAX - 7) must not wrap around to a negative
    // offset.
    const size_t size = static_cast<size_t>(INT_MAX);
    // Read-only and populated up front, every page is the shared zero page,
    // mapped in one go rather than one fault at a time.
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_POPULATE, -1, 0);
    if (map == MAP_FAILED) GTEST_SKIP() << "no room for a text of INT_MAX bytes";
    auto* text = static_cast<unsigned char*>(map);
    ASSERT_EQ(mprotect(map, 4096, PROT_READ | PROT_WRITE), 0);
    const char pattern[] = "abcdefghij";
    std::memcpy(text, pattern, 10);
    auto l = Load(ALG_DTM, {pattern});
    ASSERT_GE(l.initResult, 0);
    int hits = 0, at = -1;
    struct Seen {
        int* hits;
        int* at;
    } seen{&hits, &at};
    const int windows = l.matcher->Scan(
        text, INT_MAX,
        [](int, int pos, void* u) {
            ++*static_cast<Seen*>(u)->hits;
            *static_cast<Seen*>(u)->at = pos;
            return 0;
        },
        &seen);
    munmap(map, size);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(at, 0);
    EXPECT_GT(windows, INT_MAX / 10);
}

}  // namespace
