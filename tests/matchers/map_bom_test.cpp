#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/bom.h"
#include "matchers/variants/map_bom.h"
#include "tests/support/matcher_run.h"

// Reads the build's private state.
struct CMapBOMTestPeer {
    static int WindowLen(const CMapBOM& m) { return m.m_windowLen; }
    static int RecordLength(const CMapBOM& m, int i) { return m.m_records[i].length; }
};

namespace {

using Peer = CMapBOMTestPeer;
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
        // BOM charges 1036 bytes a node, MapBOM 24, for the same nodes.
        const int perPatterns = static_cast<int>(set.size() * (set[0].size() + 16));
        ASSERT_EQ((bom.initResult - perPatterns) % 1036, 0);
        const int nodes = (bom.initResult - perPatterns) / 1036;
        EXPECT_EQ(map.initResult, perPatterns + nodes * 24);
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
    // taken bytes are copied and compared, and each cut is said on the
    // console; a key of 65,535 bytes is whole and says nothing.
    testing::internal::CaptureStderr();
    auto l = Load(ALG_MAPBOM, {"ab" + std::string(65536, 'q'), "cd"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MapBOM: pattern 0 has 65538 bytes; a record holds 16 bits of length, so it is matched as its first 2 "
              "bytes\n");
    ASSERT_EQ(l.initResult, 2 * (65538 + 16) + 5 * 24);  // root, b, ba, d, dc
    testing::internal::CaptureStderr();
    EXPECT_GE(Load(ALG_MAPBOM, {std::string(65535, 'z')}).initResult, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    auto* m = static_cast<CMapBOM*>(l.matcher.get());
    EXPECT_EQ(Peer::RecordLength(*m, 0), 2);
    EXPECT_EQ(Peer::WindowLen(*m), 2);
    EXPECT_EQ(ScanAll(*l.matcher, "abcdab"), (Reports{{0, 0}, {1, 2}, {0, 4}}));

    testing::internal::CaptureStderr();
    auto whole = Load(ALG_MAPBOM, {std::string(65536, 'q'), "b"});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("pattern 0 has 65536 bytes"), std::string::npos);
    ASSERT_GE(whole.initResult, 0);
    EXPECT_EQ(ScanAll(*whole.matcher, "qb"), (Reports{{0, 0}, {1, 1}, {0, 1}}));
}

TEST(MapBOM, TransitionMapKeepsByteOrderAcrossTheWholeRange) {
    // Entries inserted out of order, on both sides of every 64-byte boundary,
    // one of them overwritten: each is found at its own byte, no other byte
    // has one, and the walk comes back in ascending byte order.
    MapBOMNode nodes[256];
    MapBOMTransitions map;
    const int bytes[] = {255, 0, 128, 63, 64, 127, 191, 192, 1, 200, 65};
    for (int c : bytes) map.Set(static_cast<unsigned char>(c), &nodes[(c + 1) % 256]);
    map.Set(64, &nodes[64]);
    std::vector<int> seen;
    map.ForEach([&](unsigned char c, MapBOMNode* target) {
        seen.push_back(c);
        EXPECT_EQ(target, &nodes[c == 64 ? 64 : (c + 1) % 256]) << int{c};
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 63, 64, 65, 127, 128, 191, 192, 200, 255}));
    EXPECT_EQ(map.size(), seen.size());
    for (int c = 0; c < 256; ++c) {
        const bool present = std::find(seen.begin(), seen.end(), c) != seen.end();
        MapBOMNode* want = !present ? nullptr : c == 64 ? &nodes[64] : &nodes[(c + 1) % 256];
        EXPECT_EQ(map.Find(static_cast<unsigned char>(c)), want) << c;
    }

    MapBOMTransitions full;
    for (int c = 255; c >= 0; --c) full.Set(static_cast<unsigned char>(c), &nodes[c]);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(full.Find(static_cast<unsigned char>(c)), &nodes[c]) << c;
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
