#include "harness/cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "harness/bench_session.h"
#include "harness/cli_history.h"
#include "harness/history_db.h"
#include "harness/key_file.h"
#include "harness/suite.h"
#include "harness/report.h"
#include "ui/chart_export_logic.h"
#include "tests/support/files.h"
#include "util/crt_rand.h"

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

Outcome Cli(std::vector<std::string> args, const CliHooks* hooks = nullptr) {
    args.insert(args.begin(), "velmark-cli");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome o;
    o.status = CliMain(static_cast<int>(argv.size()), argv.data(), hooks);
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        size_t nl = s.find('\n', at);
        out.push_back(s.substr(at, nl - at));
        at = nl == std::string::npos ? s.size() : nl + 1;
    }
    return out;
}

// The cells of a table line (no cell of these tables holds a space).
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string cell; in >> cell;) out.push_back(cell);
    return out;
}

TEST(Cli, ParsesEveryOption) {
    CliOptions o;
    std::string err;
    ASSERT_EQ(ParseCliOptions({"--root", "/r", "--algs", "3,BOM,20,0,BOM", "--real", "--key-num=7", "--key-len",
                               "5-9", "--freq-len", "-2-5", "--freq-ratio", "12.5", "--data-len", "3", "--hit-ratio",
                               "250", "--key-file", "C:\\k.txt", "--data-file", "d.txt", "--performance", "--loops",
                               "1000000", "--csv", "a.csv", "--json", "a.json", "--warmup", "2", "--min-time=0.5"},
                              o, err),
              0)
        << err;
    EXPECT_EQ(o.algIds, (std::vector<AlgorithmId>{0, 4, 20, 3}));
    BenchParams p;
    SetDriveRoot("/r");
    ApplyCliOptions(o, p);
    SetDriveRoot("");
    EXPECT_FALSE(p.m_bRandom);
    EXPECT_EQ(p.m_keyNum, 7);
    EXPECT_EQ(p.m_keyLenMin, 5);
    EXPECT_EQ(p.m_keyLenMax, 9);
    EXPECT_EQ(p.m_freqLenMin, -2);
    EXPECT_EQ(p.m_freqLenMax, 5);
    EXPECT_EQ(p.m_freqRatio, 12.5);
    EXPECT_EQ(p.m_dataLen, 3);
    EXPECT_EQ(p.m_hitRatio, 250);
    EXPECT_EQ(p.m_keyFile, "/r/k.txt");
    EXPECT_EQ(p.m_dataFile, "d.txt");
    EXPECT_FALSE(p.m_bCorrect);
    EXPECT_EQ(p.m_loopNum, 1000000);
    EXPECT_EQ(p.m_warmup, 2);
    EXPECT_EQ(p.m_minTime, 0.5);
    EXPECT_EQ(o.csv, "a.csv");

    // A file option means real data unless generated data are asked for.
    ASSERT_EQ(ParseCliOptions({"--random", "--key-file", "k"}, o, err), 0);
    ApplyCliOptions(o, p);
    EXPECT_TRUE(p.m_bRandom);
    // Defaults: generated data, correctness, the wizard's algorithms.
    ASSERT_EQ(ParseCliOptions({}, o, err), 0);
    BenchParams d;
    ApplyCliOptions(o, d);
    EXPECT_TRUE(d.m_bRandom);
    EXPECT_TRUE(d.m_bCorrect);
    EXPECT_EQ(d.m_keyNum, 1000);
    EXPECT_EQ(d.m_algIds, DefaultSelection());
    EXPECT_EQ(d.m_dataMode, DataMode::kRandom);
    // The data mode, also beside a file option when generated data are asked for.
    ASSERT_EQ(ParseCliOptions({"--data-mode", "near-misses", "--random", "--key-file", "k"}, o, err), 0) << err;
    ApplyCliOptions(o, d);
    EXPECT_EQ(d.m_dataMode, DataMode::kNearMisses);
}

TEST(Cli, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},          {"--key-num"},         {"--key-num", "x"},   {"--key-num", "99999999999"},
        {"--key-len", "4"},   {"--key-len", "a-b"},  {"--algs", "AC,Nope"}, {"--algs", std::to_string(ALG_COUNT)},
        {"positional"},       {"--help=yes"},        {"--freq-ratio", "1e"}, {"--root", ""},
        {"--random=yes"},     {"--freq-ratio", "nan"}, {"--key-num", "0x10"}, {"--loops", "1.5"},
        // Each pass keeps its own figures: the count is bounded.
        {"--loops", "0"},     {"--loops", "1000001"}, {"--loops", "1000000000"},
        // An output without a name would only fail after the whole test.
        {"--csv", ""},        {"--json="},           {"--csv="},
        {"--data-mode", "words"}, {"--data-mode", "text", "--real"}, {"--data-mode", "flood", "--key-file", "k"},
        {"--warmup", "-1"},   {"--min-time", "-0.1"},  {"--min-time", "inf"},   {"--compare", "a.json"},
        // Every number within its bound (the table the wizard shares), and
        // decimals in plain notation.
        {"--key-num", "300001"}, {"--key-len", "3-10"}, {"--key-len", "8-5"}, {"--data-len", "0"},
        {"--freq-ratio", "1e3"}, {"--freq-ratio", "-50"}, {"--freq-ratio", "inf"}, {"--hit-ratio", "-5"},
        {"--hit-ratio", "0x10"}, {"--warmup", "2000000000"},
        // Interleaving needs passes of several algorithms in one process.
        {"--interleave", "--isolate"}, {"--interleave", "--correctness"}, {"--seed", "-1"}, {"--seed", "1e3"},
        {"--seed", "99999999999999999999"},
    };
    for (const auto& c : cases) {
        Outcome o = Cli(c);
        EXPECT_EQ(o.status, 2) << c[0];
        EXPECT_TRUE(o.out.empty());
        EXPECT_NE(o.err.find("Try 'velmark-cli --help'."), std::string::npos);
    }
    EXPECT_NE(Cli({"--algs", "AC,Nope"}).err.find("unknown algorithm: Nope"), std::string::npos);
    EXPECT_NE(Cli({"--key-num", "x"}).err.find("invalid value for --key-num: 'x'"), std::string::npos);
    EXPECT_NE(Cli({"positional"}).err.find("unexpected argument: positional"), std::string::npos);
    EXPECT_NE(Cli({"--compare", "a.json", "b.json"}).err.find("--compare needs --report FILE.html"), std::string::npos);
    // A file that cannot be read is a failure, not a usage error.
    Outcome missing = Cli({"--compare", "/nonexistent/a.json", "--report", "/tmp/x.html"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("/nonexistent/a.json: No such file or directory"), std::string::npos) << missing.err;
    EXPECT_NE(Cli({"--real", "--data-mode", "text"}).err.find("--data-mode applies to generated data only"),
              std::string::npos);
    EXPECT_NE(Cli({"--loops", "1000000000"}).err.find("--loops takes 1 to 1000000, not 1000000000"), std::string::npos);
    EXPECT_NE(Cli({"--key-num", "300001"}).err.find("--key-num takes 1 to 300000, not 300001"), std::string::npos);
    EXPECT_NE(Cli({"--hit-ratio", "0x10"}).err.find("invalid value for --hit-ratio: '0x10'"), std::string::npos);
    EXPECT_NE(Cli({"--csv", ""}).err.find("--csv needs a file name"), std::string::npos);
    CliHooks charts = ChartCliHooks();
    EXPECT_EQ(Cli({"--chart-speed", ""}, &charts).status, 2);
}

// --compare reads regular files of a sane size only, refuses a layout it does
// not know, and prints nothing from the files a terminal would obey.
TEST(Cli, CompareReadsOnlyWhatIsAResultFile) {
    TempRoot root;
    const std::string fifo = root / "fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = root / "big.json";
    std::filesystem::resize_file((WriteFileBytes(big, ""), big), kMaxRunFileBytes + 1);  // sparse
    WriteFileBytes(root / "v99.json", R"({"velmark": {"format": 99}, "results": []})");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"/dev/zero", "/dev/zero: a character device, not a regular file"},
        {fifo, fifo + ": a FIFO, not a regular file"},
        {root.path(), root.path() + ": a folder, not a file"},
        {big, big + ": " + std::to_string(kMaxRunFileBytes + 1) + " bytes, more than the 512 MB a result file is "
                  "read up to"},
        {root / "v99.json", root / "v99.json" + ": a result file of format 99, but this velmark-cli reads format 1"},
    };
    for (const auto& c : cases) {
        Outcome o = Cli({"--compare", c.path, "--report", root / "r.html"});
        EXPECT_EQ(o.status, 1) << c.path;
        EXPECT_EQ(o.err, "velmark-cli: " + c.error + "\n");
        EXPECT_FALSE(std::filesystem::exists(root / "r.html"));
    }

    WriteFileBytes(root / "a.json", R"({"results": [{"algorithm": "A\u001b]0;owned\u0007\u009b2J", "scan_ns": [9],
                                         "bytes_scanned": 1048576}]})");
    Outcome o = Cli({"--compare", root / "a.json", root / "a.json", "--report", root / "r.html"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("A\\x1b]0;owned\\x07\\xc2\\x9b2J  "), std::string::npos) << o.out;
    for (char c : o.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);

    // The charts are drawn from a test, which --compare does not run.
    CliHooks charts = ChartCliHooks();
    Outcome chart = Cli({"--compare", root / "a.json", "--report", root / "r.html", "--chart-speed", root / "s.svg"},
                        &charts);
    EXPECT_EQ(chart.status, 2);
    EXPECT_NE(chart.err.find("--chart-speed draws a test's chart and --compare runs no test"), std::string::npos)
        << chart.err;
}

// A result file of one algorithm "X": its passes at the given MB/s over 1 MiB,
// on the workload of the given data file sha256.
std::string PassesDoc(const std::vector<double>& mbs, const std::string& dataSha) {
    nlohmann::json ns = nlohmann::json::array();
    for (double v : mbs) ns.push_back(static_cast<long long>(1e9 / v));
    return nlohmann::json{{"workload", {{"key_file", {{"sha256", "k1"}}}, {"data_file", {{"sha256", dataSha}}}}},
                          {"results", {{{"algorithm", "X"}, {"bytes_scanned", 1048576}, {"scan_ns", ns}}}}}
        .dump();
}

// --compare says per algorithm whether the difference is real, and refuses
// runs of different keyword or data files unless --force.
TEST(Cli, CompareLabelsAndRefusesOtherWorkloads) {
    TempRoot root;
    std::vector<double> base, slow;
    for (int i = 0; i < 12; ++i) {
        base.push_back(1000 + 10 * (i % 5));
        slow.push_back(800 + 10 * (i % 5));
    }
    WriteFileBytes(root / "a.json", PassesDoc(base, "d1"));
    WriteFileBytes(root / "same.json", PassesDoc(base, "d1"));
    WriteFileBytes(root / "slow.json", PassesDoc(slow, "d1"));
    WriteFileBytes(root / "other.json", PassesDoc(base, "d2"));
    const struct {
        const char* file;
        const char* label;
    } cases[] = {{"same.json", "~"}, {"slow.json", "slower"}};
    for (const auto& c : cases) {
        Outcome o = Cli({"--compare", root / "a.json", root / c.file, "--report", root / "r.html"});
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<std::string> cells = Cells(Lines(o.out).at(3));
        ASSERT_FALSE(cells.empty()) << o.out;
        EXPECT_EQ(cells.front(), "X");
        EXPECT_EQ(cells.back(), c.label) << o.out;
    }
    std::filesystem::remove(root / "r.html");
    Outcome refused = Cli({"--compare", root / "a.json", root / "other.json", "--report", root / "r.html"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "velmark-cli: " + root / "a.json" + " and " + root / "other.json" +
                               " ran on different workloads (data file sha256 d1 vs d2): their speeds do not compare; "
                               "--force compares them anyway\n");
    EXPECT_FALSE(std::filesystem::exists(root / "r.html"));
    Outcome forced = Cli({"--compare", root / "a.json", root / "other.json", "--report", root / "r.html", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
}

// Every completed test goes into ROOT/velmark.db; --history lists the
// workload's runs, --against compares with one and exits 5 when an algorithm
// is significantly slower. Two passes against two can never be significant
// (the least two-sided p of the exact test is 1/3), so no clock decides an
// outcome here.
TEST(Cli, HistoryRoundTripAndTheRegressionStatus) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "0\t2\the\n1\t3\tshe\n");
    WriteFileBytes(root / "d.txt", std::string(1 << 16, 'u') + "ushers");
    const std::vector<std::string> test = {"--root", root.path(), "--algs", "BF", "--key-file", root / "k.txt",
                                           "--data-file", root / "d.txt", "--performance", "--loops", "2"};
    auto with = [&test](std::vector<std::string> more) {
        more.insert(more.begin(), test.begin(), test.end());
        return more;
    };
    Outcome first = Cli(with({"--json", root / "r1.json"}));
    ASSERT_EQ(first.status, 0) << first.err;
    Outcome second = Cli(with({"--against", "last"}));
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("Against run 1 ("), std::string::npos) << second.out;
    EXPECT_EQ(Cells(Lines(second.out).back()).back(), "~") << second.out;

    Outcome history = Cli({"--root", root.path(), "--real", "--key-file", root / "k.txt", "--data-file",
                           root / "d.txt", "--history", "--algs", "BF"});
    ASSERT_EQ(history.status, 0) << history.err;
    const std::vector<std::string> lines = Lines(history.out);
    ASSERT_EQ(lines.size(), 5u) << history.out;  // title, header, two runs, their median
    EXPECT_EQ(Cells(lines[2]).at(1), "1");
    EXPECT_EQ(Cells(lines[3]).at(1), "2");
    EXPECT_EQ(Cells(lines[4]).at(1), "all");

    // A stored run far faster than anything this machine does: this one is slower.
    nlohmann::json fast = nlohmann::json::parse(ReadFileBytes(root / "r1.json"));
    fast["velmark"]["commit"] = "fastfastfast";
    fast["results"][0]["scan_ns"] = std::vector<long long>(20, 1);
    {
        HistoryDb db;
        std::string error;
        ASSERT_TRUE(db.Open(root / "velmark.db", error)) << error;
        ASSERT_EQ(db.Append(fast.dump(), error), 3) << error;
    }
    Outcome slower = Cli(with({"--against", "last"}));
    EXPECT_EQ(slower.status, kRegressionStatus) << slower.err;
    EXPECT_NE(slower.err.find("significantly slower than run 3 ("), std::string::npos) << slower.err;
    EXPECT_NE(slower.err.find("commit fastfastfast): BF (exit status 5)"), std::string::npos) << slower.err;
    EXPECT_EQ(Cli(with({"--against", "fastfastfa"})).status, kRegressionStatus);
    Outcome againstFirst = Cli(with({"--against", "1"}));
    EXPECT_EQ(againstFirst.status, 0) << againstFirst.err;
    Outcome none = Cli(with({"--against", "99"}));
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("--against 99: "), std::string::npos) << none.err;
    EXPECT_EQ(Cli(with({"--against", "last", "--no-db"})).status, 2);

    // A report of a stored workload draws each algorithm's history; a
    // performance test is interleaved unless told otherwise, and says so and
    // with which seed.
    Outcome reported = Cli(with({"--report", root / "h.html", "--json", root / "i.json", "--seed", "9"}));
    ASSERT_EQ(reported.status, 0) << reported.err;
    EXPECT_NE(ReadFileBytes(root / "h.html").find("class=\"chart history\""), std::string::npos);
    const nlohmann::json settings = nlohmann::json::parse(ReadFileBytes(root / "i.json"))["settings"];
    EXPECT_EQ(settings["interleave"], true);
    EXPECT_EQ(settings["seed"], 9);
    ASSERT_EQ(Cli(with({"--json", root / "o.json", "--no-interleave"})).status, 0);
    const nlohmann::json ordered = nlohmann::json::parse(ReadFileBytes(root / "o.json"))["settings"];
    EXPECT_EQ(ordered["interleave"], false);
    EXPECT_TRUE(ordered["seed"].is_null());
}

// A database that cannot be used is named with its cause; the run's own files
// are written and its status is that of the test.
TEST(Cli, AnUnusableHistoryIsNamedAndTheResultsStillWritten) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "0\t2\the\n");
    WriteFileBytes(root / "d.txt", "ushers");
    WriteFileBytes(root / "velmark.db", std::string(4096, 'x'));
    Outcome o = Cli({"--root", root.path(), "--algs", "BF", "--key-file", root / "k.txt", "--data-file",
                     root / "d.txt", "--json", root / "r.json"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("velmark-cli: this run was not recorded in the history: " + root / "velmark.db" + ": "),
              std::string::npos)
        << o.err;
    EXPECT_TRUE(std::filesystem::exists(root / "r.json"));
    EXPECT_EQ(Lines(o.out).size(), 2u);
    // --db names another; --no-db records nothing.
    Outcome elsewhere = Cli({"--root", root.path(), "--algs", "BF", "--key-file", root / "k.txt", "--data-file",
                             root / "d.txt", "--db", root / "other.db"});
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_TRUE(std::filesystem::exists(root / "other.db"));
    Outcome off = Cli({"--root", root.path(), "--algs", "BF", "--key-file", root / "k.txt", "--data-file",
                       root / "d.txt", "--no-db", "--db", root / "third.db"});
    EXPECT_EQ(off.status, 2);
    EXPECT_EQ(Cli({"--root", root.path(), "--algs", "BF", "--key-file", root / "k.txt", "--data-file",
                   root / "d.txt", "--no-db"}).err.find("history"),
              std::string::npos);
}

// A processor the process may not run on is refused before the test, by its
// number; the JSON file says which one a pinned run had (run_json_schema_test.py).
TEST(Cli, CpuOutsideTheAffinityIsRefused) {
    TempRoot root;
    Outcome o = Cli({"--root", root.path(), "--algs", "BF", "--cpu", "1023"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("velmark-cli: --cpu 1023: this process may not run on logical processor 1023 ("),
              std::string::npos)
        << o.err;
    EXPECT_TRUE(o.out.empty());
    EXPECT_EQ(Cli({"--cpu", "-1"}).status, 2);
    EXPECT_EQ(Cli({"--cpu", "4096"}).status, 1);
}

// Generated keywords take --freq-len's lengths in --freq-ratio percent of
// cases: outside --key-len, the summary would hide them, so that is refused
// (the relation of the table of bounds, harness/param_bounds.h); with real
// files, words for keywords or a ratio of 0 it does not matter.
TEST(Cli, AFreqLenOutsideKeyLenIsRefused) {
    TempRoot root;
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", root.path(), "--algs", "BF", "--data-len", "1", "--key-num", "5"});
        return Cli(args);
    };
    Outcome o = run({"--key-len", "20-30"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("velmark-cli: --freq-len 8-16 lies outside --key-len 20-30: keywords would be generated with "
                         "lengths the summary does not show (give a --freq-len inside --key-len, or --freq-ratio 0)"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(run({"--key-len", "4-10", "--freq-len", "8-12"}).status, 2);
    EXPECT_NE(run({"--key-len", "3-10"}).err.find("--key-len takes MIN-MAX with MIN from 4"), std::string::npos);
    EXPECT_EQ(run({"--key-len", "20-30", "--freq-ratio", "0"}).status, 0);
    EXPECT_EQ(run({"--key-len", "20-30", "--freq-len", "20-25"}).status, 0);
    EXPECT_EQ(run({"--key-len", "10-30", "--freq-len", "12-8"}).status, 0);  // a reversed range is its lower end
    EXPECT_EQ(run({"--key-len", "20-30", "--data-mode", "text"}).status, 0);  // words, not drawn lengths
}

TEST(Cli, AMistypedOptionNamesTheNearestOne) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--lops", "3"}, "unknown option: --lops (did you mean --loops?)"},
        {{"--keynum=3"}, "unknown option: --keynum (did you mean --key-num?)"},
        {{"--perf"}, "unknown option: --perf (did you mean --performance?)"},
        {{"--bogus"}, "unknown option: --bogus\n"},
    };
    for (const auto& c : cases) {
        Outcome o = Cli(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
}

TEST(Cli, LaterValuesWinAndNumbersAreDecimal) {
    CliOptions o;
    std::string err;
    ASSERT_EQ(ParseCliOptions({"--real", "--random", "--performance", "--correctness", "--loops", "3", "--loops=010",
                               "--freq-ratio=0.5"},
                              o, err),
              0)
        << err;
    EXPECT_TRUE(o.random);
    EXPECT_TRUE(o.correctness);
    EXPECT_EQ(o.loops, 10);
    EXPECT_EQ(o.freqRatio, 0.5);
    ASSERT_EQ(ParseCliOptions({"--random", "--real", "--correctness", "--performance"}, o, err), 0);
    EXPECT_FALSE(o.random);
    EXPECT_FALSE(o.correctness);
}

TEST(Cli, VersionNamesTheBuild) {
    Outcome o = Cli({"--version"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, CliVersion() + "\n");
    EXPECT_EQ(o.out.rfind("velmark-cli 1.", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("(commit "), std::string::npos);
}

TEST(Cli, HelpListsTheOptionsAndHooks) {
    CliHooks hooks;
    hooks.options.push_back({"chart-speed", "FILE.svg", "speed chart"});
    Outcome o = Cli({"--help"}, &hooks);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, CliUsage(&hooks));
    for (const char* opt : {"--root DIR", "--algs LIST", "--random", "--real", "--key-num N", "--key-len MIN-MAX",
                            "--freq-len MIN-MAX", "--freq-ratio PCT", "--data-len MB", "--hit-ratio PCT",
                            "--key-file PATH", "--data-file PATH", "--data-mode MODE", "--correctness",
                            "--performance", "--loops N", "--csv FILE", "--json FILE", "--help", "--version",
                            "--chart-speed FILE.svg", "--warmup N", "--min-time SEC", "--verbose"})
        EXPECT_NE(o.out.find(opt), std::string::npos) << opt;
}

// --help names every algorithm of the registry with its id, and every exit
// status the command can give.
TEST(Cli, HelpNamesEveryAlgorithmAndEveryExitStatus) {
    const std::string help = CliUsage();
    // The help's lines are wrapped and indented: read it as one line of words.
    std::string flat;
    for (char c : help) {
        const char w = c == '\n' ? ' ' : c;
        if (w != ' ' || (!flat.empty() && flat.back() != ' ')) flat += w;
    }
    for (AlgorithmId id = 0; id < ALG_COUNT; ++id) {
        const std::string named = std::to_string(id) + " " + GetAlgorithmName(id) + (id + 1 < ALG_COUNT ? "," : " ");
        EXPECT_NE(flat.find(named), std::string::npos) << named;
    }
    for (const char* status : {"0 success", "1 a setting refused", "2 a usage error", "3 the test completed",
                               "4 an algorithm run with --isolate", "130 Ctrl-C", "143 SIGTERM", "129 SIGHUP",
                               "141 standard output closed", "5 --against found an algorithm significantly slower"})
        EXPECT_NE(flat.find(status), std::string::npos) << status;
}

TEST(Cli, RefusedSettingsExitWithOneAndTheWizardText) {
    TempRoot root;
    struct Case {
        std::vector<std::string> args;
        const char* text;
    } cases[] = {
        {{"--real"}, "无效的关键词文件！"},
        {{"--algs", ""}, "请至少选择一种算法！"},
    };
    for (Case& c : cases) {
        c.args.insert(c.args.begin(), {"--root", root.path()});
        Outcome o = Cli(c.args);
        EXPECT_EQ(o.status, 1) << c.text;
        EXPECT_NE(o.err.find(std::string(c.text) + "\n"), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty());
    }
    WriteFileBytes(root / "k.txt", "0\t1\ta\n");
    Outcome o = Cli({"--root", root.path(), "--key-file", root / "k.txt"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("无效的数据文件！"), std::string::npos);
}

TEST(Cli, RunsTheTestAndPrintsOnlyTheTable) {
    TempRoot root;
    CrtRandReset();
    Outcome o = Cli({"--root", root.path(), "--algs", "Hyperscan,BF,BOM,AC", "--key-num", "20", "--data-len", "1",
                     "--csv", root / "r.csv", "--json", root / "r.json"});
    CrtRandReset();
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = Lines(o.out);
    // The wizard's fixed order, whatever order --algs names them in, then
    // the others (the reference engine) by id.
    ASSERT_EQ(lines.size(), 5u) << o.out;
    // The reference engine ran: how sure each median is, and its ratio to it.
    EXPECT_EQ(lines[0],
              "算法       预处理时间(s)  匹配速度(MB/s)  内存用量(MB)  匹配次数  校验  95% CI MB/s  95% CI / Hyperscan");
    EXPECT_EQ(lines[1].rfind("AC  ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("BOM ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("BF  ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("Hyperscan  ", 0), 0u);
    EXPECT_EQ(lines[1].size(), lines[3].size());
    // Matches of both agree; the diagnostics went to the console log, not
    // to the terminal.
    EXPECT_EQ(Cells(lines[1]).at(4), Cells(lines[2]).at(4));
    EXPECT_EQ(Cells(lines[1]).at(4), Cells(lines[4]).at(4));
    // Every algorithm's reports were checked and found right.
    for (size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(Cells(lines[k]).at(5), "ok") << lines[k];
    const std::string console = ReadFileBytes(root / "config/console.log");
    for (const char* line : {"BOM Oracle Node Count: ", "GBTable size: 6763", "AC Node Count: ",
                             "------> Number of Logical Proc per physical processor: "}) {
        EXPECT_NE(console.find(line), std::string::npos) << line;
        EXPECT_EQ(o.err.find(line), std::string::npos) << line;
    }
    EXPECT_NE(o.err.find("算法 BF 正在扫描，请等待..."), std::string::npos);
    EXPECT_NE(o.err.find("字符集大小 256  关键词长度 4-100  关键词规模 20  扫描数据长度 1.000 MB"), std::string::npos);
    const auto csv = Lines(ReadFileBytes(root / "r.csv"));
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[2].rfind("BOM,", 0), 0u);
    std::string files = ",";
    files += root / "test_data/key/RandKeys.txt";
    files += ",";
    files += root / "test_data/key/RandData.txt";
    EXPECT_NE(csv[2].find(files), std::string::npos);
    EXPECT_NE(ReadFileBytes(root / "r.json").find("\"algorithm\": \"BF\""), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "test_result/key"),
                            std::filesystem::directory_iterator()),
              4);
}

// A text workload written by the settings step: AC and the reference engine
// find the same, many, matches.
TEST(Cli, TextDataMode) {
    TempRoot root;
    CrtRandReset();
    Outcome o = Cli({"--root", root.path(), "--algs", "AC,Hyperscan", "--data-mode", "text", "--key-num", "200",
                     "--data-len", "1"});
    CrtRandReset();
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 3u) << o.out;
    const std::string acMatches = Cells(lines[1]).at(4);
    EXPECT_EQ(Cells(lines[2]).at(4), acMatches);
    EXPECT_EQ(Cells(lines[1]).at(5), "ok");
    EXPECT_EQ(Cells(lines[2]).at(5), "ok");
    EXPECT_GT(std::stoi(acMatches), 1000);
    const std::string data = ReadFileBytes(root / "test_data/key/RandData.txt");
    EXPECT_EQ(data.size(), 1048576u);
    EXPECT_EQ(data.find('\0'), std::string::npos);
}

TEST(Cli, VerboseSendsTheDiagnosticsToStandardError) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "0\t2\the\n1\t3\tshe\n");
    WriteFileBytes(root / "d.txt", "ushers");
    WriteFileBytes(root / "config/console.log", "an earlier run\n");
    const std::vector<std::string> args = {"--root", root.path(), "--algs", "BOM", "--key-file", root / "k.txt",
                                           "--data-file", root / "d.txt"};
    Outcome quiet = Cli(args);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    // Each run starts the log afresh.
    EXPECT_EQ(ReadFileBytes(root / "config/console.log").find("an earlier run"), std::string::npos);
    EXPECT_NE(ReadFileBytes(root / "config/console.log").find("BOM Oracle Node Count: "), std::string::npos);
    EXPECT_EQ(quiet.err.find("BOM Oracle"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.err.find("算法 BOM 正在扫描，请等待..."), std::string::npos) << quiet.err;

    std::vector<std::string> loud = args;
    loud.push_back("--verbose");
    Outcome o = Cli(loud);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("BOM Oracle Node Count: "), std::string::npos) << o.err;
    EXPECT_EQ(Lines(o.out).size(), 2u) << o.out;  // the table alone
}

// An algorithm that cannot take the keyword set is a row, and the others
// run: on the table, in the JSON, with its reason in full on standard error.
TEST(Cli, ARefusalIsARowAndTheOthersRun) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "4\t1\th\n5\t3\tshe\n");  // one key of a byte
    WriteFileBytes(root / "d.txt", "ushers");
    Outcome o = Cli({"--root", root.path(), "--key-file", root / "k.txt", "--data-file", root / "d.txt", "--json",
                     root / "r.json"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("GMSM needs keys of at least 2 bytes, because "), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("算法初始化错误"), std::string::npos) << o.err;
    const auto lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 12u) << o.out;  // the header and the default eleven
    const std::map<std::string, std::string> refused = {
        {"GMSM", "refused: needs keys of at least 2 bytes; key 4 has 1"},
        {"SOG2", "refused: needs keys of at least 4 bytes; key 4 has 1"},
        {"IWM", "refused: needs keys of at least 3 bytes; key 4 has 1"},
        {"WM", "refused: needs keys of at least 3 bytes; key 4 has 1"}};
    for (const std::string& line : lines) {
        const std::string name = line.substr(0, line.find(' '));
        auto it = refused.find(name);
        if (it != refused.end())
            EXPECT_NE(line.find("  " + it->second), std::string::npos) << line;
        else
            EXPECT_EQ(line.find("refused"), std::string::npos) << line;
    }
    const nlohmann::json doc = nlohmann::json::parse(ReadFileBytes(root / "r.json"));
    EXPECT_EQ(doc["velmark"]["completed"], true);
    int rows = 0;
    for (const nlohmann::json& r : doc["results"]) {
        ++rows;
        auto it = refused.find(r["algorithm"].get<std::string>());
        EXPECT_EQ(r["state"], it != refused.end() ? it->second : "") << r["algorithm"];
        // A refused algorithm wrote no result file; the others did.
        EXPECT_EQ(r["result_file"] == "", it != refused.end()) << r["algorithm"];
    }
    EXPECT_EQ(rows, 11);

    // The same from a process of its own: the child's refusal is the row.
    o = Cli({"--root", root.path(), "--key-file", root / "k.txt", "--data-file", root / "d.txt", "--algs", "GMSM,BF",
             "--isolate"});
    EXPECT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(Lines(o.out).size(), 3u) << o.out;
    EXPECT_NE(Lines(o.out)[1].find("  refused: needs keys of at least 2 bytes; key 4 has 1"), std::string::npos)
        << o.out;
}

TEST(Cli, PerformanceAndTheHook) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "0\t2\the\n1\t3\tshe\n");
    WriteFileBytes(root / "d.txt", "ushers");
    CliHooks hooks;
    hooks.options.push_back({"chart-speed", "FILE.svg", "speed chart"});
    std::string seen;
    hooks.afterRun = [&](const RunRecord& r, const std::map<std::string, std::string>& v) {
        seen = r.runs.at(0).name + " " + v.at("chart-speed");
        return 0;
    };
    Outcome o = Cli({"--root", root.path(), "--algs", "3", "--key-file", root / "k.txt", "--data-file", root / "d.txt",
                     "--performance", "--loops", "1", "--chart-speed", "s.svg"},
                    &hooks);
    ASSERT_EQ(o.status, 0) << o.err;
    // The preprocessing column is a measured time; the rest is fixed.
    const std::string row = Lines(o.out).at(1);
    EXPECT_EQ(row.rfind("BF ", 0), 0u) << row;
    // One pass: no interval.
    EXPECT_TRUE(row.ends_with("        1000.000         0.000         2    ok            -")) << row;
    EXPECT_EQ(seen, "BF s.svg");
    // Without verification the column says so, and so does the JSON.
    Outcome off = Cli({"--root", root.path(), "--algs", "AC", "--key-file", root / "k.txt", "--data-file",
                       root / "d.txt", "--no-verify", "--json", root / "off.json"});
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(Cells(Lines(off.out).at(1)).at(5), "off");
    EXPECT_NE(ReadFileBytes(root / "off.json").find("\"status\": \"off\""), std::string::npos);
    Outcome bad = Cli({"--root", root.path(), "--algs", "3", "--key-file", root / "k.txt", "--data-file",
                       root / "d.txt", "--csv", root / "no/dir/x.csv"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("cannot write"), std::string::npos);
}

// Every requested output that can be written is written; then every one that
// failed is named with its cause, and the exit status is 1.
TEST(Cli, EveryOutputThatCanBeWrittenIsThenEachFailureNamed) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "0\t2\the\n");
    WriteFileBytes(root / "d.txt", "ushers");
    CliHooks hooks = ChartCliHooks();
    // A device that takes nothing: the failure shows only when written.
    Outcome o = Cli({"--root", root.path(), "--algs", "BF", "--key-file", root / "k.txt", "--data-file",
                     root / "d.txt", "--csv", "/dev/full", "--json", root / "r.json", "--chart-speed", root / "s.svg",
                     "--chart-memory", "/dev/full"},
                    &hooks);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("velmark-cli: cannot write /dev/full: No space left on device\n"), std::string::npos) << o.err;
    EXPECT_EQ(CountOf(o.err, "cannot write /dev/full"), 2u) << o.err;
    EXPECT_TRUE(std::filesystem::exists(root / "r.json"));
    EXPECT_TRUE(std::filesystem::exists(root / "s.svg"));
    EXPECT_TRUE(std::filesystem::exists(root / "test_result/key/gn_BF_256_2.txt"));
}

// What could only fail after the whole test is refused before it: an output
// whose folder is missing or that is a folder, and an output that names the
// test's own keyword or data file (the results would replace it).
TEST(Cli, OutputsThatCannotBeWrittenOrWouldReplaceAnInputAreRefusedFirst) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "0\t2\the\n");
    WriteFileBytes(root / "d.txt", "ushers");
    std::filesystem::create_directories(root / "adir");
    CliHooks hooks = ChartCliHooks();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--json", root / "nodir/r.json"}, "cannot write " + root / "nodir/r.json: the folder " + root / "nodir" +
                                                " does not exist"},
        {{"--report", root / "k.txt/r.html"}, "cannot write " + root / "k.txt/r.html: " + root / "k.txt" +
                                                  " is not a folder"},
        {{"--chart-speed", root / "adir"}, "cannot write " + root / "adir: a folder, not a file"},
        {{"--csv", root / "k.txt"}, "--csv " + root / "k.txt is the keyword file of this test: the results would "
                                                        "replace it"},
        {{"--json", root / "./d.txt"}, "--json " + root / "./d.txt is the data file of this test: the results "
                                                        "would replace it"},
    };
    for (const auto& [extra, said] : cases) {
        std::vector<std::string> args = {"--root", root / "r", "--algs", "BF", "--key-file", root / "k.txt",
                                         "--data-file", root / "d.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome o = Cli(args, &hooks);
        EXPECT_EQ(o.status, 1) << said;
        EXPECT_EQ(o.err, "velmark-cli: " + said + "\n");
        EXPECT_FALSE(std::filesystem::exists(root / "r")) << "the test ran: " << said;
    }
    EXPECT_EQ(ReadFileBytes(root / "k.txt"), "0\t2\the\n");
    EXPECT_EQ(ReadFileBytes(root / "d.txt"), "ushers");
    // Generated data: the keyword file is the root's RandKeys.txt.
    const Outcome o = Cli({"--root", root / "g", "--algs", "BF", "--key-num", "3", "--data-len", "1", "--json",
                           root / "g/test_data/key/RandKeys.txt"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("is the keyword file of this test"), std::string::npos) << o.err;
}

// A root that cannot hold the work folders ("--root afile") stops before
// anything runs, and no "Result files:" line claims otherwise.
TEST(Cli, ARootThatCannotHoldTheFoldersExitsWithOne) {
    TempRoot root;
    WriteFileBytes(root / "afile", "x");
    WriteFileBytes(root / "k.txt", "0\t2\the\n");
    WriteFileBytes(root / "d.txt", "ushers");
    Outcome o = Cli({"--root", root / "afile", "--algs", "BF", "--key-file", root / "k.txt", "--data-file",
                     root / "d.txt"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot create the folder " + root / "afile: a file, not a folder\n"), std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("Result files:"), std::string::npos);
    EXPECT_TRUE(o.out.empty());
}

}  // namespace

namespace {

std::string PluginFile(const std::string& file) { return std::string(VELMARK_PLUGIN_DIR) + "/" + file; }

// A plugin run end to end by the command line: loaded by its path, named in
// --algs, verified like any algorithm, and described in the JSON. Those that
// cannot be loaded are refused with the path and the cause while the others
// run; a crash under --isolate is its row alone.
TEST(Cli, PluginsRunBesideTheBuiltIns) {
    TempRoot root;
    const bool rust = std::filesystem::exists(PluginFile("librust_ac.so"));
    const std::string algs = std::string("Horspool,Hyperscan") + (rust ? ",RustAC" : "");
    std::vector<std::string> args = {"--root", root.path(), "--plugin", PluginFile("libhorspool.so"), "--algs", algs,
                                     "--data-mode", "text", "--key-num", "100", "--data-len", "1",
                                     "--json", root / "run.json"};
    if (rust) args.insert(args.begin() + 2, {"--plugin", PluginFile("librust_ac.so")});
    CrtRandReset();
    Outcome o = Cli(args);
    CrtRandReset();
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = Lines(o.out);
    ASSERT_EQ(lines.size(), rust ? 4u : 3u) << o.out;
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(Cells(lines[i]).at(5), "ok") << lines[i];
    const std::string json = ReadFileBytes(root / "run.json");
    EXPECT_NE(json.find("\"path\": \"" + PluginFile("libhorspool.so") + "\""), std::string::npos);

    const struct {
        std::string file;
        std::vector<std::string> more;
        int status;
        const char* said;
    } refusals[] = {
        {root / "missing.so", {}, 1, ": No such file or directory"},
        {PluginFile("libtp_no_descriptor.so"), {}, 1, ": exports no velmark_plugin_descriptor function"},
        {PluginFile("libtp_wrong_version.so"), {}, 1, ": it speaks plugin interface version 99, this Velmark speaks 1"},
        {PluginFile("libtp_crashes.so"), {"--algs", "TestCrash,AC", "--isolate"}, kChildFailedStatus, "crashed"},
    };
    for (const auto& r : refusals) {
        std::vector<std::string> a = {"--root", root.path(), "--plugin", r.file, "--key-num", "50", "--data-len", "1"};
        if (r.more.empty()) a.insert(a.end(), {"--algs", "AC"});
        a.insert(a.end(), r.more.begin(), r.more.end());
        Outcome x = Cli(a);
        EXPECT_EQ(x.status, r.status) << r.file << "\n" << x.err;
        EXPECT_NE((x.err + x.out).find(r.said), std::string::npos) << x.err << x.out;
        EXPECT_NE(x.out.find("AC"), std::string::npos) << "the others run: " << x.out;
    }
}

}  // namespace

namespace {

// --alphabet: 256 writes the very files of a run without the option; 4
// writes keywords and data of A, C, G and T alone, shown in the summary and
// the JSON's workload.
TEST(Cli, AlphabetOfGeneratedData) {
    TempRoot root;
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--root", root.path(), "--algs", "AC", "--key-num", "50", "--data-len", "1",
                                         "--json", root / "r.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        CrtRandReset();
        Outcome o = Cli(args);
        CrtRandReset();
        EXPECT_EQ(o.status, 0) << o.err;
        return std::tuple{ReadFileBytes(root / "test_data/key/RandKeys.txt"),
                          ReadFileBytes(root / "test_data/key/RandData.txt"), o.err,
                          nlohmann::json::parse(ReadFileBytes(root / "r.json"))};
    };
    const auto [keys, data, err, json] = run({});
    const auto [keys256, data256, err256, json256] = run({"--alphabet", "256"});
    EXPECT_TRUE(keys == keys256 && data == data256);
    EXPECT_EQ(json256["workload"]["alphabet"], 256);
    EXPECT_NE(err256.find("字符集大小 256"), std::string::npos);
    for (const char* mode : {"random", "near-misses", "text"}) {
        const auto [keys4, data4, err4, json4] = run({"--alphabet", "4", "--data-mode", mode});
        EXPECT_EQ(data4.find_first_not_of("ACGT"), std::string::npos) << mode;
        std::vector<KeyRecord> records;
        ASSERT_EQ(ParseKeyBuffer(reinterpret_cast<const unsigned char*>(keys4.data()), keys4.size(), records), 1);
        for (const KeyRecord& r : records) EXPECT_EQ(r.bytes.find_first_not_of("ACGT"), std::string::npos) << mode;
        EXPECT_NE(err4.find("字符集大小 4"), std::string::npos) << err4;
        EXPECT_EQ(json4["workload"]["alphabet"], 4);
    }
    EXPECT_NE(Cli({"--alphabet", "1"}).err.find("--alphabet takes 2 to 256, not 1"), std::string::npos);
    EXPECT_NE(Cli({"--real", "--alphabet", "4"}).err.find("--alphabet applies to generated data only"),
              std::string::npos);
}

}  // namespace

namespace {

// The experiment options' usage errors name what is wrong; --corpus list
// prints every corpus and runs nothing.
TEST(Cli, ExperimentUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--corpus", "nope"}, "--corpus: unknown corpus 'nope'"},
        {{"--sweep", "loops=1,2"}, "--sweep: unknown parameter 'loops'"},
        {{"--sweep", "key-num="}, "--sweep key-num needs values"},
        {{"--sweep", "key-num=10,0"}, "--sweep key-num: --key-num takes 1 to 300000, not 0"},
        {{"--sweep", "alphabet=4", "--sweep", "alphabet=20"}, "--sweep alphabet is given twice"},
        {{"--sweep", "key-num=1", "--sweep", "alphabet=4", "--sweep", "data-len=1"}, "at most twice"},
        {{"--sweep", "key-num=1", "--json", "x.json"}, "--experiment-json writes every cell"},
        {{"--sweep", "key-num=1", "--real"}, "--sweep varies generated data"},
        {{"--experiment-json", "x.json"}, "--experiment-json needs --sweep or --suite"},
        {{"--corpus", "english", "--alphabet", "4"}, "--corpus makes its own keyword and data files"},
    };
    for (const Case& c : cases) {
        Outcome o = Cli(c.args);
        EXPECT_EQ(o.status, 2) << c.error;
        EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
    }
    Outcome list = Cli({"--corpus", "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    for (const char* name : {"english", "domains", "binary", "chinese"}) EXPECT_NE(list.out.find(name), std::string::npos);
}

// A 2 x 2 sweep end to end: every cell a verified test of both algorithms,
// its table under its name, one JSON with every cell and the page drawn from
// it; a second run reuses each cell's files, a changed cell makes new ones.
TEST(Cli, SweepGridThroughTheExperimentJsonAndPage) {
    TempRoot root;
    const std::vector<std::string> args = {"--root", root.path(), "--algs", "AC,Hyperscan", "--data-len", "1",
                                           "--sweep", "key-num=20,60", "--sweep", "alphabet=4,256",
                                           "--experiment-json", root / "e.json", "--report", root / "e.html"};
    Outcome o = Cli(args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("cell 4 of 4: key-num=60 alphabet=256"), std::string::npos) << o.err;
    const nlohmann::json e = nlohmann::json::parse(ReadFileBytes(root / "e.json"));
    EXPECT_EQ(e["experiment"]["parameters"], (std::vector<std::string>{"key-num", "alphabet"}));
    EXPECT_EQ(e["experiment"]["reference"], "Hyperscan");
    ASSERT_EQ(e["cells"].size(), 4u);
    for (const auto& cell : e["cells"]) {
        const std::string name = cell["name"];
        EXPECT_NE(o.out.find("== " + name + " =="), std::string::npos) << name;
        EXPECT_EQ(o.out.find("GBTable"), std::string::npos);  // standard output: the tables alone
        EXPECT_EQ(name, "key-num=" + cell["params"]["key-num"].get<std::string>() +
                            " alphabet=" + cell["params"]["alphabet"].get<std::string>());
        const auto& run = cell["run"];
        EXPECT_EQ(run["workload"]["alphabet"], std::stoi(cell["params"]["alphabet"].get<std::string>())) << name;
        EXPECT_EQ(run["workload"]["keys"]["count"], std::stoi(cell["params"]["key-num"].get<std::string>()));
        ASSERT_EQ(run["results"].size(), 2u) << name;
        for (const auto& r : run["results"]) EXPECT_EQ(r["verification"]["status"], "ok") << name;
    }
    const std::string page = ReadFileBytes(root / "e.html");
    EXPECT_NE(page.find("key-num"), std::string::npos);
    EXPECT_NE(page.find("alphabet"), std::string::npos);

    const std::string cellData = root / "test_data/sweep/key-num=20_alphabet=4/data.txt";
    EXPECT_EQ(ReadFileBytes(cellData).find_first_not_of("ACGT"), std::string::npos);
    std::filesystem::last_write_time(cellData, std::filesystem::file_time_type());  // marks it
    Outcome again = Cli(args);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(std::filesystem::last_write_time(cellData), std::filesystem::file_time_type());
    std::vector<std::string> changed = args;
    changed[5] = "2";  // --data-len: every cell is another one
    Outcome other = Cli(changed);
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_GT(ReadFileBytes(cellData).size(), 2u * 1048576);
}

// A suite of two workloads, generated and files: each a table, then the
// ranking over them.
TEST(Cli, SuiteRunsEveryWorkloadAndRanks) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "0\t4\tabcd\n1\t4\tbcde\n");
    WriteFileBytes(root / "d.txt", std::string(5000, 'x') + "abcde" + std::string(5000, 'y'));
    WriteFileBytes(root / "s.toml", R"(
name = "tiny"
algorithms = ["AC", "Hyperscan"]
test = "performance"
loops = 2

[[workload]]
name = "dna"
alphabet = 4
key-num = 30
data-len = 1

[[workload]]
name = "files"
key-file = "k.txt"
data-file = "d.txt"
)");
    Outcome o = Cli({"--root", root.path(), "--suite", root / "s.toml", "--experiment-json", root / "e.json"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("== dna =="), std::string::npos);
    EXPECT_NE(o.out.find("== files =="), std::string::npos);
    EXPECT_NE(o.out.find("vs Hyperscan"), std::string::npos) << o.out;
    const nlohmann::json e = nlohmann::json::parse(ReadFileBytes(root / "e.json"));
    EXPECT_EQ(e["experiment"]["kind"], "suite");
    EXPECT_EQ(e["experiment"]["name"], "tiny");
    ASSERT_EQ(e["cells"].size(), 2u);
    EXPECT_EQ(e["cells"][1]["run"]["results"][0]["matches"], 2);
    EXPECT_EQ(e["cells"][0]["run"]["workload"]["alphabet"], 4);
    WriteFileBytes(root / "bad.toml", "[[workload]]\nname = \"x\"\nkey-num = \n");
    Outcome bad = Cli({"--root", root.path(), "--suite", root / "bad.toml"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("bad.toml:"), std::string::npos) << bad.err;
}

}  // namespace

namespace {

// The suites shipped are sound: each workload's options are taken by the
// command line as they stand.
TEST(Cli, ShippedSuitesParse) {
    const char* source = std::getenv("VELMARK_SOURCE_DIR");
    if (source == nullptr) GTEST_SKIP() << "VELMARK_SOURCE_DIR is not set";
    for (const char* file : {"standard.toml", "quick.toml"}) {
        Suite suite;
        std::string error;
        ASSERT_TRUE(ParseSuiteFile(std::string(source) + "/suites/" + file, suite, error)) << error;
        for (const SuiteWorkload& w : suite.workloads) {
            std::vector<std::string> args = suite.commonArgs;
            args.insert(args.end(), w.args.begin(), w.args.end());
            CliOptions o;
            EXPECT_EQ(ParseCliOptions(args, o, error), 0) << file << " " << w.name << ": " << error;
        }
    }
}

}  // namespace
