/*
 * Keeps finished test runs in a history database and answers from it: a listing of the stored
 * runs, a verdict on a new run against an old one, and the earlier medians a report shows. Runs
 * belong together when their workload matches, a key built from the SHA-256 of the keyword and
 * data files. A finished run is serialized to JSON, appended, and only then compared if asked.
 * Functions that run a command return its exit status, while the report's lookup returns false and
 * lets the report go on without history.
 */
#include "harness/cli_history.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>

#include "harness/cli.h"
#include "harness/history_db.h"
#include "harness/report.h"
#include "harness/run_json.h"
#include "harness/statistics.h"
#include "util/drive_paths.h"

namespace {

// Messages carry paths and text read back from the database, so they pass through TerminalSafe
// here once and callers hand over raw strings. They go to stderr, apart from the tables on stdout.
void Warn(const std::string& text) { std::fprintf(stderr, "velmark-cli: %s\n", TerminalSafe(text).c_str()); }

// A commit of fewer than 12 characters, even an empty one, comes back whole, since substr from
// position 0 does not throw.
std::string Short(const std::string& commit) { return commit.substr(0, 12); }

// One decimal, so 1234.56 becomes "1234.6". snprintf cuts an extremely large value to fit the
// buffer instead of overrunning it.
std::string Mbs(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

}  // namespace

void DefineHistoryOptions(CLI::App& app, CliOptions& o) {
    app.add_option_function<std::string>(
           "--db",
           [&o](const std::string& v) {
               // An empty o.db stands for "not given" and selects the default path, so an explicit
               // empty value must be refused here or it would silently mean the default.
               if (v.empty()) throw CLI::ValidationError("--db needs a file name");
               o.db = v;
           },
           "the history database (default ROOT/velmark.db); every\ntest that completes is appended to it")
        ->type_name("PATH");
    // disable_flag_override refuses a value attached to the flag, such as --no-db=false.
    app.add_flag_callback("--no-db", [&o] { o.noDb = true; }, "do not record this test in the history")
        ->disable_flag_override();
    app.add_flag_callback("--history", [&o] { o.history = true; },
                          "list the stored runs of the present workload\n(keyword and data files) per algorithm, "
                          "with --algs\nthose only; no test is run")
        ->disable_flag_override();
    app.add_option_function<std::string>(
           "--against",
           [&o](const std::string& v) {
               // Later code tests o.against.empty() to see whether a comparison was requested, so
               // an empty value would drop the request without a word.
               if (v.empty()) throw CLI::ValidationError("--against needs last, a commit or a run id");
               o.against = v;
           },
           "compare this test with a stored run of its workload:\nper algorithm the ratio, its 95% interval, "
           "the\nMann-Whitney p-value (Holm) and faster/slower/~;\nexit status 5 when one is slower")
        ->type_name("last|COMMIT|RUN-ID");
    app.add_flag_callback("--force", [&o] { o.force = true; },
                          "compare runs of different keyword or data files\n(--compare, --against)")
        ->disable_flag_override();
}

// Returns the first conflict found, or an empty string when the history options fit together.
std::string HistoryUsageError(const CliOptions& o) {
    if (o.noDb && !o.db.empty()) return "--no-db and --db PATH do not go together";
    if (o.noDb && !o.against.empty()) return "--against reads the history, which --no-db leaves aside";
    if (o.noDb && o.history) return "--history reads the history, which --no-db leaves aside";
    if (o.history && !o.against.empty()) return "--history runs no test, so there is nothing to set --against";
    // History and against together have already been turned away above, so at most one is set here
    // and the message names the right one.
    if (!o.compare.empty() && (o.history || !o.against.empty()))
        return std::string(o.history ? "--history" : "--against") + " and --compare do not go together";
    return "";
}

std::string HistoryDbPath(const CliOptions& o) {
    return o.db.empty() ? (std::filesystem::path(DriveRoot()) / "velmark.db").string() : o.db;
}

// Lays the options over fresh parameters and hashes the files those select, the random pair or the
// named ones. The result has the form "keyhash:datahash", and is empty if either hash is, so half
// a key is never looked up.
std::string CurrentWorkload(const CliOptions& o) {
    BenchParams params;
    ApplyCliOptions(o, params);
    const std::string keys = FileSha256(params.m_bRandom ? RandKeysPath() : params.m_keyFile);
    const std::string data = FileSha256(params.m_bRandom ? RandDataPath() : params.m_dataFile);
    return keys.empty() || data.empty() ? "" : keys + ":" + data;
}

int HistoryMain(const CliOptions& o) {
    const std::string path = HistoryDbPath(o);
    std::error_code ec;
    // With the error_code overload a file system error does not throw; it counts as a missing file
    // and ends in the same message.
    if (!std::filesystem::exists(path, ec)) {
        Warn("no history yet: " + path + " does not exist");
        return 1;
    }
    const std::string workload = CurrentWorkload(o);
    if (workload.empty()) {
        Warn("the keyword or data file of the present settings cannot be read: no workload to look up");
        return 1;
    }
    HistoryDb db;
    std::string error;
    std::vector<HistoryDb::Run> runs;
    // The comma expression stores the list first and then tests error, because an empty list is a
    // valid answer and is handled separately below. RunsOf is not reached when Open fails.
    if (!db.Open(path, error) || (runs = db.RunsOf(workload, error), !error.empty())) {
        Warn(error);
        return 1;
    }
    if (runs.empty()) {
        Warn("no run of the present keyword and data files is stored in " + path);
        return 1;
    }
    // With --algs the rows follow the order of the given ids; otherwise algorithms appear in the
    // order they are first met in the stored runs, each once.
    std::vector<std::string> names;
    if (o.algsGiven)
        for (AlgorithmId id : o.algIds) names.push_back(GetAlgorithmName(id));
    else
        for (const HistoryDb::Run& run : runs)
            for (const HistoryDb::Result& r : run.results)
                if (std::find(names.begin(), names.end(), r.algorithm) == names.end()) names.push_back(r.algorithm);
    std::vector<std::vector<std::string>> rows = {{"algorithm", "run", "started", "commit", "median MB/s", "校验"}};
    for (const std::string& name : names) {
        std::vector<double> medians;
        for (const HistoryDb::Run& run : runs)
            for (const HistoryDb::Result& r : run.results) {
                // Results with a non-empty state are left out. Writing !(x > 0) also drops a NaN
                // median, which x <= 0 would let through.
                if (r.algorithm != name || !r.state.empty() || !(r.medianMBs > 0)) continue;
                medians.push_back(r.medianMBs);
                rows.push_back({TerminalSafe(name), std::to_string(run.id), TerminalSafe(run.started),
                                TerminalSafe(Short(run.commit)), Mbs(r.medianMBs), r.verification});
            }
        if (medians.empty()) continue;
        // The closing row is the median of the runs' medians: 100, 110 and 400 give "3 runs" and
        // 110.0, so one outlying run hardly moves it.
        rows.push_back({TerminalSafe(name), "all", std::to_string(medians.size()) + " runs", "",
                        Mbs(stats::Median(medians)), ""});
    }
    std::fputs(("Stored runs of this workload in " + TerminalSafe(path) + "\n" + AlignedColumns(rows)).c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

namespace {

int RecordAndCompare(const CliOptions& o, const RunRecord& record) {
    const std::string path = HistoryDbPath(o);
    const bool against = !o.against.empty();
    // Recording is not what the run was asked for: a failure is said, the
    // status stays; --against was asked for, and fails the run when it
    // cannot be answered.
    const auto failed = [against](const std::string& error) {
        Warn("this run was not recorded in the history: " + error);
        return against ? 1 : 0;
    };
    std::string error;
    // Serialized once, so the text stored and the text compared below are the same.
    const std::string json = RunJson(record);
    HistoryDb db;
    if (!db.Open(path, error)) return failed(error);
    const long long id = db.Append(json, error);
    if (id < 0) return failed(error);
    if (!against) return 0;

    HistoryDb::Run stored;
    const std::string workload = HistoryDb::WorkloadOf(json);
    // This run is already stored by now, so its id goes to Find too, letting the lookup tell it
    // from the others. An empty workload skips Find and leaves error empty, hence the separate
    // message.
    if (workload.empty() || !db.Find(workload, o.against, id, stored, error)) {
        Warn("--against " + o.against + ": " +
             (workload.empty() ? "this run's keyword or data file has no sha256" : error));
        return 1;
    }
    const std::string label = "run " + std::to_string(stored.id) + " (" + stored.started + ", commit " +
                              Short(stored.commit) + ")";
    const std::vector<ReportRun> runs = {{label, stored.json}, {"this run", json}};
    std::vector<SpeedComparison> comparisons;
    std::string table;
    // The stored run comes first as the baseline, so the label "slower" speaks of this run.
    if (!CompareRunSpeeds(runs[0], runs[1], comparisons, error, o.force) ||
        (table = CompareTable(runs, error)).empty()) {
        Warn("--against " + o.against + ": " + error);
        return 1;
    }
    std::fputs(("Against " + TerminalSafe(label) + ":\n" + table).c_str(), stdout);
    std::fflush(stdout);
    std::string slower;
    for (const SpeedComparison& c : comparisons)
        if (c.label == "slower") slower += (slower.empty() ? "" : ", ") + c.algorithm;
    if (slower.empty()) return 0;
    Warn("significantly slower than " + label + ": " + slower + " (exit status 5)");
    // A status of its own lets a script tell a slowdown from a comparison that could not be made,
    // which returns 1.
    return kRegressionStatus;
}

}  // namespace

bool StoredHistory(const CliOptions& o, const std::string& runJson, ReportHistory& out) {
    if (o.noDb) return false;
    const std::string path = HistoryDbPath(o);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;  // the first run makes it
    // Taken from the run's own JSON instead of hashing the files again, so the lookup uses what
    // the run recorded.
    const std::string workload = HistoryDb::WorkloadOf(runJson);
    if (workload.empty()) return false;
    std::string error;
    HistoryDb db;
    std::vector<HistoryDb::Run> runs;
    if (!db.Open(path, error) || (runs = db.RunsOf(workload, error), !error.empty())) {
        Warn("the report goes without its history: " + error);
        return false;
    }
    // Keeps the end of the list: 50 runs under a limit of 20 would start at index 30. The size
    // test comes first because the unsigned subtraction would wrap for a shorter list.
    const size_t from = runs.size() > kReportHistoryRuns ? runs.size() - kReportHistoryRuns : 0;
    out.source = path;
    out.byAlgorithm.clear();
    for (size_t k = from; k < runs.size(); ++k)
        for (const HistoryDb::Result& r : runs[k].results)
            if (r.state.empty() && r.medianMBs > 0)
                out.byAlgorithm[r.algorithm].push_back({runs[k].started, Short(runs[k].commit), r.medianMBs});
    // Stored runs without a usable median leave the map empty, which counts as no history.
    return !out.byAlgorithm.empty();
}

int RecordRun(const CliOptions& o, const RunRecord& record) {
    if (o.noDb) return 0;
    // A run of a million passes is a large text and a larger document: memory
    // that is not there costs the record (or the comparison), never the run.
    try {
        return RecordAndCompare(o, record);
    } catch (const std::bad_alloc&) {
        Warn("this run was not recorded in the history" +
             std::string(o.against.empty() ? "" : " nor compared --against " + o.against) + ": " +
             HistoryDbPath(o) + ": out of memory");
        // Same rule as for other recording failures: running out of memory changes the exit status
        // only when --against was given.
        return o.against.empty() ? 0 : 1;
    }
}
