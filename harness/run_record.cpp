/*
 * Turns a runner's per-algorithm entry into the figures of an AlgorithmRun, ranks the runs against
 * each other, and renders a record as an aligned table, rank warnings and CSV. MakeAlgorithmRun
 * comes first, since RankRuns works from the pass times, bytes and median it stores;
 * RankUncertainties and the ratio intervals in the table and CSV then depend on what RankRuns
 * wrote into the same runs. A figure that is absent travels as a marker: NaN for an interval's
 * ends, rank 0, a negative measuredMB, or a non-empty state. The formatters turn those markers
 * into "-", empty fields, "unknown" or the state's text.
 */
#include "harness/run_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "harness/benchmark.h"
#include "harness/statistics.h"
#include "util/atomic_file.h"

namespace {

// The width of 5 pads no finite value, as "0.000" already fills it; lining up is left to Pad.
std::string Fmt3(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%5.3f", v);
    return b;
}

std::string Plain3(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

std::string Plain4(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.4f", v);
    return b;
}

// Counts in terminal columns, not bytes: "算法" takes 4, so a width of 6 adds two spaces. A text
// wider than the width comes back whole; without the comparison the unsigned subtraction would
// wrap to a huge fill.
std::string Pad(const std::string& s, size_t width, bool right) {
    const size_t w = DisplayWidth(s);
    const std::string fill(w < width ? width - w : 0, ' ');
    return right ? fill + s : s + fill;
}

// Quotes only a text holding a comma, a quote or a line break, and doubles the quotes inside it:
// a"b becomes "a""b".
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// std::round takes halves away from zero, so 2.5 ms prints as 3; "%.0f" alone would usually round
// it to the even 2.
std::string Ms(double ms) {
    char b[64];
    std::snprintf(b, sizeof b, "%.0f", std::round(ms));
    return b;
}

// An interval's end: one decimal from 100 on, else three significant
// digits, so that a slow algorithm's interval (or a small ratio) is not 0.
std::string End(double v, bool ratio) {
    // Large enough for "%.1f" of the greatest double, which has 309 digits before the point.
    char b[400];
    // A ratio keeps three significant digits at any size. For speeds, 0.01234 gives "0.0123" and
    // 1234.56 gives "1234.6".
    if (ratio || std::fabs(v) < 100) std::snprintf(b, sizeof b, "%.3g", v);
    else std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// "[lo, hi]" of speeds or of ratios, or "-" when there is no interval.
std::string IntervalText(double lo, double hi, bool ratio) {
    // NaN is the one value unequal to itself, so one NaN end is enough to mean that there is no
    // interval.
    if (!(lo == lo) || !(hi == hi)) return "-";
    return "[" + End(lo, ratio) + ", " + End(hi, ratio) + "]";
}

// An interval's two CSV fields, empty without one.
std::string CsvInterval(double lo, double hi) {
    // The lone comma separates two empty fields, so the columns after them keep their places.
    if (!(lo == lo) || !(hi == hi)) return ",";
    char b[128];
    std::snprintf(b, sizeof b, "%.4f,%.4f", lo, hi);
    return b;
}

// The reference engine among the runs with timed passes, or nullptr.
const AlgorithmRun* ReferenceRun(const std::vector<AlgorithmRun>& runs) {
    // The first match in running order wins. The pointer leads into the caller's vector and holds
    // only while that vector is not resized.
    for (const AlgorithmRun& r : runs) {
        const AlgorithmInfo* row = FindInfo(r.id);
        if (row != nullptr && row->reference && r.state.empty() && r.medianMBs > 0) return &r;
    }
    return nullptr;
}

// Byte counts are held as doubles; "%.0f" prints them without a fraction or an exponent.
std::string Bytes(double b) {
    char t[64];
    std::snprintf(t, sizeof t, "%.0f", b);
    return t;
}


}  // namespace

// Decodes each character from its lead byte and adds 1 or 2 columns. "算" is E7 AE 97, which gives
// U+7B97, inside 2E80 to A4CF, so it counts 2.
size_t DisplayWidth(const std::string& s) {
    size_t w = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        unsigned cp = c;
        size_t n = 1;
        // The length tests keep the reads inside the string when a sequence is cut off at its end.
        // A lead byte with no branch left, or a stray continuation byte, counts as one column and
        // advances by one byte, so the loop always ends.
        if (c >= 0xF0 && i + 3 < s.size()) {
            cp = ((c & 7u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            n = 4;
        } else if (c >= 0xE0 && i + 2 < s.size()) {
            cp = ((c & 0xFu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < s.size()) {
            cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            n = 2;
        }
        const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                          (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                          (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                          (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
        w += wide ? 2 : 1;
        i += n;
    }
    return w;
}

std::string AlignedColumns(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> width;
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) {
            // Rows may differ in length. As c rises by one from 0, a single push_back is enough to
            // reach it.
            if (width.size() <= c) width.push_back(0);
            width[c] = std::max(width[c], DisplayWidth(row[c]));
        }
    std::string out;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            // Cannot wrap below zero: width[c] is the greatest width over these same cells.
            const std::string fill(width[c] - DisplayWidth(row[c]), ' ');
            out += c == 0 ? row[c] + fill : "  " + fill + row[c];
        }
        out += "\n";
    }
    return out;
}

std::array<std::string, 5> FormatRow(const AlgorithmRun& run) {
    // The state stands in the init time's place, so the row still has five cells.
    if (!run.state.empty()) return {run.name, run.state, "-", "-", "-"};
    return {run.name, Fmt3(run.initTime), Fmt3(run.speed), Fmt3(run.memoryMB), std::to_string(run.matchCount)};
}

// Fills what one entry can tell by itself. Rank, relative speed and the ratio's interval need the
// other runs and stay at their defaults until RankRuns; state, refused and childFailed are not set
// here either.
AlgorithmRun MakeAlgorithmRun(const AlgorithmEntry& e) {
    AlgorithmRun r;
    r.id = e.id;
    r.name = e.name;
    r.patternNum = e.patternNum;
    r.initTime = e.initTime;
    double sum = 0;
    for (double t : e.scanTimes) sum += t;
    const double avg = e.scanTimes.empty() ? 0.0 : sum / static_cast<double>(e.scanTimes.size());
    // The limit also covers an entry without passes, whose average is 0, and so avoids dividing by
    // it. Otherwise 10,485,760 bytes in an average of 0.5 s give 20 MB/s.
    r.speed = avg <= 0.001 ? 1000.0 : e.bytesScanned / avg / 1048576;
    r.memoryBytes = e.memoryBytes;
    r.memoryMB = static_cast<double>(e.memoryBytes) / 1048576;
    // Any negative count becomes exactly -1.0, which CsvLine writes as "unknown"; a measured 0
    // stays a real figure.
    r.measuredMB = e.measuredBytes < 0 ? -1.0 : static_cast<double>(e.measuredBytes) / 1048576;
    // A performance test without passes has no first pass to count.
    r.matchCount = e.passSummaries.empty() ? 0 : static_cast<int>(e.passSummaries[0].reports);
    r.bytesScanned = e.bytesScanned;
    for (double t : e.scanTimes) r.scanTimesMs.push_back(t * 1000);
    r.scanNs = e.scanNs;
    std::vector<double> speeds;
    for (long long ns : e.scanNs)
        if (ns > 0) speeds.push_back(e.bytesScanned / (static_cast<double>(ns) * 1e-9) / 1048576);
    if (!speeds.empty()) {
        std::sort(speeds.begin(), speeds.end());
        const size_t n = speeds.size();
        // An even count takes the mean of the middle two: 10, 20, 30, 40 gives 25.
        r.medianMBs = n % 2 ? speeds[n / 2] : (speeds[n / 2 - 1] + speeds[n / 2]) / 2;
        r.minMBs = speeds.front();
        r.maxMBs = speeds.back();
    }
    // One pass says nothing of the spread: no interval rather than [x, x].
    const std::vector<double> inOrder = PassSpeeds(r);
    // PassSpeeds reads r.scanNs and r.bytesScanned, so both must be set by now. It leaves out
    // passes of 0 ns: two passes of which one took 0 ns give no interval.
    if (inOrder.size() > 1) {
        const stats::Interval ci = stats::MedianInterval(inOrder);
        r.medianCiLo = ci.lo;
        r.medianCiHi = ci.hi;
        r.outlierPasses = static_cast<int>(stats::MadOutliers(inOrder).size());
    }
    // The sample deviation divides by n - 1 and so needs two passes. Unlike the speeds, passes of
    // 0 ns count here. Times of 90 and 110 ns have mean 100 and deviation 14.14, so 14.1 percent.
    if (e.scanNs.size() > 1) {
        double mean = 0;
        for (long long ns : e.scanNs) mean += static_cast<double>(ns);
        mean /= static_cast<double>(e.scanNs.size());
        double squares = 0;
        for (long long ns : e.scanNs) squares += (static_cast<double>(ns) - mean) * (static_cast<double>(ns) - mean);
        const double sd = std::sqrt(squares / static_cast<double>(e.scanNs.size() - 1));
        r.rsdPct = mean > 0 ? 100.0 * sd / mean : 0.0;
    }
    r.checked = e.checked;
    r.checkedPasses = static_cast<int>(e.passChecks.size());
    for (size_t j = 0; j < e.passChecks.size(); ++j) {
        const verification::Tally& t = e.passChecks[j];
        // Each count takes its own maximum, so worst may match no single pass: one pass with 3
        // missing and another with 1 extra give 3 missing and 1 extra.
        r.worst.missing = std::max(r.worst.missing, t.missing);
        r.worst.extra = std::max(r.worst.extra, t.extra);
        r.worst.misordered = std::max(r.worst.misordered, t.misordered);
        // Appended in rising j, the order that PassTally's binary search relies on.
        if (!t.Ok()) r.failedChecks.push_back({static_cast<int>(j), t});
    }
    return r;
}

verification::Tally AlgorithmRun::PassTally(int j) const {
    // Finds the first failed pass not before j, then checks that it is j itself. With failures at
    // 2 and 5, asking for 3 lands on 5 and returns an empty tally, as does any j past the last
    // failure.
    const auto at = std::lower_bound(failedChecks.begin(), failedChecks.end(), j,
                                     [](const PassCheck& c, int pass) { return c.pass < pass; });
    return at != failedChecks.end() && at->pass == j ? at->tally : verification::Tally();
}

// 104,857,600 bytes in 500,000,000 ns give 200 MB/s. Once a pass of 0 ns is dropped, an index into
// the result is no longer the pass number.
std::vector<double> PassSpeeds(const AlgorithmRun& r) {
    std::vector<double> speeds;
    speeds.reserve(r.scanNs.size());
    for (long long ns : r.scanNs)
        if (ns > 0) speeds.push_back(r.bytesScanned / (static_cast<double>(ns) * 1e-9) / 1048576);
    return speeds;
}

void RankRuns(std::vector<AlgorithmRun>& runs) {
    std::vector<AlgorithmRun*> timed;
    // Points into runs itself, so the loop below may change fields but must not add, remove or
    // reorder elements. It also identifies the reference by address.
    const AlgorithmRun* reference = ReferenceRun(runs);
    const std::vector<double> referenceSpeeds = reference != nullptr ? PassSpeeds(*reference) : std::vector<double>();
    for (AlgorithmRun& r : runs) {
        // Cleared before any skip, so that a run left out of the ranking, or ranked by an earlier
        // call, keeps no old figures.
        r.rank = 0;
        r.relativeSpeed = 0.0;
        r.ratioCiLo = r.ratioCiHi = std::numeric_limits<double>::quiet_NaN();
        // A matcher that takes the whole text as one string (UrlMatch) does
        // not search it: its megabytes per second say how fast a text is
        // rejected, not how fast one is searched, and would put it first and
        // every searcher at a millionth of it.
        const AlgorithmInfo* row = FindInfo(r.id);
        if (row != nullptr && row->mapping == ReportMapping::WholeText) continue;
        if (r.medianMBs > 0) timed.push_back(&r);
        // Both sides need a spread; the reference against itself says nothing.
        const std::vector<double> speeds = PassSpeeds(r);
        if (reference != nullptr && &r != reference && speeds.size() > 1 && referenceSpeeds.size() > 1) {
            const stats::Interval ci = stats::RatioInterval(speeds, referenceSpeeds);
            r.ratioCiLo = ci.lo;
            r.ratioCiHi = ci.hi;
        }
    }
    // Equal speeds keep their running order.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const AlgorithmRun* a, const AlgorithmRun* b) { return a->medianMBs > b->medianMBs; });
    // Every median here is above 0, so the division is sound. Medians of 400, 200 and 100 get
    // ranks 1, 2, 3 and relative speeds 1, 0.5, 0.25; equal medians still get successive ranks.
    for (size_t k = 0; k < timed.size(); ++k) {
        timed[k]->rank = static_cast<int>(k) + 1;
        timed[k]->relativeSpeed = timed[k]->medianMBs / timed[0]->medianMBs;
    }
}

// Needs RankRuns to have run: with every rank at 0 the list is empty.
std::vector<std::string> RankUncertainties(const RunRecord& record) {
    std::vector<const AlgorithmRun*> ranked;
    for (const AlgorithmRun& r : record.runs)
        if (r.rank > 0 && r.state.empty()) ranked.push_back(&r);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const AlgorithmRun* a, const AlgorithmRun* b) { return a->rank < b->rank; });
    std::vector<std::string> lines;
    // Written as k + 1 < size because size - 1 would wrap when nothing is ranked.
    for (size_t k = 0; k + 1 < ranked.size(); ++k) {
        // As a ranks ahead of b, their intervals are apart only when a's low end lies above b's
        // high end. With a at [95, 110] and b at [90, 97], 95 is not above 97, so the pair is
        // reported; ends that just touch count as overlapping too.
        const AlgorithmRun& a = *ranked[k];
        const AlgorithmRun& b = *ranked[k + 1];
        // An algorithm without an interval (one pass) cannot be said to overlap.
        if (!a.HasMedianCi() || !b.HasMedianCi() || a.medianCiLo > b.medianCiHi) continue;
        lines.push_back("rank uncertain: " + a.name + " (#" + std::to_string(a.rank) + ", median 95% CI " +
                        IntervalText(a.medianCiLo, a.medianCiHi, false) + " MB/s) and " + b.name + " (#" +
                        std::to_string(b.rank) + ", " + IntervalText(b.medianCiLo, b.medianCiHi, false) +
                        " MB/s) overlap: their order may be chance");
    }
    return lines;
}

int RunRecord::Unfinished() const {
    int n = 0;
    // The conditional binds looser than ||, so a run adds 0 when it finished or was refused, and 1
    // otherwise.
    for (const AlgorithmRun& r : runs) n += r.state.empty() || r.refused ? 0 : 1;
    return n;
}

int RunRecord::Refusals() const {
    int n = 0;
    for (const AlgorithmRun& r : runs) n += r.refused ? 1 : 0;
    return n;
}

int RunRecord::ChildFailures() const {
    int n = 0;
    for (const AlgorithmRun& r : runs) n += r.childFailed ? 1 : 0;
    return n;
}

// This and the two value lists below add one item per run, unfinished ones included, so the same
// index means the same algorithm in all three.
std::vector<std::string> RunRecord::BarNames() const {
    std::vector<std::string> v;
    for (const auto& r : runs) v.push_back(r.name);
    return v;
}

std::vector<double> RunRecord::SpeedValues() const {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(r.speed);
    return v;
}

std::vector<double> RunRecord::MemValues() const {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(r.memoryMB);
    return v;
}

bool AnyVerificationFailed(const RunRecord& record) {
    for (const AlgorithmRun& r : record.runs)
        if (r.FailedPasses() > 0) return true;
    return false;
}

// An unchecked run says "off" so that its all-zero worst tally is not read as a pass.
std::string VerificationText(const AlgorithmRun& r) {
    return !r.checked ? "off" : verification::TallyText(r.worst);
}

std::string FormatResultTable(const RunRecord& record, bool withVerification) {
    // The command line adds the verification and how sure each median is;
    // the ratio's column only when a reference engine ran.
    const AlgorithmRun* reference = withVerification ? ReferenceRun(record.runs) : nullptr;
    // Every row is built with all eight cells; this count alone decides how many are measured and
    // printed. The ratio's column is last, so it can be dropped without moving the others.
    const size_t columns = !withVerification ? 5 : reference != nullptr ? 8 : 7;
    std::vector<std::array<std::string, 8>> rows;
    for (const auto& r : record.runs) {
        const std::array<std::string, 5> five = FormatRow(r);
        const std::string check = VerificationText(r);
        rows.push_back({five[0], five[1], five[2], five[3], five[4], check,
                        IntervalText(r.medianCiLo, r.medianCiHi, false), IntervalText(r.ratioCiLo, r.ratioCiHi, true)});
    }
    const std::array<std::string, 8> header = {
        kResultColumns[0], kResultColumns[1], kResultColumns[2], kResultColumns[3], kResultColumns[4],
        kVerificationColumn, kMedianCiColumn, reference != nullptr ? kRatioCiColumn + reference->name : ""};
    // A row that did not run (a refusal, an isolated failure) has no figures:
    // its state reads across their columns and sets none of their widths.
    std::array<size_t, 8> width{};
    for (size_t c = 0; c < columns; ++c) {
        width[c] = DisplayWidth(header[c]);
        // Names count for every run, since a row with a state still pads its name; its other cells
        // are left out of the widths.
        for (size_t k = 0; k < rows.size(); ++k)
            if (c == 0 || record.runs[k].state.empty()) width[c] = std::max(width[c], DisplayWidth(rows[k][c]));
    }
    auto line = [&](const std::array<std::string, 8>& cells) {
        std::string out;
        for (size_t c = 0; c < columns; ++c) {
            if (c > 0) out += "  ";
            // The name reads from the left, the figures line up on the right.
            out += Pad(cells[c], width[c], c > 0);
        }
        return out + "\n";
    };
    std::string out = line(header);
    // rows[k] belongs to record.runs[k], one row having been added per run. A row with a state
    // prints it once after the name, unpadded, in place of FormatRow's dashes and the verification
    // cells.
    for (size_t k = 0; k < rows.size(); ++k)
        out += record.runs[k].state.empty() ? line(rows[k])
                                            : Pad(rows[k][0], width[0], false) + "  " + record.runs[k].state + "\n";
    return out;
}

namespace {

// The names must stay in the order in which CsvLine joins its fields. A new column goes into both
// at the same position; each CsvInterval call there fills two of them.
const char kCsvHeader[] =
    "algorithm,init_time_s,speed_mb_s,memory_mb,matches,scan_times_ms,bytes_scanned,key_file,data_file,"
    "scan_ns,median_mb_s,min_mb_s,max_mb_s,rsd_pct,rank,relative_speed,measured_mb,state,"
    "verification,missing,extra,misordered,median_ci_lo_mb_s,median_ci_hi_mb_s,ratio_ci_lo,ratio_ci_hi,"
    "outlier_passes\n";

// One algorithm's line.
std::string CsvLine(const RunRecord& record, const AlgorithmRun& r) {
    // Semicolons keep all passes inside one field without quoting, as in 12;13;12.
    std::string times;
    for (size_t i = 0; i < r.scanTimesMs.size(); ++i) {
        if (i > 0) times += ';';
        times += Ms(r.scanTimesMs[i]);
    }
    std::string ns;
    for (size_t i = 0; i < r.scanNs.size(); ++i) {
        if (i > 0) ns += ';';
        ns += std::to_string(r.scanNs[i]);
    }
    // Names, file paths and the state are free text and may hold commas, so they go through
    // CsvField; the numbers are written bare.
    return CsvField(r.name) + "," + Plain3(r.initTime) + "," + Plain3(r.speed) + "," + Plain3(r.memoryMB) + "," +
           std::to_string(r.matchCount) + "," + times + "," + Bytes(r.bytesScanned) + "," +
           CsvField(record.keyFile) + "," + CsvField(record.dataFile) + "," + ns + "," + Plain3(r.medianMBs) +
           "," + Plain3(r.minMBs) + "," + Plain3(r.maxMBs) + "," + Plain3(r.rsdPct) + "," +
           std::to_string(r.rank) + "," + Plain4(r.relativeSpeed) + "," +
           (r.measuredMB < 0 ? std::string("unknown") : Plain3(r.measuredMB)) + "," + CsvField(r.state) + "," +
           r.VerificationStatus() + "," + std::to_string(r.worst.missing) + "," + std::to_string(r.worst.extra) +
           "," + std::to_string(r.worst.misordered) + "," + CsvInterval(r.medianCiLo, r.medianCiHi) + "," +
           CsvInterval(r.ratioCiLo, r.ratioCiHi) + "," + std::to_string(r.outlierPasses) + "\n";
}

}  // namespace

// Builds the whole text in memory from the same header and lines that WriteRunCsv writes one by
// one.
std::string RunCsv(const RunRecord& record) {
    std::string out = kCsvHeader;
    for (const auto& r : record.runs) out += CsvLine(record, r);
    return out;
}

int WriteRunCsv(const RunRecord& record, const std::string& path, std::string* error) {
    // A line at a time: the per-pass columns of a long test are megabytes
    // an algorithm.
    CAtomicFile file;
    std::string why;
    // Building a line can run out of memory on a long test; the handler drops the unfinished file
    // and reports -1 like any other failure.
    try {
        if (file.Open(path)) {
            bool ok = file.Write(kCsvHeader);
            // A failed write stops the building of further lines; the result returned rests on
            // Commit.
            for (size_t k = 0; ok && k < record.runs.size(); ++k) ok = file.Write(CsvLine(record, record.runs[k]));
            if (file.Commit()) return 1;
        }
        // Reached when the file could not be opened as well as when it could not be committed.
        why = file.Error();
    } catch (const std::bad_alloc&) {
        file.Abandon();
        why = path + ": out of memory";
    }
    if (error != nullptr) *error = why;
    return -1;
}
