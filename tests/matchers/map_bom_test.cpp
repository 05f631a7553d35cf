#include <gtest/gtest.h>

#include <memory>

#include "core/bom.h"
#include "matchers/variants/map_bom.h"
#include "tests/support/matcher_run.h"

namespace {

using vtest::Load;
using vtest::PatternSet;
using vtest::Reports;
using vtest::ScanAll;

TEST(MapBOM, SameOracleAsBOMWithSmallerNodes) {
    const PatternSet sets[] = {{"abc", "abd"}, {"ab", "abcd"}, {"abcd", "ab"}, {"a"}, {"abab", "bab", "aab"}};
    for (const PatternSet& set : sets) {
        testing::internal::CaptureStdout();
        auto bom = Load(ALG_BOM, set);
        const std::string bomOut = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        auto map = Load(ALG_MAPBOM, set);
        const std::string mapOut = testing::internal::GetCapturedStdout();
        EXPECT_EQ(mapOut, bomOut);
        const int nodes = static_cast<CBOM*>(bom.matcher.get())->m_nodeCount;
        EXPECT_EQ(map.initResult, static_cast<int>(set.size() * (set[0].size() + 16)) + nodes * 24);
    }
}

TEST(MapBOM, WindowsAndStop) {
    auto l = Load(ALG_MAPBOM, {"abc", "abd"});
    int result = 0;
    EXPECT_EQ(ScanAll(*l.matcher, "xxabcabd", 0, nullptr, &result), (Reports{{0, 2}, {1, 5}}));
    EXPECT_EQ(result, 4);
    ScanAll(*l.matcher, "ab", 0, nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ScanAll(*l.matcher, "abcabdabc", 1, nullptr, &result), (Reports{{0, 0}}));
    EXPECT_EQ(result, 1);
}

TEST(MapBOM, LengthIsTakenModulo65536) {
    // 65,538 bytes are taken as their first 2, 65,536 as none: only the
    // taken bytes are copied and compared.
    auto l = Load(ALG_MAPBOM, {"ab" + std::string(65536, 'q'), "cd"});
    ASSERT_EQ(l.initResult, 2 * (65538 + 16) + 5 * 24);  // root, b, ba, d, dc
    auto* m = static_cast<CMapBOM*>(l.matcher.get());
    EXPECT_EQ(m->m_records[0].length, 2);
    EXPECT_EQ(m->m_windowLen, 2);
    EXPECT_EQ(ScanAll(*l.matcher, "abcdab"), (Reports{{0, 0}, {1, 2}, {0, 4}}));

    auto whole = Load(ALG_MAPBOM, {std::string(65536, 'q'), "b"});
    ASSERT_GE(whole.initResult, 0);
    EXPECT_EQ(ScanAll(*whole.matcher, "qb"), (Reports{{0, 0}, {1, 1}, {0, 1}}));
}

TEST(MapBOM, EmptySetAndEmptyPattern) {
    auto none = Load(ALG_MAPBOM, {});
    EXPECT_EQ(none.initResult, 24);  // the root alone
    EXPECT_TRUE(ScanAll(*none.matcher, "abc").empty());
    auto zero = Load(ALG_MAPBOM, {"", "b"});
    EXPECT_GE(zero.initResult, 0);
    int windows = 0;
    EXPECT_EQ(ScanAll(*zero.matcher, "ab", 0, nullptr, &windows), (Reports{{0, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(windows, 2);
}

}  // namespace
