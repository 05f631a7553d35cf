// Aho-Corasick: node count and memory figure, the complete transition table,
// merged output lists, report order at one end byte, stop and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "matchers/automata/ac.h"
#include "tests/support/matcher_run.h"
#include "tests/support/check_case.h"

// What the tests read of a built automaton, in terms of states reached from
// the root rather than of its layout, and the two sizes a test may shrink.
struct CACTestPeer {
    static int NodeCount(const CAC& ac) { return ac.m_nodeCount; }
    static bool Built(const CAC& ac) { return ac.m_built; }
    // Every entry of every dense row names a state.
    static bool Complete(const CAC& ac) {
        const uint32_t states = ac.m_denseCount + static_cast<uint32_t>(ac.m_sparseFail.size());
        if (ac.m_table.size() != static_cast<size_t>(ac.m_denseCount) * ac.m_classCount) return false;
        for (uint32_t t : ac.m_table) {
            const uint32_t slot = t < ac.m_denseEnd ? t / ac.m_classCount : ac.m_denseCount + (t - ac.m_denseEnd);
            if (slot >= states || (t < ac.m_denseEnd && t % ac.m_classCount != 0)) return false;
        }
        return static_cast<int>(states) + 1 == ac.m_nodeCount;
    }
    // The state the automaton is in after reading s from the root.
    static uint32_t Walk(const CAC& ac, const std::string& s) {
        uint32_t st = ac.m_start;
        for (unsigned char c : s) st = ac.Step(st, c);
        return st;
    }
    // The patterns reported on entering that state, in order.
    static std::vector<int> Outputs(const CAC& ac, const std::string& s) {
        std::vector<int> out;
        ac.Emit(Walk(ac, s), 0, [](int idx, int, void* u) {
            static_cast<std::vector<int>*>(u)->push_back(idx);
            return 0;
        }, &out);
        return out;
    }
    static size_t DenseStates(const CAC& ac) { return ac.m_denseCount; }
    // Segments of chunk bytes (texts of 4 chunks and more run interleaved)
    // and dense rows for as many states as budget bytes hold; both before
    // Init.
    // How reports are met in the interleaved scan: 0 adaptive, 1 always
    // batched, 2 never.
    static void Shrink(CAC& ac, int chunk, size_t budget, int batch = 0) {
        ac.m_chunk = chunk;
        ac.m_denseBudget = budget;
        ac.m_batch = batch == 1 ? CAC::Batch::kAlways : batch == 2 ? CAC::Batch::kNever : CAC::Batch::kAdaptive;
    }
};

namespace {

using Peer = CACTestPeer;

using vtest::Load;
using vtest::Reports;
using vtest::ScanAll;

CAC& AsAC(const vtest::Loaded& l) { return *static_cast<CAC*>(l.matcher.get()); }

TEST(AC, UshersReportsLongestFirstAndReturnsLength) {
    testing::internal::CaptureStdout();
    auto l = Load(ALG_AC, {"he", "she", "his", "hers"});
    const std::string out = testing::internal::GetCapturedStdout();
    // Sentinel, root, h, he, her, hers, hi, his, s, sh, she.
    EXPECT_EQ(Peer::NodeCount(AsAC(l)), 11);
    EXPECT_EQ(l.initResult, 11 * 1048);
    EXPECT_EQ(out, "AC Node Count: 11\n");
    int result = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "ushers", 0, nullptr, &result), (Reports{{1, 1}, {0, 2}, {3, 2}}));
    EXPECT_EQ(result, 6);
}

TEST(AC, EveryReachableStateIsCompleteWithMergedOutputs) {
    auto l = Load(ALG_AC, {"he", "she", "his", "hers", "e"});
    const CAC& ac = AsAC(l);
    EXPECT_TRUE(Peer::Complete(ac));
    EXPECT_EQ(Peer::Outputs(ac, "she"), (std::vector<int>{1, 0, 4}));  // own, then the failure chain
    // Missing transitions lead where a failure walk would: "sh" + 'i' is "hi".
    EXPECT_EQ(Peer::Walk(ac, "shi"), Peer::Walk(ac, "hi"));
    EXPECT_NE(Peer::Walk(ac, "hi"), Peer::Walk(ac, ""));
    EXPECT_EQ(Peer::Walk(ac, "z"), Peer::Walk(ac, ""));
}

TEST(AC, EqualPatternsSmallerIndexFirstAndEdgesOfText) {
    auto l = Load(ALG_AC, {"ab", "xab", "ab"});
    EXPECT_EQ(ScanAll(*l.matcher, "abxab"), (Reports{{0, 0}, {2, 0}, {1, 2}, {0, 3}, {2, 3}}));
    // Patterns of several lengths through shared nodes, an equal pair split
    // by a longer one: the trie is that of pattern-by-pattern insertion.
    testing::internal::CaptureStdout();
    auto mixed = Load(ALG_AC, {"abcd", "ab", "", "xab", "ab", "b"});
    testing::internal::GetCapturedStdout();
    // Sentinel, root, a, ab, abc, abcd, x, xa, xab, b.
    EXPECT_EQ(Peer::NodeCount(AsAC(mixed)), 10);
    EXPECT_EQ(Peer::Outputs(AsAC(mixed), "ab"), (std::vector<int>{1, 4, 5, 2}));
    EXPECT_EQ(ScanAll(*mixed.matcher, "xabcd"), (Reports{{2, 1}, {2, 2}, {3, 0}, {1, 1}, {4, 1}, {5, 2}, {2, 3},
                                                        {2, 4}, {0, 1}, {2, 5}}));
}

TEST(AC, EmptyPatternIsReportedAfterEveryByte) {
    auto l = Load(ALG_AC, {"", "a"});
    ASSERT_GE(l.initResult, 0);
    EXPECT_EQ(ScanAll(*l.matcher, "ab"), (Reports{{1, 0}, {0, 1}, {0, 2}}));
}

TEST(AC, NegativeCallbackStopsBeforeTheOtherPatternsOfTheSameByte) {
    auto l = Load(ALG_AC, {"he", "she"});
    int result = -1;
    EXPECT_EQ(ScanAll(*l.matcher, "ushers", 1, nullptr, &result), (Reports{{1, 1}}));
    EXPECT_EQ(result, 0);
    unsigned char text[] = "ushers";
    EXPECT_EQ(l.matcher->Scan(text, 6, nullptr, nullptr), 6);
    EXPECT_EQ(l.matcher->Scan(text, 0, nullptr, nullptr), 0);
}

TEST(AC, RefusesEmptySetAndBadArgumentsAndNeverScansUnbuilt) {
    CAC never;
    unsigned char text[] = "abc";
    EXPECT_EQ(never.Scan(text, 3, nullptr, nullptr), 0);

    testing::internal::CaptureStdout();
    auto none = Load(ALG_AC, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(none.initResult, -1);
    EXPECT_TRUE(ScanAll(*none.matcher, "abc").empty());

    int len = 1;
    unsigned char* pats[] = {text};
    CAC ac;
    EXPECT_EQ(ac.Init(1, nullptr, pats), -1);
    EXPECT_EQ(ac.Init(1, &len, nullptr), -1);
    EXPECT_FALSE(Peer::Built(ac));
}

TEST(AC, InitAgainReplacesTheSet) {
    CAC ac;
    unsigned char a[] = "abc", b[] = "xyz";
    int len = 3;
    unsigned char* first[] = {a};
    unsigned char* second[] = {b};
    testing::internal::CaptureStdout();
    ASSERT_GT(ac.Init(1, &len, first), 0);
    ASSERT_GT(ac.Init(1, &len, second), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Peer::NodeCount(ac), 5);
    EXPECT_EQ(ScanAll(ac, "abcxyz"), (Reports{{0, 3}}));
}

// The interleaved segments and the sparse states far from the root are
// layouts a short text or a small set never reaches: shrink both and check
// every layout against brute force and against the plain single pass, with
// stops at several reports (the same reports and the same 0 come out).
TEST(AC, SegmentsAndSparseStatesReportAsOnePass) {
    struct Layout {
        int chunk;
        size_t budget;
        int batch;
    };
    const Layout layouts[] = {{64, 0, 0},          {64, CAC::kDenseBudget, 0}, {1 << 30, 0, 0}, {16, 0, 0},
                              {24, 3 * 4 * 8, 0}, {64, CAC::kDenseBudget, 1}, {24, 3 * 4 * 8, 1}, {16, 0, 1},
                              {64, CAC::kDenseBudget, 2}, {24, 3 * 4 * 8, 2}};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const int alphabet = seed % 5 == 0 ? 256 : 2 + static_cast<int>(seed % 3);
        auto symbol = [&] { return static_cast<char>(alphabet == 256 ? rng() % 256 : 'a' + rng() % alphabet); };
        vtest::PatternSet set;
        const int count = 1 + static_cast<int>(rng() % 25);
        for (int i = 0; i < count; ++i) {
            std::string p;
            const int len = (seed % 7 == 0 && i == 0) ? 0 : 1 + static_cast<int>(rng() % 12);
            for (int k = 0; k < len; ++k) p += symbol();
            set.push_back(p);
            if (rng() % 8 == 0) set.push_back(p);
        }
        std::string text;
        const int textLen = 200 + static_cast<int>(rng() % 900);
        for (int k = 0; k < textLen; ++k) text += symbol();
        for (int k = 0; k < 10; ++k) {
            const std::string& p = set[rng() % set.size()];
            if (p.size() < text.size()) text.replace(rng() % (text.size() - p.size()), p.size(), p);
        }
        // The longest pattern ending on a segment's first byte needs the
        // whole early start to be found.
        size_t longest = 0;
        for (const std::string& p : set) longest = std::max(longest, p.size());
        for (const std::string& p : set) {
            if (p.size() != longest) continue;
            for (size_t end = 64; end + 1 < text.size(); end += 64 * (1 + rng() % 2))
                if (end + 1 >= p.size()) text.replace(end + 1 - p.size(), p.size(), p);
            break;
        }
        vtest::DirectSet direct(set);
        CAC plain;
        testing::internal::CaptureStdout();
        ASSERT_GT(direct.Init(plain), 0);
        const Reports want = vtest::Reference(set, text);
        int plainResult = -1;
        const Reports one = ScanAll(plain, text, 0, nullptr, &plainResult);
        ASSERT_EQ(vtest::Compare(ALG_AC, set, text, want, one), "") << vtest::Describe(set, text);
        for (const Layout& lay : layouts) {
            CAC ac;
            Peer::Shrink(ac, lay.chunk, lay.budget, lay.batch);
            ASSERT_GT(direct.Init(ac), 0);
            if (lay.budget == 0) {
                EXPECT_EQ(Peer::DenseStates(ac), 1u);
            }
            const std::string label = "seed " + std::to_string(seed) + " chunk " + std::to_string(lay.chunk) +
                                      " batch " + std::to_string(lay.batch);
            int result = -1;
            EXPECT_EQ(ScanAll(ac, text, 0, nullptr, &result), one) << label << "\n" << vtest::Describe(set, text);
            EXPECT_EQ(result, plainResult) << label;
            for (size_t stop : {size_t{1}, one.size() / 3, one.size() / 2 + 1, one.size()}) {
                if (stop == 0) continue;
                int r1 = -1, r2 = -1;
                EXPECT_EQ(ScanAll(ac, text, static_cast<int>(stop), nullptr, &r1),
                          ScanAll(plain, text, static_cast<int>(stop), nullptr, &r2))
                    << label << " stop " << stop;
                EXPECT_EQ(r1, r2) << label << " stop " << stop;
            }
            std::string copy = text;
            EXPECT_EQ(ac.Scan(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()), nullptr,
                              nullptr),
                      static_cast<int>(copy.size()));
        }
        testing::internal::GetCapturedStdout();
        if (HasFailure()) return;
    }
}

}  // namespace
