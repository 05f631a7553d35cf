// The HTML report: one self-contained page (inline CSS and SVG, no script,
// nothing fetched) made from JSON result files as RunJson writes them.
//
// One run: its settings, machine, build and workload; the result table with
// the verification column; horizontal bar charts of speed (median MB/s with
// the least and greatest pass) and memory (the Init figure and the measured
// resident memory), sorted, each drawn on a linear and on a log axis with a
// checkbox that shows one or the other; and the speed of every pass, one dot
// each. Several runs (other machines, other builds): their contexts side by
// side, the results matched by algorithm with each run's speed relative to
// the first one's, and the same charts with one colour per run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "harness/run_compare.h"

struct ReportRun {
    std::string label;     // how the page names the run: its file name, or "this run"
    std::string jsonText;  // the JSON result file's text
};

// One earlier run of an algorithm on the same workload, from the history.
struct HistoryPoint {
    std::string started;  // ISO 8601, as the run's JSON says it
    std::string commit;   // the build's
    double medianMBs = 0;
};
// The earlier runs of the page's workload, oldest first, by algorithm name,
// and where they are stored (named on the page).
struct ReportHistory {
    std::string source;
    std::map<std::string, std::vector<HistoryPoint>> byAlgorithm;
};

// The page, or "" with error set ("LABEL: cause") when a text is not a JSON
// result file, or one of a format this build does not read. With a history
// (a page of one run), each algorithm that has earlier runs gets a small
// chart of its median speed over them and this run.
std::string RunReportHtml(const std::vector<ReportRun>& runs, std::string& error,
                          const ReportHistory* history = nullptr);

// Reads each JSON file (labelled by its name) and writes the page to
// htmlPath. 1, or -1 with error set ("PATH: cause").
int WriteRunReport(const std::vector<std::string>& jsonPaths, const std::string& htmlPath, std::string& error);

// The page's text table of several runs for a terminal: algorithm, each
// run's median MB/s and, from the second run on, its ratio to the first,
// the ratio's 95 % interval, the Mann-Whitney p-value over the passes after
// Holm's correction over the algorithms compared, and "faster", "slower" or
// "~" (harness/run_compare.h); names and labels TerminalSafe. "" with error set when a text is not a JSON
// result file.
std::string CompareTable(const std::vector<ReportRun>& runs, std::string& error);

// Both of the above from one reading of the files (what --compare prints
// and writes). False with error set as they set it, or, unless force, when a
// run's keyword or data file (by their sha256) is not the first run's: the
// message names both runs and what differs.
bool CompareRuns(const std::vector<ReportRun>& runs, std::string& table, std::string& html, std::string& error,
                 bool force = true);

// The comparison of after against before (harness/run_compare.h), under the
// same rules as CompareRuns.
bool CompareRunSpeeds(const ReportRun& before, const ReportRun& after, std::vector<SpeedComparison>& out,
                      std::string& error, bool force = false);

// A text a file or a user gave, fit for a terminal: control bytes (C0, DEL,
// and the C1 controls of UTF-8) and bytes that are no UTF-8 are written as
// "\xNN"; the rest as it is.
std::string TerminalSafe(const std::string& text);

// The bytes a result file is read up to: a JSON file of a million passes of
// one algorithm is about 130 MB.
inline constexpr long long kMaxRunFileBytes = 512LL * 1048576;

// Reads a JSON result file whole into text. False, with error set to
// "PATH: cause", for a path that is no regular file (a FIFO or a device is
// never opened for a blocking read), a file larger than kMaxRunFileBytes or
// one that cannot be read.
bool ReadRunFile(const std::string& path, std::string& text, std::string& error);
