// The command line front end: one whole test (start-up, settings, test) run
// through CBenchSession, with messages and progress on standard error, the
// result list as an aligned table on standard output and the matchers'
// diagnostic lines in ROOT/config/console.log (standard error with --verbose).
//
// Exit status: 0 success, 1 a setting refused, the test stopped on an error or
// a file asked for not written, 2 a usage error, 3 the test completed but an
// algorithm's reports failed their verification, 4 an isolated algorithm
// did not finish (and every file was written), 5 --against found an
// algorithm significantly slower (harness/cli_history.h), 128 + the signal that stopped
// it (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP), 141 standard output closed before
// the table (cli_progress.h). The files asked for are written before the
// table, and checked before the test: a missing folder, or the test's own
// keyword or data file named as an output, is refused at once.
//
// The options are parsed with CLI11 and defined in one place, DefineOptions
// in cli.cpp: an option is one line there, its value a member of CliOptions
// below, and its effect in ApplyCliOptions (test parameters) or CliMain.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "harness/run_record.h"
#include "harness/bench_params.h"

// The exit status of a test that completed with reports failing their check.
inline constexpr int kVerificationFailedStatus = 3;

// Options a front end adds to the command line: each names a file to write
// (the charts' files, say), so an empty name is a usage error.
struct CliExtraOption {
    std::string name;     // without the leading "--"
    std::string metavar;  // e.g. "FILE.svg"
    std::string help;
};

struct CliHooks {
    std::vector<CliExtraOption> options;
    // Called after a test that completed, with the values of the extra
    // options that were given. A non-zero result becomes the exit status.
    std::function<int(const RunRecord& record, const std::map<std::string, std::string>& values)> afterRun;
};

// The most passes --loops takes.
inline constexpr int kMaxLoops = 1000000;
// The status of a run in which an isolated algorithm crashed, timed out or
// ran out of memory.
inline constexpr int kChildFailedStatus = 4;

struct CliOptions {
    bool help = false;
    bool version = false;
    std::string root;
    bool algsGiven = false;
    std::vector<AlgorithmId> algIds;  // in running order
    bool randomGiven = false;          // --random or --real seen
    bool random = true;
    bool realFilesGiven = false;       // --key-file or --data-file seen
    bool keyNumGiven = false, keyLenGiven = false, freqLenGiven = false, freqRatioGiven = false;
    bool dataLenGiven = false, hitRatioGiven = false, loopsGiven = false, testTypeGiven = false;
    bool dataModeGiven = false;
    DataMode dataMode = DataMode::kRandom;
    int keyNum = 0, keyLenMin = 0, keyLenMax = 0, freqLenMin = 0, freqLenMax = 0, dataLen = 0, loops = 0;
    double freqRatio = 0, hitRatio = 0;
    std::string keyFile, dataFile;
    bool correctness = true;
    int warmup = 0;                    // untimed passes per chunk
    double minTime = 0.0;              // seconds of measured scan time, 0: none
    bool verbose = false;              // diagnostics to standard error, not console.log
    bool isolate = false;              // each algorithm in a child process
    int timeLimit = 0, memLimit = 0;   // seconds and MB for each child; 0: none
    bool timeLimitGiven = false, memLimitGiven = false;
    bool verify = true;                // --no-verify: the reports are not checked
    std::string csv, json;
    std::string report;                // --report FILE.html
    std::vector<std::string> compare;  // --compare: JSON files to report instead of a test
    std::map<std::string, std::string> extra;  // values of the hooks' options
    std::vector<std::string> plugins;  // --plugin PATH, in the order given
    // Experiments (harness/cli_experiment.h).
    bool alphabetGiven = false;
    int alphabet = 256;                // --alphabet N
    std::string corpus;                // --corpus NAME ("list": print them)
    std::vector<std::string> sweeps;   // --sweep PARAM=V1,V2,..., in the order given
    std::string suite;                 // --suite FILE
    std::string experimentJson;        // --experiment-json FILE
    // The history (harness/cli_history.h).
    std::string db;                    // --db PATH; "": ROOT/velmark.db
    bool noDb = false;                 // --no-db
    bool history = false;              // --history: list, run no test
    std::string against;               // --against last|COMMIT|RUN-ID
    bool force = false;                // compare runs of different workloads
    int cpu = -1;                      // --cpu N: the logical processor to pin to; -1: none
    bool cold = false;                 // --cold: caches evicted before every timed pass
    // --interleave / --no-interleave: a performance test's passes round-robin
    // over the algorithms; unset: kInterleaveByDefault.
    bool interleave = false, interleaveGiven = false;
    std::uint64_t seed = 1;            // --seed N: the interleaved rounds' order
};

// Whether a performance test on the command line interleaves its passes
// when neither --interleave nor --no-interleave is given. Interleaved, the
// spread of each algorithm's ratio to the reference engine over ten
// repeated runs of the default workload fell from 23.7 % to 14.0 % (mean
// relative standard deviation, on a loaded 2-core machine).
inline constexpr bool kInterleaveByDefault = true;

// Loads every plugin that --plugin (in args) and VELMARK_PLUGINS name, the
// environment's first, as algorithms after the built-ins; each one that
// cannot be loaded adds "PATH: cause" to errors and the others are loaded.
// Plugins must be in the registry before --algs can name them.
std::vector<AlgorithmId> LoadCliPlugins(const std::vector<std::string>& args, std::vector<std::string>& errors);

// The usage text (--help), extra options included.
std::string CliUsage(const CliHooks* hooks = nullptr);

// The --version line: Velmark's version and the git commit it was built from.
std::string CliVersion();

// Parses args (without the program name). 0, or 2 with error set (an
// unknown option's message suggests the nearest known one).
int ParseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error,
                    const CliHooks* hooks = nullptr);

// Lays the options over the start-up defaults.
void ApplyCliOptions(const CliOptions& options, BenchParams& params);

// The whole command: parse, start up, validate, generate, test, print.
int CliMain(int argc, char** argv, const CliHooks* hooks = nullptr);
