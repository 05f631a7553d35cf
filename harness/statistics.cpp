#include "harness/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// splitmix64: small, fast and the same on every platform, unlike the
// standard library's distributions, so an interval depends on the passes
// and the seed alone.
class Stream {
public:
    explicit Stream(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n): the high half of a 128-bit product (bias below 2^-40
    // for any sample a bench holds).
    size_t Below(size_t n) { return static_cast<size_t>((static_cast<unsigned __int128>(Next()) * n) >> 64); }

private:
    uint64_t m_state;
};

double MedianInPlace(std::vector<double>& x) {
    const size_t n = x.size();
    if (n == 0) return kNaN;
    auto mid = x.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(x.begin(), mid, x.end());
    const double upper = *mid;
    if (n % 2 == 1) return upper;
    return (*std::max_element(x.begin(), mid) + upper) / 2;
}

// The medians of `count` resamples of x.
std::vector<double> BootstrapMedians(const std::vector<double>& x, int count, Stream& rng) {
    std::vector<double> medians(static_cast<size_t>(count));
    std::vector<double> draw(x.size());
    for (double& m : medians) {
        for (double& d : draw) d = x[rng.Below(x.size())];
        m = MedianInPlace(draw);
    }
    return medians;
}

// The percentile interval of sorted bootstrap values: the smallest value
// with at least (1 - level) / 2 of them at or below it, and its mirror.
Interval Percentiles(std::vector<double> values, double level) {
    std::sort(values.begin(), values.end());
    const double tail = (1 - level) / 2;
    const size_t n = values.size();
    size_t lo = static_cast<size_t>(std::ceil(tail * static_cast<double>(n)));
    lo = lo == 0 ? 0 : lo - 1;
    size_t hi = n - 1 - lo;
    return {values[std::min(lo, n - 1)], values[hi]};
}

// The standard normal quantile of p in (0, 1), by bisection on erfc: called
// once per interval, so plain and exact to 1e-12 is worth more than fast.
double NormalQuantile(double p) {
    double lo = -40, hi = 40;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// Two-sided normal tail probability of z.
double NormalTwoSided(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

// P(U <= u) under the null hypothesis, from the exact distribution of U for
// samples of n1 and n2 without ties: the counts c(n1, n2, u) of orderings
// with U = u obey c(a, b, u) = c(a - 1, b, u - b) + c(a, b - 1, u).
double ExactLowerTail(size_t n1, size_t n2, double u) {
    const size_t maxU = n1 * n2;
    // table[a] over u, for the current b.
    std::vector<std::vector<double>> prev(n1 + 1), cur(n1 + 1);
    for (size_t a = 0; a <= n1; ++a) {
        prev[a].assign(maxU + 1, 0.0);
        prev[a][0] = 1.0;  // b = 0: one ordering, U = 0
    }
    for (size_t b = 1; b <= n2; ++b) {
        for (size_t a = 0; a <= n1; ++a) {
            cur[a].assign(maxU + 1, 0.0);
            if (a == 0) {
                cur[a][0] = 1.0;
                continue;
            }
            for (size_t v = 0; v <= a * b; ++v) {
                double c = prev[a][v];               // the largest value is from y
                if (v >= b) c += cur[a - 1][v - b];  // the largest value is from x: beats all b
                cur[a][v] = c;
            }
        }
        std::swap(prev, cur);
    }
    const std::vector<double>& counts = prev[n1];
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    double below = 0;
    for (size_t v = 0; v <= maxU && static_cast<double>(v) <= u + 1e-9; ++v) below += counts[v];
    return below / total;
}

}  // namespace

double Median(std::vector<double> x) { return MedianInPlace(x); }

double Mad(const std::vector<double>& x) {
    if (x.empty()) return kNaN;
    const double med = Median(x);
    std::vector<double> dev(x.size());
    for (size_t i = 0; i < x.size(); ++i) dev[i] = std::fabs(x[i] - med);
    return MedianInPlace(dev);
}

Interval MedianInterval(const std::vector<double>& x, double level, uint64_t seed) {
    if (x.empty()) return {kNaN, kNaN};
    if (x.size() == 1) return {x[0], x[0]};
    if (x.size() > kBootstrapLimit) {
        // The order statistics around the middle that cover the median with
        // the level's probability (normal approximation to the binomial).
        std::vector<double> s = x;
        std::sort(s.begin(), s.end());
        const double n = static_cast<double>(s.size());
        const double z = NormalQuantile(1 - (1 - level) / 2);
        const double half = z * std::sqrt(n) / 2;
        const size_t lo = static_cast<size_t>(std::max(0.0, std::floor(n / 2 - half)));
        const size_t hi = static_cast<size_t>(std::min(n - 1, std::ceil(n / 2 + half)));
        return {s[lo], s[hi]};
    }
    Stream rng(seed);
    return Percentiles(BootstrapMedians(x, kResamples, rng), level);
}

Interval RatioInterval(const std::vector<double>& num, const std::vector<double>& den, double level, uint64_t seed) {
    if (num.empty() || den.empty()) return {kNaN, kNaN};
    Stream rng(seed);
    // Resample the larger samples less often: the ratio's spread is set by
    // the smaller one, and a million passes must not take minutes.
    const int count = std::max(num.size(), den.size()) > kBootstrapLimit ? 200 : kResamples;
    std::vector<double> a = BootstrapMedians(num, count, rng);
    const std::vector<double> b = BootstrapMedians(den, count, rng);
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(b[i] > 0)) return {kNaN, kNaN};
        a[i] /= b[i];
    }
    return Percentiles(std::move(a), level);
}

std::vector<size_t> MadOutliers(const std::vector<double>& x, double threshold) {
    std::vector<size_t> out;
    const double mad = Mad(x);
    if (!(mad > 0)) return out;
    const double med = Median(x);
    for (size_t i = 0; i < x.size(); ++i)
        if (0.6745 * std::fabs(x[i] - med) / mad > threshold) out.push_back(i);
    return out;
}

UTest MannWhitney(const std::vector<double>& x, const std::vector<double>& y) {
    UTest t;
    const size_t n1 = x.size(), n2 = y.size();
    if (n1 == 0 || n2 == 0) return t;
    // Mid-ranks over the pooled sample.
    std::vector<std::pair<double, int>> pooled;
    pooled.reserve(n1 + n2);
    for (double v : x) pooled.emplace_back(v, 0);
    for (double v : y) pooled.emplace_back(v, 1);
    std::sort(pooled.begin(), pooled.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t n = pooled.size();
    double rankSumX = 0, tieTerm = 0;
    bool ties = false;
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j < n && pooled[j].first == pooled[i].first) ++j;
        const double tCount = static_cast<double>(j - i);
        const double midRank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;
        for (size_t k = i; k < j; ++k)
            if (pooled[k].second == 0) rankSumX += midRank;
        if (j - i > 1) {
            ties = true;
            tieTerm += tCount * tCount * tCount - tCount;
        }
        i = j;
    }
    const double dn1 = static_cast<double>(n1), dn2 = static_cast<double>(n2), dn = static_cast<double>(n);
    t.u = rankSumX - dn1 * (dn1 + 1) / 2;
    const double mean = dn1 * dn2 / 2;
    if (!ties && n1 * n2 <= 400) {
        const double uLow = std::min(t.u, dn1 * dn2 - t.u);
        t.p = std::min(1.0, 2 * ExactLowerTail(n1, n2, uLow));
        t.exact = true;
        return t;
    }
    const double var = dn1 * dn2 / 12 * ((dn + 1) - tieTerm / (dn * (dn - 1)));
    if (!(var > 0)) return t;  // every value equal: no evidence of a difference
    const double z = std::max(0.0, std::fabs(t.u - mean) - 0.5) / std::sqrt(var);
    t.p = std::min(1.0, NormalTwoSided(z));
    return t;
}

std::vector<double> HolmAdjust(const std::vector<double>& p) {
    const size_t m = p.size();
    std::vector<size_t> order(m);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&p](size_t a, size_t b) { return p[a] < p[b]; });
    std::vector<double> adjusted(m);
    double running = 0;
    for (size_t k = 0; k < m; ++k) {
        running = std::max(running, std::min(1.0, static_cast<double>(m - k) * p[order[k]]));
        adjusted[order[k]] = running;
    }
    return adjusted;
}

std::string CompareLabel(double adjustedP, double ratio, double alpha) {
    if (!(adjustedP < alpha) || !std::isfinite(ratio) || ratio == 1.0) return "~";
    return ratio > 1.0 ? "faster" : "slower";
}

}  // namespace stats
