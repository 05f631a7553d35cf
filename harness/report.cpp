// The HTML report. The page is plain HTML5 that is also well-formed XML
// (void elements closed, every text escaped), so a test can read it with an
// XML parser as well as in a browser. The log-scale switch is a checkbox and
// two CSS rules: no script runs.
#include "harness/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "harness/build_info.h"
#include "harness/run_compare.h"
#include "harness/run_json.h"
#include "harness/run_record.h"
#include "util/atomic_file.h"
#include "util/tool.h"
#include "util/xml_text.h"

using nlohmann::json;

namespace {

// Stands for "not known" in the rows and charts. Num gives it for a missing key and the formatters
// turn it into a dash. Comparisons with it are false, which is why conditions are written as !(x >
// 0) where NaN must be caught too.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kPalette[] = {"#3366cc", "#dc7633", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf"};
// Colours are taken modulo this count, so an eighth run shares the first one's colour.
constexpr size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];

// ---------------------------------------------------------------- texts

std::string Escape(const std::string& s) { return XmlEscape(s); }

std::string Fixed(double v, int decimals) {
    if (std::isnan(v)) return "—";
    // The rest of the buffer holds the sign, the point and the decimals, of which the callers ask
    // for 3 at most.
    char b[400];  // the largest double has 309 digits
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// A speed or a size with three or four significant digits; what would
// print as 0.000 without being 0 says so.
std::string Figure(double v) {
    if (std::isnan(v)) return "—";
    const double a = std::fabs(v);
    if (a == 0) return "0";
    // Below 0.0005 three decimals would round to 0.000. The sign is kept, so a small negative
    // value reads ">-0.001".
    if (a < 0.0005) return v > 0 ? "<0.001" : ">-0.001";
    // The decimals shrink as the value grows: 1.2346 gives "1.235", 12.346 gives "12.35", 123.46
    // gives "123.5" and 1234.6 gives "1235".
    return Fixed(v, a >= 1000 ? 0 : a >= 100 ? 1 : a >= 10 ? 2 : 3);
}

// An axis mark: short, with k, M, G for thousands, millions, billions.
std::string Mark(double v) {
    const double a = std::fabs(v);
    char b[64];
    // Tried from the largest unit down. A unit is taken from ten times its size, or for a whole
    // multiple of it, so that no digits are lost: 2000 gives "2k", 1500 stays "1500", 1500000
    // gives "1500k" and 25000000 gives "25M".
    const std::pair<double, const char*> units[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}};
    for (const auto& [size, unit] : units)
        if (a >= size * 10 || (a >= size && std::fmod(a, size) == 0)) {
            std::snprintf(b, sizeof b, "%g%s", v / size, unit);
            return b;
        }
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// A ratio with three significant digits, however small.
std::string Significant(double v) {
    if (std::isnan(v)) return "—";
    char b[64];
    std::snprintf(b, sizeof b, "%.3g", v);
    return b;
}

std::string Px(double v) { return Fixed(v, 1); }

// An interval's cell: "lo – hi" (speeds as Figure, ratios to three
// significant digits), or "—" without one.
std::string IntervalCell(double lo, double hi, bool ratio) {
    if (std::isnan(lo) || std::isnan(hi)) return "—";
    return ratio ? Significant(lo) + " – " + Significant(hi) : Figure(lo) + " – " + Figure(hi);
}

// ---------------------------------------------------------------- reading

const json& At(const json& j, const char* key) {
    // A missing key yields this shared null, which is no object either, so nested lookups such as
    // At(At(d, "machine"), "cpu") need no checks between the steps. Otherwise the reference points
    // into j and lives only as long as j does.
    static const json none;
    return j.is_object() && j.contains(key) ? j[key] : none;
}

double Num(const json& j, const char* key) {
    const json& v = At(j, key);
    // Integers are converted; a number written as a string counts as unknown.
    return v.is_number() ? v.get<double>() : kNaN;
}

std::string Str(const json& j, const char* key) {
    const json& v = At(j, key);
    if (v.is_string()) return v.get<std::string>();
    // Numbers and booleans come back as their JSON text, so 300000 gives "300000" and true gives
    // "true". Null, lists and objects give the same "" as a missing key.
    if (v.is_number() || v.is_boolean()) return v.dump();
    return "";
}

// One algorithm's figures as read from a result file. A figure the file lacks stays NaN and a
// missing rank stays 0. LoadRun also blanks median, min and max when passSpeeds is empty, so the
// charts and tables show no speed for a run without passes.
struct ResultRow {
    std::string name;
    double initS = kNaN, speed = kNaN, median = kNaN, min = kNaN, max = kNaN, rsd = kNaN;
    double relative = kNaN, memory = kNaN, measured = kNaN, matches = kNaN;
    int rank = 0;
    std::vector<double> passSpeeds;  // MB/s of every timed pass
    double ciLo = kNaN, ciHi = kNaN;            // the median's 95 % interval
    double ratioLo = kNaN, ratioHi = kNaN;      // that of its ratio to the reference engine
    double outliers = kNaN;                     // passes flagged as outliers
    std::string verification;        // "" when the file says nothing of it
    std::string state;               // why it did not run ("refused: ..."), or ""
};

// One loaded result file. byName holds indices, not pointers, because rows grows while it is
// filled and whole RunDocs move when their vector grows. A pointer from Find is good only while
// rows stays as it is.
struct RunDoc {
    std::string label;
    json doc;
    std::vector<ResultRow> rows;
    std::unordered_map<std::string, size_t> byName;  // the first row of each name
    // Looked up by hash: files of many rows set side by side stay linear.
    const ResultRow* Find(const std::string& name) const {
        const auto it = byName.find(name);
        return it == byName.end() ? nullptr : &rows[it->second];
    }
};

// The verification of one result, in the command line's words: "ok",
// "-3/+1" (the worst pass's missing/extra reports), "~2" (reports out of
// order), "off" (--no-verify), or "" when the file carries none (an older
// file).
std::string VerificationText(const json& r) {
    const json& v = At(r, "verification");
    if (v.is_string()) return v.get<std::string>();
    if (!v.is_object()) return "";
    // Looked at before the counts, so a check that was switched off is not reported as "ok" or as
    // a failure whatever counts stand beside it.
    if (Str(v, "status") == "off") return "off";
    const double missing = Num(v, "missing"), extra = Num(v, "extra"), order = Num(v, "misordered");
    // Without either count nothing is known. With only one of them the other is taken as 0.
    if (std::isnan(missing) && std::isnan(extra)) return "";
    const double m = std::isnan(missing) ? 0 : missing, e = std::isnan(extra) ? 0 : extra;
    const double o = std::isnan(order) ? 0 : order;
    if (m == 0 && e == 0 && o == 0) return "ok";
    // Missing 3, extra 1 and misordered 2 give "-3/+1 ~2"; misordered 2 alone gives "~2". The
    // leading blank is added only when the first part is there.
    std::string text = m != 0 || e != 0 ? "-" + Fixed(m, 0) + "/+" + Fixed(e, 0) : "";
    if (o != 0) text += (text.empty() ? "~" : " ~") + Fixed(o, 0);
    return text;
}

// Builds the document as the library's own parser does, but leaves out the
// values of the keys the page never reads (each pass's tally, the millisecond
// times): a file of a million passes takes a fraction of its size in memory.
// (The library's parser callback does the same, at a cost quadratic in the
// members of an array: it looks the parent over after every object.)
class SkippingSax {
public:
    // false turns off the parser's exceptions: bad JSON makes sax_parse return false, which
    // LoadRun turns into its message.
    explicit SkippingSax(json& root) : m_dom(root, false) {}
    // In this and the following handlers a skipped value answers true, which tells the parser to
    // go on, and || keeps it from reaching m_dom.
    bool null() { return Skip() || m_dom.null(); }
    bool boolean(bool v) { return Skip() || m_dom.boolean(v); }
    bool number_integer(json::number_integer_t v) { return Skip() || m_dom.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return Skip() || m_dom.number_unsigned(v); }
    bool number_float(json::number_float_t v, const std::string& s) { return Skip() || m_dom.number_float(v, s); }
    bool string(std::string& v) { return Skip() || m_dom.string(v); }
    bool binary(json::binary_t& v) { return Skip() || m_dom.binary(v); }
    bool start_object(std::size_t n) { return Open() || m_dom.start_object(n); }
    bool start_array(std::size_t n) { return Open() || m_dom.start_array(n); }
    bool end_object() { return Close() || m_dom.end_object(); }
    bool end_array() { return Close() || m_dom.end_array(); }
    bool key(std::string& k) {
        // A key inside a skipped value is dropped, and a skipped key itself is not forwarded, so
        // m_dom sees neither the name nor the value. For {"passes":[{"a":1}],"rank":2} the depth
        // goes 1, 2, 1, 0 and only "rank" with its 2 arrives. The names match at any nesting
        // level, not just within a result.
        if (m_depth > 0) return true;
        if (k == "passes" || k == "scan_times_ms") {
            m_next = true;
            return true;
        }
        return m_dom.key(k);
    }
    bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
        return m_dom.parse_error(at, token, e);
    }

private:
    // Whether a scalar is skipped: inside a skipped value, or the value itself.
    bool Skip() {
        if (m_depth > 0) return true;
        const bool skip = m_next;
        // The mark is used up by the one value that follows the key; left set, it would swallow
        // the next member's value as well.
        m_next = false;
        return skip;
    }
    bool Open() {
        if (m_depth > 0 || m_next) {
            // From here the depth alone says what is skipped, so the mark is cleared. Nested lists
            // and objects are counted too, so that the right closing bracket ends the skipping.
            ++m_depth;
            m_next = false;
            return true;
        }
        return false;
    }
    bool Close() {
        // At depth 0 the bracket closes something m_dom opened, so it must be forwarded. The
        // bracket that brings the depth back to 0 still belongs to the skipped value and is not.
        if (m_depth == 0) return false;
        --m_depth;
        return true;
    }

    // Builds into the root given to the constructor, which must outlive this object. The class
    // comes from the library's detail namespace, outside its public interface, so an upgrade of
    // the library can change it.
    nlohmann::detail::json_sax_dom_parser<json> m_dom;
    int m_depth = 0;      // nesting inside a skipped value
    bool m_next = false;  // the next value is skipped
};

// Parses one file and fills its rows in file order. On false, error starts with the run's label,
// and out may be partly filled and is not to be used.
bool LoadRun(const ReportRun& in, RunDoc& out, std::string& error) {
    out.label = in.label;
    out.doc = json();
    SkippingSax sax(out.doc);
    if (!json::sax_parse(in.jsonText, &sax)) {
        error = in.label + ": not JSON";
        return false;
    }
    // A layout this build does not know would be read wrong.
    const json& format = At(At(out.doc, "velmark"), "format");
    // A file without a format is accepted. The comparison is between JSON values, so the number
    // written as a string does not match.
    if (!format.is_null() && format != json(kRunJsonFormat)) {
        // The replace handler keeps dump from throwing on a string that is not valid UTF-8.
        error = in.label + ": a result file of format " + format.dump(-1, ' ', false, json::error_handler_t::replace) +
                ", but this velmark-cli reads format " + std::to_string(kRunJsonFormat);
        return false;
    }
    const json& results = At(out.doc, "results");
    if (!results.is_array()) {
        error = in.label + ": not a Velmark result file (no \"results\" list)";
        return false;
    }
    for (const json& r : results) {
        const std::string name = Str(r, "algorithm");
        // A name is required because the runs are matched by it and byName is keyed on it.
        if (!r.is_object() || name.empty()) {
            error = in.label + ": a result without an algorithm name";
            return false;
        }
        ResultRow row;
        row.name = name;
        row.initS = Num(r, "init_time_s");
        row.speed = Num(r, "speed_mb_s");
        row.median = Num(r, "median_mb_s");
        row.min = Num(r, "min_mb_s");
        row.max = Num(r, "max_mb_s");
        row.rsd = Num(r, "rsd_pct");
        row.relative = Num(r, "relative_speed");
        row.memory = Num(r, "memory_mb");
        row.measured = Num(r, "measured_mb");
        row.matches = Num(r, "matches");
        const double rank = Num(r, "rank");
        row.rank = std::isnan(rank) ? 0 : static_cast<int>(rank);
        const double bytes = Num(r, "bytes_scanned");
        const json& ns = At(r, "scan_ns");
        // Speed of each pass in MB/s with a MB of 1048576 bytes: 104857600 bytes in 50000000 ns
        // are 100 MB in 0.05 s, so 2000 MB/s. Times of 0 or less are left out, which avoids a
        // division by zero and also lowers the pass count shown.
        if (ns.is_array() && !std::isnan(bytes))
            for (const json& t : ns)
                if (t.is_number() && t.get<double>() > 0)
                    row.passSpeeds.push_back(bytes / (t.get<double>() * 1e-9) / 1048576);
        // A run without passes (no loops) has no speed to show.
        if (row.passSpeeds.empty()) row.median = row.min = row.max = kNaN;
        // Older files carry no intervals: the cells say "—".
        const json& ci = At(r, "median_ci_mb_s");
        // An interval is taken whole or not at all; half a pair would leave one end unknown, and
        // IntervalCell shows a dash for that anyway.
        if (ci.is_array() && ci.size() == 2 && ci[0].is_number() && ci[1].is_number()) {
            row.ciLo = ci[0].get<double>();
            row.ciHi = ci[1].get<double>();
        }
        const json& rc = At(r, "ratio_ci");
        if (rc.is_array() && rc.size() == 2 && rc[0].is_number() && rc[1].is_number()) {
            row.ratioLo = rc[0].get<double>();
            row.ratioHi = rc[1].get<double>();
        }
        row.outliers = Num(r, "outlier_passes");
        row.verification = VerificationText(r);
        row.state = Str(r, "state");
        // Must come before the push_back: the current size is the index the row is about to get,
        // and row.name is still there to copy. emplace leaves an existing entry alone, so of two
        // rows with one name Find gives the first, while the single-run table still lists both.
        out.byName.emplace(row.name, out.rows.size());
        out.rows.push_back(std::move(row));
    }
    return true;
}

// Loads the runs in the order given and stops at the first that fails. Success means at least one
// run, which the code after it relies on when it uses runs[0] without a check.
bool LoadRuns(const std::vector<ReportRun>& in, std::vector<RunDoc>& out, std::string& error) {
    out.clear();
    if (in.empty()) {
        error = "no run to report";
        return false;
    }
    for (const ReportRun& r : in) {
        // Filled in place, so the parsed document, which can be large, is not copied.
        out.emplace_back();
        if (!LoadRun(r, out.back(), error)) return false;
    }
    return true;
}

// Every algorithm of the runs, sorted by the first run's median speed
// (fastest first); those the first run lacks follow by the next run's, and
// those without any speed keep their order at the end.
std::vector<std::string> AlgorithmsBySpeed(const std::vector<RunDoc>& runs) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const RunDoc& r : runs)
        for (const ResultRow& row : r.rows)
            if (seen.insert(row.name).second) names.push_back(row.name);
    // The sort key is the first run that has a speed for the name, then the negated median. With A
    // at 100 and B at 300 in the first run and C at 900 in the second only, the keys are (0,-100),
    // (0,-300) and (1,-900), so the order is B, A, C.
    auto key = [&runs](const std::string& name) {
        for (size_t k = 0; k < runs.size(); ++k)
            if (const ResultRow* row = runs[k].Find(name); row != nullptr && !std::isnan(row->median))
                return std::make_pair(k, -row->median);
        return std::make_pair(runs.size(), 0.0);
    };
    // Each key found once: a sort of many names looks none up again.
    std::vector<std::pair<std::pair<size_t, double>, size_t>> keyed;
    keyed.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) keyed.push_back({key(names[i]), i});
    // Compares the keys only; the stable sort leaves names of equal key in the order they were
    // first seen.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    // Each index occurs once in keyed, so moving the name out of names is harmless.
    for (const auto& k : keyed) sorted.push_back(std::move(names[k.second]));
    return sorted;
}

// ---------------------------------------------------------------- charts

constexpr double kAxisLimit = 1e300;

// A horizontal axis, linear from 0 or logarithmic over whole decades.
struct Axis {
    bool log = false;
    double lo = 0, hi = 1;
    double left = 0, width = 1;

    // least: the lowest value a log axis reaches down to; less is drawn at
    // its left end (1 byte beside megabytes would stretch it for nothing).
    static Axis For(const std::vector<double>& values, bool log, double left, double width, double least = 0) {
        Axis a;
        a.log = log;
        a.left = left;
        a.width = width;
        // The range comes from positive, finite values alone: a zero has no place on a log axis,
        // and one infinity would flatten every bar.
        double top = 0, low = std::numeric_limits<double>::infinity();
        for (double v : values)
            if (std::isfinite(v) && v > 0) {
                top = std::max(top, v);
                low = std::min(low, std::max(v, least));
            }
        if (top <= 0) top = low = 1;
        // A file may hold any figure: the axis stays within what its own
        // ticks can reach without overflowing (values past it sit at its ends).
        top = std::min(top, kAxisLimit);
        // least can lift low above top, for instance when the values are about 0.0001 and least is
        // 0.001; the clamp brings it back down to top.
        low = std::clamp(low, 1 / kAxisLimit, top);
        if (log) {
            // Rounds outward to whole decades: values from 3 to 450 give an axis from 1 to 1000. A
            // single value of 100 would give 100 to 100, so the upper end is moved to 1000 to keep
            // X from dividing by zero.
            a.lo = std::pow(10.0, std::floor(std::log10(low)));
            a.hi = std::pow(10.0, std::ceil(std::log10(top)));
            if (a.hi <= a.lo) a.hi = a.lo * 10;
        } else {
            // Aims at about five steps and ends on a whole one: a top of 437 gives 87.4, rounded
            // up to a step of 100, and an axis from 0 to 500.
            const double step = NiceStep(top / 5);
            a.lo = 0;
            a.hi = std::ceil(top / step) * step;
        }
        return a;
    }

    // Rounds raw up to 1, 2, 5 or 10 times a power of ten: 23 is 2.3 times 10 and gives 50, 87.4
    // is 8.74 times 10 and gives 100. raw must be above 0 for the logarithm; Axis::For sees to
    // that by using 1 when no value is positive.
    static double NiceStep(double raw) {
        const double p = std::pow(10.0, std::floor(std::log10(raw)));
        const double f = raw / p;
        return (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * p;
    }

    // The x of v; values off a log axis (0 and below) sit at its left end.
    double X(double v) const {
        if (log) {
            if (!(v > 0)) return left;
            // The share of the decades covered: on an axis from 1 to 1000 the value 10 stands at
            // one third of the width.
            const double t = (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
            return left + std::clamp(t, 0.0, 1.0) * width;
        }
        return left + std::clamp((v - lo) / (hi - lo), 0.0, 1.0) * width;
    }

    std::vector<double> Ticks() const {
        std::vector<double> t;
        // Counted, not stepped until past hi: a step that no longer changes
        // a huge value would never get there.
        if (log) {
            // Rounded, not cut off: lo and hi come out of pow, and a quotient a hair under a whole
            // decade would lose the last tick.
            const int decades = static_cast<int>(std::lround(std::log10(hi / lo)));
            for (int k = 0; k <= decades; ++k) {
                const double d = lo * std::pow(10.0, k);
                t.push_back(d);
                // Short axes get marks at 2 and 5 in each decade, so 10 to 1000 shows 10, 20, 50,
                // 100, 200, 500 and 1000. On longer ones the texts would crowd. The test against
                // hi keeps the last decade from adding marks past the end.
                if (decades <= 2 && d * 2 < hi) t.push_back(d * 2);
                if (decades <= 2 && d * 5 < hi) t.push_back(d * 5);
            }
            std::sort(t.begin(), t.end());
        } else {
            // The step is found again from hi, which For made a multiple of its own step: a hi of
            // 500 gives a step of 100 and six ticks, 0 and 500 included.
            const double step = NiceStep(hi / 5);
            const long steps = std::lround(hi / step);
            for (long k = 0; k <= steps; ++k) t.push_back(static_cast<double>(k) * step);
        }
        return t;
    }
};

// The lists run parallel to the names of the chart. BarChart checks their lengths, so low, high
// and absent may stay empty. For a row without a value, absent chooses the word "absent" over
// "unknown".
struct Series {
    std::string label;
    std::string color;
    std::vector<double> values;   // per row; NaN: nothing known
    std::vector<double> low, high;  // optional whiskers per row (least and greatest pass)
    std::vector<bool> absent;       // per row: the run has no such algorithm
};

// In pixels. The names take 130 on the left and 96 on the right are kept for the value beside a
// full-length bar, which leaves 654 for the plot.
constexpr double kChartWidth = 880, kNameWidth = 130, kValueWidth = 96, kAxisHeight = 34, kLegendHeight = 24;

std::string Legend(const std::vector<Series>& series, double y) {
    std::string s;
    double x = kNameWidth;
    for (const Series& ser : series) {
        s += "<rect x=\"" + Px(x) + "\" y=\"" + Px(y - 10) + "\" width=\"12\" height=\"12\" fill=\"" + ser.color +
             "\"/><text x=\"" + Px(x + 17) + "\" y=\"" + Px(y) + "\">" + Escape(ser.label) + "</text>";
        // Text width cannot be measured here, so it is estimated at 7 pixels a byte, plus 30 for
        // the square and the gaps. A label with non-ASCII letters has more bytes than letters and
        // just gets a wider gap.
        x += 30 + 7.0 * static_cast<double>(ser.label.size());
    }
    return s;
}

std::string AxisLines(const Axis& axis, double top, double bottom, const std::string& unit) {
    std::string s;
    for (double t : axis.Ticks()) {
        const double x = axis.X(t);
        s += "<line class=\"grid\" x1=\"" + Px(x) + "\" y1=\"" + Px(top) + "\" x2=\"" + Px(x) + "\" y2=\"" +
             Px(bottom) + "\"/><text class=\"tick\" x=\"" + Px(x) + "\" y=\"" + Px(bottom + 14) + "\">" +
             Escape(Mark(t)) + "</text>";
    }
    // Right-aligned to the end of the axis and one line below the tick texts; kAxisHeight has to
    // leave room for both lines.
    s += "<text class=\"unit\" x=\"" + Px(axis.left + axis.width) + "\" y=\"" + Px(bottom + 29) + "\">" +
         Escape(unit) + (axis.log ? " (log scale)" : "") + "</text>";
    return s;
}

std::string SvgOpen(double height, const std::string& title) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" + Px(kChartWidth) + "\" height=\"" +
           Px(height) + "\" viewBox=\"0 0 " + Px(kChartWidth) + " " + Px(height) + "\" role=\"img\"><title>" +
           Escape(title) + "</title>";
}

// Horizontal bars, one band per name, one bar per series in it; the value
// stands right of its bar ("unknown" where there is none).
std::string BarChart(const std::vector<std::string>& names, const std::vector<Series>& series, bool log,
                     const std::string& unit, const std::string& title, double least = 0) {
    // The whisker ends count towards the range as well, otherwise a fastest pass beyond the
    // greatest median would be cut off at the edge. NaN entries do no harm, since Axis::For passes
    // over them.
    std::vector<double> all;
    for (const Series& s : series) {
        all.insert(all.end(), s.values.begin(), s.values.end());
        all.insert(all.end(), s.high.begin(), s.high.end());
        all.insert(all.end(), s.low.begin(), s.low.end());
    }
    const double top = series.size() > 1 ? kLegendHeight : 6;
    const double barHeight = series.size() > 1 ? 9 : 14;
    // Two series give a band of 2 * 9 + 8 = 26 pixels, a single one 14 + 8 = 22. The picture grows
    // with the number of names, so bars do not get thinner.
    const double band = barHeight * static_cast<double>(series.size()) + 8;
    const double plotBottom = top + band * static_cast<double>(names.size());
    const Axis axis = Axis::For(all, log, kNameWidth, kChartWidth - kNameWidth - kValueWidth, least);

    std::string s = SvgOpen(plotBottom + kAxisHeight, title);
    if (series.size() > 1) s += Legend(series, 16);
    // SVG paints in document order: the grid goes in before the bars so that it lies behind them.
    s += AxisLines(axis, top, plotBottom, unit);
    for (size_t i = 0; i < names.size(); ++i) {
        const double y0 = top + band * static_cast<double>(i);
        s += "<text class=\"name\" x=\"" + Px(kNameWidth - 6) + "\" y=\"" + Px(y0 + band / 2 + 4) + "\">" +
             Escape(names[i]) + "</text>";
        for (size_t k = 0; k < series.size(); ++k) {
            const Series& ser = series[k];
            const double v = i < ser.values.size() ? ser.values[i] : kNaN;
            const double y = y0 + 4 + barHeight * static_cast<double>(k);
            const std::string label = ser.label + " " + names[i] + ": ";
            if (std::isnan(v)) {
                const bool absent = i < ser.absent.size() && ser.absent[i];
                s += "<text class=\"value unknown\" x=\"" + Px(axis.left + 4) + "\" y=\"" + Px(y + barHeight - 2) +
                     "\">" + (absent ? "absent" : "unknown") + "</text>";
                continue;
            }
            const double x1 = axis.X(v);
            // At least half a pixel wide, so a zero, or a value at the left end of a log axis,
            // still leaves a mark that can carry its tooltip.
            s += "<rect x=\"" + Px(axis.left) + "\" y=\"" + Px(y) + "\" width=\"" + Px(std::max(x1 - axis.left, 0.5)) +
                 "\" height=\"" + Px(barHeight - 1) + "\" fill=\"" + ser.color + "\"><title>" +
                 Escape(label + Figure(v) + " " + unit) + "</title></rect>";
            double textX = x1 + 4;
            // Needs both ends: the comparison page fills low and high with NaN and so gets no
            // whiskers.
            if (i < ser.low.size() && i < ser.high.size() && std::isfinite(ser.low[i]) && std::isfinite(ser.high[i])) {
                const double a = axis.X(ser.low[i]), b = axis.X(ser.high[i]), m = y + (barHeight - 1) / 2;
                s += "<path class=\"whisker\" d=\"M" + Px(a) + " " + Px(m) + "H" + Px(b) + "M" + Px(a) + " " +
                     Px(m - 3) + "V" + Px(m + 3) + "M" + Px(b) + " " + Px(m - 3) + "V" + Px(m + 3) + "\"/>";
                // The whisker usually reaches beyond the bar; the value then moves to its right
                // end instead of being crossed by the line.
                textX = std::max(textX, b + 4);
            }
            s += "<text class=\"value\" x=\"" + Px(textX) + "\" y=\"" + Px(y + barHeight - 2) + "\">" +
                 Escape(Figure(v)) + "</text>";
        }
    }
    return s + "</svg>";
}

// At most this many algorithms in a chart.
constexpr size_t kMaxChartRows = 200;

// At most this many dots per algorithm and run: past it, a dot per pass would
// make the page as large as the passes are many.
constexpr size_t kMaxDots = 1000;

// The pass of rank p (0-based, slowest first) among kMaxDots spread evenly
// over n ranks.
size_t DotRank(size_t p, size_t n) { return n <= 1 ? 0 : p * (n - 1) / (kMaxDots - 1); }

// The speeds to draw: every pass's, in order, or past kMaxDots the passes at
// kMaxDots ranks spread evenly from the slowest to the fastest.
std::vector<double> PassDots(const std::vector<double>& speeds) {
    if (speeds.size() <= kMaxDots) return speeds;
    // Works on a copy: the caller's speeds stay in pass order.
    std::vector<double> sorted = speeds;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> dots;
    // For 5000 passes p = 0 picks rank 0, p = 1 rank 4999 / 999 = 5 and p = 999 rank 4999, so the
    // slowest and the fastest pass are both drawn.
    for (size_t p = 0; p < kMaxDots; ++p) dots.push_back(sorted[DotRank(p, sorted.size())]);
    return dots;
}

// One dot per timed pass (kMaxDots at most): a band per name, a line in it
// per run.
std::string PassChart(const std::vector<std::string>& names, const std::vector<RunDoc>& runs, bool log,
                      const std::string& title) {
    // Takes the passes of each row in the runs, also of algorithms cut from names, so the axis can
    // reach further than the dots drawn.
    std::vector<double> all;
    for (const RunDoc& r : runs)
        for (const ResultRow& row : r.rows) all.insert(all.end(), row.passSpeeds.begin(), row.passSpeeds.end());
    const double top = runs.size() > 1 ? kLegendHeight : 6;
    const double line = 14;
    const double band = line * static_cast<double>(runs.size()) + 8;
    const double plotBottom = top + band * static_cast<double>(names.size());
    const Axis axis = Axis::For(all, log, kNameWidth, kChartWidth - kNameWidth - kValueWidth);

    std::string s = SvgOpen(plotBottom + kAxisHeight, title);
    if (runs.size() > 1) {
        std::vector<Series> legend;
        for (size_t k = 0; k < runs.size(); ++k) legend.push_back({runs[k].label, kPalette[k % kPaletteSize], {}, {}, {}, {}});
        s += Legend(legend, 16);
    }
    s += AxisLines(axis, top, plotBottom, "MB/s per pass");
    for (size_t i = 0; i < names.size(); ++i) {
        const double y0 = top + band * static_cast<double>(i);
        s += "<text class=\"name\" x=\"" + Px(kNameWidth - 6) + "\" y=\"" + Px(y0 + band / 2 + 4) + "\">" +
             Escape(names[i]) + "</text>";
        if (i > 0) s += "<line class=\"band\" x1=\"0\" y1=\"" + Px(y0) + "\" x2=\"" + Px(kChartWidth) + "\" y2=\"" + Px(y0) + "\"/>";
        for (size_t k = 0; k < runs.size(); ++k) {
            const ResultRow* row = runs[k].Find(names[i]);
            // The line is left empty but keeps its place, since yc depends on k alone; the runs
            // below do not move up.
            if (row == nullptr) continue;
            const double yc = y0 + 4 + line * static_cast<double>(k) + line / 2;
            const std::vector<double> dots = PassDots(row->passSpeeds);
            // The full count, before thinning. PassDots keeps pass order up to kMaxDots and sorts
            // beyond it, so equal sizes mean p is a pass number, and unequal ones that it is only
            // a rank. The tooltip must not mix the two.
            const size_t passes = row->passSpeeds.size();
            // The offsets below are -3, -1.5, 0, 1.5 and 3 pixels in turn, which stays within the
            // 14-pixel line of a run.
            for (size_t p = 0; p < dots.size(); ++p) {
                // Passes spread a little up and down so equal speeds stay countable.
                const double dy = (static_cast<double>(p % 5) - 2) * 1.5;
                const std::string which = dots.size() == passes
                                              ? "pass " + std::to_string(p + 1)
                                              : "rank " + std::to_string(DotRank(p, passes) + 1) + " of " +
                                                    std::to_string(passes) + " passes";
                s += "<circle cx=\"" + Px(axis.X(dots[p])) + "\" cy=\"" + Px(yc + dy) + "\" r=\"2.6\" fill=\"" +
                     kPalette[k % kPaletteSize] + "\"><title>" +
                     Escape(runs[k].label + " " + names[i] + ", " + which + ": " + Figure(dots[p]) + " MB/s") +
                     "</title></circle>";
            }
            if (row->passSpeeds.empty())
                s += "<text class=\"value unknown\" x=\"" + Px(axis.left + 4) + "\" y=\"" + Px(yc + 4) +
                     "\">no timed pass</text>";
        }
    }
    return s + "</svg>";
}

// ---------------------------------------------------------------- tables

std::string ShortHash(const std::string& h) { return h.size() > 16 ? h.substr(0, 16) + "…" : h; }

std::string FileText(const json& f) {
    if (!f.is_object()) return "—";
    std::string t = Str(f, "path");
    const double bytes = Num(f, "bytes");
    if (!std::isnan(bytes)) t += ", " + Fixed(bytes, 0) + " bytes";
    const std::string sha = Str(f, "sha256");
    // A file entry without a hash is taken as one that could not be read. A missing entry never
    // gets here and shows a dash.
    t += sha.empty() ? ", unreadable" : ", sha256 " + ShortHash(sha);
    return t;
}

std::string OrDash(const std::string& s) { return s.empty() ? "—" : s; }

// The rows of the context table: what each run was, where and how.
std::vector<std::pair<std::string, std::vector<std::string>>> ContextRows(const std::vector<RunDoc>& runs) {
    std::vector<std::pair<std::string, std::vector<std::string>>> rows;
    // Adds one row with a cell for each run, in the order of runs, which is what keeps the cells
    // under the right heading. cell is auto because each lambda has its own type. An empty text
    // becomes a dash here, so the lambdas simply return "" for what a file lacks.
    auto add = [&rows, &runs](const std::string& head, auto cell) {
        std::vector<std::string> cells;
        for (const RunDoc& r : runs) cells.push_back(OrDash(cell(r.doc)));
        rows.emplace_back(head, cells);
    };
    add("Started", [](const json& d) { return Str(At(d, "velmark"), "started"); });
    add("Completed", [](const json& d) {
        const json& v = At(d, "velmark");
        const json& c = At(v, "completed");
        if (!c.is_boolean()) return std::string();
        // Comparing the JSON value with true is false for a missing key too, so a file without
        // "cancelled" reads plain "no".
        std::string t = c.get<bool>() ? "yes" : At(v, "cancelled") == true ? "no, stopped by the user" : "no";
        const std::string e = Str(v, "error");
        return e.empty() ? t : t + " (" + e + ")";
    });
    add("Velmark", [](const json& d) {
        const json& v = At(d, "velmark");
        const std::string commit = Str(v, "commit");
        return Str(v, "version") + (commit.empty() ? "" : ", commit " + commit);
    });
    add("Build", [](const json& d) {
        const json& b = At(d, "build");
        return Str(b, "type") + ", " + Str(b, "compiler") + " (" + Str(b, "compiler_version") + ")";
    });
    add("Flags", [](const json& d) { return Str(At(d, "build"), "flags"); });
    add("Processor", [](const json& d) { return Str(At(At(d, "machine"), "cpu"), "brand"); });
    add("Vendor, family/model/stepping", [](const json& d) {
        const json& c = At(At(d, "machine"), "cpu");
        return Str(c, "vendor") + ", " + OrDash(Str(c, "family")) + "/" + OrDash(Str(c, "model")) + "/" +
               OrDash(Str(c, "stepping"));
    });
    add("Logical processors", [](const json& d) { return Str(At(d, "machine"), "logical_processors"); });
    add("SIMD", [](const json& d) {
        const json& m = At(d, "machine");
        std::string t;
        if (At(m, "simd").is_array())
            for (const json& x : At(m, "simd")) t += (t.empty() ? "" : " ") + (x.is_string() ? x.get<std::string>() : "");
        return OrDash(t) + "; kernels take " + OrDash(Str(m, "simd_path"));
    });
    add("Memory", [](const json& d) {
        const double b = Num(At(d, "machine"), "memory_bytes");
        return std::isnan(b) ? std::string() : Fixed(b / (1024.0 * 1024 * 1024), 1) + " GiB";
    });
    add("Kernel", [](const json& d) { return Str(At(d, "machine"), "kernel"); });
    add("Test", [](const json& d) {
        const json& s = At(d, "settings");
        const std::string test = Str(s, "test");
        // Passes, warm-up and minimum time are shown for a performance test only; for another test
        // its name alone is given.
        if (test != "performance") return test;
        return test + ", " + Str(s, "loops") + " passes, " + Str(s, "warmup") + " warm-up, minimum time " +
               Str(s, "min_time_s") + " s";
    });
    add("Algorithms", [](const json& d) {
        std::string t;
        const json& a = At(At(d, "settings"), "algorithms");
        if (a.is_array())
            for (const json& x : a) t += (t.empty() ? "" : ", ") + (x.is_string() ? x.get<std::string>() : "");
        return t;
    });
    add("Data", [](const json& d) {
        const json& s = At(d, "settings");
        if (Str(s, "data") != "random") return Str(s, "data") + (Str(s, "data").empty() ? "" : " files");
        // Built up from whichever settings are there: a key_len of [4,16] adds " of 4-16 bytes",
        // and a pair that is missing or malformed is left out while the rest still reads as a
        // sentence.
        std::string t = "generated";
        if (!Str(s, "data_mode").empty()) t += " (" + Str(s, "data_mode") + ")";
        const json& kl = At(s, "key_len");
        const json& fl = At(s, "freq_len");
        t += ": " + Str(s, "key_num") + " keywords";
        if (kl.is_array() && kl.size() == 2) t += " of " + kl[0].dump() + "-" + kl[1].dump() + " bytes";
        if (fl.is_array() && fl.size() == 2)
            t += " (" + Str(s, "freq_ratio_pct") + "% of " + fl[0].dump() + "-" + fl[1].dump() + ")";
        return t + ", " + Str(s, "data_len_mb") + " MB, " + Str(s, "hit_ratio_pct") + "% planted";
    });
    add("Key file", [](const json& d) { return FileText(At(At(d, "workload"), "key_file")); });
    add("Data file", [](const json& d) { return FileText(At(At(d, "workload"), "data_file")); });
    add("Keywords", [](const json& d) {
        const json& k = At(At(d, "workload"), "keys");
        if (!k.is_object()) return std::string();
        return Str(k, "count") + ", length " + Str(k, "length_min") + " / " + Fixed(Num(k, "length_mean"), 1) +
               " / " + Str(k, "length_max") + " (least / mean / greatest), " + Str(k, "distinct_bytes") +
               " distinct bytes, alphabet " + Str(At(d, "workload"), "alphabet");
    });
    return rows;
}

std::string ContextTable(const std::vector<RunDoc>& runs) {
    std::string t = "<table class=\"context\"><thead><tr><th></th>";
    for (const RunDoc& r : runs) t += "<th>" + Escape(r.label) + "</th>";
    t += "</tr></thead><tbody>";
    // ContextRows returns plain text and the escaping happens here, so a new row must not escape
    // its own cells, or "&" would show as "&amp;".
    for (const auto& [head, cells] : ContextRows(runs)) {
        t += "<tr><th>" + Escape(head) + "</th>";
        for (const std::string& c : cells) t += "<td>" + Escape(c) + "</td>";
        t += "</tr>";
    }
    return t + "</tbody></table>";
}

std::string VerificationCell(const std::string& v) {
    // A check that was turned off and one the file does not mention look the same to the reader:
    // in neither case was the result confirmed.
    if (v.empty() || v == "off") return "<td class=\"unchecked\">not checked</td>";
    return std::string("<td class=\"") + (v == "ok" ? "ok" : "failed") + "\">" + Escape(v) + "</td>";
}

std::string ResultTable(const RunDoc& run) {
    std::string t =
        "<table class=\"results\"><thead><tr><th>Algorithm</th><th>Verification</th><th>Rank</th>"
        "<th>Median MB/s</th><th>Least–greatest MB/s</th><th>RSD %</th><th>Relative</th>"
        "<th>Speed MB/s (ms clock)</th><th>Init s</th><th>Memory MB (Init figure)</th>"
        "<th>Measured MB</th><th>Matches</th><th>Passes</th><th>Median 95% CI MB/s</th>"
        "<th>Ratio to reference, 95% CI</th><th>Outlier passes</th></tr></thead><tbody>";
    for (const ResultRow& r : run.rows) {
        // The colspan below is the 16 header columns less the name; a column added to the header
        // must be added to it and to the full row.
        if (!r.state.empty()) {
            // Nothing ran (a refusal, an isolated failure): the state says why.
            t += "<tr><th>" + Escape(r.name) + "</th><td class=\"state\" colspan=\"15\">" + Escape(r.state) +
                 "</td></tr>";
            continue;
        }
        // The cells follow the header's order by position alone. Zero means "none" for the rank
        // and the relative speed, so both show a dash there, and RSD is blanked when no pass was
        // timed.
        t += "<tr><th>" + Escape(r.name) + "</th>" + VerificationCell(r.verification) + "<td>" +
             (r.rank > 0 ? std::to_string(r.rank) : "—") + "</td><td>" + Figure(r.median) + "</td><td>" +
             Figure(r.min) + "–" + Figure(r.max) + "</td><td>" + Fixed(r.passSpeeds.empty() ? kNaN : r.rsd, 2) +
             "</td><td>" + Significant(r.relative > 0 ? r.relative : kNaN) + "</td><td>" + Fixed(r.speed, 3) +
             "</td><td>" + Fixed(r.initS, 3) + "</td><td>" + Fixed(r.memory, 3) + "</td><td>" +
             (std::isnan(r.measured) ? std::string("unknown") : Fixed(r.measured, 3)) + "</td><td>" +
             Fixed(r.matches, 0) + "</td><td>" + std::to_string(r.passSpeeds.size()) + "</td><td>" +
             IntervalCell(r.ciLo, r.ciHi, false) + "</td><td>" + IntervalCell(r.ratioLo, r.ratioHi, true) +
             "</td><td>" + Fixed(r.outliers, 0) + "</td></tr>";
    }
    return t + "</tbody></table>";
}

double Ratio(const ResultRow* a, const ResultRow* b) {
    // Also refuses NaN, which fails both comparisons, and a zero median, so the division cannot
    // give infinity from a missing speed.
    if (a == nullptr || b == nullptr || !(a->median > 0) || !(b->median > 0)) return kNaN;
    // b over a: medians of 100 and 120 give 1.2, so above 1 the second run is the faster one.
    return b->median / a->median;
}

std::string CompareResultTable(const std::vector<RunDoc>& runs, const std::vector<std::string>& names) {
    // The verification columns appear when at least one row of one run has something to say. The
    // header and the body both depend on this flag, or the cells would shift.
    bool verified = false;
    for (const RunDoc& r : runs)
        for (const ResultRow& row : r.rows) verified = verified || !row.verification.empty();
    std::string t = "<table class=\"results compare\"><thead><tr><th>Algorithm</th>";
    for (const RunDoc& r : runs) t += "<th>Median MB/s<br/>" + Escape(r.label) + "</th>";
    for (size_t k = 1; k < runs.size(); ++k)
        t += "<th>Ratio<br/>" + Escape(runs[k].label) + " / " + Escape(runs[0].label) + "</th>";
    if (verified)
        for (const RunDoc& r : runs) t += "<th>Verification<br/>" + Escape(r.label) + "</th>";
    t += "</tr></thead><tbody>";
    for (const std::string& name : names) {
        t += "<tr><th>" + Escape(name) + "</th>";
        for (const RunDoc& r : runs) {
            const ResultRow* row = r.Find(name);
            t += "<td>" + (row == nullptr ? std::string("absent") : Figure(row->median)) + "</td>";
        }
        const ResultRow* first = runs[0].Find(name);
        for (size_t k = 1; k < runs.size(); ++k) {
            const double ratio = Ratio(first, runs[k].Find(name));
            // Coloured from 5 % up or down, on the medians alone: 1.05 is green, 0.95 red, and
            // 1.03 stays plain. It says nothing of whether the difference stands out from the
            // noise; the intervals and p-values are in the text table.
            const char* cls = std::isnan(ratio) ? "" : ratio >= 1.05 ? " class=\"faster\"" : ratio <= 0.95 ? " class=\"slower\"" : "";
            t += std::string("<td") + cls + ">" + (std::isnan(ratio) ? "—" : Fixed(ratio, 3) + "×") + "</td>";
        }
        if (verified)
            for (const RunDoc& r : runs) {
                const ResultRow* row = r.Find(name);
                t += row == nullptr ? "<td>—</td>" : VerificationCell(row->verification);
            }
        t += "</tr>";
    }
    return t + "</tbody></table>";
}

// ---------------------------------------------------------------- page

constexpr const char* kStyle = R"(
body{font-family:"Liberation Sans",Arial,sans-serif;margin:24px;color:#222;background:#fff}
h1{font-size:22px;margin:0 0 4px} h2{font-size:17px;margin:28px 0 8px;border-bottom:1px solid #ccc}
p.meta{color:#666;margin:0 0 12px} p.note{background:#fff4e0;border-left:4px solid #dc7633;padding:6px 10px}
table{border-collapse:collapse;font-size:13px;margin:6px 0}
th,td{border:1px solid #ddd;padding:3px 8px;vertical-align:top}
thead th{background:#eef1f7;text-align:center} tbody th{text-align:left;background:#fafafa;white-space:nowrap}
table.results td{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
table.context td{max-width:520px;word-break:break-word} table.results td.state{text-align:left;color:#666}
td.ok{color:#1a7f37;text-align:center} td.failed{color:#fff;background:#c62828;text-align:center}
td.unchecked{color:#999;text-align:center} td.faster{color:#1a7f37} td.slower{color:#c62828}
figure{margin:10px 0 22px} figcaption{font-weight:bold;margin-bottom:4px}
svg.chart{font-size:12px;font-family:"Liberation Sans",Arial,sans-serif;background:#fff}
svg .name{text-anchor:end} svg .tick{text-anchor:middle;fill:#555;font-size:11px}
svg .unit{text-anchor:end;fill:#555;font-size:11px} svg .value{fill:#333;font-size:11px}
svg .unknown{fill:#999;font-style:italic} svg .grid{stroke:#e3e3e3} svg .band{stroke:#f0f0f0}
svg .whisker{stroke:#333;stroke-width:1;fill:none} svg circle{fill-opacity:0.65}
.scale-switch{margin:8px 0;font-size:14px}
div.histories{display:flex;flex-wrap:wrap;gap:6px 14px} svg.history .hname{font-weight:bold}
svg .trend{fill:none;stroke:#4472c4;stroke-width:1.5} svg circle.then{fill:#4472c4} svg circle.now{fill:#c62828;fill-opacity:1}
.log{display:none} #log-scale:checked ~ figure .lin{display:none} #log-scale:checked ~ figure .log{display:block}
)";

// Both drawings are in the page and the style rules show one of them. Those rules use
// "#log-scale:checked ~ figure", so a figure has to be a later sibling of the checkbox; wrapping
// it in another element would stop the switch.
std::string ChartFigure(const std::string& caption, const std::string& lin, const std::string& log) {
    return "<figure><figcaption>" + Escape(caption) + "</figcaption><div class=\"lin\">" + lin +
           "</div><div class=\"log\">" + log + "</div></figure>";
}

// One algorithm's median speed over the stored runs and this one (the
// last point, filled): a line over evenly spaced runs, its least and
// greatest value written beside it, each point's date, commit and speed in
// its tooltip.
std::string HistoryChart(const std::string& name, const std::vector<HistoryPoint>& before, double now,
                         const std::string& nowStarted) {
    constexpr double w = 280, h = 92, left = 8, right = 70, top = 22, bottom = 12;
    std::vector<HistoryPoint> points = before;
    // This run goes in last, so the range covers it and the loop below can tell it by its
    // position.
    points.push_back({nowStarted, "this run", now});
    double lo = points[0].medianMBs, hi = lo;
    for (const HistoryPoint& p : points) {
        lo = std::min(lo, p.medianMBs);
        hi = std::max(hi, p.medianMBs);
    }
    // A flat history is drawn across the middle, not on an edge.
    const double pad = hi > lo ? 0.0 : std::max(1.0, hi * 0.1);
    // Equal values would make yhi - ylo zero and Y divide by it. A steady 200 gets a pad of 20, an
    // axis from 180 to 220, and a line halfway up.
    const double ylo = lo - pad, yhi = hi + pad;
    auto X = [&](size_t k) {
        return left + (points.size() > 1 ? (w - left - right) * static_cast<double>(k) / static_cast<double>(points.size() - 1)
                                         : (w - left - right) / 2);
    };
    // SVG counts y downward, hence the 1 minus: in a history that varies, the greatest value lies
    // at 22 and the least at 92 - 12 = 80.
    auto Y = [&](double v) { return top + (h - top - bottom) * (1 - (v - ylo) / (yhi - ylo)); };
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart history\" width=\"" + Px(w) +
                    "\" height=\"" + Px(h) + "\" viewBox=\"0 0 " + Px(w) + " " + Px(h) + "\" role=\"img\"><title>" +
                    Escape(name + ": median MB/s over " + std::to_string(points.size()) + " runs") + "</title>";
    s += "<text x=\"" + Px(left) + "\" y=\"14\" class=\"hname\">" + Escape(name) + "</text>";
    s += "<text class=\"value\" x=\"" + Px(w - right + 8) + "\" y=\"" + Px(Y(hi) + 4) + "\">" +
         Escape(Figure(hi)) + "</text>";
    // On a flat history both texts would land on the same spot, so only one is written.
    if (hi > lo)
        s += "<text class=\"value\" x=\"" + Px(w - right + 8) + "\" y=\"" + Px(Y(lo) + 4) + "\">" +
             Escape(Figure(lo)) + "</text>";
    std::string line;
    for (size_t k = 0; k < points.size(); ++k) line += (k ? " " : "") + Px(X(k)) + "," + Px(Y(points[k].medianMBs));
    s += "<polyline class=\"trend\" points=\"" + line + "\"/>";
    for (size_t k = 0; k < points.size(); ++k) {
        const bool last = k + 1 == points.size();
        s += "<circle class=\"" + std::string(last ? "now" : "then") + "\" cx=\"" + Px(X(k)) + "\" cy=\"" +
             Px(Y(points[k].medianMBs)) + "\" r=\"" + (last ? "4" : "3") + "\"><title>" +
             Escape(points[k].started + " " + points[k].commit + ": " + Figure(points[k].medianMBs) + " MB/s") +
             "</title></circle>";
    }
    return s + "</svg>";
}

std::string HistorySection(const RunDoc& run, const ReportHistory& history) {
    std::string charts;
    size_t drawn = 0;
    for (const ResultRow& row : run.rows) {
        const auto it = history.byAlgorithm.find(row.name);
        // median == median is false for NaN alone, so a row without a speed is passed over; as a
        // point it would spoil the coordinates.
        if (it == history.byAlgorithm.end() || it->second.empty() || !(row.median == row.median)) continue;
        charts += HistoryChart(row.name, it->second, row.median, Str(At(run.doc, "velmark"), "started"));
        ++drawn;
    }
    // Without a chart the whole section goes, heading and explanation included.
    if (drawn == 0) return "";
    return "<h2 id=\"history\">History</h2><p class=\"meta\">Median speed (MB/s) of each algorithm in the earlier "
           "runs of this workload stored in " +
           Escape(history.source) +
           ", oldest first, evenly spaced; the filled point is this run. Runs on another machine or under another "
           "load are drawn alike: compare with --against to know whether a change is real.</p><div class=\"histories\">" +
           charts + "</div>";
}

// Builds the whole page from runs already loaded, of which there must be at least one. A single
// run gets the detailed table, whiskers and, if given, its history; several get ratios against the
// first run instead. The order by speed found here serves the comparison table, the speed chart
// and the pass chart.
std::string Page(const std::vector<RunDoc>& runs, const ReportHistory* history) {
    const bool compare = runs.size() > 1;
    const std::vector<std::string> names = AlgorithmsBySpeed(runs);
    const BuildInfo& b = VelmarkBuild();
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"/>"
                    "<meta name=\"viewport\" content=\"width=device-width\"/><title>Velmark report</title><style>";
    h += kStyle;
    h += "</style></head><body><h1>Velmark report</h1><p class=\"meta\">" +
         Escape(compare ? std::to_string(runs.size()) + " runs side by side, matched by algorithm; ratios against " +
                              runs[0].label
                        : runs[0].label) +
         ". Made by velmark-cli " + Escape(b.version) + " (commit " + Escape(b.commit) + ") at " +
         Escape(LocalTimestamp()) + ".</p>";

    // Speeds of different workloads are not comparable: say so.
    if (compare) {
        std::string first;
        bool differ = false;
        for (const RunDoc& r : runs) {
            // Two hashes in one text, so a difference in either file shows. Runs that both lack
            // the hashes give "/" and count as equal, so no note appears for them.
            const std::string sha = Str(At(At(r.doc, "workload"), "data_file"), "sha256") + "/" +
                                    Str(At(At(r.doc, "workload"), "key_file"), "sha256");
            // The address tells the first run from one that merely has the same content.
            if (&r == &runs[0]) first = sha;
            else differ = differ || sha != first;
        }
        if (differ)
            h += "<p class=\"note\">The runs did not read the same keyword and data files (their SHA-256 differ): "
                 "their speeds measure different work.</p>";
    }

    h += "<h2 id=\"context\">Settings, machine and build</h2>" + ContextTable(runs);
    h += "<h2 id=\"results\">Results</h2>";
    if (compare) {
        h += CompareResultTable(runs, names);
    } else {
        h += "<p class=\"meta\">Median, least and greatest speed, RSD (relative standard deviation of the pass "
             "times) and rank come from the nanosecond clock; the speed column is the millisecond figure of the "
             "table and the result files. Memory: the Init figure is each algorithm's own formula; measured is "
             "the resident memory Init really added.</p>" +
             ResultTable(runs[0]);
    }

    // The memory chart has its own order: the first series' values, largest
    // first (the Init figure of one run; the measured memory of several,
    // which is what differs between builds and machines).
    auto memOf = [&runs, compare](const std::string& n) {
        const ResultRow* row = runs[0].Find(n);
        const double v = row == nullptr ? kNaN : compare ? row->measured : row->memory;
        // Figures of 0 and more sort before -1, so in an order of largest first the unknown ones
        // come last.
        return std::isnan(v) ? -1.0 : v;
    };
    std::vector<std::pair<double, size_t>> byMemory;
    for (size_t i = 0; i < names.size(); ++i) byMemory.push_back({memOf(names[i]), i});
    // Stable, so algorithms of equal memory stay in order of speed.
    std::stable_sort(byMemory.begin(), byMemory.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> memNames;
    for (const auto& m : byMemory) memNames.push_back(names[m.second]);
    // The tables hold every algorithm; a chart of more bars than a page can
    // show would only make it too large to open: its first kMaxChartRows,
    // and its caption says so.
    std::string chartNote;
    std::vector<std::string> chartNames = names;
    if (names.size() > kMaxChartRows) {
        // Each list is cut after its own sorting: the memory chart shows the largest and the speed
        // chart the fastest, so the two may hold different algorithms.
        chartNames.resize(kMaxChartRows);
        memNames.resize(kMaxChartRows);
        chartNote = " — the first " + std::to_string(kMaxChartRows) + " of " + std::to_string(names.size()) +
                    " algorithms (the tables hold them all)";
    }
    std::vector<Series> speed, memory;
    for (size_t k = 0; k < runs.size(); ++k) {
        Series s{runs[k].label, kPalette[k % kPaletteSize], {}, {}, {}, {}};
        for (const std::string& n : chartNames) {
            const ResultRow* row = runs[k].Find(n);
            s.values.push_back(row != nullptr ? row->median : kNaN);
            // Whiskers belong to the single-run page. NaN is pushed instead of nothing so that the
            // lists stay parallel to the names.
            s.low.push_back(row != nullptr && !compare ? row->min : kNaN);
            s.high.push_back(row != nullptr && !compare ? row->max : kNaN);
            s.absent.push_back(row == nullptr);
        }
        speed.push_back(s);
        // One run gives two series, the Init figure and the measured memory, in the first two
        // colours. Several runs give one series each, of measured memory, in the colour the run
        // has in the other charts.
        Series m{compare ? runs[k].label : "Init figure", kPalette[k % kPaletteSize], {}, {}, {}, {}};
        Series measured{"measured", kPalette[1], {}, {}, {}, {}};
        for (const std::string& n : memNames) {
            const ResultRow* row = runs[k].Find(n);
            m.values.push_back(row == nullptr ? kNaN : compare ? row->measured : row->memory);
            measured.values.push_back(row != nullptr ? row->measured : kNaN);
            m.absent.push_back(row == nullptr);
        }
        memory.push_back(m);
        if (!compare) memory.push_back(measured);
    }
    // Speeds that span more than two decades (BF beside the automata, or a
    // matcher that reads almost nothing) open on the log axis.
    double fastest = 0, slowest = std::numeric_limits<double>::infinity();
    // Only positive values count, which leaves out NaN. Medians of 5 and 900 have a ratio of 180,
    // above 100, so the page opens on the log axis. If nothing is positive, fastest stays 0 and
    // the first test below keeps the division from deciding.
    for (const Series& ser : speed)
        for (double v : ser.values)
            if (v > 0) {
                fastest = std::max(fastest, v);
                slowest = std::min(slowest, v);
            }
    const bool logFirst = fastest > 0 && fastest / slowest > 100;
    const std::string speedTitle =
        (compare ? "Median speed per run (MB/s)" : "Median speed (MB/s); the whisker spans the least and greatest pass") +
        chartNote;
    const std::string memTitle = (compare ? "Measured resident memory Init added, per run (MB)"
                                          : "Memory: the Init figure and the measured resident memory Init added (MB)") +
                                 chartNote;
    // The checkbox has to come before the figures and beside them, because the style rules reach
    // only siblings that follow it.
    h += std::string("<h2 id=\"charts\">Charts</h2><input type=\"checkbox\" id=\"log-scale\"") +
         (logFirst ? " checked=\"checked\"" : "") + "/><label class=\"scale-switch\" for=\"log-scale\"> log scale</label>";
    h += ChartFigure(speedTitle, BarChart(chartNames, speed, false, "MB/s", speedTitle),
                     BarChart(chartNames, speed, true, "MB/s", speedTitle));
    h += ChartFigure(memTitle, BarChart(memNames, memory, false, "MB", memTitle),
                     BarChart(memNames, memory, true, "MB", memTitle, 0.001));
    // Looks at each row of the runs, so the caption can speak of thinned passes even if the
    // algorithm concerned was cut from the chart.
    bool many = false;
    for (const RunDoc& r : runs)
        for (const ResultRow& row : r.rows) many = many || row.passSpeeds.size() > kMaxDots;
    const std::string passTitle = many ? "Speed of the timed passes (MB/s), one dot each; of more than " +
                                             std::to_string(kMaxDots) + " passes, " + std::to_string(kMaxDots) +
                                             " spread evenly from the slowest to the fastest"
                                       : "Speed of every timed pass (MB/s), one dot each";
    h += ChartFigure(passTitle + chartNote, PassChart(chartNames, runs, false, passTitle + chartNote),
                     PassChart(chartNames, runs, true, passTitle + chartNote));
    if (history != nullptr && !compare) h += HistorySection(runs[0], *history);
    return h + "</body></html>\n";
}

}  // namespace

bool ReadRunFile(const std::string& path, std::string& text, std::string& error) {
    // Opened without blocking and read only when it is a regular file of
    // a sane size: a FIFO would hang the read, a device never end.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asks the open descriptor rather than the path, so the answer is about the very file read
    // below even if the name is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string problem = CTool::FileReadProblem(path.c_str());
        close(fd);
        error = path + ": " + (problem.empty() ? "not a regular file" : problem);
        return false;
    }
    if (st.st_size > kMaxRunFileBytes) {
        close(fd);
        error = path + ": " + std::to_string(st.st_size) + " bytes, more than the " +
                std::to_string(kMaxRunFileBytes / 1048576) + " MB a result file is read up to";
        return false;
    }
    try {
        text.assign(static_cast<size_t>(st.st_size), '\0');
    } catch (const std::bad_alloc&) {
        close(fd);
        error = path + ": out of memory";
        return false;
    }
    // A file that changes meanwhile is read as far as it goes, within the bound.
    size_t got = 0;
    // One read may return less than asked for, so the loop goes on until the buffer is full or the
    // file ends. An interrupted call is repeated. Bytes added after fstat are not read, since the
    // buffer keeps the size found then.
    while (got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Taken before close, which may change errno.
            error = path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    // Drops the zero bytes left at the end when the file turned out shorter than fstat said.
    text.resize(got);
    return true;
}

std::string RunReportHtml(const std::vector<ReportRun>& in, std::string& error, const ReportHistory* history) {
    std::vector<RunDoc> runs;
    // An empty string is the mark of failure here. Page's result starts with its doctype, so a
    // finished report cannot be mistaken for one.
    if (!LoadRuns(in, runs, error)) return "";
    return Page(runs, history);
}

// Returns 1, or -1 with error set. The report is written only after each input has been read and
// the whole page built, so a bad input leaves a report already at htmlPath as it was. The paths
// become the labels shown in the page.
int WriteRunReport(const std::vector<std::string>& jsonPaths, const std::string& htmlPath, std::string& error) {
    std::vector<ReportRun> runs;
    for (const std::string& p : jsonPaths) {
        ReportRun r;
        r.label = p;
        if (!ReadRunFile(p, r.jsonText, error)) return -1;
        runs.push_back(std::move(r));
    }
    const std::string html = RunReportHtml(runs, error);
    if (html.empty()) return -1;
    return WriteFileAtomic(htmlPath, html, &error) ? 1 : -1;
}

std::string TerminalSafe(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // Writes one byte as four characters, so ESC becomes \x1b; together with the terminator that
    // fits the 8 bytes.
    auto escape = [&out](unsigned char c) {
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02x", c);
        out += b;
    };
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) escape(c);  // C0 controls and DEL
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole UTF-8 sequence is kept, unless it is a C1 control (U+0080
        // to U+009F, which terminals obey as ESC sequences); a stray byte is
        // escaped.
        const size_t n = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // Bytes that cannot start a sequence, 0x80 to 0xC1 and from 0xF5 up, got a length of 0
        // above and fail here, and so does a sequence cut off by the end of the text. The length
        // test also keeps the loop below within s.
        bool whole = n > 0 && i + n <= s.size();
        for (size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        // The C1 controls are exactly C2 80 to C2 9F. For C2 9B the lead byte is escaped here and
        // 9B on the next turn as a stray byte, giving \xc2\x9b, while C3 A9 passes unchanged.
        if (whole && n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) whole = false;
        if (!whole) {
            escape(c);
            // Moves on by one byte only, so a valid character right after a broken lead byte is
            // still recognised.
            ++i;
            continue;
        }
        out.append(s, i, n);
        i += n;
    }
    return out;
}

namespace {

std::vector<SpeedSample> Samples(const RunDoc& run) {
    std::vector<SpeedSample> out;
    out.reserve(run.rows.size());
    for (const ResultRow& r : run.rows)
        if (r.state.empty()) out.push_back({r.name, r.passSpeeds});
    return out;
}

// The sha256 of a run's keyword or data file, "" when the file does not say.
std::string WorkloadSha(const RunDoc& run, const char* file) {
    return Str(At(At(run.doc, "workload"), file), "sha256");
}

// "" when every run read the keyword and data files of the first one, else
// what differs, naming both runs.
std::string WorkloadDifference(const std::vector<RunDoc>& runs) {
    auto shortSha = [](const std::string& sha) { return sha.empty() ? std::string("unknown") : sha.substr(0, 16); };
    // Each later run is held against the first and the first one that differs is reported, with
    // both files named if both differ. Two unknown hashes count as equal; a known one against an
    // unknown one counts as a difference and is written "unknown".
    for (size_t k = 1; k < runs.size(); ++k) {
        std::string differs;
        for (const auto& [file, words] : {std::pair{"key_file", "keyword file"}, std::pair{"data_file", "data file"}}) {
            const std::string a = WorkloadSha(runs[0], file), b = WorkloadSha(runs[k], file);
            if (a != b)
                differs += std::string(differs.empty() ? "" : "; ") + words + " sha256 " + shortSha(a) + " vs " +
                           shortSha(b);
        }
        if (!differs.empty())
            return runs[0].label + " and " + runs[k].label + " ran on different workloads (" + differs +
                   "): their speeds do not compare; --force compares them anyway";
    }
    return "";
}

// Lays out the comparison for the terminal: the name, one median for each run, then four columns
// for each run after the first. Three runs thus make 1 + 3 + 8 = 12 columns. Header and rows are
// filled by separate loops that must add the same number of cells in the same order.
std::string TextTable(const std::vector<RunDoc>& runs) {
    const std::vector<std::string> names = AlgorithmsBySpeed(runs);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> head = {"algorithm"};
    // Names and labels come from the files and the command line: nothing in
    // them may reach the terminal as a control sequence.
    for (size_t k = 0; k < runs.size(); ++k) head.push_back("MB/s [" + std::to_string(k + 1) + "]");
    // Each later run against the first: the ratio, its interval, the p-value
    // after the correction over the algorithms compared, and what it means.
    std::vector<std::unordered_map<std::string, SpeedComparison>> against(runs.size());
    const std::vector<SpeedSample> first = Samples(runs[0]);
    for (size_t k = 1; k < runs.size(); ++k) {
        const std::string tag = "[" + std::to_string(k + 1) + "]";
        for (const std::string& h : {tag + "/[1]", std::string("95% CI"), std::string("p (Holm)"), tag + " vs [1]"})
            head.push_back(h);
        // Kept by algorithm name, because the table's rows follow the order of speed and not the
        // order CompareSpeeds answers in.
        for (SpeedComparison& c : CompareSpeeds(first, Samples(runs[k]))) against[k].emplace(c.algorithm, c);
    }
    rows.push_back(head);
    for (const std::string& n : names) {
        std::vector<std::string> row = {TerminalSafe(n)};
        for (const RunDoc& r : runs) {
            const ResultRow* x = r.Find(n);
            row.push_back(x == nullptr ? "absent" : Figure(x->median));
        }
        for (size_t k = 1; k < runs.size(); ++k) {
            // The ratio comes from the medians stored in the files, while the interval and the
            // p-value beside it come from CompareSpeeds over the single passes.
            const double ratio = Ratio(runs[0].Find(n), runs[k].Find(n));
            row.push_back(std::isnan(ratio) ? "—" : Fixed(ratio, 3));
            const auto c = against[k].find(n);
            if (c == against[k].end()) {
                // Stands for the interval, the p-value and the verdict, so the row keeps its four
                // cells for this run and the columns after it stay aligned.
                row.insert(row.end(), {"—", "—", "—"});
                continue;
            }
            row.push_back(std::isnan(c->second.lo) ? "—" : "[" + Significant(c->second.lo) + "," + Significant(c->second.hi) + "]");
            row.push_back(Significant(c->second.adjustedP));
            row.push_back(c->second.label);
        }
        rows.push_back(row);
    }
    std::string out;
    // The headings carry only numbers; these lines in front of the table say which run each number
    // is.
    for (size_t k = 0; k < runs.size(); ++k) out += "[" + std::to_string(k + 1) + "] " + TerminalSafe(runs[k].label) + "\n";
    return out + AlignedColumns(rows);
}

}  // namespace

// Gives the table without looking at the workloads, so runs over different files are set side by
// side here without a refusal; CompareRuns and CompareRunSpeeds check first.
std::string CompareTable(const std::vector<ReportRun>& in, std::string& error) {
    std::vector<RunDoc> runs;
    if (!LoadRuns(in, runs, error)) return "";
    return TextTable(runs);
}

// Loads the files once and makes both the terminal table and the page from them. On false, table
// and html are left untouched.
bool CompareRuns(const std::vector<ReportRun>& in, std::string& table, std::string& html, std::string& error,
                 bool force) {
    std::vector<RunDoc> runs;
    if (!LoadRuns(in, runs, error)) return false;
    if (!force) {
        // Also empties error when the workloads agree. With force the check is skipped and error
        // stays as the caller passed it.
        error = WorkloadDifference(runs);
        if (!error.empty()) return false;
    }
    table = TextTable(runs);
    html = Page(runs, nullptr);
    return true;
}

bool CompareRunSpeeds(const ReportRun& before, const ReportRun& after, std::vector<SpeedComparison>& out,
                      std::string& error, bool force) {
    std::vector<RunDoc> runs;
    if (!LoadRuns({before, after}, runs, error)) return false;
    if (!force) {
        error = WorkloadDifference(runs);
        if (!error.empty()) return false;
    }
    // The earlier run goes first, as the baseline does in TextTable; swapping the two would turn
    // the direction of the comparison round.
    out = CompareSpeeds(Samples(runs[0]), Samples(runs[1]));
    return true;
}
