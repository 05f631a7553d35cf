// Whether a difference of speed between two runs is real: per algorithm the
// ratio of the median pass speeds (after / before) with its 95 % bootstrap
// interval, the Mann-Whitney U test over the passes, Holm's correction over
// the algorithms compared together, and a label that reads "faster",
// "slower" or "~" (no difference that the passes can show at 0.05).
//
//   std::vector<SpeedComparison> c = CompareSpeeds(before, after);
//   for (const SpeedComparison& x : c) ... x.label ...
#pragma once

#include <string>
#include <vector>

// One algorithm's pass speeds (MB/s) in one run.
struct SpeedSample {
    std::string algorithm;
    std::vector<double> speeds;
};

struct SpeedComparison {
    std::string algorithm;
    double ratio = 0;           // median(after) / median(before)
    double lo = 0, hi = 0;      // its 95 % interval; NaN ends with fewer than two passes on a side
    double p = 1;               // Mann-Whitney two-sided p-value over the passes
    double adjustedP = 1;       // after Holm's correction over every algorithm compared
    std::string label;          // "faster", "slower" or "~"
};

// The algorithms that both runs timed (at least one pass each), in the
// order of before. The correction counts exactly those.
std::vector<SpeedComparison> CompareSpeeds(const std::vector<SpeedSample>& before,
                                           const std::vector<SpeedSample>& after, double alpha = 0.05);

// Whether any algorithm came out "slower".
bool AnySlower(const std::vector<SpeedComparison>& comparisons);
