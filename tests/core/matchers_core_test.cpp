/*
 * Checks the contract that matchers share: InitPatterns decodes pattern texts and passes them to
 * Init, and Scan reports a match as a pattern index and its starting offset. Two stub matchers
 * exercise the base class by itself, while BF and BOM run on texts short enough to work out by
 * hand. Scan's result differs between the two: BF gives 1 at the end of the text, BOM a count of
 * windows, and both give 0 when the callback stops them. The registry's names, ids and fallback
 * are checked last.
 */
#include <gtest/gtest.h>

#include <climits>
#include <typeinfo>

#include "core/bf.h"
#include "core/bom.h"
#include "registry/registry.h"
#include "tests/support/matcher_run.h"

namespace {

using vtest::Load;
using vtest::Report;
using vtest::Reports;
using vtest::ScanAll;

// Records what Init received, to check the decoding path of InitPatterns.
class Probe : public CPatternMatcher {
public:
    int Scan(unsigned char*, int, MatchCallback, void*) override { return 1; }
    int Init(int count, int* lengths, unsigned char**) override {
        seenCount = count;
        // An empty set may come with a null array, so lengths is read only when there is a first
        // entry.
        if (count > 0) firstLen = lengths[0];
        // An arbitrary value that InitPatterns must hand back unchanged.
        return 7;
    }
    // Starting at -1 tells an Init that was never called from one called with a count of 0.
    int seenCount = -1;
    int firstLen = -1;
};

TEST(PatternMatcher, InitPatternsDecodesAndForwardsInit) {
    Probe p;
    // The escape 0x41 becomes 'A' and the trailing 'b' stays plain, so the second pattern is 2
    // bytes long; the empty text keeps its slot with length 0.
    const char* texts[] = {"", "0x41b"};
    EXPECT_EQ(p.InitPatterns(2, texts), 7);
    EXPECT_EQ(p.seenCount, 2);
    EXPECT_EQ(p.firstLen, 0);
    EXPECT_EQ(p.m_patternLens[1], 2);
    EXPECT_EQ(p.m_patterns[1][0], 'A');
    p.ReleasePatterns();
    EXPECT_EQ(p.m_patternNum, 0);
    p.ReleasePatterns();  // a second release does nothing

    Probe empty;
    EXPECT_EQ(empty.InitPatterns(0, nullptr), 7);
    EXPECT_EQ(empty.seenCount, 0);
    Probe never;  // destroyed without a set: frees nothing
    EXPECT_EQ(never.MemoryFigure(), -1);  // Init said nothing beyond its result
}

// Init's result is an int; a structure past 2 GiB keeps its figure whole.
class Large : public CPatternMatcher {
public:
    int Scan(unsigned char*, int, MatchCallback, void*) override { return 1; }
    int Init(int, int*, unsigned char**) override { return ReportMemory(bytes); }
    long long bytes = 0;
};

TEST(PatternMatcher, TheMemoryFigurePastAnIntIsKeptWhole) {
    Large m;
    // INT_MAX is the largest figure returned as it is. 5LL << 30 is 5368709120, so Init's result
    // is held at INT_MAX while MemoryFigure keeps the full number.
    for (long long bytes : {0LL, 12345LL, static_cast<long long>(INT_MAX), 5LL << 30}) {
        m.bytes = bytes;
        EXPECT_EQ(m.InitPatterns(0, nullptr), bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes));
        EXPECT_EQ(m.MemoryFigure(), bytes);
    }
    // A real matcher reports through it: BOM's figure is its result.
    testing::internal::CaptureStdout();
    auto l = Load(ALG_BOM, {"abc", "abd"});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(l.matcher->MemoryFigure(), l.initResult);
}

TEST(BF, EmptyPatternMatchesEveryPosition) {
    auto l = Load(ALG_BF, {""});
    ASSERT_EQ(l.initResult, 1);
    EXPECT_EQ(ScanAll(*l.matcher, "abc"), (Reports{{0, 0}, {0, 1}, {0, 2}}));
}

TEST(BF, StopsOnNegativeCallbackAndAcceptsNullCallback) {
    auto l = Load(ALG_BF, {"a"});
    // The odd starting value shows that ScanAll really stored Scan's result.
    int result = -5;
    EXPECT_EQ(ScanAll(*l.matcher, "aaaa", 1, nullptr, &result).size(), 1u);
    EXPECT_EQ(result, 0);
    unsigned char text[] = "aaa";
    EXPECT_EQ(l.matcher->Scan(text, 3, nullptr, nullptr), 1);
    EXPECT_EQ(l.matcher->Scan(text, 0, nullptr, nullptr), 1);
    EXPECT_EQ(l.matcher->Scan(text, -4, nullptr, nullptr), 1);
}

TEST(BOM, CountsWindowsAndStops) {
    auto l = Load(ALG_BOM, {"abc", "abd"});
    int windows = 0;
    EXPECT_EQ(ScanAll(*l.matcher, "xxabcabd", 0, nullptr, &windows), (Reports{{0, 2}, {1, 5}}));
    // The count fits windows starting at 0, 2, 3 and 5. At 0, 'a' is read and then 'x' fails at
    // offset 1, so the next window starts at 2; after the match there the walk moves one byte, and
    // 'c' failing at offset 4 leads to 5.
    EXPECT_EQ(windows, 4);
    ScanAll(*l.matcher, "ab", 0, nullptr, &windows);
    // The text is shorter than the 3-byte window, so no window is tried.
    EXPECT_EQ(windows, 0);
    int stopped = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "abcabc", 1, nullptr, &stopped).size(), 1u);
    EXPECT_EQ(stopped, 0);
}

TEST(BOM, MemoryFigureAndCountLines) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_BOM, {"abc", "abd"});
    std::string out = testing::internal::GetCapturedStdout();
    // Root, 'c', 'd', then 'b' under each, then 'a' under each: 7 nodes.
    // Six trie edges, and the oracle adds root -b-> "cb" and root -a-> "cba".
    EXPECT_EQ(l.initResult, 7 * 1036 + (3 + 16) * 2);
    EXPECT_EQ(out, "BOM Oracle Node Count: 7\nBOM Oracle Edge Count: 8\n");
}

TEST(BOM, EmptySetAndEmptyPattern) {
    auto none = Load(ALG_BOM, {});
    EXPECT_GE(none.initResult, 0);
    EXPECT_TRUE(ScanAll(*none.matcher, "abc").empty());
    // An empty pattern beside a real one must not spoil the set: it is reported at both offsets,
    // and at offset 1 it comes after "b".
    auto zero = Load(ALG_BOM, {"", "b"});
    EXPECT_GE(zero.initResult, 0);
    EXPECT_EQ(ScanAll(*zero.matcher, "ab"), (Reports{{0, 0}, {1, 1}, {0, 1}}));
}

TEST(BOM, SecondInitReplacesTheFirstSet) {
    // Init called directly, as COM does with its own arrays.
    unsigned char p0[] = "abc", p1[] = "xy";
    unsigned char* first[] = {p0};
    int firstLens[] = {3};
    // The second set puts "abc" at index 1 instead of 0, so tables left over from the first Init
    // would show up as a wrong index in the reports.
    unsigned char* second[] = {p1, p0};
    int secondLens[] = {2, 3};
    CBOM bom;
    testing::internal::CaptureStdout();
    // The figure grows with the node count, the shortest pattern length and the number of
    // patterns: 4163 here, then 5 * 1036 + 36 = 5216 for the second set, whose shortest pattern
    // has 2 bytes.
    EXPECT_EQ(bom.Init(1, firstLens, first), 4 * 1036 + (3 + 16) * 1);
    const int again = bom.Init(2, secondLens, second);
    const std::string out = testing::internal::GetCapturedStdout();
    // Root, 'y', 'x' under it, then the 'bc' path of "abc": 5 nodes.
    EXPECT_EQ(again, 5 * 1036 + (2 + 16) * 2);
    EXPECT_EQ(out.find("BOM Oracle Node Count: 4\n"), 0u);
    EXPECT_NE(out.find("BOM Oracle Node Count: 5\n"), std::string::npos);
    EXPECT_EQ(ScanAll(bom, "xyabc"), (Reports{{0, 0}, {1, 2}}));
}

TEST(BOM, RefusesNullArraysAndIgnoresNegativeLengths) {
    CBOM bom;
    int len = 1;
    EXPECT_LT(bom.Init(1, nullptr, nullptr), 0);
    EXPECT_LT(bom.Init(1, &len, nullptr), 0);
    unsigned char text[] = "aaa";
    EXPECT_EQ(bom.Scan(text, 3, nullptr, nullptr), 0);  // nothing built

    auto l = Load(ALG_BOM, {"a", ""});
    // BOM answers 0 for a text without bytes, where BF answers 1. INT_MIN is included because
    // subtracting even 1 from it overflows an int.
    for (int length : {0, -1, INT_MIN}) EXPECT_EQ(l.matcher->Scan(text, length, nullptr, nullptr), 0) << length;
}

TEST(Registry, NamesAndFallbackToBOM) {
    EXPECT_EQ(GetAlgorithmName(0), "AC");
    EXPECT_EQ(GetAlgorithmName(20), "WM");
    EXPECT_EQ(GetAlgorithmName(1), "BandBOM");
    EXPECT_EQ(GetAlgorithmName(16), "NocaseBOM");
    EXPECT_EQ(GetAlgorithmName(21), "Hyperscan");
    EXPECT_EQ(GetAlgorithmName(22), "Teddy");
    EXPECT_EQ(GetAlgorithmName(ALG_COUNT), "");
    EXPECT_EQ(GetAlgorithmName(-1), "");
    EXPECT_EQ(FindAlgorithm("GroupMatch"), ALG_GROUPMATCH);
    // Names are matched with their case, and an unknown name gives -1, which CreateMatcher would
    // turn into a CBOM.
    EXPECT_EQ(FindAlgorithm("bom"), -1);
    // ALG_COUNT is one past the last id, so like -1 and 1000 it names no algorithm; such ids still
    // give a CBOM, not null.
    for (AlgorithmId id : {4, static_cast<int>(ALG_COUNT), -1, 1000}) {
        std::unique_ptr<CPatternMatcher> m(CreateMatcher(id));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(typeid(*m), typeid(CBOM)) << id;
    }
    std::unique_ptr<CPatternMatcher> a(CreateMatcher(ALG_BF)), b(CreateMatcher(ALG_BF));
    EXPECT_NE(a.get(), b.get());
    // A table entry's position must equal its id, so a new algorithm has to be placed accordingly.
    for (int id = 0; id < ALG_COUNT; ++id) EXPECT_EQ(AlgorithmTable()[id].id, id);
}

}  // namespace
