/*
 * Checks a matcher that ignores letter case through its folding function and through scans of sets
 * loaded with Load. ScanAll collects pairs of key index and start offset, and the tests compare
 * them in order with the value Scan returns, which is 0 here whether a scan runs through or stops.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "matchers/variants/nocase_bom.h"
#include "tests/support/matcher_run.h"

namespace {

using vtest::Load;
using vtest::Reports;
using vtest::ScanAll;

TEST(NocaseBOM, FoldsExactlyLikeTheCLocale) {
    // The test process never calls setlocale, so tolower is the "C" mapping.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(CNocaseBOM::FoldByte(static_cast<unsigned char>(c)), std::tolower(c)) << c;
}

TEST(NocaseBOM, InitReturnsZeroAndPrintsNothing) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_NOCASEBOM, {"Abc", "xYz"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(l.initResult, 0);
    int result = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "xxaBCabcXYZ", 0, nullptr, &result), (Reports{{0, 2}, {0, 5}, {1, 8}}));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ScanAll(*l.matcher, "ab", 0, nullptr, &result).empty());
    EXPECT_EQ(result, 0);
}

TEST(NocaseBOM, StopsAtOnceOnNegativeCallbackResult) {
    // Both keys fold to the same string, and the later one, index 1, is reported first, so
    // stopping after one report leaves only {1, 0}.
    auto l = Load(ALG_NOCASEBOM, {"a", "A"});
    int result = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "aAa", 1, nullptr, &result), (Reports{{1, 0}}));
    EXPECT_EQ(result, 0);
}

TEST(NocaseBOM, EmptySetAndEmptyPattern) {
    auto none = Load(ALG_NOCASEBOM, {});
    EXPECT_EQ(none.initResult, 0);
    EXPECT_TRUE(ScanAll(*none.matcher, "abc").empty());
    auto zero = Load(ALG_NOCASEBOM, {"", "B"});
    EXPECT_EQ(zero.initResult, 0);
    EXPECT_EQ(ScanAll(*zero.matcher, "ab"), (Reports{{0, 0}, {1, 1}, {0, 1}}));
}

}  // namespace
