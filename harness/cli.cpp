#include "harness/cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "harness/bench_session.h"
#include "harness/cli_progress.h"
#include "harness/build_info.h"
#include "harness/report.h"
#include "util/atomic_file.h"
#include "util/drive_paths.h"

namespace {

bool ParseInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || end == s.c_str() || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || end == s.c_str() || *end != '\0' || v != v) return false;
    out = v;
    return true;
}

// "MIN-MAX"; either number may carry its own sign ("-2-5", "3--1").
bool ParseRange(const std::string& s, int& lo, int& hi) {
    const size_t dash = s.find('-', s.empty() || s[0] != '-' ? 0 : 1);
    if (dash == std::string::npos) return false;
    return ParseInt(s.substr(0, dash), lo) && ParseInt(s.substr(dash + 1), hi);
}

bool ParseAlgs(const std::string& list, std::vector<AlgorithmId>& ids, std::string& error) {
    std::vector<AlgorithmId> given;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        int id = -1;
        if (!ParseInt(item, id)) id = FindAlgorithm(item);
        if (id < 0 || id >= ALG_COUNT) {
            error = "unknown algorithm: " + item;
            return false;
        }
        given.push_back(id);
    }
    ids = RunningOrder(given);
    return true;
}

}  // namespace

namespace {

// Edit distance between two option names, for the suggestion after a typo.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The known option nearest to an unknown one ("--lops" -> "--loops"), or ""
// when none is close: at most two edits, or the only option it begins.
std::string NearestOption(const CLI::App& app, const std::string& typed) {
    std::string best;
    size_t bestDistance = 3;
    std::vector<std::string> extending;
    for (const CLI::Option* opt : app.get_options()) {
        for (const std::string& n : opt->get_lnames()) {
            const std::string name = "--" + n;
            // The lengths alone already rule it out: no need for the table.
            const size_t gap = typed.size() > name.size() ? typed.size() - name.size() : name.size() - typed.size();
            const size_t d = gap < bestDistance ? EditDistance(typed, name) : gap;
            if (d < bestDistance) {
                bestDistance = d;
                best = name;
            }
            if (typed.size() > 3 && name.rfind(typed, 0) == 0) extending.push_back(name);
        }
    }
    if (best.empty() && extending.size() == 1) best = extending[0];
    return best;
}

// An option that takes one value; take turns the text into the setting and
// returns false when the text is not a valid value.
CLI::Option* AddValue(CLI::App& app, const std::string& name, const std::string& metavar, const std::string& help,
                      std::function<bool(const std::string&)> take) {
    return app
        .add_option_function<std::string>(
            "--" + name,
            [name, take](const std::string& v) {
                if (!take(v)) throw CLI::ValidationError("invalid value for --" + name + ": '" + v + "'");
            },
            help)
        ->type_name(metavar);
}

// A flag without a value. Its callback runs where it stands on the command
// line, so of two exclusive flags ("--random --real") the last one counts.
CLI::Option* AddSwitch(CLI::App& app, const std::string& name, const std::string& help, std::function<void()> set) {
    return app.add_flag_callback("--" + name, std::move(set), help)->trigger_on_parse()->disable_flag_override();
}

CLI::Option* AddInt(CLI::App& app, const std::string& name, const std::string& metavar, const std::string& help,
                    int& value, bool& given) {
    return AddValue(app, name, metavar, help, [&value, &given](const std::string& v) {
        return given = ParseInt(v, value);
    });
}

CLI::Option* AddDouble(CLI::App& app, const std::string& name, const std::string& metavar, const std::string& help,
                       double& value, bool& given) {
    return AddValue(app, name, metavar, help, [&value, &given](const std::string& v) {
        return given = ParseDouble(v, value);
    });
}

CLI::Option* AddRange(CLI::App& app, const std::string& name, const std::string& help, int& lo, int& hi,
                      bool& given) {
    return AddValue(app, name, "MIN-MAX", help, [&lo, &hi, &given](const std::string& v) {
        return given = ParseRange(v, lo, hi);
    });
}

// A whole number within [lo, hi]; outside it the message gives the range.
CLI::Option* AddBoundedInt(CLI::App& app, const std::string& name, const std::string& metavar,
                           const std::string& help, int lo, int hi, int& value, bool& given) {
    return AddValue(app, name, metavar, help, [name, lo, hi, &value, &given](const std::string& v) {
        if (!ParseInt(v, value)) return false;
        if (value < lo || value > hi)
            throw CLI::ValidationError("--" + name + " takes " + std::to_string(lo) + " to " + std::to_string(hi) +
                                       ", not " + v);
        return given = true;
    });
}

// A file to write: an empty name would only fail after the whole test.
CLI::Option* AddOutputFile(CLI::App& app, const std::string& name, const std::string& metavar,
                           const std::string& help, std::function<void(const std::string&)> set) {
    return AddValue(app, name, metavar, help, [name, set](const std::string& v) {
        if (v.empty()) throw CLI::ValidationError("--" + name + " needs a file name");
        set(v);
        return true;
    });
}

// Every option of the command line, in the order --help lists them. A new
// option is one line here and a member of CliOptions; its effect goes into
// ApplyCliOptions or CliMain.
void DefineOptions(CLI::App& app, CliOptions& o, const CliHooks* hooks) {
    // A value given twice: the last one counts, as a user retyping it expects.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_flag("-h,--help", "this text")->disable_flag_override();
    app.set_version_flag("--version", CliVersion(), "the version and git commit of this build")
        ->disable_flag_override();

    AddValue(app, "root", "DIR",
             "folder standing for C:\\ (default $VELMARK_ROOT, else\n"
             "${XDG_DATA_HOME:-$HOME/.local/share}/velmark)",
             [&o](const std::string& v) {
                 o.root = v;
                 return !v.empty();
             });
    AddValue(app, "algs", "LIST",
             "algorithm names or ids 0-21, comma-separated (default:\n"
             "AC,BOM,DTM,GMSM,SOG2,IWM,WM,COM,GroupMatch,UrlMatch,BF,\n"
             "run in that order, others after)",
             [&o](const std::string& v) {
                 std::string error;
                 if (!ParseAlgs(v, o.algIds, error)) throw CLI::ValidationError(error);
                 return o.algsGiven = true;
             });
    AddSwitch(app, "random", "generated data (default)", [&o] { o.randomGiven = o.random = true; });
    AddSwitch(app, "real", "real keyword and data files", [&o] {
        o.randomGiven = true;
        o.random = false;
    });
    AddInt(app, "key-num", "N", "keywords to generate (default 1000)", o.keyNum, o.keyNumGiven);
    AddRange(app, "key-len", "keyword length range (default 4-100)", o.keyLenMin, o.keyLenMax, o.keyLenGiven);
    AddRange(app, "freq-len", "high-frequency length range (default 8-16)", o.freqLenMin, o.freqLenMax,
             o.freqLenGiven);
    AddDouble(app, "freq-ratio", "PCT", "share of high-frequency lengths (default 80)", o.freqRatio,
              o.freqRatioGiven);
    AddInt(app, "data-len", "MB", "random data length in MB (default 32)", o.dataLen, o.dataLenGiven);
    AddDouble(app, "hit-ratio", "PCT", "keyword copies planted, percent of keywords (default 20)", o.hitRatio,
              o.hitRatioGiven);
    AddValue(app, "data-mode", "MODE",
             "what generated data are made of: random (default),\n"
             "no-hits (the random bytes without copies), near-misses\n"
             "(copies with their last byte changed), flood (the first\n"
             "byte of the shortest keyword, repeated) or text\n"
             "(English-like text, keywords drawn from its words)",
             [&o](const std::string& v) { return o.dataModeGiven = ParseDataMode(v, o.dataMode); });
    AddValue(app, "key-file", "PATH",
             "real keyword file (default ROOT/test_data/key/1_keys.txt);\n"
             "implies --real unless --random is given",
             [&o](const std::string& v) {
                 o.keyFile = v;
                 return o.realFilesGiven = true;
             });
    AddValue(app, "data-file", "PATH",
             "real data file (default ROOT/test_data/key/1_data.txt);\n"
             "implies --real unless --random is given",
             [&o](const std::string& v) {
                 o.dataFile = v;
                 return o.realFilesGiven = true;
             });
    AddSwitch(app, "correctness", "one pass, every match written out (default)", [&o] {
        o.testTypeGiven = o.correctness = true;
    });
    AddSwitch(app, "performance", "--loops passes per chunk, timed", [&o] {
        o.testTypeGiven = true;
        o.correctness = false;
    });
    // Each pass keeps its own figures and matches: the bound keeps a typo
    // from asking for more passes than any machine holds.
    AddBoundedInt(app, "loops", "N", "passes of a performance test, 1 to 1000000 (default 10)", 1, kMaxLoops, o.loops,
                  o.loopsGiven);
    AddValue(app, "warmup", "N", "untimed passes before the timed ones (default 0)", [&o](const std::string& v) {
        return ParseInt(v, o.warmup) && o.warmup >= 0;
    });
    AddValue(app, "min-time", "SEC",
             "a performance test adds passes until this much scan\n"
             "time was measured (default 0: the --loops passes only)",
             [&o](const std::string& v) { return ParseDouble(v, o.minTime) && o.minTime >= 0 && o.minTime < 1e9; });
    CLI::Option* isolate = AddSwitch(app, "isolate",
                                     "run each algorithm in a process of its own: a crash,\n"
                                     "a time limit or a memory limit ends its row alone",
                                     [&o] { o.isolate = true; });
    AddBoundedInt(app, "time-limit", "SEC", "with --isolate: seconds each algorithm may take", 1, INT_MAX,
                  o.timeLimit, o.timeLimitGiven)
        ->needs(isolate);
    AddBoundedInt(app, "mem-limit", "MB", "with --isolate: address space each algorithm may take", 1, INT_MAX,
                  o.memLimit, o.memLimitGiven)
        ->needs(isolate);
    AddSwitch(app, "no-verify",
              "do not check each pass's reports against the exact\n"
              "occurrences (default: checked; a failure exits with 3)",
              [&o] { o.verify = false; });
    AddSwitch(app, "verbose",
              "the matchers' diagnostic lines to standard error\n"
              "(default: into ROOT/config/console.log)",
              [&o] { o.verbose = true; });
    AddOutputFile(app, "csv", "FILE", "also write the results as CSV", [&o](const std::string& v) { o.csv = v; });
    AddOutputFile(app, "json", "FILE", "also write the results as JSON", [&o](const std::string& v) { o.json = v; });
    AddOutputFile(app, "report", "FILE.html",
                  "also write the results as one self-contained HTML page;\n"
                  "with --compare, the page of the files given there",
                  [&o](const std::string& v) { o.report = v; });
    app.add_option("--compare", o.compare,
                   "JSON result files to set side by side, matched by\n"
                   "algorithm (needs --report; no test is run)")
        ->type_name("A.json B.json ...")
        ->expected(1, -1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    if (hooks != nullptr)
        for (const CliExtraOption& x : hooks->options) {
            const std::string name = x.name;
            AddOutputFile(app, name, x.metavar, x.help, [&o, name](const std::string& v) { o.extra[name] = v; });
        }
}

// Generated keywords take their length from --freq-len in --freq-ratio
// percent of cases: a range outside --key-len would make keywords that the
// summary ("关键词长度") does not show. "" when the two agree, or when they
// do not matter (real files, a ratio of 0).
std::string FreqLenClash(const CliOptions& o) {
    const BenchParams d;
    const bool random = o.randomGiven ? o.random : !o.realFilesGiven && d.m_bRandom;
    // Words for keywords take their lengths from the word list.
    if ((o.dataModeGiven ? o.dataMode : d.m_dataMode) == DataMode::kText) return "";
    const double ratio = o.freqRatioGiven ? o.freqRatio : d.m_freqRatio;
    const int keyLo = o.keyLenGiven ? o.keyLenMin : d.m_keyLenMin, keyHi = o.keyLenGiven ? o.keyLenMax : d.m_keyLenMax;
    const int freqLo = o.freqLenGiven ? o.freqLenMin : d.m_freqLenMin;
    const int freqHi = o.freqLenGiven ? o.freqLenMax : d.m_freqLenMax;
    // The generator takes a reversed range as its lower end alone.
    const int freqTop = std::max(freqLo, freqHi);
    if (!random || ratio <= 0 || keyHi < keyLo || (freqLo >= keyLo && freqTop <= keyHi)) return "";
    const auto range = [](int lo, int hi) { return std::to_string(lo) + "-" + std::to_string(hi); };
    return "--freq-len " + range(freqLo, freqHi) + " lies outside --key-len " + range(keyLo, keyHi) +
           ": keywords would be generated with lengths the summary does not show (give a --freq-len inside "
           "--key-len, or --freq-ratio 0)";
}

void SetUpApp(CLI::App& app, CliOptions& o, const CliHooks* hooks) {
    app.description(
        "Runs one test of the multi-pattern matching bench: generates or reads the\n"
        "keyword and data files, runs each algorithm over them, prints the result\n"
        "list and writes the result files under ROOT/test_result/key.");
    app.footer(
        "Exit status: 0 success, 1 a setting refused, the test stopped on an error\n"
        "or a file not written, 2 a usage error, 4 an algorithm run with --isolate\n"
        "crashed, timed out or ran out of memory, 130 stopped by Ctrl-C. Progress\n"
        "and messages go to standard error (one line redrawn in place on a\n"
        "terminal, plain lines otherwise), the result table to standard output. A\n"
        "first Ctrl-C stops the test after the pass that runs and prints the\n"
        "algorithms that finished (their result files stay); a second one quits at\n"
        "once.");
    // Unknown arguments are left over rather than refused by CLI11, so that
    // the message can name the option meant.
    app.allow_extras();
    DefineOptions(app, o, hooks);
}

}  // namespace

std::string CliUsage(const CliHooks* hooks) {
    CLI::App app("", "velmark-cli");
    CliOptions o;
    SetUpApp(app, o, hooks);
    return app.help();
}

std::string CliVersion() {
    const BuildInfo& b = VelmarkBuild();
    return std::string("velmark-cli ") + b.version + " (commit " + b.commit + ")";
}

int ParseCliOptions(const std::vector<std::string>& args, CliOptions& o, std::string& error, const CliHooks* hooks) {
    o = CliOptions();
    CLI::App app("", "velmark-cli");
    SetUpApp(app, o, hooks);
    try {
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));  // CLI11 takes them last first
    } catch (const CLI::CallForHelp&) {
        o.help = true;
        return 0;
    } catch (const CLI::CallForVersion&) {
        o.version = true;
        return 0;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return 2;
    }
    if (o.dataModeGiven && (o.randomGiven ? !o.random : o.realFilesGiven)) {
        error = "--data-mode applies to generated data only";
        return 2;
    }
    if (!o.compare.empty() && o.report.empty()) {
        error = "--compare needs --report FILE.html";
        return 2;
    }
    // A front end's files (the charts) are drawn from a test, and --compare
    // runs none: the page of --report holds the runs' charts.
    if (!o.compare.empty() && !o.extra.empty()) {
        error = "--" + o.extra.begin()->first + " draws a test's chart and --compare runs no test (the --report "
                "page holds the compared runs' charts)";
        return 2;
    }
    const std::vector<std::string> rest = app.remaining();
    if (!rest.empty()) {
        const std::string& first = rest.front();
        if (first.size() > 1 && first[0] == '-') {
            const std::string typed = first.substr(0, first.find('='));
            error = "unknown option: " + typed;
            const std::string nearest = NearestOption(app, typed);
            if (!nearest.empty()) error += " (did you mean " + nearest + "?)";
        } else {
            error = "unexpected argument: " + first;
        }
        return 2;
    }
    return 0;
}

void ApplyCliOptions(const CliOptions& o, BenchParams& p) {
    p.m_algIds = o.algsGiven ? o.algIds : DefaultSelection();
    if (o.randomGiven)
        p.m_bRandom = o.random;
    else if (o.realFilesGiven)
        p.m_bRandom = false;
    if (o.keyNumGiven) p.m_keyNum = o.keyNum;
    if (o.keyLenGiven) {
        p.m_keyLenMin = o.keyLenMin;
        p.m_keyLenMax = o.keyLenMax;
    }
    if (o.freqLenGiven) {
        p.m_freqLenMin = o.freqLenMin;
        p.m_freqLenMax = o.freqLenMax;
    }
    if (o.freqRatioGiven) p.m_freqRatio = o.freqRatio;
    if (o.dataLenGiven) p.m_dataLen = o.dataLen;
    if (o.hitRatioGiven) p.m_hitRatio = o.hitRatio;
    if (o.dataModeGiven) p.m_dataMode = o.dataMode;
    if (!o.keyFile.empty()) p.m_keyFile = DrivePath(o.keyFile);
    if (!o.dataFile.empty()) p.m_dataFile = DrivePath(o.dataFile);
    if (o.testTypeGiven) p.m_bCorrect = o.correctness;
    if (o.loopsGiven) p.m_loopNum = o.loops;
    p.m_isolate = o.isolate;
    p.m_timeLimitSec = o.timeLimit;
    p.m_memLimitMB = o.memLimit;
    p.m_warmup = o.warmup;
    p.m_minTime = o.minTime;
    p.m_verify = o.verify;
}

namespace {

// --compare A.json B.json ... --report FILE.html: no test; the runs' table
// on standard output and the page.
int CompareMain(const CliOptions& o) {
    // What is printed names paths and texts from the files: made safe for
    // the terminal first.
    auto fail = [](const std::string& error) {
        std::fprintf(stderr, "velmark-cli: %s\n", TerminalSafe(error).c_str());
        return 1;
    };
    std::vector<ReportRun> runs;
    std::string error;
    try {
        for (const std::string& path : o.compare) {
            ReportRun r{path, ""};
            if (!ReadRunFile(path, r.jsonText, error)) return fail(error);
            runs.push_back(std::move(r));
        }
        std::string table, html;
        if (!CompareRuns(runs, table, html, error)) return fail(error);
        std::fputs(table.c_str(), stdout);
        std::fflush(stdout);
        if (!WriteFileAtomic(o.report, html, &error)) return fail(error);
    } catch (const std::bad_alloc&) {
        return fail("out of memory reading the result files");
    }
    return 0;
}

}  // namespace

int CliMain(int argc, char** argv, const CliHooks* hooks) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    CliOptions o;
    std::string error;
    if (ParseCliOptions(args, o, error, hooks) != 0) {
        std::fprintf(stderr, "velmark-cli: %s\nTry 'velmark-cli --help'.\n", error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(CliUsage(hooks).c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("%s\n", CliVersion().c_str());
        return 0;
    }
    if (!o.compare.empty()) return CompareMain(o);
    if (!o.root.empty()) SetDriveRoot(o.root);

    const bool bar = ConsoleProgress::StderrIsTerminal();
    ConsoleProgress console(bar);
    CBenchSession steps(console, console, console);
    // One algorithm that cannot take the keywords is a row, not the end.
    steps.SetRefusalsAsRows(true);
    // From here on, Ctrl-C stops the test after the pass that runs.
    StopOnInterrupt interrupt(steps, bar);
    int status = 0;
    {
        DiagnosticsRedirect diagnostics(console, o.verbose);
        // A root whose folders or files cannot be made would leave every
        // later result unwritten or stale: nothing runs.
        if (steps.StartUp() < 0) return 1;
        BenchParams params = steps.Params();
        ApplyCliOptions(o, params);
        std::string refusal = ValidateSelection(params.m_algIds);
        if (refusal.empty()) refusal = ValidateSettings(params);
        if (!refusal.empty()) {
            console.ShowMessage(refusal);
            return 1;
        }
        // After the wizard's own checks, which speak of the key lengths first.
        const std::string clash = FreqLenClash(o);
        if (!clash.empty()) {
            std::fprintf(stderr, "velmark-cli: %s\nTry 'velmark-cli --help'.\n", clash.c_str());
            return 2;
        }
        if (steps.ApplySettings(params) < 0) return 1;
        const SettingsSummary& s = steps.Summary();
        console.Say("字符集大小 " + s.alphabet + "  关键词长度 " + s.keyLength + "  关键词规模 " + s.keyNum +
                    "  扫描数据长度 " + s.dataLen + " MB");
        const int r = steps.RunTest();
        if (r < 0) status = 1;
        if (r == 0) status = kInterruptedStatus;
    }
    console.EndProgress();
    const RunRecord& record = steps.LastRun();
    // A stopped test still lists the algorithms that finished.
    if (!record.runs.empty() || record.completed || record.cancelled)
        std::fputs(FormatResultTable(record, true).c_str(), stdout);
    std::fflush(stdout);
    if (status == kInterruptedStatus)
        std::fprintf(stderr, "Stopped: %d of %d algorithms finished. Result files: %s\n",
                     static_cast<int>(record.runs.size()), record.planned, TestResultKeyDir().c_str());
    // A test that did not run to its end writes no CSV, JSON or chart.
    if (!record.completed) return status;

    // Every requested output that can be written is, whatever failed before.
    std::string writeError;
    if (!o.csv.empty() && WriteRunCsv(record, o.csv, &writeError) < 0) {
        std::fprintf(stderr, "velmark-cli: cannot write %s\n", writeError.c_str());
        status = 1;
    }
    if (!o.json.empty() && WriteRunJson(record, o.json, &writeError) < 0) {
        std::fprintf(stderr, "velmark-cli: cannot write %s\n", writeError.c_str());
        status = 1;
    }
    if (!o.report.empty()) {
        std::string reportError;
        bool written = false;
        try {
            const std::string html = RunReportHtml({{"this run", RunJsonForReport(record)}}, reportError);
            written = !html.empty() && WriteFileAtomic(o.report, html, &reportError);
        } catch (const std::bad_alloc&) {
            reportError = o.report + ": out of memory";
        }
        if (!written) {
            std::fprintf(stderr, "velmark-cli: %s\n", reportError.c_str());
            status = 1;
        }
    }
    if (hooks != nullptr && hooks->afterRun) {
        const int hookStatus = hooks->afterRun(record, o.extra);
        if (hookStatus != 0 && status == 0) status = hookStatus;
    }
    if (record.outputErrors.empty()) std::fprintf(stderr, "Result files: %s\n", TestResultKeyDir().c_str());
    if (status == 0 && AnyVerificationFailed(record)) {
        std::fprintf(stderr, "velmark-cli: reports that differ from what the algorithm must report (%s)\n",
                     kVerificationColumn);
        status = kVerificationFailedStatus;
    }
    // The others ran on; that one did not is said by the status.
    if (record.ChildFailures() > 0) status = kChildFailedStatus;
    return status;
}
