// The one record of a test run that every output reads: the result list's
// rows, the charts' bars, the command line's table, CSV and JSON.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "harness/bench_params.h"
#include "harness/verification.h"

struct AlgorithmEntry;

// A pass whose reports failed their check, and how.
struct PassCheck {
    int pass = 0;  // 0-based
    verification::Tally tally;
};

// One algorithm's figures, as the result list shows them.
struct AlgorithmRun {
    AlgorithmId id = 0;
    std::string name;
    int patternNum = 0;
    double initTime = 0.0;     // seconds
    double speed = 0.0;        // MB/s over the average pass; 1000.0 when that is <= 1 ms
    long long memoryBytes = 0;  // what Init reported, uncapped
    double memoryMB = 0.0;      // memoryBytes / 1,048,576
    double measuredMB = -1.0;  // resident memory Init really added, MB; negative: unknown
    int matchCount = 0;        // matches of the first pass; 0 when there is no pass
    double bytesScanned = 0;   // each chunk once
    std::vector<double> scanTimesMs;  // one per pass
    std::string resultFile;    // the "gn_"/"xn_" file written for it; "" when it could not be written

    // The same passes on the nanosecond clock, and what CSV and JSON say of
    // them; all 0 without a timed pass.
    std::vector<long long> scanNs;
    double medianMBs = 0.0, minMBs = 0.0, maxMBs = 0.0;  // per-pass speeds, MB/s
    double rsdPct = 0.0;         // relative standard deviation of the pass times, percent
    int rank = 0;                // 1 for the run's fastest by median speed
    double relativeSpeed = 0.0;  // median speed / the fastest median of the run
    // How sure the median is (harness/statistics.h): its 95 % interval over
    // the passes' speeds, NaN ends with fewer than two timed passes; the
    // interval of median / the reference engine's median when one ran (NaN
    // otherwise, and for the reference itself); the passes whose speed the
    // median-absolute-deviation rule flags as outliers.
    double medianCiLo = std::numeric_limits<double>::quiet_NaN();
    double medianCiHi = std::numeric_limits<double>::quiet_NaN();
    double ratioCiLo = std::numeric_limits<double>::quiet_NaN();
    double ratioCiHi = std::numeric_limits<double>::quiet_NaN();
    int outlierPasses = 0;
    bool HasMedianCi() const { return medianCiLo == medianCiLo && medianCiHi == medianCiHi; }
    bool HasRatioCi() const { return ratioCiLo == ratioCiLo && ratioCiHi == ratioCiHi; }

    // An algorithm run in a process of its own (--isolate) that did not
    // finish: why, as its row shows it ("crashed: SIGSEGV", "timed out after
    // 60 s", "out of memory above 4096 MB", or its refusal); "" for a run that
    // finished. childFailed when the child crashed, timed out or ran out of
    // memory (the run then exits 4); the figures are 0.
    //
    // A refused algorithm (its keyword set outside what it needs, its
    // structures too large for the memory available, its Init failing) has
    // the state "refused: <reason>" and refused set; it ran nothing, and the
    // test goes on without it (the command line's rows; the desktop
    // application stops with its message instead).
    std::string state;
    bool childFailed = false;
    bool refused = false;
    // The reports checked against the exact occurrences, through the
    // algorithm's semantics (harness/verification.h): a tally per pass,
    // kept for the passes that failed only (the others are all 0), and the
    // worst figures over the passes. Unchecked when the runner did not
    // verify (--no-verify).
    bool checked = false;
    int checkedPasses = 0;                // passes that were checked
    std::vector<PassCheck> failedChecks;  // by pass, ascending
    verification::Tally worst;            // the greatest of each count over the passes
    int FailedPasses() const { return static_cast<int>(failedChecks.size()); }
    // The tally of pass j (all 0 for a pass that did not fail).
    verification::Tally PassTally(int j) const;
    // "ok", "failed" or "off".
    std::string VerificationStatus() const { return !checked ? "off" : failedChecks.empty() ? "ok" : "failed"; }
};

// The five columns of the result list.
inline constexpr std::array<const char*, 5> kResultColumns = {"算法", "预处理时间(s)", "匹配速度(MB/s)",
                                                              "内存用量(MB)", "匹配次数"};

// One row's texts: the name, then "%5.3f" of the time, speed and memory, and
// "%d" of the match count; for a run that did not finish, the name, its state
// and "-" for each figure.
std::array<std::string, 5> FormatRow(const AlgorithmRun& run);

// The figures of one runner entry: average scan time t = sum / passes; speed
// 1000.0 when t <= 0.001 s (or no pass), else bytes / t / 1,048,576. The
// statistics come from the nanosecond times: per-pass speeds (a pass of 0 ns
// is left out), their median, least and greatest, and the sample standard
// deviation of the times over their mean.
AlgorithmRun MakeAlgorithmRun(const AlgorithmEntry& entry);

// The MB/s of each timed pass (a pass of 0 ns is left out), in pass order.
std::vector<double> PassSpeeds(const AlgorithmRun& run);

// Ranks the runs by median speed (1 the fastest; runs without a timed pass
// and whole-text matchers, which search nothing, get 0), sets each one's
// speed relative to the fastest and, when a reference engine ran, the
// interval of each other ranked run's ratio to it.
void RankRuns(std::vector<AlgorithmRun>& runs);

struct RunRecord {
    std::string keyFile;
    std::string dataFile;
    bool correctness = true;
    int loops = 0;                         // passes asked for (performance test)
    int warmup = 0;                        // untimed passes before the timed ones
    double minTime = 0.0;                  // seconds of scan time asked for, 0: none
    bool cold = false;                     // the caches evicted before every timed pass
    bool interleave = false;               // the passes ran round-robin over the algorithms
    std::uint64_t seed = 0;                // of the rounds' order (when interleaved)
    std::vector<AlgorithmRun> runs;        // in running order
    bool completed = false;                // false after a failure or a stop ended the test early
    bool cancelled = false;                // the user stopped it: runs holds the algorithms that finished
    int planned = 0;                       // algorithms the test was to run
    std::string error;                     // the message that stopped it
    // "PATH: cause" of every result file that could not be written; the test
    // ran on, but it did not succeed.
    std::vector<std::string> outputErrors;
    BenchParams params;                    // the test's parameters, as the test read them
    std::string started, finished;         // local date and time, ISO 8601 with the UTC offset

    // Isolated algorithms that did not finish (a state in their row, a
    // refusal aside), those among them whose child crashed, timed out or ran
    // out of memory, and the algorithms that refused the keyword set.
    int Unfinished() const;
    int ChildFailures() const;
    int Refusals() const;

    // The bars of the two charts: names, MB/s and MB in running order.
    std::vector<std::string> BarNames() const;
    std::vector<double> SpeedValues() const;
    std::vector<double> MemValues() const;
};

// One line per pair of neighbours in rank order whose median intervals
// overlap ("rank uncertain: ..."): their order may be chance. Empty when
// every rank is clear.
std::vector<std::string> RankUncertainties(const RunRecord& record);

// The command line's sixth column, beside the result list's five.
inline constexpr const char* kVerificationColumn = "校验";
// Its columns after it: the median's 95 % interval, and that of the ratio to
// the reference engine (its name follows).
inline constexpr const char* kMedianCiColumn = "95% CI MB/s";
inline constexpr const char* kRatioCiColumn = "95% CI / ";

// Whether a run's reports failed their check.
bool AnyVerificationFailed(const RunRecord& record);

// What the 校验 column says of a run: "ok", the worst pass's missing/extra
// counts ("-3/+1", "~2" for reports out of order), or "off" when its
// reports were not checked.
std::string VerificationText(const AlgorithmRun& run);

// Terminal columns of a UTF-8 text: East Asian wide characters take two.
size_t DisplayWidth(const std::string& text);

// Rows as text, columns padded by display width and two spaces apart; the
// first column reads from the left, the others from the right.
std::string AlignedColumns(const std::vector<std::vector<std::string>>& rows);

// The result list as an aligned text table (header and one line per run),
// columns padded by display width so Chinese headers line up in a terminal.
// With verification, a sixth column "校验": "ok", or the worst pass's
// missing/extra counts ("-3/+1", "~2" for reports out of order), or "off";
// then the median's 95 % interval "[lo, hi]" ("-" without one) and, when a
// reference engine ran, that of the ratio to it.
std::string FormatResultTable(const RunRecord& record, bool withVerification = false);

// One record per algorithm: the five figures, the per-pass scan times in
// milliseconds, the bytes scanned, the key and data file names, then the
// per-pass nanosecond times and their statistics, the state of an unfinished
// run, then the verification (status, and the worst pass's missing, extra and
// misordered counts), then the median's interval, the ratio's interval (empty
// fields without one) and the outlier passes. The file is replaced only once it is complete. 1, or -1
// with *error (when given) set to "PATH: cause".
int WriteRunCsv(const RunRecord& record, const std::string& path, std::string* error = nullptr);
std::string RunCsv(const RunRecord& record);

// The JSON result file (harness/run_json.cpp): one object with the run's
// context ("velmark", "machine", "build", "workload", "settings") and its
// "results", one object per algorithm; schema/velmark-run.schema.json
// describes it. Written whole or not at all; 1, or -1 with *error (when given)
// set to "PATH: cause".
int WriteRunJson(const RunRecord& record, const std::string& path, std::string* error = nullptr);
std::string RunJson(const RunRecord& record);
// The same for the HTML report, without what the page does not read (each
// pass's tally and millisecond time): a fraction of the size for a long test.
std::string RunJsonForReport(const RunRecord& record);

// The present local date and time as ISO 8601 with the UTC offset.
std::string LocalTimestamp();
