// HashMatch and IntegerMatch: the aligned lookups checked by hand (the shared
// vectors derive their expectations from brute force), Init results, the stop
// on a negative callback result, and IntegerMatch's process-wide table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "registry/registry.h"
#include "matchers/variants/hash_match.h"
#include "matchers/variants/integer_match.h"
#include "tests/support/check_case.h"

struct CHashMatchTestPeer {
    static size_t IndexEntries(const CHashMatch& m) { return m.m_hashIndex.size(); }
};

namespace {

using vtest::Load;
using vtest::PatternSet;
using vtest::Report;
using vtest::Reports;
using vtest::ScanAll;

int InitWith(CPatternMatcher& m, PatternSet set) {
    std::vector<int> lens;
    std::vector<unsigned char*> ptrs;
    for (std::string& p : set) {
        lens.push_back(static_cast<int>(p.size()));
        ptrs.push_back(reinterpret_cast<unsigned char*>(p.data()));
    }
    return m.Init(static_cast<int>(lens.size()), lens.data(), ptrs.data());
}

Reports Sorted(Reports r) {
    std::sort(r.begin(), r.end(), vtest::PosAscIdxAsc);
    return r;
}

struct Case {
    const char* name;
    PatternSet set;
    std::string text;
    Reports want;  // sorted by position, then index
};

TEST(HashMatch, ReportsAlignedBlocksOnFirstFourBytes) {
    const Case cases[] = {
        {"only the first four bytes are compared", {"abcdef"}, "abcdxyzw", {{0, 0}}},
        {"an unaligned occurrence is missed", {"abcd"}, "xabcdxxxabcd", {{0, 8}}},
        {"patterns under 4 bytes never", {"abc", "ab", "", "abcd"}, "abcdabcd", {{3, 0}, {3, 4}}},
        {"7 bytes are one block", {"defg", "abcd"}, "abcdefg", {{1, 0}}},
        {"a shared key reports each pattern", {"abcdX", "abcdY", "abcd"}, "zzzzabcdQ",
         {{0, 4}, {1, 4}, {2, 4}}},
        {"bytes are little-endian keys", {"\x01\x02\x03\x04", "\x04\x03\x02\x01"}, "\x04\x03\x02\x01", {{1, 0}}},
    };
    for (const Case& c : cases) {
        auto l = Load(ALG_HASHMATCH, c.set);
        EXPECT_EQ(l.initResult, 0) << c.name;
        int r = -1;
        const Reports got = ScanAll(*l.matcher, c.text, 0, nullptr, &r);
        EXPECT_EQ(Sorted(got), c.want) << c.name;
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const Report& a, const Report& b) {
            return a.pos < b.pos;
        })) << c.name;
        EXPECT_EQ(r, 0) << c.name;
    }
}

TEST(HashMatch, InitResultsAndReInit) {
    auto empty = Load(ALG_HASHMATCH, {});
    EXPECT_EQ(empty.initResult, 0);
    EXPECT_TRUE(ScanAll(*empty.matcher, "abcdabcd").empty());

    auto m = std::make_unique<CHashMatch>();
    EXPECT_EQ(m->Init(2, nullptr, nullptr), -1);  // nothing to read the set from
    EXPECT_EQ(InitWith(*m, {"abcd", "ab", "wxyz12"}), 0);
    EXPECT_EQ(CHashMatchTestPeer::IndexEntries(*m), 2u);
    EXPECT_EQ(InitWith(*m, {"wxyz"}), 0);  // the index is emptied first
    EXPECT_EQ(ScanAll(*m, "abcdwxyz"), (Reports{{0, 4}}));
}

// Patterns sharing a key are reported in the order the standard multimap,
// filled the same way, gives them: the order HashMatch always had.
TEST(HashMatch, SharedKeysKeepTheStandardMultimapOrder) {
    PatternSet set;
    std::unordered_multimap<uint32_t, int> standard;
    const char* prefixes[] = {"abcd", "wxyz", "\x00\x00\x00\x01", "aaaa", "qrst"};
    for (int i = 0; i < 60; ++i) {
        std::string p = std::string(prefixes[(i * 7) % 5], 4) + std::to_string(i);
        uint32_t key;
        std::memcpy(&key, p.data(), 4);
        standard.emplace(key, i);
        set.push_back(p);
    }
    std::string text;
    for (const char* p : prefixes) text += std::string(p, 4) + "----";
    Reports want;
    for (size_t b = 0; b < text.size() / 4; ++b) {
        uint32_t key;
        std::memcpy(&key, text.data() + 4 * b, 4);
        auto [it, end] = standard.equal_range(key);
        for (; it != end; ++it) want.push_back({it->second, static_cast<int>(4 * b)});
    }
    auto l = Load(ALG_HASHMATCH, set);
    EXPECT_EQ(ScanAll(*l.matcher, text), want);
}

TEST(HashMatch, NegativeCallbackStopsTheScan) {
    auto l = Load(ALG_HASHMATCH, {"abcd", "abcd"});
    int r = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "abcdabcdabcd", 1, nullptr, &r).size(), 1u);
    EXPECT_EQ(r, 0);
    std::string text = "abcdabcd";
    EXPECT_EQ(l.matcher->Scan(reinterpret_cast<unsigned char*>(text.data()), 8, nullptr, nullptr), 0);
}

TEST(IntegerMatch, ReportsEvenOffsetsWithTheLastEqualPattern) {
    const Case cases[] = {
        {"even offset", {"ab"}, "xxab", {{0, 2}}},
        {"odd offset is missed", {"ab"}, "xabx", {}},
        {"last equal pattern only", {"ab", "cd", "ab"}, "abcdab", {{2, 0}, {1, 2}, {2, 4}}},
        {"other lengths never", {"abc", "a", "", "abcd"}, "abcdabcd", {}},
        {"5 bytes are two values", {"ab"}, "ababa", {{0, 0}, {0, 2}}},
        {"bytes are little-endian values", {"\x01\x02", "\x02\x01"}, std::string("\x02\x01\x00\xff", 4), {{1, 0}}},
        {"zero and 0xff bytes", {std::string("\0\xff", 2)}, std::string("\0\xff\xff\0\0\xff", 6), {{0, 0}, {0, 4}}},
    };
    for (const Case& c : cases) {
        auto l = Load(ALG_INTEGERMATCH, c.set);
        EXPECT_EQ(l.initResult, 0) << c.name;
        int r = -1;
        EXPECT_EQ(ScanAll(*l.matcher, c.text, 0, nullptr, &r), c.want) << c.name;
        EXPECT_EQ(r, 0) << c.name;
    }
}

TEST(IntegerMatch, InitResultsAndStop) {
    {
        auto l = Load(ALG_INTEGERMATCH, {});
        EXPECT_EQ(l.initResult, 1);
        EXPECT_TRUE(ScanAll(*l.matcher, "abab").empty());
        int len = 2;
        EXPECT_EQ(l.matcher->Init(1, &len, nullptr), 1);
        EXPECT_EQ(l.matcher->Init(1, nullptr, nullptr), 1);
    }
    auto l = Load(ALG_INTEGERMATCH, {"ab"});
    int r = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "abababab", 2, nullptr, &r), (Reports{{0, 0}, {0, 2}}));
    EXPECT_EQ(r, 0);
}

// The table is one for the process: the next object starts clean only after
// the previous one is destroyed.
TEST(IntegerMatch, SharedTableLifecycle) {
    {
        auto first = std::make_unique<CIntegerMatch>();
        ASSERT_EQ(InitWith(*first, {"ab"}), 0);
        EXPECT_EQ(ScanAll(*first, "abcd"), (Reports{{0, 0}}));
    }
    {
        // One object at a time: the destroyed object's entry is gone.
        auto second = std::make_unique<CIntegerMatch>();
        ASSERT_EQ(InitWith(*second, {"cd"}), 0);
        EXPECT_EQ(ScanAll(*second, "abcd"), (Reports{{0, 2}}));

        // A second Init adds to the table without clearing it.
        ASSERT_EQ(InitWith(*second, {"ef"}), 0);
        EXPECT_EQ(ScanAll(*second, "abcdef"), (Reports{{0, 2}, {0, 4}}));

        // Two live objects share the table: a new one does not reset it,
        // and each sees the other's entries.
        auto third = std::make_unique<CIntegerMatch>();
        EXPECT_EQ(ScanAll(*third, "abcdef"), (Reports{{0, 2}, {0, 4}}));
        ASSERT_EQ(InitWith(*third, {"x", "ab"}), 0);
        EXPECT_EQ(ScanAll(*second, "abcdef"), (Reports{{1, 0}, {0, 2}, {0, 4}}));
    }
    // Both destroyed: the next object starts from an empty table.
    auto fresh = std::make_unique<CIntegerMatch>();
    EXPECT_TRUE(ScanAll(*fresh, "abcdef").empty());
}

}  // namespace
