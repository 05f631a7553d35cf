// The grouping training: the length split with its float rounding, the
// candidate order and selection, the memory budget, the lines it writes and
// its failures. Candidates and the clock are replaced by fakes so the trials
// are deterministic.
#include <cmath>
#include <map>
#include <random>

#include "registry/registry.h"
#include "matchers/length_grouping/group_config.h"
#include "matchers/length_grouping/group_trainer.h"
#include "tests/support/length_grouping.h"
#include "util/tool.h"

namespace {

using namespace lgtest;

struct FakeCandidate {
    int initResult;
    long long scanMs;
};

std::map<int, FakeCandidate> g_fakes;  // codes absent here cannot be allocated
long long g_now = 0;
std::vector<int> g_created;
std::vector<int> g_scanLengths;
std::vector<int> g_initCounts;

class CFake : public CPatternMatcher {
public:
    explicit CFake(int code) : code_(code) {}
    int Init(int count, int*, unsigned char**) override {
        g_initCounts.push_back(count);
        return g_fakes[code_].initResult;
    }
    int Scan(unsigned char*, int length, MatchCallback, void*) override {
        g_scanLengths.push_back(length);
        g_now += g_fakes[code_].scanMs;
        return 1;
    }

private:
    int code_;
};

CPatternMatcher* MakeFake(int code) {
    if (g_fakes.find(code) == g_fakes.end()) return nullptr;
    g_created.push_back(code);
    return new CFake(code);
}
long long FakeClock() { return g_now; }

class Training : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        g_fakes.clear();
        g_created.clear();
        g_scanLengths.clear();
        g_initCounts.clear();
        g_now = 1000;
    }
    // Patterns of the given lengths, filled with 'a'.
    static vtest::PatternSet OfLengths(const std::vector<int>& lengths) {
        vtest::PatternSet set;
        for (int n : lengths) set.push_back(std::string(static_cast<size_t>(n), 'a'));
        return set;
    }
    // Trains with the fake candidates and clock, unless real is set.
    int Train(const vtest::PatternSet& set, bool real = false) {
        Texts t(set);
        CGroupTrainer tr(real ? &CreateGroupMatcher : &MakeFake);
        if (!real) CGroupTrainerTestPeer::SetClock(tr, &FakeClock);
        int r = tr.Train(t.count(), t.data(), vtest::ComTrainingFile().c_str(), "C:\\config\\GroupConfig_D.txt");
        bounds_ = CGroupTrainerTestPeer::Bounds(tr);
        codes_ = CGroupTrainerTestPeer::Algorithms(tr);
        weights_ = CGroupTrainerTestPeer::Weights(tr);
        return r;
    }
    std::vector<int> bounds_, codes_, weights_;
};

std::vector<int> Split(const std::vector<int>& h) { return CGroupTrainerTestPeer::SplitByLength(h); }

TEST(LengthSplit, Histogram) {
    const int lengths[] = {3, 3, 3, 5, 5, 0};
    EXPECT_EQ(CGroupTrainer::BuildLengthHistogram(6, lengths), (std::vector<int>{0, 0, 3, 0, 2}));
    EXPECT_TRUE(CGroupTrainer::BuildLengthHistogram(0, lengths).empty());
}

TEST(LengthSplit, Cases) {
    struct Case {
        std::vector<int> h;
        std::vector<int> bounds;
    };
    const Case cases[] = {
        // sqrt(5)/3 < sqrt(3)/3 + sqrt(2)/5: one group.
        {{0, 0, 3, 0, 2}, {5}},
        // A single length k gives the single bound k.
        {{0, 0, 0, 0, 0, 0, 7}, {7}},
        {{1}, {1}},
        {{1, 0, 0, 0, 1}, {5}},
        // An empty group costs nothing and the first of equal candidates
        // wins, so a gap after a short group is cut into one empty group per
        // length.
        {{2, 0, 0, 1}, {1, 2, 3, 4}},
        {{2, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 32}},
        // Float rounding: the cost held as a float makes an equal later
        // candidate win, and the leading-length skip then merges everything.
        // In double precision these would give {2,3,4}, {1,2,5} and {4,5,6}.
        {{0, 8, 0, 16}, {4}},
        {{3, 0, 5, 9, 1}, {5}},
        {{0, 5, 2, 5, 0, 9}, {6}},
        {{1, 1, 4, 0, 16}, {2, 4, 5}},
        // No pattern of positive length: no group.
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.h), c.bounds) << testing::PrintToString(c.h);
}

// The split as a plain quadratic loop over every pair of lengths, written
// apart from the product's, which skips runs of unused lengths.
std::vector<int> QuadraticSplit(const std::vector<int>& h) {
    const int L = static_cast<int>(h.size());
    std::vector<float> cost(static_cast<size_t>(L));
    std::vector<int> next(static_cast<size_t>(L));
    for (int n = L - 1; n >= 0; --n) {
        float c = 9999.0f;
        int d = n;
        long long S = 0;
        for (int i = n; i < L; ++i) {
            S += h[static_cast<size_t>(i)];
            double v = std::sqrt(static_cast<double>(S)) / (n + 1);
            if (i != L - 1) v += cost[static_cast<size_t>(i + 1)];
            if (v > 0 && v < c) {
                c = static_cast<float>(v);
                d = i;
            }
        }
        cost[static_cast<size_t>(n)] = c;
        next[static_cast<size_t>(n)] = d;
    }
    std::vector<int> bounds;
    int s = 0;
    while (s < L && h[static_cast<size_t>(next[static_cast<size_t>(s)])] == 0) ++s;
    while (s < L) {
        bounds.push_back(next[static_cast<size_t>(s)] + 1);
        s = next[static_cast<size_t>(s)] + 1;
    }
    return bounds;
}

TEST(LengthSplit, SameAsTheQuadraticLoop) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        // Dense short histograms, and long sparse ones whose runs of unused
        // lengths take the tree.
        const bool sparse = round % 2 == 1;
        const int L = sparse ? 40 + static_cast<int>(rng() % 3000) : 1 + static_cast<int>(rng() % 60);
        std::vector<int> h(static_cast<size_t>(L), 0);
        const int used = sparse ? 1 + static_cast<int>(rng() % 12) : L;
        for (int k = 0; k < used; ++k) h[rng() % static_cast<unsigned>(L)] = static_cast<int>(rng() % 20);
        if (rng() % 2) h.back() = 1 + static_cast<int>(rng() % 5);
        EXPECT_EQ(Split(h), QuadraticSplit(h)) << testing::PrintToString(h);
    }
}

TEST_F(Training, ThreeAndFiveMakeOneGroupInTheFile) {
    g_fakes = {{GROUP_ALG_BOM, {100, 3}}};
    ASSERT_EQ(Train(OfLengths({3, 3, 3, 5, 5})), 0);
    EXPECT_EQ(bounds_, std::vector<int>{5});
    EXPECT_EQ(ReadFileBytes(GroupConfigPath()), "1\t5\r\n1\t0\r\n1\t3");
}

TEST_F(Training, SelectionTakesTheStrictlyFastest) {
    struct Case {
        long long bom, ac, sog2, dtm, gmsm;
        int code, weight;
    };
    const Case cases[] = {
        {5, 7, 7, 5, 9, GROUP_ALG_BOM, 5},  // a tie goes to the lower code
        {5, 7, 7, 4, 9, GROUP_ALG_DTM, 4},
        {6, 2, 2, 2, 1, GROUP_ALG_GMSM, 1},
        {0, 0, 0, 0, 0, GROUP_ALG_BOM, 0},
    };
    for (const Case& c : cases) {
        g_fakes = {{GROUP_ALG_BOM, {10, c.bom}},
                   {GROUP_ALG_AC, {10, c.ac}},
                   {GROUP_ALG_SOG2, {10, c.sog2}},
                   {GROUP_ALG_DTM, {10, c.dtm}},
                   {GROUP_ALG_GMSM, {10, c.gmsm}}};
        g_created.clear();
        ASSERT_EQ(Train(OfLengths({6, 6, 7})), 0);
        EXPECT_EQ(codes_, std::vector<int>{c.code});
        EXPECT_EQ(weights_, std::vector<int>{c.weight});
        // Every candidate, in code order; WM (1) never.
        EXPECT_EQ(g_created, (std::vector<int>{0, 2, 3, 4, 5}));
    }
}

TEST_F(Training, ConsoleAndLogLines) {
    g_fakes = {{GROUP_ALG_BOM, {100, 5}}, {GROUP_ALG_DTM, {100, 4}}};
    testing::internal::CaptureStdout();
    ASSERT_EQ(Train(OfLengths({6, 6, 7})), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n Group_0 \tpattern num = 3 \n\n \t algorithm = 0\t min = 5\n \t algorithm = 4\t min = 4");
    const std::string log = ReadFileBytes(LogPath());
    for (const char* line : {"Training dataFile =", " \n", "Training data len=16384 \n", "\n Group_0 \tpattern num = 3 \n",
                             "Mem availalbe = 1536.000 \n", "ApproxMemOfBOM=0.018 \n", "ApproxMemOfAC=0.019 \n",
                             "ApproxMemOfGMSM=0.018 \n", "\n \t algorithm = 0", "\t min = 5", "\n \t algorithm = 4",
                             "\t min = 4", "Training finished! \n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(log.find("Training dataFile =" + vtest::ComTrainingFile() + " \n"), std::string::npos);
}

TEST_F(Training, BudgetShrinksAndOverBudgetCandidatesAreNotTried) {
    // Group 0 (length 1) picks a BOM reporting 2047.999 MB: the budget goes
    // negative, so group 3 (length 4) cannot afford even BOM; its estimate
    // is still logged, and with nothing tried it keeps code 0 and weight 0.
    g_fakes = {{GROUP_ALG_BOM, {2147483647, 1}}};
    ASSERT_EQ(Train(OfLengths({1, 1, 4})), 0);
    EXPECT_EQ(bounds_, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(g_created, std::vector<int>{GROUP_ALG_BOM});
    EXPECT_EQ(codes_, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(weights_, (std::vector<int>{1, 0, 0, 0}));
    const std::string log = ReadFileBytes(LogPath());
    EXPECT_EQ(CountOf(log, "Mem availalbe = -512.000 \n"), 3u);
    EXPECT_NE(log.find("ApproxMemOfBOM=0.004 \n"), std::string::npos);
    EXPECT_EQ(CountOf(log, "algorithm = "), 1u);
}

TEST_F(Training, OverBudgetEstimateFromTheGroupItself) {
    // 800 patterns of 2000 bytes: 1562.5 MB estimated for BOM and GMSM.
    g_fakes = {{GROUP_ALG_BOM, {1, 1}}, {GROUP_ALG_DTM, {1, 2}}, {GROUP_ALG_GMSM, {1, 0}}};
    ASSERT_EQ(Train(vtest::PatternSet(800, std::string(2000, 'q'))), 0);
    EXPECT_EQ(g_created, std::vector<int>{GROUP_ALG_DTM});
    EXPECT_EQ(codes_, std::vector<int>{GROUP_ALG_DTM});
    const std::string log = ReadFileBytes(LogPath());
    EXPECT_NE(log.find("ApproxMemOfBOM=1562.500 \n"), std::string::npos);
    EXPECT_NE(log.find("ApproxMemOfGMSM=1562.500 \n"), std::string::npos);
}

TEST_F(Training, EmptyGroupsCostNothing) {
    // Lengths 1, 1 and 4 split into bounds 1, 2, 3, 4; groups 1 and 2 are
    // empty: code 0, weight 0, budget unchanged.
    g_fakes = {{GROUP_ALG_BOM, {100 * 1048576, 7}}};
    ASSERT_EQ(Train(OfLengths({1, 1, 4})), 0);
    EXPECT_EQ(bounds_, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(codes_, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(weights_, (std::vector<int>{7, 0, 0, 7}));
    const std::string log = ReadFileBytes(LogPath());
    EXPECT_EQ(CountOf(log, "Mem availalbe = 1436.000 \n"), 3u);
    EXPECT_EQ(ReadFileBytes(GroupConfigPath()), "4\t1\t2\t3\t4\r\n4\t0\t0\t0\t0\r\n4\t7\t0\t0\t7");
}

TEST_F(Training, TenByteDataScansTwoBytes) {
    WriteFileBytes(vtest::ComTrainingFile(), "0123456789");
    g_fakes = {{GROUP_ALG_BOM, {1, 1}}};
    ASSERT_EQ(Train(OfLengths({4})), 0);
    EXPECT_EQ(g_scanLengths, std::vector<int>{2});
    EXPECT_NE(ReadFileBytes(LogPath()).find("Training data len=2 \n"), std::string::npos);
}

TEST_F(Training, CandidatesOutsideTheirLimitsAreNotTried) {
    g_fakes = {{GROUP_ALG_BOM, {1, 1}}, {GROUP_ALG_AC, {1, 1}}, {GROUP_ALG_SOG2, {1, 1}},
               {GROUP_ALG_DTM, {1, 1}}, {GROUP_ALG_GMSM, {1, 1}}};
    struct Case {
        std::vector<int> lengths;
        std::vector<int> tried;
    };
    const Case cases[] = {
        {{3, 3}, {0, 2, 4, 5}},    // SOG2 needs 4 bytes
        {{1}, {0, 2, 4}},          // GMSM needs 2
        {{300, 300}, {0, 2, 3, 4}},  // GMSM's table covers at most 255
        {{0, 0}, {}},              // no group at all
    };
    for (const Case& c : cases) {
        g_created.clear();
        ASSERT_EQ(Train(OfLengths(c.lengths)), 0);
        EXPECT_EQ(g_created, c.tried) << testing::PrintToString(c.lengths);
    }
    // An empty pattern lands in the first group, which then keeps to BOM.
    g_created.clear();
    ASSERT_EQ(Train(OfLengths({0, 5})), 0);
    EXPECT_EQ(g_created, std::vector<int>{0});
    EXPECT_EQ(g_initCounts.back(), 2);
}

TEST_F(Training, NoPatternsWritesAnEmptyConfiguration) {
    ASSERT_EQ(Train({}), 0);
    EXPECT_EQ(ReadFileBytes(GroupConfigPath()), "0\r\n0\r\n0");
}

TEST_F(Training, FailingCandidateStopsTheTraining) {
    g_fakes = {{GROUP_ALG_BOM, {1, 1}}, {GROUP_ALG_AC, {-1, 1}}, {GROUP_ALG_DTM, {1, 1}}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Train(OfLengths({5, 5})), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n \t algorithm = 2\t pm->InitPatterns ERROR!"), std::string::npos);
    EXPECT_EQ(g_created, (std::vector<int>{0, 2}));
    EXPECT_EQ(ReadFileBytes(GroupConfigPath()), "");
    EXPECT_EQ(ReadFileBytes(LogPath()).find("Training finished!"), std::string::npos);
}

TEST_F(Training, MissingDataFails) {
    g_fakes = {{GROUP_ALG_BOM, {1, 1}}};
    Texts t(OfLengths({5}));
    CGroupTrainer tr(&MakeFake);
    EXPECT_EQ(tr.Train(t.count(), t.data(), "", "C:\\config\\GroupConfig_D.txt"), -1);
    EXPECT_EQ(tr.Train(t.count(), t.data(), (root_ + "/nothing.bin").c_str(), "C:\\config\\GroupConfig_D.txt"), -1);
    EXPECT_TRUE(g_created.empty());
    EXPECT_EQ(ReadFileBytes(GroupConfigPath()), "");
    EXPECT_NE(ReadFileBytes(LogPath()).find("Error:Can not open"), std::string::npos);
}

TEST_F(Training, UnwritableConfigurationFails) {
    g_fakes = {{GROUP_ALG_BOM, {1, 1}}};
    Texts t(OfLengths({5}));
    CGroupTrainer tr(&MakeFake);
    const std::string bad = root_ + "/no_such_folder/GroupConfig_D.txt";
    testing::internal::CaptureStdout();
    EXPECT_EQ(tr.Train(t.count(), t.data(), vtest::ComTrainingFile().c_str(), bad.c_str()), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    // The messages as they were, each ended by its line feed, and between
    // them the path with the cause.
    EXPECT_NE(out.find("\n Open training file: " + bad + " ERROR!\n" + bad +
                       ": No such file or directory\n\n writeGroupInfo Error!  FILENAME = " + bad + "\n"),
              std::string::npos)
        << out;
    // The drive-C name is shown as the real path it stands for.
    testing::internal::CaptureStdout();
    EXPECT_EQ(tr.Train(t.count(), t.data(), vtest::ComTrainingFile().c_str(), "C:\\no_such\\GroupConfig_D.txt"), -1);
    const std::string real = testing::internal::GetCapturedStdout();
    EXPECT_EQ(real.find("C:\\"), std::string::npos) << real;
    EXPECT_NE(real.find("FILENAME = " + root_ + "/no_such/GroupConfig_D.txt\n"), std::string::npos) << real;
}

TEST_F(Training, RealCandidatesTrainOnRealData) {
    ASSERT_EQ(Train({"abcd", "bcdefgh", "cdefghabcdefgh", "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"}, true), 0);
    ASSERT_FALSE(codes_.empty());
    for (int code : codes_) {
        CPatternMatcher* m = CreateGroupMatcher(code);
        EXPECT_NE(m, nullptr) << code;
        delete m;
    }
}

TEST(TrainerBase, TrainsNothing) {
    CTrainerBase base;
    EXPECT_EQ(base.Train(0, nullptr, nullptr, nullptr), 0);
}

}  // namespace
