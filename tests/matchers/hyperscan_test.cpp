// Hyperscan, the reference engine: its registry row, its Init figure, the
// sets it refuses with a line that says why, the stop, and AC's reports on a
// set large enough for the library's bulk literal engine.
#include <gtest/gtest.h>

#include <random>
#include <typeinfo>

#include "matchers/reference/hyperscan.h"
#include "tests/support/matcher_run.h"

namespace {

using vtest::Load;
using vtest::PatternSet;
using vtest::Reports;
using vtest::ScanAll;

TEST(Hyperscan, RegistryRowAfterTheTwentyOne) {
    EXPECT_EQ(GetAlgorithmName(ALG_HYPERSCAN), "Hyperscan");
    EXPECT_EQ(ALG_HYPERSCAN, 21);
    EXPECT_EQ(FindAlgorithm("Hyperscan"), ALG_HYPERSCAN);
    std::unique_ptr<CPatternMatcher> m(CreateMatcher(21));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(typeid(*m), typeid(CHyperscan));
}

TEST(Hyperscan, InitFigureIsDatabasePlusScratchAndOrderIsAC) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_HYPERSCAN, {"he", "she", "his", "hers", "she"});
    const std::string out = testing::internal::GetCapturedStdout();
    unsigned long long db = 0, scratch = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "Hyperscan Database Size: %llu Scratch Size: %llu", &db, &scratch), 2) << out;
    EXPECT_GT(db, 0u);
    EXPECT_GT(scratch, 0u);
    EXPECT_EQ(static_cast<unsigned long long>(l.initResult), db + scratch);
    // At one end the longest first, equal patterns by index, as AC.
    int result = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "ushers", 0, nullptr, &result), (Reports{{1, 1}, {4, 1}, {0, 2}, {3, 2}}));
    EXPECT_EQ(result, 6);
    EXPECT_EQ(l.matcher->Scan(nullptr, 0, nullptr, nullptr), 0);
    unsigned char text[] = "ushers";
    EXPECT_EQ(l.matcher->Scan(text, 6, nullptr, nullptr), 6);  // null callback: a full scan
}

TEST(Hyperscan, NegativeCallbackStopsWithinAndAcrossEndOffsets) {
    auto l = Load(ALG_HYPERSCAN, {"a", "aa", "aaa"});
    int result = -1;
    // Reports at ends 0, 1, 1, 2, 2, 2: the third is inside one end's group.
    EXPECT_EQ(ScanAll(*l.matcher, "aaaa", 3, nullptr, &result), (Reports{{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ScanAll(*l.matcher, "aaaa", 1, nullptr, &result), (Reports{{0, 0}}));
    EXPECT_EQ(result, 0);
    // The object scans again after a stop.
    EXPECT_EQ(ScanAll(*l.matcher, "aa", 0, nullptr, &result), (Reports{{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(result, 2);

    // "x" ends where no other pattern does and is reported at once, the two
    // "cd" where only each other do and are reported together; "ab" and "b"
    // share an end and are held.
    auto mixed = Load(ALG_HYPERSCAN, {"x", "cd", "ab", "b", "cd"});
    const Reports all{{0, 0}, {2, 1}, {3, 2}, {0, 3}, {1, 4}, {4, 4}, {0, 6}};
    for (int stop = 0; stop <= 7; ++stop) {
        const Reports got = ScanAll(*mixed.matcher, "xabxcdx", stop, nullptr, &result);
        const size_t n = stop == 0 ? all.size() : static_cast<size_t>(stop);
        EXPECT_EQ(got, Reports(all.begin(), all.begin() + static_cast<long>(n))) << stop;
        EXPECT_EQ(result, stop == 0 ? 7 : 0) << stop;
    }
}

TEST(Hyperscan, EmptySetScansNothingAndEmptyPatternIsRefused) {
    auto none = Load(ALG_HYPERSCAN, {});
    EXPECT_EQ(none.initResult, 0);
    int result = -1;
    EXPECT_EQ(ScanAll(*none.matcher, "abc", 0, nullptr, &result), Reports{});
    EXPECT_EQ(result, 3);

    testing::internal::CaptureStdout();
    auto empty = Load(ALG_HYPERSCAN, {"ab", "", "c"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(empty.initResult, 0);
    EXPECT_EQ(out, "Hyperscan Init Error: pattern 1 is empty; the library compiles no empty literal\n");
    EXPECT_EQ(empty.matcher->Scan(reinterpret_cast<unsigned char*>(const_cast<char*>("ab")), 2, nullptr, nullptr), 0);

    CHyperscan direct;
    testing::internal::CaptureStdout();
    EXPECT_LT(direct.Init(2, nullptr, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hyperscan Init Error: no pattern arrays\n");
}

TEST(Hyperscan, SecondInitReplacesTheDatabase) {
    vtest::DirectSet first({"abc"}), second({"xy", "y"});
    CHyperscan m;
    testing::internal::CaptureStdout();
    ASSERT_GT(first.Init(m), 0);
    ASSERT_GT(second.Init(m), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ScanAll(m, "abcxy"), (Reports{{0, 3}, {1, 4}}));
}

// The library compiles literals of up to 16,000 bytes; a longer one is found
// through its tail and a compare of the rest, also at the text's start.
TEST(Hyperscan, PatternBeyondTheLibraryLimit) {
    std::mt19937 rng(3);
    std::string longKey(20000, '\0');
    for (char& c : longKey) c = static_cast<char>('a' + rng() % 26);
    std::string nearMiss = longKey;
    nearMiss[10] = '#';  // differs in the head only
    const std::string text = longKey + "--" + nearMiss + "-" + longKey;
    testing::internal::CaptureStdout();
    auto l = Load(ALG_HYPERSCAN, {longKey, "--", longKey.substr(3999)});
    testing::internal::GetCapturedStdout();
    ASSERT_GT(l.initResult, 0);
    const int second = 20000 + 2 + 20000 + 1;
    EXPECT_EQ(ScanAll(*l.matcher, text), (Reports{{0, 0}, {2, 3999}, {1, 20000}, {2, 20002 + 3999},
                                                  {0, second}, {2, second + 3999}}));
}

// The differential harness's sets are small; thousands of literals take the
// library's bulk engine, whose reports must still be AC's, in AC's order.
TEST(Hyperscan, ReportsWhatACReportsOnThousandsOfKeywords) {
    std::mt19937 rng(11);
    PatternSet set;
    for (int i = 0; i < 3000; ++i) {
        std::string p;
        const int len = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < len; ++k) p += static_cast<char>(rng() % 6 == 0 ? rng() % 256 : 'a' + rng() % 4);
        set.push_back(p);
    }
    set.push_back(set[5]);  // an equal pair
    std::string text;
    for (int k = 0; k < 200000; ++k) text += static_cast<char>(rng() % 8 == 0 ? rng() % 256 : 'a' + rng() % 4);
    testing::internal::CaptureStdout();
    auto hs = Load(ALG_HYPERSCAN, set);
    auto ac = Load(ALG_AC, set);
    testing::internal::GetCapturedStdout();
    ASSERT_GT(hs.initResult, 0);
    const Reports want = ScanAll(*ac.matcher, text);
    EXPECT_GT(want.size(), 100000u);
    EXPECT_TRUE(ScanAll(*hs.matcher, text) == want);
}

}  // namespace
