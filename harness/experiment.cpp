/*
 * Turns an experiment's JSON into cells of figures and computes what is said of them: the winner
 * of a cell, the ranking over all cells, the growth exponent and a text table. Parse must fill the
 * Experiment first; the functions after it only read it. Ranking calls WinnerOf for its count of
 * wins, and RankingTable prints what Ranking returns. A missing number is read as 0 and a missing
 * text as empty, and Figure::Timed and the tests for positive values keep such figures out of the
 * comparisons.
 */
#include "harness/experiment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

using nlohmann::json;

namespace experiment {
namespace {

double Num(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::string Str(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> Strings(const json& j, const char* key) {
    std::vector<std::string> out;
    const auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    for (const json& v : *it)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

Figure ReadFigure(const json& r) {
    Figure f;
    f.algorithm = Str(r, "algorithm");
    f.median = Num(r, "median_mb_s");
    f.min = Num(r, "min_mb_s");
    f.max = Num(r, "max_mb_s");
    const auto ci = r.find("median_ci_mb_s");
    // Only an array of exactly two numbers is taken as an interval; otherwise lo and hi stay 0.
    if (ci != r.end() && ci->is_array() && ci->size() == 2 && (*ci)[0].is_number() && (*ci)[1].is_number()) {
        f.lo = (*ci)[0].get<double>();
        f.hi = (*ci)[1].get<double>();
    }
    f.initS = Num(r, "init_time_s");
    f.memoryMB = Num(r, "memory_mb");
    f.state = Str(r, "state");
    const auto v = r.find("verification");
    if (v != r.end() && v->is_object()) f.verification = Str(*v, "status");
    return f;
}

}  // namespace

const Figure* Cell::Find(const std::string& algorithm) const {
    for (const Figure& f : figures)
        if (f.algorithm == algorithm) return &f;
    return nullptr;
}

std::vector<std::string> Experiment::Algorithms() const {
    std::vector<std::string> out;
    // The set only tells whether a name is new; the vector keeps the order of first appearance,
    // which a set would lose.
    std::set<std::string> seen;
    for (const Cell& c : cells)
        for (const Figure& f : c.figures)
            if (seen.insert(f.algorithm).second) out.push_back(f.algorithm);
    return out;
}

bool Experiment::Exact(const std::string& algorithm) const {
    return std::find(exact.begin(), exact.end(), algorithm) != exact.end();
}

bool Parse(const std::string& jsonText, Experiment& out, std::string& error) {
    out = Experiment();
    // With exceptions turned off, a syntax error yields a discarded value, which the next line
    // tests.
    const json doc = json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not JSON";
        return false;
    }
    const auto x = doc.find("experiment");
    const auto cells = doc.find("cells");
    if (x == doc.end() || !x->is_object() || cells == doc.end() || !cells->is_array()) {
        error = "not an experiment file (no \"experiment\" and \"cells\")";
        return false;
    }
    out.kind = Str(*x, "kind");
    out.name = Str(*x, "name");
    out.parameters = Strings(*x, "parameters");
    out.reference = Str(*x, "reference");
    out.exact = Strings(*x, "exact");
    for (const json& c : *cells) {
        if (!c.is_object()) continue;
        Cell cell;
        cell.name = Str(c, "name");
        cell.error = Str(c, "error");
        // Parameters that are not strings are left out, since cells are later looked up by
        // comparing text.
        const auto params = c.find("params");
        if (params != c.end() && params->is_object())
            for (auto it = params->begin(); it != params->end(); ++it)
                if (it->is_string()) cell.params[it.key()] = it->get<std::string>();
        const auto run = c.find("run");
        // A cell without a run is kept with no figures, so that it still counts among the
        // workloads and its error can be shown.
        if (run != c.end() && run->is_object()) {
            const auto results = run->find("results");
            if (results != run->end() && results->is_array())
                for (const json& r : *results)
                    if (r.is_object()) cell.figures.push_back(ReadFigure(r));
        }
        out.cells.push_back(std::move(cell));
    }
    return true;
}

Winner WinnerOf(const Experiment& e, const Cell& cell) {
    Winner w;
    double second = 0;
    for (const Figure& f : cell.figures) {
        if (!f.Timed() || f.algorithm == e.reference || !e.Exact(f.algorithm)) continue;
        // Medians 100, 300, 200 go like this: 100 leads, 300 takes over and leaves 100 second,
        // then 200 becomes second, so the lead is 1.5. On a tie the figure listed first wins and
        // the lead is 1.
        if (f.median > w.median) {
            second = w.median;
            w.algorithm = f.algorithm;
            w.median = f.median;
        } else if (f.median > second) {
            second = f.median;
        }
    }
    w.lead = second > 0 ? w.median / second : 0;
    const Figure* ref = e.reference.empty() ? nullptr : cell.Find(e.reference);
    w.vsReference = ref != nullptr && ref->Timed() && w.median > 0 ? w.median / ref->median : 0;
    return w;
}

std::vector<Rank> Ranking(const Experiment& e) {
    std::vector<Rank> ranks;
    for (const std::string& a : e.Algorithms()) {
        Rank r;
        r.algorithm = a;
        r.exact = e.Exact(a);
        double logSum = 0;
        for (const Cell& c : e.cells) {
            const Figure* f = c.Find(a);
            if (f == nullptr || !f->Timed()) continue;
            double base = 0;
            if (!e.reference.empty()) {
                const Figure* ref = c.Find(e.reference);
                base = ref != nullptr && ref->Timed() ? ref->median : 0;
            } else {
                // The fastest that reports every occurrence: one that skips
                // most of them would be a baseline of nothing.
                for (const Figure& g : c.figures)
                    if (g.Timed() && e.Exact(g.algorithm)) base = std::max(base, g.median);
            }
            // A cell with nothing to compare against adds neither a ratio nor a win, and does not
            // count as served.
            if (!(base > 0)) continue;
            // Summing logarithms and taking exp of their mean gives the geometric mean: ratios 2
            // and 0.5 average to 1, where the arithmetic mean would say 1.25.
            logSum += std::log(f->median / base);
            ++r.served;
            if (WinnerOf(e, c).algorithm == a) ++r.wins;
        }
        r.geomean = r.served > 0 ? std::exp(logSum / r.served) : 0;
        ranks.push_back(r);
    }
    // A subset's speed is not comparable with a full list's: those come after
    // every algorithm that reports every occurrence (the reference included).
    const auto full = [&e](const Rank& r) { return r.exact || r.algorithm == e.reference; };
    // Three keys in turn: served at all, then full list before subset, then the higher mean. The
    // stable sort leaves equals in the order in which the file first names them.
    std::stable_sort(ranks.begin(), ranks.end(), [&full](const Rank& x, const Rank& y) {
        if ((x.served > 0) != (y.served > 0)) return x.served > 0;
        if (full(x) != full(y)) return full(x);
        return x.geomean > y.geomean;
    });
    return ranks;
}

double GrowthExponent(const std::vector<double>& x, const std::vector<double>& y) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        // Written as a negated test so that NaN is skipped too, along with zero and negative
        // values, which have no logarithm.
        if (!(x[i] > 0) || !(y[i] > 0)) continue;
        const double lx = std::log(x[i]), ly = std::log(y[i]);
        sx += lx;
        sy += ly;
        sxx += lx * lx;
        sxy += lx * ly;
        ++n;
    }
    const double den = n * sxx - sx * sx;
    // den is zero when all x are the same, and no slope exists then; the small threshold allows
    // for rounding. Points (10, 1) and (100, 100) give slope 2, as y grows a hundredfold while x
    // grows tenfold.
    if (n < 2 || !(std::fabs(den) > 1e-12)) return std::numeric_limits<double>::quiet_NaN();
    return (n * sxy - sx * sy) / den;
}

std::string RankingTable(const Experiment& e) {
    const std::vector<Rank> ranks = Ranking(e);
    // 9 is the length of the heading "algorithm", so the column is never narrower than that.
    size_t width = 9;
    for (const Rank& r : ranks) width = std::max(width, r.algorithm.size());
    std::string out;
    char line[256];
    // The heading is cut to the column's 12 characters, which "vs Hyperscan" just fills.
    std::snprintf(line, sizeof line, "%-*s  %12s  %7s  %7s\n", static_cast<int>(width), "algorithm",
                  e.reference.empty() ? "vs fastest" : ("vs " + e.reference).substr(0, 12).c_str(), "served",
                  "fastest");
    out += line;
    for (const Rank& r : ranks) {
        if (r.served > 0)
            std::snprintf(line, sizeof line, "%-*s  %12.3f  %3d/%-3d  %7d%s\n", static_cast<int>(width),
                          r.algorithm.c_str(), r.geomean, r.served, static_cast<int>(e.cells.size()), r.wins,
                          r.exact || r.algorithm == e.reference ? "" : "  (reports a subset)");
        else
            std::snprintf(line, sizeof line, "%-*s  %12s  %3d/%-3d  %7s\n", static_cast<int>(width),
                          r.algorithm.c_str(), "-", 0, static_cast<int>(e.cells.size()), "-");
        out += line;
    }
    out += e.reference.empty()
               ? "Geometric mean over the workloads each one served of its median speed relative to the fastest.\n"
               : "Geometric mean over the workloads each one served of its median speed relative to " + e.reference +
                     "'s in the same workload.\n";
    return out;
}

}  // namespace experiment
