#include "harness/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "harness/bench_session.h"
#include "harness/cli_experiment.h"
#include "harness/cli_history.h"
#include "harness/cli_progress.h"
#include "harness/cpu_pin.h"
#include "harness/build_info.h"
#include "harness/param_bounds.h"
#include "harness/plugin_loader.h"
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
        if (FindInfo(id) == nullptr) {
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

// The range of a bounded option for its help text: "1 to 300000".
std::string RangeHelp(Setting setting) {
    const SettingBound& b = BoundOf(setting);
    return BoundNumber(b.lo) + (b.zeroIsNone ? " (none)" : "") + " to " + BoundNumber(b.hi);
}

// A whole number within its row of the table of bounds (harness/param_bounds.h),
// shared with the wizard; outside it the message gives the range.
CLI::Option* AddBoundedInt(CLI::App& app, Setting setting, const std::string& metavar, const std::string& help,
                           int& value, bool& given) {
    const SettingBound& b = BoundOf(setting);
    return AddValue(app, b.option, metavar, help, [&b, &value, &given](const std::string& v) {
        if (!ParseInt(v, value)) return false;
        if (!WithinBound(b, value)) throw CLI::ValidationError(BoundUsageError(b, v));
        return given = true;
    });
}

// A decimal number (no hexadecimal, infinity or NaN) within its row.
CLI::Option* AddBoundedDouble(CLI::App& app, Setting setting, const std::string& metavar, const std::string& help,
                              double& value, bool& given) {
    const SettingBound& b = BoundOf(setting);
    return AddValue(app, b.option, metavar, help, [&b, &value, &given](const std::string& v) {
        if (!ParseDecimal(v, value)) return false;
        if (!WithinBound(b, value)) throw CLI::ValidationError(BoundUsageError(b, v));
        return given = true;
    });
}

CLI::Option* AddRange(CLI::App& app, const std::string& name, const std::string& help, int& lo, int& hi,
                      bool& given) {
    return AddValue(app, name, "MIN-MAX", help, [&lo, &hi, &given](const std::string& v) {
        return given = ParseRange(v, lo, hi);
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

// --algs's help, made from the registry's table and the wizard's order, so
// that a new algorithm is listed without a word changed here.
std::string AlgsHelp() {
    std::vector<std::string> words = {"algorithm", "names", "or", "ids,", "comma-separated:"};
    // Plugins are loaded before the options are defined: they are named too.
    const std::vector<AlgorithmId> all = AllAlgorithms();
    for (size_t i = 0; i < all.size(); ++i)
        words.push_back(std::to_string(all[i]) + " " + GetAlgorithmName(all[i]) + (i + 1 < all.size() ? "," : ""));
    std::string order;
    for (AlgorithmId id : WizardOrder()) order += (order.empty() ? "" : ",") + GetAlgorithmName(id);
    for (const char* w : {"(default:", "the", "wizard's", "eleven,"}) words.push_back(w);
    words.push_back(order + ",");
    for (const char* w : {"run", "in", "that", "order,", "others", "after)"}) words.push_back(w);
    // Lines of at most 55 columns, as the other options' help; an id stays
    // with its name.
    std::string out, line;
    for (const std::string& w : words) {
        if (!line.empty() && line.size() + 1 + w.size() > 55) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + w;
    }
    return out + line;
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
    AddValue(app, "algs", "LIST", AlgsHelp(),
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
    AddBoundedInt(app, Setting::kKeyNum, "N", "keywords to generate, " + RangeHelp(Setting::kKeyNum) + " (default 1000)",
                  o.keyNum, o.keyNumGiven);
    AddValue(app, "key-len", "MIN-MAX",
             "keyword length range, MIN from " + BoundNumber(BoundOf(Setting::kKeyLen).lo) + ", MAX not below MIN\n"
             "(default 4-100)",
             [&o](const std::string& v) {
                 if (!ParseRange(v, o.keyLenMin, o.keyLenMax)) return false;
                 if (!KeyLenWithinBounds(o.keyLenMin, o.keyLenMax)) throw CLI::ValidationError(KeyLenUsageError(v));
                 return o.keyLenGiven = true;
             });
    AddRange(app, "freq-len", "high-frequency length range (default 8-16)", o.freqLenMin, o.freqLenMax,
             o.freqLenGiven);
    AddBoundedDouble(app, Setting::kFreqRatio, "PCT",
                     "share of high-frequency lengths, " + RangeHelp(Setting::kFreqRatio) + " (default 80)",
                     o.freqRatio, o.freqRatioGiven);
    AddBoundedInt(app, Setting::kDataLen, "MB", "random data length in MB, " + RangeHelp(Setting::kDataLen) +
                  " (default 32)", o.dataLen, o.dataLenGiven);
    AddBoundedDouble(app, Setting::kHitRatio, "PCT",
                     "keyword copies planted, percent of keywords,\n" + RangeHelp(Setting::kHitRatio) +
                         " (default 20)",
                     o.hitRatio, o.hitRatioGiven);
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
    AddBoundedInt(app, Setting::kLoops, "N",
                  "passes of a performance test, " + RangeHelp(Setting::kLoops) + " (default 10)", o.loops,
                  o.loopsGiven);
    AddValue(app, "warmup", "N", "untimed passes before the timed ones, " + RangeHelp(Setting::kWarmup) + "\n(default 0)",
             [&o](const std::string& v) {
                 if (!ParseInt(v, o.warmup)) return false;
                 const SettingBound& b = BoundOf(Setting::kWarmup);
                 if (!WithinBound(b, o.warmup)) throw CLI::ValidationError(BoundUsageError(b, v));
                 return true;
             });
    AddValue(app, "min-time", "SEC",
             "a performance test adds passes until this much scan\n"
             "time was measured (default 0: the --loops passes only)",
             [&o](const std::string& v) { return ParseDecimal(v, o.minTime) && o.minTime >= 0 && o.minTime < 1e9; });
    CLI::Option* isolate = AddSwitch(app, "isolate",
                                     "run each algorithm in a process of its own: a crash,\n"
                                     "a time limit or a memory limit ends its row alone",
                                     [&o] { o.isolate = true; });
    AddBoundedInt(app, Setting::kTimeLimit, "SEC",
                  "with --isolate: seconds each algorithm may take,\n" + RangeHelp(Setting::kTimeLimit), o.timeLimit,
                  o.timeLimitGiven)
        ->needs(isolate);
    AddBoundedInt(app, Setting::kMemLimit, "MB",
                  "with --isolate: resident memory each algorithm's Init\n"
                  "may add (its structures, as measured; the data, the\n"
                  "matches and their check are not counted),\n" +
                      RangeHelp(Setting::kMemLimit),
                  o.memLimit, o.memLimitGiven)
        ->needs(isolate);
    AddValue(app, "plugin", "PATH",
             "a matcher plugin (include/velmark/plugin.h) to run as an\n"
             "algorithm after the built-in ones, under its own name;\n"
             "repeatable (also VELMARK_PLUGINS=PATH:PATH...). Loaded\n"
             "plugins run by default beside the eleven",
             [&o](const std::string& v) {
                 o.plugins.push_back(v);
                 return !v.empty();
             })
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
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
    DefineExperimentOptions(app, o);
    AddValue(app, "cpu", "N", "pin the test to logical processor N (recorded in\nthe JSON file)",
             [&o](const std::string& v) { return ParseInt(v, o.cpu) && o.cpu >= 0; });
    AddSwitch(app, "cold", "evict the caches before every timed pass (a buffer\nlarger than the last-level cache is written,\noutside the timed call)",
              [&o] { o.cold = true; });
    AddSwitch(app, "interleave",
              "a performance test initialises every algorithm, then\n"
              "runs pass k of each before pass k + 1 of any, each\n"
              "round in an order shuffled from --seed, so that the\n"
              "machine's slow spells fall on all alike (the default\n"
              "with --performance; not with --isolate)",
              [&o] { o.interleave = o.interleaveGiven = true; });
    AddSwitch(app, "no-interleave", "each algorithm's passes one after another, in the\nalgorithms' running order",
              [&o] {
                  o.interleave = false;
                  o.interleaveGiven = true;
              });
    AddValue(app, "seed", "N", "the seed of --interleave's order (default 1)", [&o](const std::string& v) {
        if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 19) return false;
        o.seed = std::stoull(v);
        return true;
    });
    DefineHistoryOptions(app, o);
    if (hooks != nullptr)
        for (const CliExtraOption& x : hooks->options) {
            const std::string name = x.name;
            AddOutputFile(app, name, x.metavar, x.help, [&o, name](const std::string& v) { o.extra[name] = v; });
        }
}

void SetUpApp(CLI::App& app, CliOptions& o, const CliHooks* hooks) {
    app.description(
        "Runs one test of the multi-pattern matching bench: generates or reads the\n"
        "keyword and data files, runs each algorithm over them, prints the result\n"
        "list and writes the result files under ROOT/test_result/key.");
    app.footer(
        "Exit status: 0 success, 1 a setting refused, the test stopped on an error\n"
        "or a file not written, 2 a usage error, 3 the test completed but an\n"
        "algorithm's reports failed their verification, 4 an algorithm run with\n"
        "--isolate crashed, timed out or ran out of memory (1 when a file asked for\n"
        "was not written as well), 128 + the signal when one stopped it (130\n"
        "Ctrl-C, 143 SIGTERM, 129 SIGHUP), 141 standard output closed before the\n"
        "table (the files asked for are written first), 5 --against found an\n"
        "algorithm significantly slower than the stored run (1 when --against\n"
        "could not be answered; a run that cannot be recorded only says so).\n"
        "Progress and messages go\n"
        "to standard error (one line redrawn in place on a terminal, plain lines\n"
        "otherwise), the result table to standard output. A first Ctrl-C, SIGTERM\n"
        "or SIGHUP stops the test after the pass that runs (or the generation of\n"
        "data, keeping the files of before) and prints the algorithms that\n"
        "finished (their result files stay); a second one quits at once. One run\n"
        "per root at a time: a second one is refused with the first one's pid.");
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
    if (!(error = ExperimentUsageError(o)).empty()) return 2;
    if (o.interleaveGiven && o.interleave && o.isolate) {
        error = "--interleave and --isolate do not go together: an isolated algorithm runs alone in a process of "
                "its own";
        return 2;
    }
    if (o.interleaveGiven && o.interleave && o.testTypeGiven && o.correctness) {
        error = "--interleave applies to a performance test (a correctness test makes one pass)";
        return 2;
    }
    if (!o.compare.empty() && o.report.empty()) {
        error = "--compare needs --report FILE.html";
        return 2;
    }
    // A front end's files (the charts) are drawn from a test, and --compare
    // runs none: the page of --report holds the runs' charts.
    if (const std::string history = HistoryUsageError(o); !history.empty()) {
        error = history;
        return 2;
    }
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

std::vector<AlgorithmId> LoadCliPlugins(const std::vector<std::string>& args, std::vector<std::string>& errors) {
    std::vector<std::string> paths = PluginPathsFromEnvironment();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--plugin" && i + 1 < args.size()) paths.push_back(args[++i]);
        else if (args[i].rfind("--plugin=", 0) == 0) paths.push_back(args[i].substr(9));
    }
    std::vector<AlgorithmId> ids;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        std::string error;
        const AlgorithmId id = LoadPluginAlgorithm(path, error);
        if (id < 0) errors.push_back(error);
        else ids.push_back(id);
    }
    return ids;
}

void ApplyCliOptions(const CliOptions& o, BenchParams& p) {
    if (o.algsGiven) {
        p.m_algIds = o.algIds;
    } else {
        // Plugins a user loaded are what they came to measure: they run
        // after the eleven unless --algs says otherwise.
        std::vector<AlgorithmId> ids = DefaultSelection();
        for (AlgorithmId id : AllAlgorithms())
            if (id >= kFirstPluginId) ids.push_back(id);
        p.m_algIds = RunningOrder(ids);
    }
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
    if (o.alphabetGiven) p.m_alphabet = o.alphabet;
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
    p.m_cold = o.cold;
    p.m_interleave = o.interleaveGiven ? o.interleave : kInterleaveByDefault;
    p.m_seed = o.seed;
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
        if (!CompareRuns(runs, table, html, error, o.force)) return fail(error);
        std::fputs(table.c_str(), stdout);
        std::fflush(stdout);
        if (!WriteFileAtomic(o.report, html, &error)) return fail(error);
    } catch (const std::bad_alloc&) {
        return fail("out of memory reading the result files");
    }
    return 0;
}

}  // namespace

namespace {

// Writes text to standard output and flushes it: 0, or the errno of the
// failure (EPIPE when its reader went away, ENOSPC on a full device).
int WriteStdout(const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return 0;
    return errno != 0 ? errno : EIO;
}

// What a failed write to standard output makes of the exit status, said on
// standard error: a reader that went away stopped the run, anything else
// failed it.
int StdoutStatus(int error) {
    std::fprintf(stderr, "velmark-cli: cannot write the standard output: %s\n", std::strerror(error));
    return error == EPIPE ? kBrokenPipeStatus : 1;
}

// Whether a and b name the same file: the same inode when both exist, else
// the same path once resolved.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    const std::filesystem::path pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a), ea);
    const std::filesystem::path pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), eb);
    return !ea && !eb && pa == pb;
}

// Every file the run was asked to write, with its option.
std::vector<std::pair<std::string, std::string>> RequestedOutputs(const CliOptions& o) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!o.csv.empty()) out.emplace_back("--csv", o.csv);
    if (!o.json.empty()) out.emplace_back("--json", o.json);
    if (!o.report.empty()) out.emplace_back("--report", o.report);
    for (const auto& [name, path] : o.extra) out.emplace_back("--" + name, path);
    return out;
}

// "" when every requested output can be written once the test is over, else
// why not, before anything has run: a folder that is missing or no folder, a
// name that is a folder, or the test's own keyword or data file (which the
// results would replace).
std::string OutputRefusal(const CliOptions& o, const BenchParams& params) {
    const std::string keyFile = params.m_bRandom ? RandKeysPath() : params.m_keyFile;
    const std::string dataFile = params.m_bRandom ? RandDataPath() : params.m_dataFile;
    for (const auto& [option, path] : RequestedOutputs(o)) {
        const char* input = SameFile(path, keyFile) ? "keyword" : SameFile(path, dataFile) ? "data" : nullptr;
        if (input != nullptr)
            return option + " " + path + " is the " + input + " file of this test: the results would replace it";
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        const std::string folder = parent.empty() ? "." : parent.string();
        std::error_code ec;
        const std::filesystem::file_status st = std::filesystem::status(folder, ec);
        if (!std::filesystem::exists(st)) return "cannot write " + path + ": the folder " + folder + " does not exist";
        if (!std::filesystem::is_directory(st)) return "cannot write " + path + ": " + folder + " is not a folder";
        if (std::filesystem::is_directory(path, ec)) return "cannot write " + path + ": a folder, not a file";
    }
    return "";
}

}  // namespace

int CliMain(int argc, char** argv, const CliHooks* hooks) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    CliOptions o;
    std::string error;
    // Before the options are parsed, so that --algs can name a plugin.
    std::vector<std::string> pluginErrors;
    LoadCliPlugins(args, pluginErrors);
    for (const std::string& e : pluginErrors) std::fprintf(stderr, "velmark-cli: plugin refused: %s\n", e.c_str());
    if (ParseCliOptions(args, o, error, hooks) != 0) {
        std::fprintf(stderr, "velmark-cli: %s\nTry 'velmark-cli --help'.\n", error.c_str());
        return 2;
    }
    // A standard output that cannot take the text (a full device) is a
    // failure, not a success that printed nothing.
    if (o.help) {
        const int e = WriteStdout(CliUsage(hooks));
        return e == 0 ? 0 : StdoutStatus(e);
    }
    if (o.version) {
        const int e = WriteStdout(CliVersion() + "\n");
        return e == 0 ? 0 : StdoutStatus(e);
    }
    if (!o.compare.empty()) return CompareMain(o);
    if (!o.root.empty()) SetDriveRoot(o.root);
    if (o.history) return HistoryMain(o);
    if (o.cpu >= 0 && !PinToCpu(o.cpu, error)) {
        std::fprintf(stderr, "velmark-cli: %s\n", error.c_str());
        return 1;
    }
    if (IsExperiment(o)) return ExperimentMain(o, args);
    {
        // Files that could not be written after the whole test are refused
        // before it, as are outputs that would replace its own inputs.
        BenchParams params;
        ApplyCliOptions(o, params);
        const std::string refusal = OutputRefusal(o, params);
        if (!refusal.empty()) {
            std::fprintf(stderr, "velmark-cli: %s\n", refusal.c_str());
            return 1;
        }
    }

    const bool bar = ConsoleProgress::StderrIsTerminal();
    ConsoleProgress console(bar);
    CBenchSession steps(console, console, console);
    // One algorithm that cannot take the keywords is a row, not the end.
    steps.SetRefusalsAsRows(true);
    // From here on, Ctrl-C, SIGTERM and SIGHUP stop the test after the pass
    // that runs.
    StopOnInterrupt interrupt(steps, bar);
    // One run per root, for the whole command: no other run may generate,
    // read or empty anything here until this one has ended.
    const std::string busy = steps.HoldRoot();
    if (!busy.empty()) {
        std::fprintf(stderr, "velmark-cli: %s\n", busy.c_str());
        return 1;
    }
    int status = 0;
    bool stopped = false;
    {
        DiagnosticsRedirect diagnostics(console, o.verbose);
        // A root whose folders or files cannot be made would leave every
        // later result unwritten or stale: nothing runs.
        if (steps.StartUp() < 0) return 1;
        BenchParams params = steps.Params();
        ApplyCliOptions(o, params);
        // Each option's own range was checked as it was read; what is left
        // are the relations between them (the table of bounds shared with the
        // wizard, in the command line's words).
        const std::string bounds = BoundsRefusal(params, BoundsVoice::kCommandLine);
        if (!bounds.empty()) {
            std::fprintf(stderr, "velmark-cli: %s\nTry 'velmark-cli --help'.\n", bounds.c_str());
            return 2;
        }
        std::string refusal;
        if (!o.corpus.empty() && !PrepareCorpus(o.corpus, o.keyNumGiven ? o.keyNum : 0, params, refusal)) {
            std::fprintf(stderr, "velmark-cli: %s\n", refusal.c_str());
            return 1;
        }
        refusal = ValidateSelection(params.m_algIds);
        if (refusal.empty()) refusal = ValidateSettings(params);
        if (!refusal.empty()) {
            console.ShowMessage(refusal);
            return 1;
        }
        const int applied = steps.ApplySettings(params);
        if (applied == 0) {
            console.EndProgress();
            std::fprintf(stderr,
                         "Stopped while the data were generated; the keyword and data files are those of before.\n");
            return interrupt.Status() != 0 ? interrupt.Status() : kInterruptedStatus;
        }
        if (applied < 0) return 1;
        const SettingsSummary& s = steps.Summary();
        console.Say("字符集大小 " + s.alphabet + "  关键词长度 " + s.keyLength + "  关键词规模 " + s.keyNum +
                    "  扫描数据长度 " + s.dataLen + " MB");
        const int r = steps.RunTest();
        if (r < 0) status = 1;
        stopped = r == 0;
        if (stopped) status = interrupt.Status() != 0 ? interrupt.Status() : kInterruptedStatus;
    }
    console.EndProgress();
    const RunRecord& record = steps.LastRun();

    // The output files come before the table, so that a reader of standard
    // output that goes away (velmark-cli ... | head -1) cannot cost them.
    // Every requested output that can be written is, whatever failed before.
    bool outputsFailed = false;
    if (record.completed) {
        std::string writeError;
        if (!o.csv.empty() && WriteRunCsv(record, o.csv, &writeError) < 0) {
            std::fprintf(stderr, "velmark-cli: cannot write %s\n", writeError.c_str());
            outputsFailed = true;
        }
        if (!o.json.empty() && WriteRunJson(record, o.json, &writeError) < 0) {
            std::fprintf(stderr, "velmark-cli: cannot write %s\n", writeError.c_str());
            outputsFailed = true;
        }
        if (!o.report.empty()) {
            std::string reportError;
            bool written = false;
            try {
                const std::string text = RunJsonForReport(record);
                ReportHistory history;
                const bool stored = StoredHistory(o, text, history);
                const std::string html = RunReportHtml({{"this run", text}}, reportError, stored ? &history : nullptr);
                written = !html.empty() && WriteFileAtomic(o.report, html, &reportError);
            } catch (const std::bad_alloc&) {
                reportError = o.report + ": out of memory";
            }
            if (!written) {
                std::fprintf(stderr, "velmark-cli: %s\n", reportError.c_str());
                outputsFailed = true;
            }
        }
        if (hooks != nullptr && hooks->afterRun && hooks->afterRun(record, o.extra) != 0) outputsFailed = true;
    }
    // A stopped test still lists the algorithms that finished.
    int tableError = 0;
    if (!record.runs.empty() || record.completed || record.cancelled)
        tableError = WriteStdout(FormatResultTable(record, true));
    if (tableError != 0) tableError = StdoutStatus(tableError);
    // Neighbours whose intervals overlap: their order in the table may be chance.
    for (const std::string& line : RankUncertainties(record))
        std::fprintf(stderr, "velmark-cli: %s\n", TerminalSafe(line).c_str());
    if (stopped)
        std::fprintf(stderr, "Stopped: %d of %d algorithms finished. Result files: %s\n",
                     static_cast<int>(record.runs.size()), record.planned, TestResultKeyDir().c_str());
    // A test that did not run to its end writes no CSV, JSON or chart.
    if (!record.completed) return status;
    // Recorded whatever else failed: a run whose files failed is still a run.
    const int historyStatus = RecordRun(o, record);

    if (record.outputErrors.empty()) std::fprintf(stderr, "Result files: %s\n", TestResultKeyDir().c_str());
    const bool filesFailed = outputsFailed || !record.outputErrors.empty();
    const int unfinished = record.ChildFailures();
    if (filesFailed) {
        // Status 4 would say that only the isolated algorithms are missing.
        if (unfinished > 0)
            std::fprintf(stderr,
                         "velmark-cli: %d algorithm(s) run with --isolate did not finish, and files asked for were "
                         "not written (named above): exit status 1\n",
                         unfinished);
        return 1;
    }
    if (tableError != 0) return tableError;
    // The others ran on; that one did not is said by the status.
    if (unfinished > 0) return kChildFailedStatus;
    if (status != 0) return status;
    if (AnyVerificationFailed(record)) {
        std::fprintf(stderr, "velmark-cli: reports that differ from what the algorithm must report (%s)\n",
                     kVerificationColumn);
        return kVerificationFailedStatus;
    }
    // The others ran; that a plugin asked for did not is said by the status.
    if (!pluginErrors.empty()) {
        std::fprintf(stderr, "velmark-cli: %zu plugin(s) refused, see above\n", pluginErrors.size());
        return 1;
    }
    return historyStatus;
}
