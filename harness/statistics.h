// How sure a figure is: the statistics behind every speed the bench prints.
//
// Pass speeds are few (often 5 to 30), skewed and sometimes bimodal on a
// shared machine, so everything here is distribution-free:
//   - the median's 95 % interval by a percentile bootstrap over the passes,
//     with a fixed seed so that the same passes always give the same
//     interval (a JSON file is reproducible from the passes it holds);
//   - the ratio of two medians by the same bootstrap, each sample resampled
//     on its own;
//   - outlying passes by the median absolute deviation (modified z-score
//     above 3.5, Iglewicz and Hoaglin), which a few wild passes cannot hide;
//   - whether two samples differ by the Mann-Whitney U test (exact below 400
//     pairs without ties, else the normal approximation with the tie and
//     continuity corrections), with Holm's correction when several
//     algorithms are compared at once.
//
//   stats::Interval ci = stats::MedianInterval(speeds);
//   stats::UTest u = stats::MannWhitney(before, after);
//   std::vector<double> p = stats::HolmAdjust({u1.p, u2.p, ...});
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stats {

// The interval's ends; both NaN when the sample is empty.
struct Interval {
    double lo;
    double hi;
};

// The median (the mean of the middle two for an even count); NaN when empty.
double Median(std::vector<double> x);

// The median absolute deviation from the median (unscaled); NaN when empty.
double Mad(const std::vector<double>& x);

// The seed every interval uses unless a caller gives another.
inline constexpr uint64_t kDefaultSeed = 0x5EED5EEDULL;
// Resamples of the bootstrap; enough for the 2.5 % and 97.5 % points to
// settle within one order statistic on samples of up to a few hundred.
inline constexpr int kResamples = 4000;
// Above this many values the median's interval is taken from the order
// statistics the binomial law gives (the bootstrap's own limit), since
// resampling a million passes thousands of times would take minutes.
inline constexpr size_t kBootstrapLimit = 5000;

// The 95 % (or level) interval of the median of x. One value gives [x, x].
Interval MedianInterval(const std::vector<double>& x, double level = 0.95, uint64_t seed = kDefaultSeed);

// The interval of median(num) / median(den), each sample resampled apart.
// NaN ends when either is empty or a resampled denominator is not positive.
Interval RatioInterval(const std::vector<double>& num, const std::vector<double>& den, double level = 0.95,
                       uint64_t seed = kDefaultSeed);

// Indices of the values whose modified z-score 0.6745 |x - median| / MAD
// exceeds threshold. None when the MAD is 0 (more than half the values equal).
std::vector<size_t> MadOutliers(const std::vector<double>& x, double threshold = 3.5);

// The Mann-Whitney U test of x against y, two-sided.
struct UTest {
    double u = 0;         // U of x: pairs (xi, yj) with xi > yj, ties counting 1/2
    double p = 1;         // two-sided p-value; 1 when either sample is empty
    bool exact = false;   // from the exact distribution rather than the normal law
};
UTest MannWhitney(const std::vector<double>& x, const std::vector<double>& y);

// Holm's step-down adjustment of p-values (same order as given), so that the
// chance of any false "differs" over the whole family stays at the level.
std::vector<double> HolmAdjust(const std::vector<double>& p);

// How a comparison of speeds reads: "faster" or "slower" when the adjusted
// p-value is below alpha (the direction from the ratio new / old of the
// medians), "~" otherwise.
std::string CompareLabel(double adjustedP, double ratio, double alpha = 0.05);

}  // namespace stats
