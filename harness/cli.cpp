#include "harness/cli.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "harness/bench_session.h"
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

// Matchers and the processor probe print their diagnostic lines to standard
// output; while the test runs, those go to standard error so that standard
// output carries the table alone.
class DiagnosticsToStderr {
public:
    DiagnosticsToStderr() {
        std::fflush(stdout);
        std::cout.flush();
        m_saved = dup(1);
        if (m_saved >= 0) dup2(2, 1);
    }
    ~DiagnosticsToStderr() {
        std::fflush(stdout);
        std::cout.flush();
        if (m_saved >= 0) {
            dup2(m_saved, 1);
            close(m_saved);
        }
    }
    DiagnosticsToStderr(const DiagnosticsToStderr&) = delete;
    DiagnosticsToStderr& operator=(const DiagnosticsToStderr&) = delete;

private:
    int m_saved = -1;
};

// Diagnostics written so far go out before each line of ours, so the two
// streams interleave in the order things happened.
void Say(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
}

class ConsoleFrontEnd : public SessionMessages, public SessionProgress, public SessionResults {
public:
    void ShowMessage(const std::string& text) override { Say(text); }
    void ShowProgress(const std::string& text) override { Say(text); }
    void CloseProgress() override {}
    void ClearResults() override {}
    void AddRow(const AlgorithmRun&, const std::array<std::string, 5>&) override {}
    void AlgorithmUnavailable(AlgorithmId, const std::string& name) override {
        Say(name + ": not available in this build");
    }
};

}  // namespace

std::string CliUsage(const CliHooks* hooks) {
    std::string u =
        "Usage: velmark-cli [options]\n"
        "Runs one test of the multi-pattern matching bench: generates or reads the\n"
        "keyword and data files, runs each algorithm over them, prints the result\n"
        "list and writes the result files under ROOT/test_result/key.\n"
        "\n"
        "  --root DIR          folder standing for C:\\ (default $VELMARK_ROOT, else\n"
        "                      ${XDG_DATA_HOME:-$HOME/.local/share}/velmark)\n"
        "  --algs LIST         algorithm names or ids 0-20, comma-separated (default:\n"
        "                      every built one of AC,BOM,DTM,GMSM,SOG2,IWM,WM,COM,\n"
        "                      GroupMatch,UrlMatch,BF, run in that order, others after)\n"
        "  --random            generated data (default)\n"
        "  --real              real keyword and data files\n"
        "  --key-num N         keywords to generate (default 1000)\n"
        "  --key-len MIN-MAX   keyword length range (default 4-100)\n"
        "  --freq-len MIN-MAX  high-frequency length range (default 8-16)\n"
        "  --freq-ratio PCT    share of high-frequency lengths (default 80)\n"
        "  --data-len MB       random data length in MB (default 32)\n"
        "  --hit-ratio PCT     keyword copies planted, percent of keywords (default 20)\n"
        "  --key-file PATH     real keyword file (default ROOT/test_data/key/1_keys.txt);\n"
        "                      implies --real unless --random is given\n"
        "  --data-file PATH    real data file (default ROOT/test_data/key/1_data.txt);\n"
        "                      implies --real unless --random is given\n"
        "  --correctness       one pass, every match written out (default)\n"
        "  --performance       --loops passes per chunk, timed\n"
        "  --loops N           passes of a performance test (default 10)\n"
        "  --csv FILE          also write the results as CSV\n"
        "  --json FILE         also write the results as JSON\n";
    if (hooks != nullptr)
        for (const CliExtraOption& o : hooks->options) {
            std::string head = "  --" + o.name + " " + o.metavar;
            if (head.size() < 22) head.resize(22, ' ');
            else head += ' ';
            u += head + o.help + "\n";
        }
    u += "  --help              this text\n"
         "\n"
         "Exit status: 0 success, 1 a setting refused or the test stopped on an\n"
         "error, 2 a usage error. Progress and messages go to standard error.\n";
    return u;
}

int ParseCliOptions(const std::vector<std::string>& args, CliOptions& o, std::string& error, const CliHooks* hooks) {
    o = CliOptions();
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        if (name.rfind("--", 0) != 0) {
            error = "unexpected argument: " + name;
            return 2;
        }
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        name = name.substr(2);
        auto take = [&](std::string& v) {
            if (inlineValue) {
                v = value;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = "option --" + name + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        auto flag = [&]() {
            if (inlineValue) error = "option --" + name + " takes no value";
            return !inlineValue;
        };
        auto bad = [&](const std::string& v) {
            error = "invalid value for --" + name + ": '" + v + "'";
            return 2;
        };
        std::string v;
        if (name == "help") {
            if (!flag()) return 2;
            o.help = true;
        } else if (name == "random" || name == "real") {
            if (!flag()) return 2;
            o.randomGiven = true;
            o.random = name == "random";
        } else if (name == "correctness" || name == "performance") {
            if (!flag()) return 2;
            o.testTypeGiven = true;
            o.correctness = name == "correctness";
        } else if (name == "root") {
            if (!take(v)) return 2;
            if (v.empty()) return bad(v);
            o.root = v;
        } else if (name == "algs") {
            if (!take(v)) return 2;
            if (!ParseAlgs(v, o.algIds, error)) return 2;
            o.algsGiven = true;
        } else if (name == "key-num") {
            if (!take(v)) return 2;
            if (!ParseInt(v, o.keyNum)) return bad(v);
            o.keyNumGiven = true;
        } else if (name == "key-len") {
            if (!take(v)) return 2;
            if (!ParseRange(v, o.keyLenMin, o.keyLenMax)) return bad(v);
            o.keyLenGiven = true;
        } else if (name == "freq-len") {
            if (!take(v)) return 2;
            if (!ParseRange(v, o.freqLenMin, o.freqLenMax)) return bad(v);
            o.freqLenGiven = true;
        } else if (name == "freq-ratio") {
            if (!take(v)) return 2;
            if (!ParseDouble(v, o.freqRatio)) return bad(v);
            o.freqRatioGiven = true;
        } else if (name == "data-len") {
            if (!take(v)) return 2;
            if (!ParseInt(v, o.dataLen)) return bad(v);
            o.dataLenGiven = true;
        } else if (name == "hit-ratio") {
            if (!take(v)) return 2;
            if (!ParseDouble(v, o.hitRatio)) return bad(v);
            o.hitRatioGiven = true;
        } else if (name == "key-file") {
            if (!take(v)) return 2;
            o.keyFile = v;
            o.realFilesGiven = true;
        } else if (name == "data-file") {
            if (!take(v)) return 2;
            o.dataFile = v;
            o.realFilesGiven = true;
        } else if (name == "loops") {
            if (!take(v)) return 2;
            if (!ParseInt(v, o.loops)) return bad(v);
            o.loopsGiven = true;
        } else if (name == "csv") {
            if (!take(v)) return 2;
            o.csv = v;
        } else if (name == "json") {
            if (!take(v)) return 2;
            o.json = v;
        } else {
            bool known = false;
            if (hooks != nullptr)
                for (const CliExtraOption& x : hooks->options)
                    if (x.name == name) {
                        if (!take(v)) return 2;
                        o.extra[name] = v;
                        known = true;
                        break;
                    }
            if (!known) {
                error = "unknown option: --" + name;
                return 2;
            }
        }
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
    if (!o.keyFile.empty()) p.m_keyFile = DrivePath(o.keyFile);
    if (!o.dataFile.empty()) p.m_dataFile = DrivePath(o.dataFile);
    if (o.testTypeGiven) p.m_bCorrect = o.correctness;
    if (o.loopsGiven) p.m_loopNum = o.loops;
}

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
    if (!o.root.empty()) SetDriveRoot(o.root);

    ConsoleFrontEnd console;
    CBenchSession steps(console, console, console);
    int status = 0;
    {
        DiagnosticsToStderr quiet;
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
        if (steps.ApplySettings(params) < 0) return 1;
        const SettingsSummary& s = steps.Summary();
        Say("字符集大小 " + s.alphabet + "  关键词长度 " + s.keyLength + "  关键词规模 " + s.keyNum +
            "  扫描数据长度 " + s.dataLen + " MB");
        if (steps.RunTest() < 0) status = 1;
    }
    const RunRecord& record = steps.LastRun();
    if (!record.runs.empty() || record.completed) std::fputs(FormatResultTable(record).c_str(), stdout);
    std::fflush(stdout);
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
    if (hooks != nullptr && hooks->afterRun && hooks->afterRun(record, o.extra) != 0) status = 1;
    if (record.outputErrors.empty()) std::fprintf(stderr, "Result files: %s\n", TestResultKeyDir().c_str());
    return status;
}
