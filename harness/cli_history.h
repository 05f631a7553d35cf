// The command line's history: every test that completes is appended to an
// SQLite database (harness/history_db.h; ROOT/velmark.db unless --db PATH,
// none with --no-db), --history lists what is stored for the present
// workload, and --against compares this run with a stored one.
//
// Recording is a side effect: a database that is locked, corrupt or of a
// newer schema is named on standard error with the cause, the run's own
// result files are written all the same and its exit status is unchanged.
// --against is a request: when it cannot be answered (no database, no such
// run, another workload) the status is 1, and when an algorithm is
// significantly slower than in the stored run it is kRegressionStatus.
#pragma once

#include <string>

#include "harness/report.h"
#include "harness/run_record.h"

namespace CLI {
class App;
}
struct CliOptions;

// The exit status of --against when an algorithm is significantly slower.
inline constexpr int kRegressionStatus = 5;

// --db, --no-db, --history, --against and --force, into o.
void DefineHistoryOptions(CLI::App& app, CliOptions& o);

// "" or why the history options given do not go together (a usage error).
std::string HistoryUsageError(const CliOptions& o);

// The database the command line uses: --db, else ROOT/velmark.db.
std::string HistoryDbPath(const CliOptions& o);

// The workload of the present settings as the JSON file states it: the
// keyword and data files' sha256, "<keys>:<data>", or "" when either cannot
// be read.
std::string CurrentWorkload(const CliOptions& o);

// --history: the stored runs of the present workload, per algorithm (only
// those of --algs when given): each run's median speed with its date and
// commit, then the median over them. 0, or 1 with the cause on standard error.
int HistoryMain(const CliOptions& o);

// The earlier runs of runJson's workload for its --report page, unless
// --no-db or no database exists yet (false, nothing said); a database that
// cannot be read is named with the cause on standard error (false: the page
// goes without its history). At most the newest kReportHistoryRuns runs.
inline constexpr size_t kReportHistoryRuns = 60;
bool StoredHistory(const CliOptions& o, const std::string& runJson, ReportHistory& out);

// After a completed test: appends it (unless --no-db) and answers --against.
// The table of --against goes to standard output. 0, 1 (--against could not
// be answered) or kRegressionStatus.
int RecordRun(const CliOptions& o, const RunRecord& record);
