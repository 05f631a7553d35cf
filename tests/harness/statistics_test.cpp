// The statistics behind every interval and comparison, against published
// values (Mann-Whitney critical values, the exact bootstrap distribution of a
// median) and an A/A test with no clock involved.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "harness/statistics.h"

namespace {

// Samples x and y without ties whose U (pairs with x above y) is u: y holds
// 0 .. n2 - 1 and each x sits just below the count of y values it beats.
void SamplesWithU(const std::vector<int>& beats, int n2, std::vector<double>& x, std::vector<double>& y) {
    x.clear();
    y.clear();
    for (int j = 0; j < n2; ++j) y.push_back(j);
    for (size_t i = 0; i < beats.size(); ++i) x.push_back(beats[i] - 0.5 + 0.001 * static_cast<double>(i));
}

TEST(Statistics, MannWhitneyExactMatchesTheCriticalValueTables) {
    // Two-sided critical values at 0.05: U <= 23 for 10 and 10, U <= 6 for 5
    // and 8; one more is no longer significant.
    struct Case {
        std::vector<int> beats;
        int n2;
        double u;
        bool significant;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 3, 5, 7, 8}, 10, 23, true},
        {{0, 0, 0, 0, 0, 1, 3, 5, 7, 8}, 10, 24, false},
        {{0, 0, 1, 2, 3}, 8, 6, true},
        {{0, 0, 1, 2, 4}, 8, 7, false},
    };
    for (const Case& c : cases) {
        std::vector<double> x, y;
        SamplesWithU(c.beats, c.n2, x, y);
        const stats::UTest t = stats::MannWhitney(x, y);
        EXPECT_TRUE(t.exact);
        EXPECT_DOUBLE_EQ(t.u, c.u);
        EXPECT_EQ(t.p <= 0.05, c.significant) << "U = " << c.u << ", p = " << t.p;
        // The test is symmetric in its two samples.
        EXPECT_NEAR(stats::MannWhitney(y, x).p, t.p, 1e-12);
    }
    // Exact p-values: 0.0433 (U = 23 of 10 and 10), 0.0451 (U = 6 of 5 and 8).
    std::vector<double> x, y;
    SamplesWithU(cases[0].beats, 10, x, y);
    EXPECT_NEAR(stats::MannWhitney(x, y).p, 0.043257, 1e-5);
    SamplesWithU(cases[2].beats, 8, x, y);
    EXPECT_NEAR(stats::MannWhitney(x, y).p, 0.045066, 1e-5);
}

TEST(Statistics, MannWhitneyWithTiesAndLargeSamples) {
    // Every value equal: nothing tells the samples apart.
    EXPECT_DOUBLE_EQ(stats::MannWhitney({5, 5, 5}, {5, 5, 5, 5}).p, 1.0);
    EXPECT_DOUBLE_EQ(stats::MannWhitney({}, {1, 2}).p, 1.0);
    // Two samples of 30 wholly apart: the normal approximation, far below 0.05.
    std::vector<double> low, high;
    for (int i = 0; i < 30; ++i) {
        low.push_back(i);
        high.push_back(100 + i);
    }
    const stats::UTest t = stats::MannWhitney(low, high);
    EXPECT_FALSE(t.exact);
    EXPECT_DOUBLE_EQ(t.u, 0);
    EXPECT_LT(t.p, 1e-9);
}

TEST(Statistics, BootstrapMedianIntervalIsTheExactBootstrapsPercentiles) {
    // For 1..11 the exact bootstrap law of the median gives
    // P(median* <= k) = P(Binomial(11, k/11) >= 6): 0.0072 at 2, 0.0512 at 3,
    // 0.9488 at 8, 0.9928 at 9, so its 95 % percentile interval is [3, 9].
    std::vector<double> x;
    for (int i = 1; i <= 11; ++i) x.push_back(i);
    const stats::Interval ci = stats::MedianInterval(x);
    EXPECT_DOUBLE_EQ(ci.lo, 3);
    EXPECT_DOUBLE_EQ(ci.hi, 9);
    // The same passes give the same interval: a JSON file is reproducible.
    std::vector<double> noisy = {812, 790, 845, 799, 1020, 801, 788, 830};
    const stats::Interval a = stats::MedianInterval(noisy), b = stats::MedianInterval(noisy);
    EXPECT_EQ(a.lo, b.lo);
    EXPECT_EQ(a.hi, b.hi);
    EXPECT_LE(a.lo, stats::Median(noisy));
    EXPECT_GE(a.hi, stats::Median(noisy));
    // One pass: the interval is that pass; none: NaN.
    EXPECT_DOUBLE_EQ(stats::MedianInterval({7}).lo, 7);
    EXPECT_TRUE(std::isnan(stats::MedianInterval({}).hi));
}

TEST(Statistics, LargeSamplesTakeTheOrderStatisticInterval) {
    // 0..10000: the median 5000, and ranks 5000 -+ 1.96 * sqrt(10001) / 2.
    std::vector<double> x;
    for (int i = 0; i <= 10000; ++i) x.push_back(i);
    const stats::Interval ci = stats::MedianInterval(x);
    EXPECT_NEAR(ci.lo, 4902, 2);
    EXPECT_NEAR(ci.hi, 5098, 2);
}

TEST(Statistics, RatioIntervalCoversTheRatioOfMedians) {
    const std::vector<double> den = {100, 102, 98, 101, 99, 103, 97, 100};
    std::vector<double> num;
    for (double d : den) num.push_back(2 * d);
    const stats::Interval ci = stats::RatioInterval(num, den);
    EXPECT_LE(ci.lo, 2.0);
    EXPECT_GE(ci.hi, 2.0);
    EXPECT_GT(ci.lo, 1.9);
    EXPECT_LT(ci.hi, 2.1);
    EXPECT_TRUE(std::isnan(stats::RatioInterval(num, {}).lo));
    EXPECT_TRUE(std::isnan(stats::RatioInterval(num, {0, 0}).lo));
}

TEST(Statistics, MadFlagsOnlyWildPasses) {
    EXPECT_EQ(stats::MadOutliers({10, 10.1, 9.9, 10.05, 9.95, 30}), std::vector<size_t>{5});
    EXPECT_TRUE(stats::MadOutliers({10, 10.1, 9.9, 10.05, 9.95}).empty());
    // More than half the passes equal: the MAD is 0 and nothing is flagged.
    EXPECT_TRUE(stats::MadOutliers({5, 5, 5, 9}).empty());
}

TEST(Statistics, HolmAdjustment) {
    // Sorted 0.005, 0.01, 0.03, 0.04 times 4, 3, 2, 1, kept non-decreasing.
    const std::vector<double> adjusted = stats::HolmAdjust({0.01, 0.04, 0.03, 0.005});
    const std::vector<double> expected = {0.03, 0.06, 0.06, 0.02};
    ASSERT_EQ(adjusted.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(adjusted[i], expected[i], 1e-12);
    EXPECT_EQ(stats::HolmAdjust({0.5, 0.9}), (std::vector<double>{1.0, 1.0}));
}

// A/A: both builds drawn from one distribution of pass speeds, five
// algorithms compared at once, many times over. "faster" or "slower" must
// come out for no more than the expected share of the comparisons, and a
// real 15 % slowdown must be seen.
TEST(Statistics, AATestReportsDifferencesNoMoreOftenThanTheLevel) {
    std::mt19937_64 rng(20261217);
    std::lognormal_distribution<double> speed(std::log(800.0), 0.08);
    const int trials = 2000, algorithms = 5, passes = 10;
    int familiesWithAFalseCall = 0;
    for (int t = 0; t < trials; ++t) {
        std::vector<double> p, ratio;
        for (int a = 0; a < algorithms; ++a) {
            std::vector<double> before(passes), after(passes);
            for (double& v : before) v = speed(rng);
            for (double& v : after) v = speed(rng);
            p.push_back(stats::MannWhitney(after, before).p);
            ratio.push_back(stats::Median(after) / stats::Median(before));
        }
        const std::vector<double> adjusted = stats::HolmAdjust(p);
        bool any = false;
        for (int a = 0; a < algorithms; ++a) any |= stats::CompareLabel(adjusted[a], ratio[a]) != "~";
        familiesWithAFalseCall += any;
    }
    EXPECT_LE(familiesWithAFalseCall, trials * 0.05 + 3 * std::sqrt(trials * 0.05));

    int seen = 0;
    for (int t = 0; t < 200; ++t) {
        std::vector<double> before(passes), after(passes);
        for (double& v : before) v = speed(rng);
        for (double& v : after) v = 0.85 * speed(rng);
        const stats::UTest u = stats::MannWhitney(after, before);
        seen += stats::CompareLabel(u.p, stats::Median(after) / stats::Median(before)) == "slower";
    }
    EXPECT_GT(seen, 180);
}

TEST(Statistics, CompareLabelReadsTheDirectionFromTheRatio) {
    EXPECT_EQ(stats::CompareLabel(0.01, 1.2), "faster");
    EXPECT_EQ(stats::CompareLabel(0.01, 0.8), "slower");
    EXPECT_EQ(stats::CompareLabel(0.2, 0.8), "~");
    EXPECT_EQ(stats::CompareLabel(0.01, std::nan("")), "~");
}

}  // namespace
