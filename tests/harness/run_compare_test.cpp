/*
 * Checks how CompareSpeeds turns the pass speeds of two runs into a label, a ratio and an interval
 * for each algorithm. The first test compares one algorithm at a time, so no correction for
 * several comparisons affects the label; the second passes lists that match only in part and stand
 * in different orders. Passes uses neither a clock nor random numbers, so the outcomes repeat
 * exactly.
 */
#include "harness/run_compare.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// n passes around mbs, spread by a few percent in a fixed pattern.
std::vector<double> Passes(double mbs, int n) {
    std::vector<double> v;
    // The factors cycle through 0.98, 1.00, 1.02, 0.99 and 1.01, so Passes(1000, 12) spans 980 to
    // 1020 and Passes(800, 12) spans 784 to 816, with no overlap.
    for (int i = 0; i < n; ++i) v.push_back(mbs * (1.0 + 0.01 * ((i * 7) % 5 - 2)));
    return v;
}

TEST(RunCompare, LabelsSayWhetherADifferenceIsReal) {
    const struct {
        const char* what;
        std::vector<double> before, after;
        const char* label;
        bool interval;
    } cases[] = {
        {"clearly slower", Passes(1000, 12), Passes(800, 12), "slower", true},
        {"clearly faster", Passes(1000, 12), Passes(1300, 12), "faster", true},
        {"the same passes", Passes(1000, 12), Passes(1000, 12), "~", true},
        {"within the spread", Passes(1000, 12), Passes(1005, 12), "~", true},
        {"too few passes to tell", Passes(1000, 2), Passes(500, 2), "~", true},
        {"one pass a side", {1000}, {500}, "~", false},
    };
    for (const auto& c : cases) {
        const std::vector<SpeedComparison> out = CompareSpeeds({{"X", c.before}}, {{"X", c.after}});
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].label, c.label) << c.what;
        // A lower end of NaN stands for "no interval", as with one pass a side.
        EXPECT_EQ(!std::isnan(out[0].lo), c.interval) << c.what;
        if (c.interval) {
            EXPECT_LE(out[0].lo, out[0].ratio) << c.what;
            EXPECT_LE(out[0].ratio, out[0].hi) << c.what;
        }
    }
}

// Holm's correction counts the algorithms both runs timed, and only those.
TEST(RunCompare, CorrectionOverTheAlgorithmsComparedTogether) {
    const std::vector<SpeedSample> before = {{"A", Passes(1000, 12)}, {"B", Passes(1000, 12)}, {"Gone", Passes(5, 3)},
                                             {"Untimed", {}}};
    const std::vector<SpeedSample> after = {{"B", Passes(1000, 12)}, {"A", Passes(700, 12)}, {"New", Passes(9, 3)},
                                            {"Untimed", Passes(9, 3)}};
    // The result keeps the order of the first list: A comes out first although the second run
    // lists B before it.
    const std::vector<SpeedComparison> out = CompareSpeeds(before, after);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].algorithm, "A");
    EXPECT_EQ(out[0].label, "slower");
    EXPECT_NEAR(out[0].adjustedP, std::min(1.0, 2 * out[0].p), 1e-12);  // the smaller of two p-values, doubled
    EXPECT_EQ(out[1].label, "~");
    EXPECT_TRUE(AnySlower(out));
    EXPECT_FALSE(AnySlower({out[1]}));
}

}  // namespace
