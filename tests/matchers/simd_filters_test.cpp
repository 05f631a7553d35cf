// The SIMD filters (Teddy, FDR, DFC) where their designs have edges: keys
// shorter and longer than a fingerprint or filter window, more fingerprints
// than buckets, floods, 0x00/0xFF, matches at the last byte, texts of every
// length around the vector widths, stops; each filter layout (Teddy's
// fingerprint length and bucket count, FDR's domain and stride) forced on
// every SIMD path. They report brute force's reports in brute force's order,
// so every check is an equality with it.
#include <gtest/gtest.h>

#include <random>

#include "matchers/simd/dfc.h"
#include "matchers/simd/fdr.h"
#include "matchers/simd/teddy.h"
#include "tests/support/check_case.h"

struct CTeddyTestPeer {
    static int Build(CTeddy& m, vtest::DirectSet& s, int k, int buckets) {
        return m.Build(static_cast<int>(s.bytes.size()), s.lengths.data(), s.ptrs.data(), k, buckets);
    }
    static int K(const CTeddy& m) { return m.m_tables.k; }
    static bool Fat(const CTeddy& m) { return m.m_tables.fat; }
};

struct CFDRTestPeer {
    static int Build(CFDR& m, vtest::DirectSet& s, int domain, int stride) {
        return m.Build(static_cast<int>(s.bytes.size()), s.lengths.data(), s.ptrs.data(), domain, stride);
    }
    static int Stride(const CFDR& m) { return m.m_tables.stride; }
    static int Buckets(const CFDR& m) { return static_cast<int>(m.m_buckets.size()); }
};

namespace {

using namespace vtest;

constexpr AlgorithmId kFilters[] = {ALG_TEDDY, ALG_FDR, ALG_DFC};

std::string Random(std::mt19937& rng, int alphabet, size_t len) {
    std::string s(len, '\0');
    for (char& c : s) c = static_cast<char>(alphabet < 256 ? 'a' + rng() % alphabet : rng() % 256);
    return s;
}

PatternSet RandomKeys(std::mt19937& rng, int count, int minLen, int maxLen, int alphabet) {
    PatternSet set;
    for (int i = 0; i < count; ++i)
        set.push_back(Random(rng, alphabet, static_cast<size_t>(minLen + static_cast<int>(rng() % (maxLen - minLen + 1)))));
    return set;
}

std::string Planted(std::mt19937& rng, const PatternSet& set, size_t len, int alphabet, int copies) {
    std::string text = Random(rng, alphabet, len);
    for (int k = 0; k < copies && !set.empty(); ++k) {
        const std::string& p = set[rng() % set.size()];
        if (p.size() > text.size()) continue;
        const size_t at = k == 0 ? text.size() - p.size() : rng() % (text.size() - p.size() + 1);
        text.replace(at, p.size(), p);
    }
    return text;
}

struct Case {
    const char* name;
    PatternSet set;
    std::string text;
};

std::vector<Case> EdgeCases() {
    using namespace std::string_literals;
    std::mt19937 rng(23);
    std::vector<Case> cases = {
        {"one_two_three_bytes", {"a", "ab", "abc", "abcdefghijk", "c"}, Random(rng, 4, 700) + "abcdefghijk"},
        {"longer_than_fingerprint", {"abcdefghijklmnopq", "abcdefghXjklmnop", "abcdefgh"},
         "abcdefghijklmnopq.abcdefghXjklmnop..abcdefghijklmnop"},
        {"flood", {"aaa", "aaaa", "a", "aaaaaaaaaaaaaaaaaaaa"}, std::string(3000, 'a')},
        {"zeros_and_ffs", {"\0"s, "\0\0\0\0\0\0\0\0\0"s, "\xff\0"s, "\xff\xff\xff"}, std::string(200, '\0') +
                                                                                             std::string(200, '\xff') +
                                                                                             "\0\xff\0"s},
        {"last_byte", {"z", "yz", "xyz", "wxyz0123"}, Random(rng, 4, 300) + "wxyz0123xyz"},
        {"empty_key", {"", "ab", "b"}, Random(rng, 3, 200)},
        {"equal_keys", {"same", "same", "sam", "same"}, "samesamesame"},
    };
    // More fingerprints than Teddy has buckets, all sharing a prefix.
    PatternSet shared;
    for (int i = 0; i < 60; ++i) shared.push_back("prefix" + std::to_string(i * 7919 % 1000));
    std::string text;
    for (int i = 0; i < 200; ++i) text += "prefix" + std::to_string(i * 31 % 1000) + ".";
    cases.push_back({"shared_prefix", shared, text});
    // Keys of every length from 1 to 20 over a small alphabet: many
    // overlaps and a bucket of each length.
    PatternSet lengths;
    for (int len = 1; len <= 20; ++len) lengths.push_back(Random(rng, 2, static_cast<size_t>(len)));
    cases.push_back({"every_length", lengths, Random(rng, 2, 2000)});
    return cases;
}

TEST(SimdFilters, EdgeCasesAtEveryOffset) {
    for (AlgorithmId id : kFilters)
        for (const Case& c : EdgeCases()) {
            CaseOptions o;
            o.maxFiller = 40;
            EXPECT_EQ(CheckCase(id, c.set, c.text, o), "") << GetAlgorithmName(id) << " " << c.name;
        }
}

// Every text length from 0 to 200 (every remainder modulo 16, 32 and 64),
// a key at both ends and one cut by the end.
TEST(SimdFilters, TextLengthsAroundTheVectorWidths) {
    const PatternSet set = {"q", "qr", "head", "tail0123", "tail012345678"};
    for (AlgorithmId id : kFilters)
        for (size_t len = 0; len <= 200; ++len) {
            std::string text(len, '.');
            text.replace(0, std::min<size_t>(4, len), std::string("head").substr(0, std::min<size_t>(4, len)));
            if (len >= 8) text.replace(len - 8, 8, "tail0123");
            if (len >= 20) text.replace(len - 20, 10, "tail012345");
            if (len >= 1) text[len / 2] = 'q';
            const std::string why = CheckCase(id, set, text);
            ASSERT_EQ(why, "") << GetAlgorithmName(id) << " length " << len;
        }
}

// Sets past the sizes each filter is made for, still exact.
TEST(SimdFilters, LargeSets) {
    std::mt19937 rng(2016);
    struct Shape {
        int count, minLen, maxLen, alphabet;
    };
    for (const Shape& s : {Shape{200, 4, 12, 256}, Shape{3000, 1, 40, 256}, Shape{1500, 5, 9, 4}}) {
        const PatternSet set = RandomKeys(rng, s.count, s.minLen, s.maxLen, s.alphabet);
        const std::string text = Planted(rng, set, 20000, s.alphabet, 400);
        for (AlgorithmId id : kFilters)
            EXPECT_EQ(CheckCase(id, set, text), "") << GetAlgorithmName(id) << " " << s.count << " keys";
    }
}

// A negative callback result stops the scan at that report: the reports up
// to it, in order, and 0 returned.
TEST(SimdFilters, StopAtEveryReport) {
    std::mt19937 rng(7);
    const PatternSet set = {"ab", "abc", "b", "bca", "cab", "abcabcab"};
    const std::string text = Random(rng, 3, 300);
    const Reports all = Reference(set, text);
    ASSERT_GT(all.size(), 50u);
    for (AlgorithmId id : kFilters)
        for (IsaPath path : AvailableIsas()) {
            ForcedIsa forced(path);
            Loaded l = Load(id, set);
            ASSERT_GE(l.initResult, 0);
            int result = -1;
            EXPECT_EQ(ScanAll(*l.matcher, text, 0, nullptr, &result), all);
            EXPECT_EQ(result, static_cast<int>(text.size()));
            for (size_t stop = 1; stop <= all.size(); ++stop) {
                const Reports got = ScanAll(*l.matcher, text, static_cast<int>(stop), nullptr, &result);
                ASSERT_EQ(got, Reports(all.begin(), all.begin() + static_cast<long>(stop)))
                    << GetAlgorithmName(id) << " [" << IsaName(path) << "] stop " << stop;
                EXPECT_EQ(result, 0);
            }
        }
}

TEST(SimdFilters, NullCallbackEmptySetAndEmptyText) {
    for (AlgorithmId id : kFilters) {
        Loaded none = Load(id, {});
        ASSERT_GE(none.initResult, 0) << GetAlgorithmName(id);
        EXPECT_TRUE(ScanAll(*none.matcher, "abc").empty());
        Loaded l = Load(id, {"a", ""});
        unsigned char text[] = "aaa";
        EXPECT_EQ(l.matcher->Scan(text, 3, nullptr, nullptr), 3);
        EXPECT_EQ(l.matcher->Scan(text, 0, nullptr, nullptr), 0);
        EXPECT_EQ(l.matcher->Scan(text, -1, nullptr, nullptr), 0);
        // Null arrays with keys are refused, not read.
        auto m = std::unique_ptr<CPatternMatcher>(CreateMatcher(id));
        EXPECT_LT(m->Init(2, nullptr, nullptr), 0);
        EXPECT_LT(m->Init(-1, nullptr, nullptr), 0);
    }
}

// Sets and texts for the forced layouts: short keys, fingerprints beyond the
// buckets, keys longer than FDR's window, planted at every alignment.
std::vector<Case> LayoutCases() {
    std::mt19937 rng(99);
    std::vector<Case> cases;
    cases.push_back({"small", {"ab", "x", "hello", "world!", "abcdefghijklmnopqrstuvwxyz"}, {}});
    cases.push_back({"random40", RandomKeys(rng, 40, 1, 24, 256), {}});
    cases.push_back({"dna", RandomKeys(rng, 30, 2, 12, 4), {}});
    for (Case& c : cases) {
        c.text = Planted(rng, c.set, 3000, c.name == std::string("dna") ? 4 : 256, 200);
        c.text += c.set.back();  // a match ending at the last byte
    }
    return cases;
}

TEST(SimdFilters, TeddyEveryLayoutOnEveryPath) {
    for (const Case& c : LayoutCases()) {
        const Reports want = Reference(c.set, c.text);
        for (IsaPath path : AvailableIsas()) {
            ForcedIsa forced(path);
            for (int k = 1; k <= 3; ++k)
                for (int buckets : {8, 16}) {
                    DirectSet s(c.set);
                    CTeddy m;
                    ASSERT_GE(CTeddyTestPeer::Build(m, s, k, buckets), 0);
                    ASSERT_EQ(CTeddyTestPeer::K(m), k);
                    ASSERT_EQ(CTeddyTestPeer::Fat(m), buckets == 16);
                    EXPECT_EQ(ScanAll(m, c.text), want)
                        << c.name << " [" << IsaName(path) << "] k " << k << ", " << buckets << " buckets";
                }
        }
    }
}

TEST(SimdFilters, FdrEveryDomainAndStrideOnEveryPath) {
    for (const Case& c : LayoutCases()) {
        const Reports want = Reference(c.set, c.text);
        for (IsaPath path : AvailableIsas()) {
            ForcedIsa forced(path);
            for (int domain : {9, 12, 15})
                for (int stride : {1, 2, 4}) {
                    DirectSet s(c.set);
                    CFDR m;
                    ASSERT_GE(CFDRTestPeer::Build(m, s, domain, stride), 0);
                    ASSERT_EQ(CFDRTestPeer::Stride(m), stride);
                    EXPECT_EQ(ScanAll(m, c.text), want)
                        << c.name << " [" << IsaName(path) << "] domain " << domain << ", stride " << stride;
                }
        }
    }
}

// FDR looks at every position in stretches where its planned stride passes
// too much, and tries the stride again later: sparse, dense, sparse text,
// each stretch many chunks long, on every path; stops inside each stretch.
TEST(SimdFilters, FdrStrideFollowsTheText) {
    std::mt19937 rng(4);
    const PatternSet set = RandomKeys(rng, 40, 4, 10, 3);
    const std::string text = Planted(rng, set, 30000, 256, 30) + Planted(rng, set, 30000, 3, 300) +
                             Planted(rng, set, 30001, 256, 30);
    const Reports want = Reference(set, text);
    ASSERT_GT(want.size(), 1000u);
    for (IsaPath path : AvailableIsas()) {
        ForcedIsa forced(path);
        for (int stride : {1, 2, 4}) {
            DirectSet s(set);
            CFDR m;
            ASSERT_GE(CFDRTestPeer::Build(m, s, 12, stride), 0);
            EXPECT_EQ(ScanAll(m, text), want) << IsaName(path) << " stride " << stride;
            for (size_t stop : {size_t{3}, want.size() / 2, want.size() - 2}) {
                const Reports got = ScanAll(m, text, static_cast<int>(stop));
                EXPECT_EQ(got, Reports(want.begin(), want.begin() + static_cast<long>(stop)))
                    << IsaName(path) << " stride " << stride << " stop " << stop;
            }
        }
    }
}

// The cost models' choices where they matter for speed: a small set of long
// keys gets a fingerprint of more than one byte in 8 buckets, and short
// keys get FDR buckets of their own.
TEST(SimdFilters, CostModelChoices) {
    std::mt19937 rng(5);
    PatternSet small = RandomKeys(rng, 16, 8, 16, 256);
    DirectSet s(small);
    CTeddy teddy;
    ASSERT_GE(s.Init(teddy), 0);
    EXPECT_GE(CTeddyTestPeer::K(teddy), 2);
    EXPECT_FALSE(CTeddyTestPeer::Fat(teddy));

    PatternSet large = RandomKeys(rng, 1000, 8, 30, 256);
    large.push_back("q");
    DirectSet l(large);
    CFDR fdr;
    ASSERT_GE(l.Init(fdr), 0);
    EXPECT_GT(CFDRTestPeer::Buckets(fdr), 1);
}

}  // namespace
