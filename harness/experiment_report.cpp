/*
 * Renders an experiment file as one XHTML page with tables and inline SVG charts.
 * ExperimentReportHtml parses the text, gives each algorithm a colour and appends the sections in
 * page order: a ranking for a suite, the table of workloads, and charts for a sweep with
 * parameters. For a line chart, ValuesOf finds the x values, LinesOver looks up a cell for each
 * with CellAt and turns its figure into a Point, and LineChart draws the result. NaN marks an
 * absent figure along this path, and text from the file goes through Escape before it enters the
 * markup.
 */
#include "harness/experiment_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "harness/experiment.h"
#include "util/xml_text.h"

namespace {

using experiment::Cell;
using experiment::Experiment;
using experiment::Figure;

// Every ordered comparison with NaN is false, so a test such as v > 0 drops absent figures and
// zeros together.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Escape(const std::string& s) { return XmlEscape(s); }

std::string Fixed(double v, int decimals) {
    char t[64];
    std::snprintf(t, sizeof t, "%.*f", decimals, v);
    return t;
}

// Three significant digits, with k/M for large values.
std::string Short(double v) {
    char t[64];
    if (!std::isfinite(v)) return "—";
    // Values from 100 up to 10000 keep all their whole digits: 1234 stays "1234", while 12345
    // becomes "12.3k" and 1500000 "1.5M".
    if (v >= 1e6) std::snprintf(t, sizeof t, "%.3gM", v / 1e6);
    else if (v >= 1e4) std::snprintf(t, sizeof t, "%.3gk", v / 1e3);
    else if (v >= 100) std::snprintf(t, sizeof t, "%.0f", v);
    else std::snprintf(t, sizeof t, "%.3g", v);
    return t;
}

std::string Px(double v) { return Fixed(v, 1); }

// Colours far apart for up to 30 algorithms; the same algorithm keeps its
// colour on every chart of the page.
const char* const kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2",
                                "#17becf", "#bcbd22", "#7f7f7f", "#393b79", "#ad494a", "#637939", "#e7ba52",
                                "#7b4173", "#3182bd", "#e6550d", "#31a354", "#756bb1", "#636363", "#843c39",
                                "#8ca252", "#bd9e39", "#a55194", "#6baed6", "#fd8d3c", "#74c476", "#9e9ac8",
                                "#969696", "#d6616b"};

std::map<std::string, std::string> Colours(const Experiment& e) {
    std::map<std::string, std::string> c;
    size_t k = 0;
    // The index wraps at the end of the palette, so a 31st algorithm shares the colour of the
    // first.
    for (const std::string& a : e.Algorithms()) c[a] = kPalette[k++ % (sizeof kPalette / sizeof kPalette[0])];
    return c;
}

// Marks of a log axis over [lo, hi]: 1, 2, 5 times powers of ten.
std::vector<double> LogMarks(double lo, double hi) {
    std::vector<double> marks;
    // d starts at the power of ten at or below lo. From 10 to 1000 the marks are 10, 20, 50, 100,
    // 200, 500 and 1000; the small tolerances keep the end marks when rounding puts them just
    // outside.
    for (double d = std::pow(10, std::floor(std::log10(lo))); d <= hi * 1.0001; d *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (d * m >= lo * 0.9999 && d * m <= hi * 1.0001) marks.push_back(d * m);
    return marks;
}

// One figure on a chart: y is on the line, lo and hi bound the band. A member that stays NaN is
// not drawn.
struct Point {
    double y = kNaN, lo = kNaN, hi = kNaN;
};
// name finds the colour and fills the tooltips; label, when not empty, replaces it in the legend.
struct Line {
    std::string name, label;
    std::vector<Point> points;  // one per x
};

// A chart over categorical x values (equally spaced: the swept values are
// usually a geometric series) on a log y axis; each line with its band.
std::string LineChart(const std::string& title, const std::string& xName, const std::vector<std::string>& xs,
                      const std::vector<Line>& lines, const std::map<std::string, std::string>& colours,
                      const std::string& unit) {
    // The range covers the bands as well as the lines, so that no band leaves the plot. hi stays 0
    // when no positive value is found, and the chart is then replaced by a sentence.
    double lo = std::numeric_limits<double>::max(), hi = 0;
    for (const Line& l : lines)
        for (const Point& p : l.points)
            for (double v : {p.y, p.lo, p.hi})
                if (v > 0) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
    std::string s = "<h3>" + Escape(title) + "</h3>\n";
    if (!(hi > 0)) return s + "<p class=\"meta\">No timed figure.</p>\n";
    // The axis runs over whole powers of ten: figures from 37 to 820 give 10 to 1000.
    lo = std::pow(10, std::floor(std::log10(lo)));
    hi = std::pow(10, std::ceil(std::log10(hi)));
    // When all figures are the same power of ten, lo equals hi and Y would divide by log10(1) = 0;
    // one more decade avoids that.
    if (hi <= lo) hi = lo * 10;
    // The plot spans 70 to 560 of the 820 pixels across, and the legend starts at 580. Past 18
    // lines the drawing grows taller by 16 for each line, which leaves room for legend rows 14
    // apart.
    const double left = 70, right = 560, top = 20, bottom = 300, legendX = 580;
    const double height = std::max(340.0, 40 + 16.0 * static_cast<double>(lines.size()));
    // Spreads the values evenly: three fall at 70, 315 and 560. A single value goes in the middle,
    // which also avoids dividing by zero.
    auto X = [&](size_t i) {
        return xs.size() < 2 ? (left + right) / 2 : left + (right - left) * static_cast<double>(i) / (xs.size() - 1);
    };
    // SVG's y grows downwards, so the lowest value sits at bottom. On an axis of 10 to 1000, the
    // value 100 lies halfway, at 300 - 280 * 1 / 2 = 160.
    auto Y = [&](double v) { return bottom - (bottom - top) * (std::log10(v) - std::log10(lo)) / std::log10(hi / lo); };
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"820\" height=\"" + Px(height) +
         "\" role=\"img\"><title>" + Escape(title) + "</title>\n";
    for (double m : LogMarks(lo, hi))
        s += "<line x1=\"" + Px(left) + "\" x2=\"" + Px(right) + "\" y1=\"" + Px(Y(m)) + "\" y2=\"" + Px(Y(m)) +
             "\" stroke=\"#ddd\"/><text x=\"" + Px(left - 6) + "\" y=\"" + Px(Y(m) + 4) +
             "\" text-anchor=\"end\" font-size=\"11\">" + Short(m) + "</text>\n";
    for (size_t i = 0; i < xs.size(); ++i)
        s += "<text x=\"" + Px(X(i)) + "\" y=\"" + Px(bottom + 16) + "\" text-anchor=\"middle\" font-size=\"11\">" +
             Escape(xs[i]) + "</text>\n";
    s += "<text x=\"" + Px((left + right) / 2) + "\" y=\"" + Px(bottom + 34) +
         "\" text-anchor=\"middle\" font-size=\"12\">" + Escape(xName) + "</text>\n";
    s += "<text x=\"14\" y=\"" + Px((top + bottom) / 2) + "\" font-size=\"12\" transform=\"rotate(-90 14 " +
         Px((top + bottom) / 2) + ")\" text-anchor=\"middle\">" + Escape(unit) + " (log)</text>\n";
    for (size_t k = 0; k < lines.size(); ++k) {
        const Line& l = lines[k];
        const std::string colour = colours.count(l.name) ? colours.at(l.name) : "#000";
        // The band: the least figures left to right, the greatest back.
        std::string band, path;
        std::vector<std::pair<double, double>> upper;
        for (size_t i = 0; i < l.points.size(); ++i) {
            const Point& p = l.points[i];
            // A point without both limits is left out of the band, as the logarithm in Y needs
            // positive values. PointOf sets no limits for Init time and memory, so those lines
            // have no band.
            if (p.lo > 0 && p.hi > 0) {
                band += (band.empty() ? "" : " ") + Px(X(i)) + "," + Px(Y(p.lo));
                upper.emplace_back(X(i), Y(p.hi));
            }
        }
        for (auto it = upper.rbegin(); it != upper.rend(); ++it) band += " " + Px(it->first) + "," + Px(it->second);
        // A single point encloses no area, so a band needs at least two.
        if (upper.size() >= 2)
            s += "<polygon points=\"" + band + "\" fill=\"" + colour + "\" fill-opacity=\"0.12\" stroke=\"none\"/>\n";
        for (size_t i = 0; i < l.points.size(); ++i) {
            const Point& p = l.points[i];
            if (!(p.y > 0)) continue;
            // Only the first drawn point moves the pen; the rest add segments, so the line runs
            // straight across a missing value instead of breaking there.
            path += (path.empty() ? "M" : " L") + Px(X(i)) + "," + Px(Y(p.y));
            s += "<circle cx=\"" + Px(X(i)) + "\" cy=\"" + Px(Y(p.y)) + "\" r=\"2.5\" fill=\"" + colour +
                 "\"><title>" + Escape(l.name + " at " + xName + " " + xs[i] + ": " + Short(p.y) + " " + unit) +
                 "</title></circle>\n";
        }
        if (!path.empty()) s += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.6\"/>\n";
        const double ly = top + 14.0 * static_cast<double>(k);
        s += "<rect x=\"" + Px(legendX) + "\" y=\"" + Px(ly - 8) + "\" width=\"10\" height=\"10\" fill=\"" + colour +
             "\"/><text x=\"" + Px(legendX + 14) + "\" y=\"" + Px(ly + 1) + "\" font-size=\"11\">" +
             Escape(l.label.empty() ? l.name : l.label) + "</text>\n";
    }
    return s + "</svg>\n";
}

// The distinct values of a parameter in the order the cells first give them.
std::vector<std::string> ValuesOf(const Experiment& e, const std::string& param) {
    std::vector<std::string> out;
    for (const Cell& c : e.cells) {
        // A linear search serves instead of a set, because the order found becomes the order on
        // the axis. The values are text and are not sorted as numbers.
        const auto it = c.params.find(param);
        if (it != c.params.end() && std::find(out.begin(), out.end(), it->second) == out.end())
            out.push_back(it->second);
    }
    return out;
}

// Returns the first cell whose parameters hold every pair in where, or null; parameters that where
// does not name are ignored. The pointer refers into e.cells, so it is valid only while that
// vector is unchanged.
const Cell* CellAt(const Experiment& e, const std::map<std::string, std::string>& where) {
    for (const Cell& c : e.cells) {
        bool all = true;
        for (const auto& [k, v] : where) {
            const auto it = c.params.find(k);
            all &= it != c.params.end() && it->second == v;
        }
        if (all) return &c;
    }
    return nullptr;
}

enum class What { kSpeed, kInit, kMemory };

// An algorithm that did not run gives an empty point. Speed also needs Timed, so a figure whose
// verification failed is not drawn there, whereas its Init time and memory still are.
Point PointOf(const Figure* f, What what) {
    Point p;
    if (f == nullptr || !f->state.empty()) return p;
    switch (what) {
        case What::kSpeed:
            if (!f->Timed()) return p;
            p.y = f->median;
            p.lo = f->min;
            p.hi = f->max;
            break;
        // Seconds become milliseconds. A missing init_time_s was read as 0, which the chart skips.
        case What::kInit: p.y = f->initS * 1000; break;
        case What::kMemory: p.y = f->memoryMB; break;
    }
    return p;
}

// Builds one line per algorithm along param, with the parameters in fixed held at their values.
// Each x gets a point, an empty one if the cell or figure is absent, because LineChart takes the x
// position from the point's index.
std::vector<Line> LinesOver(const Experiment& e, const std::string& param, const std::vector<std::string>& xs,
                            const std::map<std::string, std::string>& fixed, What what, bool fitGrowth) {
    std::vector<Line> lines;
    for (const std::string& a : e.Algorithms()) {
        Line l;
        l.name = a;
        std::vector<double> nx, ny;
        for (const std::string& x : xs) {
            std::map<std::string, std::string> where = fixed;
            where[param] = x;
            const Cell* c = CellAt(e, where);
            const Point p = PointOf(c != nullptr ? c->Find(a) : nullptr, what);
            l.points.push_back(p);
            // nx and ny serve only the fit. atof gives 0 for text that is no number, and
            // GrowthExponent skips such points as well as the NaN ones.
            nx.push_back(std::atof(x.c_str()));
            ny.push_back(p.y);
        }
        if (fitGrowth) {
            // Milliseconds instead of seconds leave the exponent alone, since a constant factor
            // only shifts the logarithms. Init times of 2 and 20 ms at 1000 and 10000 keys give
            // "n^1.00".
            const double g = experiment::GrowthExponent(nx, ny);
            l.label = a + (std::isfinite(g) ? std::string(what == What::kInit ? "  Init ~ n^" : "  memory ~ n^") +
                                                  Fixed(g, 2)
                                            : std::string());
        }
        lines.push_back(std::move(l));
    }
    return lines;
}

// Draws a grid with the first parameter down and the second across. It indexes both without a
// test, so it must be called only with two parameters, as the caller ensures.
std::string WinnerMap(const Experiment& e, const std::map<std::string, std::string>& colours) {
    const std::string& px = e.parameters[1];  // columns: the inner parameter
    const std::string& py = e.parameters[0];  // rows: the outer one
    const std::vector<std::string> xs = ValuesOf(e, px), ys = ValuesOf(e, py);
    const double cw = 120, ch = 44, left = 110, top = 30;
    std::string s = "<h3>Fastest algorithm that reports every occurrence, by " + Escape(py) + " and " + Escape(px) +
                    "</h3>\n<p class=\"meta\">Each cell: the winner, its lead over the runner-up (×), and its speed "
                    "relative to " +
                    (e.reference.empty() ? std::string("no reference (none ran)") : Escape(e.reference)) + ".</p>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Px(left + cw * xs.size() + 20) + "\" height=\"" +
         Px(top + ch * ys.size() + 30) + "\" role=\"img\"><title>winner map</title>\n";
    for (size_t i = 0; i < xs.size(); ++i)
        s += "<text x=\"" + Px(left + cw * (i + 0.5)) + "\" y=\"" + Px(top - 8) +
             "\" text-anchor=\"middle\" font-size=\"12\">" + Escape(px + " " + xs[i]) + "</text>\n";
    for (size_t j = 0; j < ys.size(); ++j) {
        s += "<text x=\"" + Px(left - 6) + "\" y=\"" + Px(top + ch * (j + 0.5) + 4) +
             "\" text-anchor=\"end\" font-size=\"12\">" + Escape(py + " " + ys[j]) + "</text>\n";
        for (size_t i = 0; i < xs.size(); ++i) {
            const Cell* c = CellAt(e, {{px, xs[i]}, {py, ys[j]}});
            // A combination with no cell gets an empty Winner and is drawn in grey, like a cell in
            // which no algorithm qualified.
            const experiment::Winner w = c != nullptr ? experiment::WinnerOf(e, *c) : experiment::Winner();
            // at finds an entry for any winner, because colours was made from all the figures of
            // the same experiment.
            const std::string fill = w.algorithm.empty() ? "#eee" : colours.at(w.algorithm);
            const double x = left + cw * i, y = top + ch * j;
            s += "<rect x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" width=\"" + Px(cw - 2) + "\" height=\"" + Px(ch - 2) +
                 "\" fill=\"" + fill + "\" fill-opacity=\"0.85\"/>\n";
            const std::string line1 = w.algorithm.empty() ? (c != nullptr && !c->error.empty() ? "not run" : "none")
                                                           : w.algorithm;
            std::string line2;
            if (!w.algorithm.empty()) {
                // A lead of 0 means there was no runner-up. Medians 300 and 200 with a reference
                // at 400 read "×1.50  0.75× ref".
                line2 = w.lead > 0 ? "×" + Fixed(w.lead, 2) : "alone";
                if (w.vsReference > 0) line2 += "  " + Fixed(w.vsReference, 2) + "× ref";
            }
            s += "<text x=\"" + Px(x + cw / 2) + "\" y=\"" + Px(y + 17) +
                 "\" text-anchor=\"middle\" font-size=\"12\" font-weight=\"bold\" fill=\"#fff\">" + Escape(line1) +
                 "</text>\n<text x=\"" + Px(x + cw / 2) + "\" y=\"" + Px(y + 33) +
                 "\" text-anchor=\"middle\" font-size=\"11\" fill=\"#fff\">" + Escape(line2) + "</text>\n";
        }
    }
    return s + "</svg>\n";
}

std::string RankingHtml(const Experiment& e) {
    std::string s = "<h2>Ranking</h2>\n<p class=\"meta\">Geometric mean, over the workloads each algorithm served, of "
                    "its median speed relative to " +
                    (e.reference.empty() ? std::string("the workload's fastest") : Escape(e.reference) + "'s") +
                    "; how many workloads it served, and on how many it was the fastest that reports every "
                    "occurrence.</p>\n<table>\n<tr><th>#</th><th>Algorithm</th><th>Geometric mean</th>"
                    "<th>Served</th><th>Fastest</th></tr>\n";
    // Counts only the algorithms that served a workload. Ranking puts the others last, so the
    // numbers run without gaps and the remaining rows show a dash.
    int k = 0;
    for (const experiment::Rank& r : experiment::Ranking(e))
        s += "<tr><td>" + (r.served > 0 ? std::to_string(++k) : std::string("—")) + "</td><td>" + Escape(r.algorithm) +
             (r.exact || r.algorithm == e.reference ? "" : " <small>(a subset)</small>") + "</td><td>" +
             (r.served > 0 ? Fixed(r.geomean, 3) : std::string("—")) + "</td><td>" + std::to_string(r.served) + "/" +
             std::to_string(e.cells.size()) + "</td><td>" + std::to_string(r.wins) + "</td></tr>\n";
    return s + "</table>\n";
}

std::string CellsHtml(const Experiment& e) {
    std::string s = "<h2>Workloads</h2>\n<table>\n<tr><th>Workload</th><th>Fastest</th><th>MB/s</th><th>Lead</th>"
                    "<th>vs reference</th><th>Refused or failed</th></tr>\n";
    for (const Cell& c : e.cells) {
        const experiment::Winner w = experiment::WinnerOf(e, c);
        // Starts from the cell's own error and adds each algorithm that was refused or failed its
        // check, separated by semicolons.
        std::string notes = c.error;
        for (const Figure& f : c.figures)
            if (!f.state.empty() || f.verification == "failed")
                notes += (notes.empty() ? "" : "; ") + f.algorithm + ": " +
                         (f.state.empty() ? std::string("check failed") : f.state);
        s += "<tr><td>" + Escape(c.name) + "</td><td>" + Escape(w.algorithm.empty() ? "—" : w.algorithm) +
             "</td><td>" + (w.median > 0 ? Short(w.median) : "—") + "</td><td>" +
             (w.lead > 0 ? "×" + Fixed(w.lead, 2) : "—") + "</td><td>" +
             (w.vsReference > 0 ? Fixed(w.vsReference, 2) : "—") + "</td><td>" + Escape(notes) + "</td></tr>\n";
    }
    return s + "</table>\n";
}

}  // namespace

std::string ExperimentReportHtml(const std::string& experimentJson, std::string& error) {
    Experiment e;
    if (!experiment::Parse(experimentJson, e, error)) return "";
    const auto colours = Colours(e);
    const std::string title = (e.kind == "suite" ? "Suite " : "Sweep ") + e.name;
    std::string h =
        "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
        "<title>Velmark — " +
        Escape(title) +
        "</title>\n<style>\nbody{font-family:sans-serif;margin:1.5em;color:#222}table{border-collapse:collapse;"
        "margin:.5em 0}td,th{border:1px solid #ccc;padding:.2em .6em;text-align:right}td:nth-child(2),th:nth-child(2)"
        "{text-align:left}.meta{color:#555;font-size:.9em}svg{display:block;margin:.4em 0 1.2em}\n</style>\n"
        "</head>\n<body>\n<h1>Velmark — " +
        Escape(title) + "</h1>\n<p class=\"meta\">" + std::to_string(e.cells.size()) + " workloads" +
        (e.parameters.empty() ? std::string() : ", swept: " + Escape([&] {
            std::string p;
            for (const std::string& x : e.parameters) p += (p.empty() ? "" : " × ") + x;
            return p;
        }())) +
        (e.reference.empty() ? std::string() : "; reference engine " + Escape(e.reference)) + ".</p>\n";
    if (e.kind == "suite") h += RankingHtml(e);
    h += CellsHtml(e);
    if (e.kind == "sweep" && !e.parameters.empty()) {
        h += "<h2>Speed</h2>\n";
        for (size_t k = 0; k < e.parameters.size(); ++k) {
            const std::string& p = e.parameters[k];
            const std::vector<std::string> xs = ValuesOf(e, p);
            if (e.parameters.size() == 1) {
                h += LineChart("Median speed against " + p + "; the band spans the least and greatest pass", p, xs,
                               LinesOver(e, p, xs, {}, What::kSpeed, false), colours, "MB/s");
                continue;
            }
            const std::string& other = e.parameters[1 - k];
            // One chart per value of the other parameter: a grid of 3 outer and 4 inner values
            // gives 4 charts along the outer parameter and 3 along the inner, 7 in all.
            for (const std::string& v : ValuesOf(e, other))
                h += LineChart("Median speed against " + p + " at " + other + " " + v, p, xs,
                               LinesOver(e, p, xs, {{other, v}}, What::kSpeed, false), colours, "MB/s");
        }
        const auto keyNum = std::find(e.parameters.begin(), e.parameters.end(), "key-num");
        if (keyNum != e.parameters.end()) {
            h += "<h2>Preprocessing against the key count</h2>\n";
            const std::vector<std::string> xs = ValuesOf(e, "key-num");
            // Holds what is fixed in each pair of charts. The single empty map means nothing is
            // fixed; with two parameters there is one map per value of the other, so 4 alphabets
            // give 4 pairs.
            std::vector<std::map<std::string, std::string>> fixes = {{}};
            if (e.parameters.size() == 2) {
                const std::string& other = e.parameters[keyNum == e.parameters.begin() ? 1 : 0];
                fixes.clear();
                for (const std::string& v : ValuesOf(e, other)) fixes.push_back({{other, v}});
            }
            for (const auto& fixed : fixes) {
                const std::string at = fixed.empty() ? "" : " at " + fixed.begin()->first + " " + fixed.begin()->second;
                h += LineChart("Init time against the key count" + at, "key-num", xs,
                               LinesOver(e, "key-num", xs, fixed, What::kInit, true), colours, "ms");
                h += LineChart("Memory (the Init figure) against the key count" + at, "key-num", xs,
                               LinesOver(e, "key-num", xs, fixed, What::kMemory, true), colours, "MB");
            }
        }
        if (e.parameters.size() == 2) h += WinnerMap(e, colours);
    }
    return h + "</body>\n</html>\n";
}
