/*
 * Turns one --sweep or --suite command into a list of cells, each a whole test with its own
 * options, and runs them in turn through a single CBenchSession. SweepCells or SuiteCells makes
 * the plans, ExperimentMain parses and bounds-checks all of them before any runs, and each cell
 * then has its files prepared, its settings applied and its test run. Results gather in one JSON
 * document, whose text is the source of the JSON file, the HTML page and a suite's ranking. The
 * option definitions and the usage check belong to the command line's parsing, and PrepareCorpus
 * builds the files of a named corpus, for a cell here too.
 */
#include "harness/cli_experiment.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "harness/bench_session.h"
#include "harness/cli.h"
#include "harness/cli_progress.h"
#include "harness/corpus.h"
#include "harness/experiment.h"
#include "harness/experiment_report.h"
#include "harness/generator.h"
#include "harness/param_bounds.h"
#include "harness/report.h"
#include "harness/run_json.h"
#include "harness/suite.h"
#include "util/atomic_file.h"
#include "util/crt_rand.h"
#include "util/drive_paths.h"
#include "util/tool.h"

using nlohmann::json;

namespace {

// What a sweep can vary: the generated workload's own parameters.
const char* const kSweepable[] = {"key-num", "key-len", "alphabet", "hit-ratio", "data-mode", "data-len"};
// Enforced by ExperimentUsageError alone: SweepCells would multiply out as many sweeps as it is
// given.
constexpr size_t kMostSweeps = 2;

// The values stay as text, because they go back through the option parser as arguments. ParseSweep
// checks the parameter's name and that there is a value, while ExperimentUsageError checks the
// values themselves.
struct Sweep {
    std::string param;
    std::vector<std::string> values;
};

// "PARAM=V1,V2,...": false with error naming what is wrong.
bool ParseSweep(const std::string& text, Sweep& out, std::string& error) {
    // Without an '=' eq is npos and substr takes the whole text, so "key-num" alone passes the
    // name check and is refused further down for having no values.
    const size_t eq = text.find('=');
    out.param = text.substr(0, eq);
    bool known = false;
    for (const char* p : kSweepable) known = known || out.param == p;
    if (!known) {
        error = "--sweep: unknown parameter '" + out.param + "' (it takes key-num, key-len, alphabet, hit-ratio, "
                "data-mode or data-len)";
        return false;
    }
    out.values.clear();
    std::stringstream ss(eq == std::string::npos ? "" : text.substr(eq + 1));
    // Empty pieces are dropped, so "4,,256" gives 4 and 256. Order and repeats are kept: "4,4"
    // makes two cells of the same name.
    for (std::string v; std::getline(ss, v, ',');)
        if (!v.empty()) out.values.push_back(v);
    if (out.values.empty()) {
        error = "--sweep " + out.param + " needs values: " + out.param + "=V1,V2,...";
        return false;
    }
    return true;
}

// One test of an experiment.
struct CellPlan {
    // Also names the cell's folder, through FolderName, and heads its progress line, its table and
    // its messages.
    std::string name;
    // Option names without the leading "--", each with its value as text.
    std::vector<std::pair<std::string, std::string>> params;  // shown in the JSON
    std::vector<std::string> args;                            // laid over the command's
};

// A folder name for a cell: its name with anything but letters, digits and
// "=.,-" made '_'.
std::string FolderName(const std::string& cell) {
    std::string out;
    // The blank between two sweep parameters becomes '_': "key-num=100 alphabet=4" gives
    // "key-num=100_alphabet=4". The loop variable is an unsigned char because isalnum is undefined
    // for negative values, which bytes above 127 would be as a signed char.
    for (unsigned char c : cell)
        out += std::isalnum(c) != 0 || std::string("=.,-").find(static_cast<char>(c)) != std::string::npos
                   ? static_cast<char>(c)
                   : '_';
    return out.empty() ? "_" : out;
}

// True for a regular file only; a folder of that name, or a path that stat cannot read, counts as
// absent.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What a generated pair is made from: the parameters that shape its bytes
// and the character table's sha256. A cell's pair is reused while this text
// is the one written beside it.
std::string GenerationStamp(const BenchParams& p) {
    // Settings that leave the files' bytes alone, such as the algorithms or the passes, are not
    // listed, so changing only those keeps the pair. A new setting that shapes the generated bytes
    // has to be added here, or a cell would reuse files made with its old value.
    std::ostringstream s;
    s << "key-num=" << p.m_keyNum << "\nkey-len=" << p.m_keyLenMin << "-" << p.m_keyLenMax
      << "\nfreq-len=" << p.m_freqLenMin << "-" << p.m_freqLenMax << "\nfreq-ratio=" << BoundNumber(p.m_freqRatio)
      << "\ndata-len=" << p.m_dataLen << "\nhit-ratio=" << BoundNumber(p.m_hitRatio)
      << "\ndata-mode=" << DataModeName(p.m_dataMode) << "\nalphabet=" << p.m_alphabet
      << "\ntable=" << FileSha256(GBTablePath()) << "\n";
    return s.str();
}

// Generates p's pair into the cell's folder (or keeps the one there, made
// from the same parameters) and makes p a test of those files. The stream
// starts afresh for each generation, so a cell's files are those of a
// separate run with the same options, whichever cells came before.
bool PrepareGeneratedCell(const std::string& cell, BenchParams& p, bool& reused, std::string& error) {
    const std::string folder = DrivePath("C:\\test_data\\sweep") + "/" + FolderName(cell);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    const std::string keys = folder + "/keys.txt", data = folder + "/data.txt", stampPath = folder + "/params.txt";
    const std::string stamp = GenerationStamp(p);
    std::string old;
    // Only the stamp's text is compared, not the contents of the pair. Deleting params.txt is
    // enough to have the cell generated again.
    reused = Exists(keys) && Exists(data) && CTool::ReadWholeFile(stampPath.c_str(), 1 << 16, old, nullptr) >= 0 &&
             old == stamp;
    if (!reused) {
        std::remove(stampPath.c_str());  // the pair below is no longer the stamp's
        CrtRandReset();
        CDataGenerator gen;
        if (gen.GenFiles(p, keys, data) < 0) {
            error = gen.LastError();
            return false;
        }
        // Written last, after the old stamp was removed first: a generation that fails or is cut
        // short leaves a folder without a stamp, and the next run generates again instead of
        // reusing half a pair.
        if (!WriteFileAtomic(stampPath, stamp, &error)) return false;
    }
    // From here on p describes a test of real files, so this text is what still tells the run's
    // record that the data was generated, and how.
    const json workload = {{"generated", true}, {"alphabet", p.m_alphabet}, {"data_mode", DataModeName(p.m_dataMode)}};
    p.m_bRandom = false;
    p.m_keyFile = keys;
    p.m_dataFile = data;
    p.m_workloadJson = workload.dump();
    return true;
}

// The separator goes in only once out holds something, so an empty list gives an empty string.
std::string Join(const std::vector<std::string>& v, const char* sep) {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : sep) + s;
    return out;
}

// The cells of a sweep: the grid of the values given, the first --sweep
// outermost.
std::vector<CellPlan> SweepCells(const std::vector<Sweep>& sweeps) {
    // Starts from one nameless cell, since each sweep multiplies the cells so far and an empty
    // list would stay empty. With key-num=100,1000 and then alphabet=4,256 the first pass makes 2
    // cells and the second 4, in the order 100/4, 100/256, 1000/4, 1000/256.
    std::vector<CellPlan> cells(1);
    for (const Sweep& s : sweeps) {
        std::vector<CellPlan> next;
        for (const CellPlan& c : cells)
            for (const std::string& v : s.values) {
                CellPlan n = c;
                n.name += (n.name.empty() ? "" : " ") + s.param + "=" + v;
                n.params.emplace_back(s.param, v);
                // The parameter names are option names too, so a cell is expressed as ordinary
                // arguments and needs no code of its own to take effect.
                n.args.push_back("--" + s.param);
                n.args.push_back(v);
                next.push_back(std::move(n));
            }
        cells = std::move(next);
    }
    return cells;
}

// One cell per workload, in the suite's order. Its arguments are the suite's common ones, then
// --algs if the suite names algorithms, then the workload's own.
std::vector<CellPlan> SuiteCells(const Suite& suite) {
    std::vector<CellPlan> cells;
    for (const SuiteWorkload& w : suite.workloads) {
        CellPlan c;
        c.name = w.name;
        c.args = suite.commonArgs;
        if (!suite.algorithms.empty()) {
            c.args.push_back("--algs");
            c.args.push_back(Join(suite.algorithms, ","));
        }
        // The arguments are read as pairs of option and value, and substr(2) takes off the "--":
        // {"--key-num", "100"} is shown as key-num = 100. Only the workload's own arguments are
        // shown, not the suite's common ones.
        for (size_t i = 0; i + 1 < w.args.size(); i += 2) c.params.emplace_back(w.args[i].substr(2), w.args[i + 1]);
        c.args.insert(c.args.end(), w.args.begin(), w.args.end());
        cells.push_back(std::move(c));
    }
    return cells;
}

// Rounded to whole units, changing to minutes at 90 seconds: 89 gives "89 s" and 120 gives "2
// min".
std::string Seconds(double s) {
    char b[32];
    if (s < 90) std::snprintf(b, sizeof b, "%.0f s", s);
    else std::snprintf(b, sizeof b, "%.0f min", s / 60);
    return b;
}

}  // namespace

// The callbacks keep a reference to o and fill it while app parses, so o must live at least that
// long. A refused value leaves the callback as a CLI::ValidationError carrying the message.
void DefineExperimentOptions(CLI::App& app, CliOptions& o) {
    const SettingBound& b = BoundOf(Setting::kAlphabet);
    app.add_option_function<std::string>(
           "--alphabet",
           [&o, &b](const std::string& v) {
               if (!ParseWhole(v, o.alphabet)) throw CLI::ValidationError("invalid value for --alphabet: '" + v + "'");
               if (!WithinBound(b, o.alphabet)) throw CLI::ValidationError(BoundUsageError(b, v));
               o.alphabetGiven = true;
           },
           "byte values generated keywords and data are drawn\n"
           "from, " + BoundNumber(b.lo) + " to " + BoundNumber(b.hi) +
               " (default 256): the first N of ACGTDEFHIKLMNPQRSVWY\n"
               "then the other bytes ascending (4: DNA, 20: protein)")
        ->type_name("N");
    app.add_option_function<std::string>(
           "--corpus",
           [&o](const std::string& v) {
               // "list" is let through as a name; IsExperiment and ExperimentMain treat it as a
               // request to print the corpora.
               if (v != "list" && FindCorpus(v) == nullptr) {
                   std::string names;
                   for (const CorpusInfo& c : Corpora()) names += std::string(names.empty() ? "" : ", ") + c.name;
                   throw CLI::ValidationError("--corpus: unknown corpus '" + v + "' (" + names + ", or list)");
               }
               o.corpus = v;
           },
           "test on a real-world corpus built under ROOT/test_data/corpus\n"
           "from installed packages (--data-len MB of data, at most\n"
           "--key-num keywords); 'list' prints them and what is missing")
        ->type_name("NAME");
    app.add_option_function<std::vector<std::string>>(
           "--sweep",
           [&o](const std::vector<std::string>& v) {
               // Parsed here only to refuse a bad text early; the text itself is kept. The later
               // ParseSweep calls on o.sweeps ignore the result because of this check.
               for (const std::string& s : v) {
                   Sweep sweep;
                   std::string error;
                   if (!ParseSweep(s, sweep, error)) throw CLI::ValidationError(error);
                   o.sweeps.push_back(s);
               }
           },
           "a full test per value (key-num, key-len, alphabet,\n"
           "hit-ratio, data-mode, data-len); given twice, the grid;\n"
           "e.g. --sweep key-num=100,1000 --sweep alphabet=4,256")
        ->type_name("PARAM=V1,V2,...")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option_function<std::string>(
           "--suite", [&o](const std::string& v) { o.suite = v; },
           "run every workload of a suite file (suites/*.toml) and\n"
           "rank the algorithms over them")
        ->type_name("FILE.toml");
    app.add_option_function<std::string>(
           "--experiment-json",
           [&o](const std::string& v) {
               if (v.empty()) throw CLI::ValidationError("--experiment-json needs a file name");
               o.experimentJson = v;
           },
           "with --sweep or --suite: every cell's parameters and run\n"
           "as one JSON file (--report then draws its page)")
        ->type_name("FILE");
}

// Checks the options against each other once they are parsed, and returns the first conflict as a
// message, or "" when there is none.
std::string ExperimentUsageError(const CliOptions& o) {
    // True when the test reads real files, despite the name. An explicit --random or --real
    // decides; without either, a given --key-file or --data-file does.
    const bool generatedOnly = o.randomGiven ? !o.random : o.realFilesGiven;
    if (o.alphabetGiven && generatedOnly) return "--alphabet applies to generated data only";
    const bool experiment = !o.sweeps.empty() || !o.suite.empty();
    if (!o.sweeps.empty() && !o.suite.empty()) return "--sweep and --suite are two experiments: give one";
    if (o.sweeps.size() > kMostSweeps) return "--sweep is given at most twice (a grid of two parameters)";
    std::set<std::string> swept;
    for (const std::string& s : o.sweeps) {
        Sweep sweep;
        std::string error;
        ParseSweep(s, sweep, error);
        // The second of two sweeps over one parameter fails to insert. Such a grid would give
        // cells that hold the same option twice.
        if (!swept.insert(sweep.param).second) return "--sweep " + sweep.param + " is given twice";
        if (generatedOnly || !o.corpus.empty()) return "--sweep varies generated data: not with real files or --corpus";
        // Each value as its own option would take it.
        for (const std::string& v : sweep.values) {
            // The parsed options are thrown away; only the parser's verdict counts. The value is
            // judged alone here, and ExperimentMain checks it again together with the rest of its
            // cell's options.
            CliOptions cell;
            std::string why;
            if (ParseCliOptions({"--" + sweep.param, v}, cell, why) != 0) return "--sweep " + sweep.param + ": " + why;
        }
    }
    if (!o.corpus.empty() && (o.realFilesGiven || o.randomGiven || o.alphabetGiven || o.dataModeGiven))
        return "--corpus makes its own keyword and data files: not with --random, --real, --key-file, --data-file, "
               "--alphabet or --data-mode";
    if (!o.experimentJson.empty() && !experiment) return "--experiment-json needs --sweep or --suite";
    if (experiment && (!o.json.empty() || !o.csv.empty()))
        return "--json and --csv write one test; with --sweep or --suite, --experiment-json writes every cell";
    if (experiment && !o.compare.empty()) return "--compare runs no test: not with --sweep or --suite";
    return "";
}

// A named corpus by itself is a single test and not an experiment; only "list" is handled here.
bool IsExperiment(const CliOptions& o) { return o.corpus == "list" || !o.sweeps.empty() || !o.suite.empty(); }

// Builds the corpus files and makes p a test of them. p is changed only after everything has
// succeeded, so on false it is as the caller passed it and error says why.
bool PrepareCorpus(const std::string& name, int maxKeys, BenchParams& p, std::string& error) {
    const CorpusInfo* corpus = FindCorpus(name);
    if (corpus == nullptr) {
        error = "unknown corpus: " + name;
        return false;
    }
    const std::string missing = CorpusMissing(*corpus);
    if (!missing.empty()) {
        error = "corpus " + name + " cannot be built here, missing: " + missing +
                " (scripts/install_deps.sh installs them; --corpus list says what each needs)";
        return false;
    }
    const std::string folder = DrivePath("C:\\test_data\\corpus");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    BuiltCorpus built;
    if (!BuildCorpus(*corpus, folder, p.DataBytes(), maxKeys, built, error)) return false;
    json packages = json::object();
    for (const auto& [package, version] : built.packages) packages[package] = version;
    // The sources, package versions and hashes of both files go into the run's record, because the
    // corpus depends on what is installed: two runs with different hashes did not scan the same
    // bytes.
    const json workload = {{"corpus",
                            {{"name", name},
                             {"sources", built.sources},
                             {"packages", packages},
                             {"key_sha256", FileSha256(built.keyFile)},
                             {"data_sha256", FileSha256(built.dataFile)}}}};
    p.m_bRandom = false;
    p.m_keyFile = built.keyFile;
    p.m_dataFile = built.dataFile;
    p.m_workloadJson = workload.dump();
    return true;
}

// Runs the whole experiment and returns the exit status. A cell that is refused or fails does not
// end it: the error is recorded and the next cell runs. Only a stop ends the loop early, and the
// files asked for are still written with the cells reached by then.
int ExperimentMain(const CliOptions& o, const std::vector<std::string>& args) {
    auto fail = [](const std::string& error, int status) {
        std::fprintf(stderr, "velmark-cli: %s\n", TerminalSafe(error).c_str());
        return status;
    };
    if (o.corpus == "list") {
        const std::string text = CorpusListText();
        // The flush is part of the test because buffered output may fail only when it is written
        // out.
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
    }
    const bool isSuite = !o.suite.empty();
    std::vector<CellPlan> plans;
    std::vector<std::string> parameters;
    std::string name;
    if (isSuite) {
        Suite suite;
        std::string error;
        if (!ParseSuiteFile(o.suite, suite, error)) return fail(error, 1);
        plans = SuiteCells(suite);
        // An unnamed suite takes its file's name without folder and extension: suites/dna.toml
        // becomes "dna".
        name = suite.name.empty() ? std::filesystem::path(o.suite).stem().string() : suite.name;
    } else {
        std::vector<Sweep> sweeps;
        for (const std::string& s : o.sweeps) {
            Sweep sweep;
            std::string error;
            ParseSweep(s, sweep, error);
            parameters.push_back(sweep.param);
            name += (name.empty() ? "" : " x ") + sweep.param;
            sweeps.push_back(std::move(sweep));
        }
        plans = SweepCells(sweeps);
    }

    // Every cell's options are checked before the first one runs: a suite
    // naming a value out of range is refused whole, naming its workload.
    std::vector<CliOptions> cellOptions;
    for (const CellPlan& c : plans) {
        std::vector<std::string> cellArgs = args;
        cellArgs.insert(cellArgs.end(), c.args.begin(), c.args.end());
        CliOptions co;
        std::string error;
        if (ParseCliOptions(cellArgs, co, error) != 0) return fail(c.name + ": " + error, 2);
        BenchParams p;
        ApplyCliOptions(co, p);
        // Corpus cells skip this check; their files are built later, and ValidateSettings sees
        // them then.
        if (co.corpus.empty()) {
            const std::string bounds = BoundsRefusal(p, BoundsVoice::kCommandLine);
            if (!bounds.empty()) return fail(c.name + ": " + bounds, 2);
        }
        cellOptions.push_back(std::move(co));
    }
    // A missing folder is refused before the first cell, not after the last. An empty parent means
    // the current folder and passes.
    for (const std::string& path : {o.experimentJson, o.report}) {
        if (path.empty()) continue;
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        std::error_code ec;
        if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
            return fail("cannot write " + path + ": the folder " + parent.string() + " does not exist", 1);
    }

    const bool bar = ConsoleProgress::StderrIsTerminal();
    ConsoleProgress console(bar);
    CBenchSession steps(console, console, console);
    steps.SetRefusalsAsRows(true);
    StopOnInterrupt interrupt(steps, bar);
    // Comes before the loop that writes cell and corpus files under ROOT, so a command that finds
    // the root busy changes none of them.
    const std::string busy = steps.HoldRoot();
    if (!busy.empty()) return fail(busy, 1);

    json cells = json::array();
    // A set, since the same algorithm turns up in cell after cell; the JSON gets each name once,
    // in sorted order.
    std::set<std::string> exact;
    std::string reference;
    int status = 0;
    bool verificationFailed = false, stopped = false;
    int unfinished = 0;  // isolated algorithms that crashed, timed out or ran out of memory
    const auto start = std::chrono::steady_clock::now();
    {
        {
            DiagnosticsRedirect diagnostics(console, o.verbose);
            if (steps.StartUp() < 0) return 1;
        }
        for (size_t k = 0; k < plans.size() && !stopped; ++k) {
            const CellPlan& plan = plans[k];
            const CliOptions& co = cellOptions[k];
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::string line = "cell " + std::to_string(k + 1) + " of " + std::to_string(plans.size()) + ": " +
                               plan.name;
            // The mean time of the cells so far times the cells left: 60 s after 2 of 5 cells is
            // 30 s each, 3 left, so 90 s. The first cell has nothing to go by, and k would be a
            // zero divisor.
            if (k > 0) line += " (about " + Seconds(elapsed / k * (plans.size() - k)) + " left)";
            console.Say(line);

            json cell = {{"name", plan.name}, {"params", json::object()}};
            for (const auto& [key, value] : plan.params) cell["params"][key] = value;
            // Laid out afresh for each cell, because preparing the files rewrites p into a test of
            // real files.
            BenchParams p;
            ApplyCliOptions(co, p);
            std::string error;
            bool prepared = true, reused = false;
            {
                // The generator's own lines (the character table's size) are
                // diagnostics too: standard output holds the tables alone.
                DiagnosticsRedirect diagnostics(console, o.verbose);
                if (!co.corpus.empty())
                    prepared = PrepareCorpus(co.corpus, co.keyNumGiven ? co.keyNum : 0, p, error);
                else if (p.m_bRandom)
                    prepared = PrepareGeneratedCell(plan.name, p, reused, error);
            }
            if (reused) console.Say("(the files of the same cell from before)");
            std::string refusal;
            if (prepared) {
                refusal = ValidateSelection(p.m_algIds);
                if (refusal.empty()) refusal = ValidateSettings(p);
            }
            // The cell stays in the JSON with its reason, and status 1 is remembered for the end
            // while the remaining cells run.
            if (!prepared || !refusal.empty()) {
                const std::string why = prepared ? refusal : error;
                console.Say(plan.name + ": " + why);
                cell["error"] = why;
                cells.push_back(std::move(cell));
                status = 1;
                continue;
            }
            int applied = 0, r = 0;
            {
                // The matchers' lines go to the log while the cell runs; its
                // table to standard output after.
                DiagnosticsRedirect diagnostics(console, o.verbose);
                applied = steps.ApplySettings(p);
                if (applied > 0) {
                    const SettingsSummary& sum = steps.Summary();
                    // A corpus takes no --alphabet, so the full range of byte values is shown for
                    // it.
                    const std::string alphabet = std::to_string(co.corpus.empty() ? p.m_alphabet : 256);
                    // The labels read: alphabet size, keyword length, number of keywords, length
                    // of the scanned data.
                    console.Say("字符集大小 " + alphabet + "  关键词长度 " + sum.keyLength + "  关键词规模 " +
                                sum.keyNum + "  扫描数据长度 " + sum.dataLen + " MB");
                    r = steps.RunTest();
                } else {
                    // A refusal or stop in ApplySettings is passed on as the test's result, so the
                    // checks on r below cover both steps: 0 is a stop, negative a failure.
                    r = applied;
                }
            }
            const RunRecord& record = steps.LastRun();
            if (r == 0 || interrupt.Interrupted()) stopped = true;
            if (r < 0) status = 1;
            // applied is tested too, because without it a cell whose settings were not applied
            // would be judged by whatever record LastRun holds. A test that completed is kept even
            // if an interrupt has arrived meanwhile.
            if (applied > 0 && record.completed) {
                // The last argument turns exceptions off: text that does not parse gives a
                // discarded value instead of ending the experiment.
                cell["run"] = json::parse(RunJsonForReport(record), nullptr, false);
                for (const AlgorithmRun& a : record.runs) {
                    const AlgorithmInfo* info = FindInfo(a.id);
                    if (info == nullptr) continue;
                    // Collects the algorithms that report every occurrence. The reference is left
                    // out because it has its own entry in the document, taken from the first
                    // completed run that has one.
                    if (info->EveryOccurrence() && !info->reference) exact.insert(GetAlgorithmName(a.id));
                    if (info->reference && reference.empty()) reference = GetAlgorithmName(a.id);
                }
                verificationFailed = verificationFailed || AnyVerificationFailed(record);
                unfinished += record.ChildFailures();
                console.EndProgress();
                const std::string table = "== " + plan.name + " ==\n" + FormatResultTable(record, true);
                // Printed and flushed cell by cell, so the tables of finished cells are already
                // out if a later one is stopped.
                std::fwrite(table.data(), 1, table.size(), stdout);
                std::fflush(stdout);
            } else {
                cell["error"] = stopped ? "stopped" : "the test did not complete (see the messages above)";
            }
            cells.push_back(std::move(cell));
        }
    }
    console.EndProgress();

    json doc = {{"experiment",
                 {{"kind", isSuite ? "suite" : "sweep"},
                  {"name", name},
                  {"parameters", parameters},
                  {"reference", reference},
                  {"exact", std::vector<std::string>(exact.begin(), exact.end())}}},
                {"cells", std::move(cells)}};
    // The file, the page and the ranking are all made from this one text, so they show the same
    // results.
    const std::string text = doc.dump(1) + "\n";
    bool outputsFailed = false;
    if (!o.experimentJson.empty()) {
        std::string error;
        if (!WriteFileAtomic(o.experimentJson, text, &error)) {
            std::fprintf(stderr, "velmark-cli: cannot write %s\n", error.c_str());
            // Noted and not returned at once, so that the page and the ranking are still produced
            // when this file cannot be written.
            outputsFailed = true;
        }
    }
    if (!o.report.empty()) {
        std::string error;
        const std::string html = ExperimentReportHtml(text, error);
        // Either step leaves its cause in error: drawing the page, which gives an empty string on
        // failure, or writing it.
        if (html.empty() || !WriteFileAtomic(o.report, html, &error)) {
            std::fprintf(stderr, "velmark-cli: %s\n", error.c_str());
            outputsFailed = true;
        }
    }
    if (isSuite) {
        experiment::Experiment e;
        std::string error;
        if (experiment::Parse(text, e, error)) {
            const std::string table = "\n" + experiment::RankingTable(e);
            std::fwrite(table.data(), 1, table.size(), stdout);
            std::fflush(stdout);
        }
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%zu cells in %s\n", plans.size(), Seconds(took).c_str());
    // The order sets which status wins when several apply: a stop, then a failed cell or output
    // (1), then an unfinished isolated algorithm (4), then a failed verification (3). A stop
    // without a signal's status falls back to kInterruptedStatus.
    if (stopped) return interrupt.Status() != 0 ? interrupt.Status() : kInterruptedStatus;
    if (outputsFailed || status != 0) return 1;
    if (unfinished > 0) return kChildFailedStatus;
    if (verificationFailed) {
        std::fprintf(stderr, "velmark-cli: reports that differ from what the algorithm must report (%s)\n",
                     kVerificationColumn);
        return kVerificationFailedStatus;
    }
    return 0;
}
