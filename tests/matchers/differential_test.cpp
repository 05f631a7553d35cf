// Every registered matcher against brute force on random and adversarial
// pattern sets and texts, up to the differences its row in harness/verification.h declares. A
// failure prints the seed, the set and the text, ready for the vector table.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/check_case.h"
#include "tests/support/factor_trie.h"

namespace {

using namespace vtest;

struct Profile {
    const char* name;
    int alphabet;  // symbols drawn from; 256 means every byte value
    int minLen, maxLen;
    int minCount, maxCount;
    int textLen;
};

// Tiny alphabets force overlaps and shared prefixes; 256 brings 0x00/0xFF.
const Profile kProfiles[] = {
    {"binary_short", 2, 1, 4, 1, 6, 200},
    {"ternary_mid", 3, 3, 8, 1, 12, 400},
    {"quad_long", 4, 5, 24, 1, 20, 600},
    {"bytes_mid", 256, 3, 12, 1, 30, 2000},
    {"bytes_long", 256, 4, 40, 5, 60, 3000},
    {"dna_many", 4, 6, 16, 50, 200, 4000},
};

std::string RandomString(std::mt19937& rng, int alphabet, int len) {
    static const char kSmall[] = {'a', 'b', 'c', 'd'};
    std::string s;
    for (int i = 0; i < len; ++i) {
        int c = static_cast<int>(rng() % static_cast<unsigned>(alphabet));
        s += alphabet <= 4 ? kSmall[c] : static_cast<char>(c);
    }
    return s;
}

// A set of the profile's size, lengths and alphabet.
PatternSet RandomSet(std::mt19937& rng, const Profile& p) {
    PatternSet set;
    const int count = p.minCount + static_cast<int>(rng() % static_cast<unsigned>(p.maxCount - p.minCount + 1));
    for (int i = 0; i < count; ++i)
        set.push_back(RandomString(rng, p.alphabet,
                                   p.minLen + static_cast<int>(rng() % static_cast<unsigned>(p.maxLen - p.minLen + 1))));
    return set;
}

// A text that plants copies of the patterns, at both edges among others.
std::string PlantedText(std::mt19937& rng, const Profile& p, const PatternSet& set) {
    std::string text = RandomString(rng, p.alphabet, p.textLen);
    for (int k = 0; k < 8 && !set.empty(); ++k) {
        const std::string& pat = set[rng() % set.size()];
        if (pat.size() > text.size()) continue;
        size_t at = k == 0 ? 0 : k == 1 ? text.size() - pat.size() : rng() % (text.size() - pat.size() + 1);
        text.replace(at, pat.size(), pat);
    }
    return text;
}

void RunCase(AlgorithmId id, const PatternSet& set, const std::string& text, const std::string& label) {
    EXPECT_EQ(CheckCase(id, set, text), "") << label;
}

class Differential : public testing::TestWithParam<AlgorithmId> {};

TEST_P(Differential, RandomSets) {
    for (const Profile& p : kProfiles) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            std::mt19937 rng(seed * 7919u + static_cast<unsigned>(p.alphabet));
            const PatternSet set = RandomSet(rng, p);
            const std::string text = PlantedText(rng, p, set);
            RunCase(GetParam(), set, text, std::string(p.name) + " seed " + std::to_string(seed));
            if (HasFailure()) return;
        }
    }
}

// Texts from empty to a little longer than the patterns, often starting with
// a pattern or ending in one or in a cut one: the text's ends are where a scan
// overruns, and a long text has only two of them.
TEST_P(Differential, ShortTexts) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const int alphabet = seed % 4 == 0 ? 256 : 3;
        PatternSet set;
        const int count = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < count; ++i) set.push_back(RandomString(rng, alphabet, 1 + static_cast<int>(rng() % 6)));
        std::string text = RandomString(rng, alphabet, static_cast<int>(rng() % 11));
        const std::string& pat = set[rng() % set.size()];
        switch (rng() % 4) {
            case 0: text = pat + text; break;
            case 1: text += pat; break;
            case 2: text += pat.substr(0, pat.size() - 1); break;
            default: break;
        }
        RunCase(GetParam(), set, text, "short text seed " + std::to_string(seed));
        if (HasFailure()) return;
    }
}

TEST_P(Differential, AdversarialSets) {
    using namespace std::string_literals;
    const std::string flood(3000, 'a');
    const std::string zeros(1000, '\0');
    const std::string ffs(1000, '\xff');
    struct Case {
        const char* name;
        PatternSet set;
        std::string text;
    };
    const Case cases[] = {
        {"flood_nested", {"aaa", "aaaa", "aaaaaaaa", "aaab"}, flood},
        {"flood_repeated", {"aaaa", "aaaa", "aaaa"}, flood},
        {"zeros", {"\0\0\0"s, "\0\0\0\0\0"s, "\0\xff\0"s}, zeros + "\xff" + zeros},
        {"ffs", {"\xff\xff\xff", "\xff\xff\xff\xff\xff\xff\xff"}, ffs},
        {"edges", {"head", "tail", "headtail"}, "head" + std::string(500, '.') + "tail"},
        {"periodic", {"abcabc", "bcabca", "cabcab", "abcabcabc"}, [] {
             std::string s;
             for (int i = 0; i < 400; ++i) s += "abc";
             return s;
         }()},
        {"all_bytes", {"\x00\x01\x02"s, "\xfd\xfe\xff", "\x7f\x80\x81"}, [] {
             std::string s;
             for (int r = 0; r < 4; ++r)
                 for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
             return s;
         }()},
    };
    for (const Case& c : cases) RunCase(GetParam(), c.set, c.text, c.name);
}

// BOM, MapBOM, BandBOM and DatBOM read the same factor oracle in different
// layouts and walk the same windows, so they return the same window count;
// their scans differ in how they get there (chained first reads, bands,
// maps, a double array), and long texts take every path.
TEST(OracleWindows, SameCountAcrossLayouts) {
    for (const Profile& p : kProfiles) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            std::mt19937 rng(seed * 104729u + static_cast<unsigned>(p.alphabet));
            const PatternSet set = RandomSet(rng, p);
            const std::string text = PlantedText(rng, p, set) + RandomString(rng, p.alphabet, 5000);
            std::vector<int> counts;
            for (AlgorithmId id : {ALG_BOM, ALG_MAPBOM, ALG_BANDBOM, ALG_DATBOM}) {
                auto l = Load(id, set);
                ASSERT_GE(l.initResult, 0);
                int windows = -1;
                ScanAll(*l.matcher, text, 0, nullptr, &windows);
                counts.push_back(windows);
            }
            EXPECT_EQ(counts, std::vector<int>(4, counts[0])) << p.name << " seed " << seed << "\n" << Describe(set, text);
        }
    }
}

// DTM's double array holds the trie of reversed factors: its window count is
// that of a one-by-one walk over the same trie kept in maps.
TEST(OracleWindows, DtmCountsTheWindowsOfItsFactorTrie) {
    for (const Profile& p : kProfiles) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            std::mt19937 rng(seed * 7919u + static_cast<unsigned>(p.alphabet));
            const PatternSet set = RandomSet(rng, p);
            const std::string text = PlantedText(rng, p, set) + RandomString(rng, p.alphabet, 5000);
            int m = 10;  // DTM's cap
            for (const std::string& k : set) m = std::min(m, static_cast<int>(k.size()));
            if (m < 1) continue;  // DTM refuses an empty pattern
            const FactorTrie trie(set, m);
            std::vector<Visit> visits;
            const long long want = PlainWalk(TrieWalker{&trie}, text, m, -1, visits);
            auto l = Load(ALG_DTM, set);
            ASSERT_GE(l.initResult, 0);
            int windows = -1;
            ScanAll(*l.matcher, text, 0, nullptr, &windows);
            EXPECT_EQ(windows, want) << p.name << " seed " << seed << "\n" << Describe(set, text);
        }
    }
}

// Texts long enough for the scans that walk several stretches of the text
// side by side (GMSM): sparse and dense matches, the dense ones beyond what a
// stretch holds back, and stops inside every stretch and after the first
// block, where the held reports would come out of order or after the stop.
TEST(LongTexts, StretchesWalkedSideBySide) {
    std::mt19937 rng(2027);
    std::string dense;
    for (int i = 0; i < 100000; ++i) dense += "ab";
    dense += "abc";
    struct Case {
        const char* name;
        PatternSet set;
        std::string text;
    };
    // Dense, sparse, dense: a walk that gave up the stretches on the first
    // dense text keeps to one until inside the second.
    std::vector<Case> cases = {
        {"dense", {"ab", "ba", "abab", "bc"}, dense},
        {"mixed", {"ab", "ba", "abab", "bc"}, dense + RandomString(rng, 256, 900000) + dense}};
    for (int m : {2, 3, 5}) {
        Profile p{"bytes", 256, m, m + 6, 20, 40, 230000};
        PatternSet set = RandomSet(rng, p);
        std::string text = PlantedText(rng, p, set);
        for (int k = 0; k < 3000; ++k) {
            const std::string& pat = set[rng() % set.size()];
            text.replace(rng() % (text.size() - pat.size()), pat.size(), pat);
        }
        cases.push_back({"planted", set, text});
    }
    for (AlgorithmId id : {ALG_GMSM}) {
        for (const Case& c : cases) {
            ASSERT_EQ(CheckCase(id, c.set, c.text), "") << GetAlgorithmName(id) << " " << c.name;
            auto l = Load(id, c.set);
            const Reports all = ScanAll(*l.matcher, c.text);
            ASSERT_GT(all.size(), 2000u);
            const size_t n = all.size();
            for (size_t stop : {size_t{1}, n / 7, n / 4 + 1, n / 2, 3 * n / 4 - 1, n - 1, n}) {
                const Reports got = ScanAll(*l.matcher, c.text, static_cast<int>(stop));
                EXPECT_EQ(got, Reports(all.begin(), all.begin() + static_cast<long>(stop)))
                    << GetAlgorithmName(id) << " " << c.name << " stop " << stop;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Registered, Differential, testing::Range(0, static_cast<int>(ALG_COUNT)),
                         [](const testing::TestParamInfo<AlgorithmId>& i) { return GetAlgorithmName(i.param); });

}  // namespace
