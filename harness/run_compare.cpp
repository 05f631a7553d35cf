/*
 * Pairs the two runs by algorithm name and reduces each pair's pass speeds to a ratio, an interval
 * and a raw p-value. Labels come in a second loop, because Holm's correction needs the p-values of
 * all pairs at once.
 */
#include "harness/run_compare.h"

#include <unordered_map>

#include "harness/statistics.h"

std::vector<SpeedComparison> CompareSpeeds(const std::vector<SpeedSample>& before,
                                           const std::vector<SpeedSample>& after, double alpha) {
    std::unordered_map<std::string, const SpeedSample*> later;
    for (const SpeedSample& s : after) later.emplace(s.algorithm, &s);  // the first of a name counts
    std::vector<SpeedComparison> out;
    std::vector<double> p;
    for (const SpeedSample& b : before) {
        const auto it = later.find(b.algorithm);
        // Skipped before anything is pushed, so an algorithm without a partner adds no p-value and
        // does not make the correction stricter for the others.
        if (it == later.end() || b.speeds.empty() || it->second->speeds.empty()) continue;
        const std::vector<double>& a = it->second->speeds;
        SpeedComparison c;
        c.algorithm = b.algorithm;
        const double old = stats::Median(b.speeds);
        c.ratio = old > 0 ? stats::Median(a) / old : 0;
        // One pass on a side has no spread to resample.
        stats::Interval ci{stats::Median({}), stats::Median({})};
        if (b.speeds.size() > 1 && a.size() > 1) ci = stats::RatioInterval(a, b.speeds);
        c.lo = ci.lo;
        c.hi = ci.hi;
        c.p = stats::MannWhitney(a, b.speeds).p;
        p.push_back(c.p);
        out.push_back(std::move(c));
    }
    const std::vector<double> adjusted = stats::HolmAdjust(p);
    // out and p grew together, so index k is the same algorithm in out and in adjusted.
    for (size_t k = 0; k < out.size(); ++k) {
        out[k].adjustedP = adjusted[k];
        out[k].label = stats::CompareLabel(adjusted[k], out[k].ratio, alpha);
    }
    return out;
}

bool AnySlower(const std::vector<SpeedComparison>& comparisons) {
    for (const SpeedComparison& c : comparisons)
        if (c.label == "slower") return true;
    return false;
}
