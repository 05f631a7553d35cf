// velmark_bench: Init and Scan of every registered matcher, the reference
// engine Hyperscan included, over several workloads in one run, and a closing
// table that gives every speed as a ratio to Hyperscan's on the same workload
// measured in the same run.
//
//   build/bin/velmark_bench                        the four workloads below
//   VELMARK_BENCH_WORKLOADS=default,text1k build/bin/velmark_bench
//   VELMARK_BENCH_ALGS=AC,DTM,Hyperscan build/bin/velmark_bench
//   VELMARK_BENCH_SKIP=BF build/bin/velmark_bench  every algorithm but these
//   build/bin/velmark_bench --benchmark_filter='Scan/text1k/' --benchmark_repetitions=3
//   VELMARK_BENCH_SUMMARY=table.txt ...           the closing table also to a file
//                                                  (tab-separated when it ends in .tsv)
//   VELMARK_BENCH_CLOCK=cpu ...                   process CPU time instead of wall time
//   VELMARK_BENCH_CACHE=DIR ...                   keep generated workloads in DIR for later runs
//                                                  (empty DIR when the generator changes)
//
// Workloads, each generated as the settings step writes it for a fresh
// process (same bytes as velmark-cli's RandKeys.txt and RandData.txt):
//   default   1000 generated keywords, 32 MB of generated data
//   keys10k   10,000 generated keywords, 32 MB
//   text1k    1000 keywords drawn from English words, 32 MB of English-like
//             text (--data-mode text), with many matches
//   text10k   10,000 of them over the same kind of text
// and any keysN, textN (N a count, or with "k" thousands) named in
// VELMARK_BENCH_WORKLOADS: keys100k,keys300k measure scale. Either may end in
// ":MIN-MAX", keyword lengths (both length ranges of the generator), and in
// "@PCT", the hit ratio (copies planted, percent of the keyword count):
//   keys16:8-16          16 keywords of 8-16 bytes (small sets: Teddy's)
//   keys1000:4-8@50000   500,000 planted copies of short keywords (dense)
// A workload is generated when its first benchmark runs, so a filter that
// selects one workload builds only that one.
// The workload "file" takes its keywords from the keyword file
// VELMARK_BENCH_KEY_FILE names, over 1 MB of its own bytes (no reference
// count: meant for Init, e.g. scripts/measure_init_memory.sh).
//
// Benchmarks per workload and algorithm:
//   Init/<workload>/<algorithm>  one InitPatterns per iteration (wall time);
//       counters: the Init figure (init_MB), the resident memory that
//       Init really added (rss_MB, -1 when the system cannot tell) and the
//       runner's estimate of it made before Init (estimate_MB,
//       harness/resources.h).
//   Scan/<workload>/<algorithm>  one pass over the data per iteration, with
//       a counting callback (every report costs a call, as in a real test);
//       MB/s from bytes_per_second; counters: the reports of one pass
//       (matches), counted once before timing, and check = 1 when that equals
//       the exact occurrence count of the reference (Hyperscan), 0 when not,
//       -1 for algorithms whose documented reports are not every occurrence
//       (HashMatch, IntegerMatch, LDM, NocaseBOM, UrlMatch). A pass whose
//       count differs from the first is an error.
// BF runs one pass per repetition: it takes seconds to minutes.
//
// The closing table: workload, algorithm, MB/s median (min-max) over every
// timed pass, ratio of that median to Hyperscan's, Init ms (median),
// Init figure, measured memory, matches and check.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "registry/registry.h"
#include "harness/bench_params.h"
#include "harness/generator.h"
#include "harness/resident_memory.h"
#include "harness/resources.h"
#include "util/atomic_file.h"
#include "util/crt_rand.h"
#include "util/drive_paths.h"
#include "bench/bench_keys.h"
#include "bench/textbook_ac.h"

namespace {

// Wall time by default. On a machine shared with other work, wall time
// measures the other work too; VELMARK_BENCH_CLOCK=cpu then times with the
// process's CPU time instead (COM's worker threads add up there, so its
// figure is its total work, not its elapsed time).
bool g_cpuClock = false;

double Now() {
    timespec t{};
    clock_gettime(g_cpuClock ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct WorkloadShape {
    std::string name;
    int keyNum = 1000;
    DataMode mode = DataMode::kRandom;
    int keyLenMin = 0, keyLenMax = 0;  // 0: the generator's defaults
    double hitRatio = -1;              // percent; negative: the default
    std::string keyFile;  // the "file" workload's keywords
};

// A whole number of at most 9 digits.
bool ParseCount(const std::string& text, long long& out) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoll(text);
    return true;
}

// "default", "keysN", "textN"; N may end in "k" (thousands); then
// optionally ":MIN-MAX" (keyword lengths, 1..1000) and "@PCT" (hit ratio,
// percent). False for anything else.
bool ParseWorkload(const std::string& name, WorkloadShape& shape) {
    shape = WorkloadShape();
    shape.name = name;
    std::string base = name;
    const size_t at = base.find('@');
    if (at != std::string::npos) {
        long long pct = 0;
        if (!ParseCount(base.substr(at + 1), pct)) return false;
        shape.hitRatio = static_cast<double>(pct);
        base.resize(at);
    }
    const size_t colon = base.find(':');
    if (colon != std::string::npos) {
        const std::string range = base.substr(colon + 1);
        const size_t dash = range.find('-');
        long long lo = 0, hi = 0;
        if (dash == std::string::npos || !ParseCount(range.substr(0, dash), lo) ||
            !ParseCount(range.substr(dash + 1), hi) || lo < 1 || hi < lo || hi > 1000)
            return false;
        shape.keyLenMin = static_cast<int>(lo);
        shape.keyLenMax = static_cast<int>(hi);
        base.resize(colon);
    }
    if (base == "default") return true;
    if (name == "file") {
        const char* path = std::getenv("VELMARK_BENCH_KEY_FILE");
        shape.keyFile = path != nullptr ? path : "";
        return !shape.keyFile.empty();
    }
    std::string count;
    if (base.rfind("keys", 0) == 0) {
        count = base.substr(4);
    } else if (base.rfind("text", 0) == 0) {
        count = base.substr(4);
        shape.mode = DataMode::kText;
    } else {
        return false;
    }
    long long scale = 1;
    if (!count.empty() && count.back() == 'k') {
        scale = 1000;
        count.pop_back();
    }
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos || count.size() > 6) return false;
    const long long n = std::stoll(count) * scale;
    if (n < 1 || n > 300000) return false;
    shape.keyNum = static_cast<int>(n);
    return true;
}

struct Workload {
    WorkloadShape shape;
    std::vector<std::string> texts;  // pattern texts, as the runner hands them over
    std::vector<const char*> ptrs;
    std::vector<std::string> raw;  // the keywords' bytes, for the textbook AC
    std::string data;
    std::string dataPath;        // the data on disk, for COM's training
    KeySetShape keys;            // what the structures' sizes follow
    long long exactCount = -1;   // occurrences, by the reference engine; -1 unknown
};

// One row of the closing table.
struct Row {
    std::string workload, algorithm;
    AlgorithmId id = 0;
    std::vector<double> passSeconds;
    std::vector<double> initMs;
    long long dataBytes = 0;
    long long initFigure = -1;
    long long measured = -2;  // -2 not measured, -1 unknown
    long long matches = -1;
    std::string failure;  // Init refused, an unstable count
};

std::map<std::string, WorkloadShape> g_shapes;
std::map<std::string, std::unique_ptr<Workload>> g_workloads;
std::vector<Row> g_rows;
std::string g_root;

// The textbook AC's rows: not a registry algorithm.
constexpr AlgorithmId kTextbookAC = -1;

Row& RowOf(const std::string& workload, AlgorithmId id) {
    for (Row& r : g_rows)
        if (r.workload == workload && r.id == id) return r;
    Row row;
    row.workload = workload;
    row.algorithm = id == kTextbookAC ? "TextbookAC" : GetAlgorithmName(id);
    row.id = id;
    g_rows.push_back(std::move(row));
    return g_rows.back();
}

int CountReport(int, int, void* user) {
    ++*static_cast<long long*>(user);
    return 0;
}

long long CountPass(CPatternMatcher& m, std::string& data) {
    long long n = 0;
    m.Scan(reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()), &CountReport, &n);
    return n;
}

// Algorithms whose reports are every occurrence once (brute force's reports,
// in their own order) on these workloads; the others report by their own
// documented rules, so their count is not compared.
bool ReportsEveryOccurrence(AlgorithmId id) {
    switch (id) {
        case ALG_HASHMATCH:
        case ALG_INTEGERMATCH:
        case ALG_LDM:
        case ALG_NOCASEBOM:
        case ALG_URLMATCH:
            return false;
        default:
            return true;  // MapBOM too: generated keywords are far below 65,536 bytes
    }
}

struct Built {
    std::unique_ptr<CPatternMatcher> matcher;
    long long figure = -1;
    double seconds = 0;
    long long measured = -1;
};

Built Build(Workload& w, AlgorithmId id) {
    Built b;
    if (id == ALG_COM) WriteConfigString(kTrainDataFileKey, w.dataPath.c_str());
    ResidentPeak peak;
    const double t0 = Now();
    b.matcher.reset(CreateMatcher(id));
    if (b.matcher) {
        b.figure = b.matcher->InitPatterns(static_cast<int>(w.ptrs.size()), w.ptrs.data());
        if (b.figure >= 0 && b.matcher->MemoryFigure() >= 0) b.figure = b.matcher->MemoryFigure();
    }
    b.seconds = Now() - t0;
    b.measured = peak.AddedBytes();
    if (b.figure < 0) b.matcher.reset();
    return b;
}

// The files of a workload kept by VELMARK_BENCH_CACHE: keywords, data and
// the reference's occurrence count. True when all three were read.
bool ReadCached(const std::string& dir, const std::string& name, std::string& keyBytes, Workload& w) {
    std::string count;
    auto read = [](const std::string& path, std::string& out) {
        std::ifstream f(path, std::ios::binary);
        if (!f) return false;
        std::ostringstream ss;
        ss << f.rdbuf();
        out = ss.str();
        return static_cast<bool>(f);
    };
    if (!read(dir + "/" + name + ".keys", keyBytes) || !read(dir + "/" + name + ".data", w.data) ||
        !read(dir + "/" + name + ".count", count))
        return false;
    w.exactCount = std::atoll(count.c_str());
    w.dataPath = dir + "/" + name + ".data";
    return true;
}

// Generated on first use, with the stream from its start as a fresh process
// has it, or read from VELMARK_BENCH_CACHE when an earlier run left it there
// (generation is deterministic, so the files are the same); the data also go
// to disk for COM's training.
Workload* GetWorkload(const std::string& name) {
    auto it = g_workloads.find(name);
    if (it != g_workloads.end()) return it->second.get();
    auto w = std::make_unique<Workload>();
    w->shape = g_shapes.at(name);
    const char* cacheDir = std::getenv("VELMARK_BENCH_CACHE");
    std::string keyBytes;
    const bool fromFile = !w->shape.keyFile.empty();
    const bool cached = !fromFile && cacheDir != nullptr && ReadCached(cacheDir, name, keyBytes, *w);
    if (fromFile) {
        std::ifstream f(w->shape.keyFile, std::ios::binary);
        std::ostringstream ss;
        ss << f.rdbuf();
        if (!f) return nullptr;
        keyBytes = ss.str();
        w->data = keyBytes.substr(0, 1 << 20);
    } else if (!cached) {
        BenchParams params;
        params.m_keyNum = w->shape.keyNum;
        params.m_dataMode = w->shape.mode;
        if (w->shape.keyLenMin > 0) {
            params.m_keyLenMin = params.m_freqLenMin = w->shape.keyLenMin;
            params.m_keyLenMax = params.m_freqLenMax = w->shape.keyLenMax;
        }
        if (w->shape.hitRatio >= 0) params.m_hitRatio = w->shape.hitRatio;
        CrtRandReset();
        if (GenerateWorkload(params, keyBytes, w->data) < 0) return nullptr;
    }
    BenchKeys keys;
    if (!ParseBenchKeys(keyBytes, keys)) return nullptr;
    w->texts = std::move(keys.texts);
    w->raw = std::move(keys.raw);
    w->keys = MeasureShape(w->raw);
    for (const std::string& t : w->texts) w->ptrs.push_back(t.c_str());
    if (fromFile) {
        w->dataPath = g_root + "/test_data/key/" + name + ".txt";
        if (!WriteFileAtomic(w->dataPath, w->data)) return nullptr;
    } else if (!cached) {
        w->dataPath = g_root + "/test_data/key/" + name + ".txt";
        if (!WriteFileAtomic(w->dataPath, w->data)) return nullptr;
        Built ref = Build(*w, ALG_HYPERSCAN);
        if (ref.matcher) w->exactCount = CountPass(*ref.matcher, w->data);
        if (cacheDir != nullptr) {
            const std::string base = std::string(cacheDir) + "/" + name;
            std::error_code ec;
            std::filesystem::create_directories(cacheDir, ec);
            // The count goes last: a cache without it is generated again.
            if (!WriteFileAtomic(base + ".keys", keyBytes) || !WriteFileAtomic(base + ".data", w->data) ||
                !WriteFileAtomic(base + ".count", std::to_string(w->exactCount)))
                std::fprintf(stderr, "velmark_bench: cannot keep workload %s in %s\n", name.c_str(), cacheDir);
        }
    }
    std::fprintf(stderr, "workload %s: %zu keywords, %zu data bytes, %lld occurrences%s\n", name.c_str(), w->raw.size(),
                 w->data.size(), w->exactCount, cached ? " (cached)" : "");
    Workload* out = w.get();
    g_workloads[name] = std::move(w);
    return out;
}

// The matcher last built, kept for the Scan benchmark after its Init: one at
// a time, so that large sets do not pile up.
struct Cache {
    std::string workload;
    AlgorithmId id = -1;
    std::unique_ptr<CPatternMatcher> matcher;
} g_cache;

void DropCache() {
    g_cache.matcher.reset();
    g_cache.id = -1;
    g_cache.workload.clear();
}

// Builds (workload, id) into the cache and records its Init figures.
bool BuildInto(Workload& w, AlgorithmId id, Row& row) {
    DropCache();
    Built b = Build(w, id);
    row.initMs.push_back(b.seconds * 1000);
    row.initFigure = b.figure;
    row.measured = b.measured;
    if (!b.matcher) {
        row.failure = "Init refused the set";
        return false;
    }
    g_cache.workload = w.shape.name;
    g_cache.id = id;
    g_cache.matcher = std::move(b.matcher);
    return true;
}

void BM_Init(benchmark::State& state, std::string workload, AlgorithmId id) {
    Workload* w = GetWorkload(workload);
    if (w == nullptr) {
        state.SkipWithError("cannot generate the workload");
        return;
    }
    Row& row = RowOf(workload, id);
    for (auto _ : state) {
        if (!BuildInto(*w, id, row)) {
            state.SkipWithError("Init refused the set");
            break;
        }
        state.SetIterationTime(row.initMs.back() / 1000);
    }
    state.counters["init_MB"] = row.initFigure / 1048576.0;
    state.counters["rss_MB"] = row.measured >= 0 ? row.measured / 1048576.0 : -1;
    state.counters["estimate_MB"] = static_cast<double>(EstimateStructureBytes(id, w->keys)) / 1048576.0;
    state.counters["keys"] = static_cast<double>(w->keys.count);
    state.counters["key_bytes"] = static_cast<double>(w->keys.bytes);
    state.counters["shortest"] = w->keys.shortest;
    state.counters["key_trie"] = static_cast<double>(w->keys.keyTrie);
    state.counters["window_trie"] = static_cast<double>(w->keys.windowTrie);
}

void BM_Scan(benchmark::State& state, std::string workload, AlgorithmId id) {
    Workload* w = GetWorkload(workload);
    if (w == nullptr) {
        state.SkipWithError("cannot generate the workload");
        return;
    }
    Row& row = RowOf(workload, id);
    if (!(g_cache.matcher && g_cache.workload == workload && g_cache.id == id) && !BuildInto(*w, id, row)) {
        state.SkipWithError("Init refused the set");
        return;
    }
    CPatternMatcher& m = *g_cache.matcher;
    std::string& data = w->data;
    if (row.matches < 0) row.matches = CountPass(m, data);
    row.dataBytes = static_cast<long long>(data.size());
    for (auto _ : state) {
        long long n = 0;
        const double t0 = Now();
        m.Scan(reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()), &CountReport, &n);
        const double s = Now() - t0;
        state.SetIterationTime(s);
        row.passSeconds.push_back(s);
        if (n != row.matches) {
            row.failure = "a pass reported " + std::to_string(n) + " instead of " + std::to_string(row.matches);
            state.SkipWithError(row.failure.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["init_MB"] = row.initFigure / 1048576.0;
    state.counters["matches"] = static_cast<double>(row.matches);
    state.counters["check"] = !ReportsEveryOccurrence(id) || w->exactCount < 0 ? -1
                              : row.matches == w->exactCount                ? 1
                                                                            : 0;
}

// The yardstick for AC: a textbook 256-way automaton with int32 states,
// scanned the same way; it counts its reports in the timed loop, as a
// textbook scan with a counting callback would.
void BM_TextbookAC(benchmark::State& state, std::string workload) {
    Workload* w = GetWorkload(workload);
    if (w == nullptr) {
        state.SkipWithError("cannot generate the workload");
        return;
    }
    Row& row = RowOf(workload, kTextbookAC);
    TextbookAC ac;
    const double t0 = Now();
    try {
        ac.Build(w->raw);
    } catch (const std::bad_alloc&) {
        // Its full 256-way rows outgrow memory long before AC's do.
        row.failure = "out of memory";
        state.SkipWithError(row.failure.c_str());
        return;
    }
    row.initMs.push_back((Now() - t0) * 1000);
    const auto* text = reinterpret_cast<const unsigned char*>(w->data.data());
    const size_t size = w->data.size();
    if (row.matches < 0) row.matches = ac.Count(text, size);
    row.dataBytes = static_cast<long long>(size);
    for (auto _ : state) {
        const double p0 = Now();
        const long long n = ac.Count(text, size);
        const double s = Now() - p0;
        state.SetIterationTime(s);
        row.passSeconds.push_back(s);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    state.counters["matches"] = static_cast<double>(row.matches);
    state.counters["check"] = w->exactCount < 0 ? -1 : row.matches == w->exactCount ? 1 : 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Fixed(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// The closing table's cells, the header first.
std::vector<std::vector<std::string>> SummaryCells() {
    const std::vector<std::string> head = {"workload", "algorithm", "MB/s median (min-max)", "vs Hyperscan", "Init ms",
                                           "Init MB", "measured MB", "matches", "check"};
    std::vector<std::vector<std::string>> rows = {head};
    for (const Row& r : g_rows) {
        std::vector<std::string> c(head.size());
        c[0] = r.workload;
        c[1] = r.algorithm;
        double median = 0;
        if (!r.passSeconds.empty()) {
            std::vector<double> speeds;
            for (double s : r.passSeconds) speeds.push_back(s > 0 ? r.dataBytes / s / 1048576 : 0);
            median = Median(speeds);
            c[2] = Fixed(median, 0) + " (" + Fixed(*std::min_element(speeds.begin(), speeds.end()), 0) + "-" +
                   Fixed(*std::max_element(speeds.begin(), speeds.end()), 0) + ")";
        } else {
            c[2] = std::string("-");
        }
        c[3] = std::string("-");
        for (const Row& h : g_rows)
            if (h.workload == r.workload && h.id == ALG_HYPERSCAN && !h.passSeconds.empty() && median > 0) {
                std::vector<double> speeds;
                for (double s : h.passSeconds) speeds.push_back(s > 0 ? h.dataBytes / s / 1048576 : 0);
                c[3] = Fixed(median / Median(speeds), 2);
            }
        c[4] = r.initMs.empty() ? std::string("-") : Fixed(Median(r.initMs), 0);
        c[5] = r.initFigure >= 0 ? Fixed(r.initFigure / 1048576.0, 1) : std::string("-");
        c[6] = r.measured >= 0 ? Fixed(r.measured / 1048576.0, 1) : r.measured == -1 ? std::string("unknown") : std::string("-");
        c[7] = r.matches >= 0 ? std::to_string(r.matches) : std::string("-");
        const auto wl = g_workloads.find(r.workload);
        const long long exact = wl != g_workloads.end() ? wl->second->exactCount : -1;
        if (!r.failure.empty())
            c[8] = r.failure;
        else if (r.matches < 0)
            c[8] = std::string("-");
        else if (!ReportsEveryOccurrence(r.id))
            c[8] = std::string("own rules");
        else if (exact < 0)
            c[8] = std::string("no reference");
        else
            c[8] = r.matches == exact ? "ok" : "expected " + std::to_string(exact);
        rows.push_back(c);
    }
    return rows;
}

// Aligned for reading, or tab-separated (tsv) for a script to join tables.
std::string SummaryTable(bool tsv) {
    const std::vector<std::vector<std::string>> rows = SummaryCells();
    std::ostringstream out;
    if (tsv) {
        for (const auto& c : rows) {
            for (size_t i = 0; i < c.size(); ++i) out << (i ? "\t" : "") << c[i];
            out << "\n";
        }
        return out.str();
    }
    std::vector<size_t> width(rows[0].size());
    for (size_t i = 0; i < width.size(); ++i)
        for (const auto& c : rows) width[i] = std::max(width[i], c[i].size());
    for (const auto& c : rows) {
        for (size_t i = 0; i < c.size(); ++i) {
            // Names read from the left, figures line up on the right.
            const std::string pad(width[i] - c[i].size(), ' ');
            out << (i ? "  " : "") << (i < 2 || i == 8 ? c[i] + (i == 8 ? "" : pad) : pad + c[i]);
        }
        out << "\n";
    }
    return out.str();
}

// A private root with the configuration COM's training reads and a working
// folder for matchers that write diagnostics.
bool PrepareRoot() {
    char tmpl[] = "/tmp/velmark-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return false;
    g_root = tmpl;
    SetDriveRoot(tmpl);
    std::filesystem::create_directories(ConfigDir());
    std::filesystem::create_directories(TestDataKeyDir());
    std::filesystem::current_path(tmpl);
    WriteConfigInt(kLogicalCpuNumKey, 2);
    return true;
}

std::vector<std::string> SplitList(const char* text, const std::string& fallback) {
    std::vector<std::string> out;
    std::stringstream ss(text != nullptr ? text : fallback);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* clock = std::getenv("VELMARK_BENCH_CLOCK")) {
        const std::string c = clock;
        if (c != "cpu" && c != "wall") {
            std::fprintf(stderr, "velmark_bench: VELMARK_BENCH_CLOCK is cpu or wall, not '%s'\n", clock);
            return 2;
        }
        g_cpuClock = c == "cpu";
    }
    std::vector<WorkloadShape> workloads;
    for (const std::string& name : SplitList(std::getenv("VELMARK_BENCH_WORKLOADS"), "default,keys10k,text1k,text10k")) {
        WorkloadShape shape;
        if (!ParseWorkload(name, shape)) {
            std::fprintf(stderr,
                         "velmark_bench: unknown workload '%s' (default, keysN, textN; N up to 300k; then "
                         "optionally :MIN-MAX and @PCT)\n",
                         name.c_str());
            return 2;
        }
        g_shapes[name] = shape;
        workloads.push_back(shape);
    }
    std::vector<AlgorithmId> algs;
    const char* algList = std::getenv("VELMARK_BENCH_ALGS");
    if (algList == nullptr) {
        for (int id = 0; id < ALG_COUNT; ++id) algs.push_back(id);
    } else {
        for (const std::string& name : SplitList(algList, "")) {
            const AlgorithmId id = FindAlgorithm(name);
            if (id < 0) {
                std::fprintf(stderr, "velmark_bench: unknown algorithm '%s'\n", name.c_str());
                return 2;
            }
            algs.push_back(id);
        }
    }
    for (const std::string& name : SplitList(std::getenv("VELMARK_BENCH_SKIP"), "")) {
        const AlgorithmId id = FindAlgorithm(name);
        if (id < 0) {
            std::fprintf(stderr, "velmark_bench: unknown algorithm '%s'\n", name.c_str());
            return 2;
        }
        algs.erase(std::remove(algs.begin(), algs.end(), id), algs.end());
    }
    // Matchers print their structure counts on stdout; keep the table clean.
    std::fflush(stdout);
    const int saved = dup(1);
    if (FILE* devnull = std::freopen("/dev/null", "w", stdout)) (void)devnull;
    if (!PrepareRoot()) {
        std::fprintf(stderr, "velmark_bench: cannot create a working folder under /tmp\n");
        return 1;
    }
    for (const WorkloadShape& w : workloads) {
        for (AlgorithmId id : algs) {
            const std::string tail = w.name + "/" + GetAlgorithmName(id);
            auto* init = benchmark::RegisterBenchmark(("Init/" + tail).c_str(), BM_Init, w.name, id);
            auto* scan = benchmark::RegisterBenchmark(("Scan/" + tail).c_str(), BM_Scan, w.name, id);
            // Times of our own clock: COM scans in worker threads, so the
            // calling thread's CPU time, Benchmark's default, would
            // understate its scan.
            init->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
            scan->Unit(benchmark::kMillisecond)->UseManualTime();
            // Brute force takes seconds to minutes per pass.
            if (id == ALG_BF) scan->Iterations(1);
            if (id == ALG_AC)
                benchmark::RegisterBenchmark(("Scan/" + w.name + "/TextbookAC").c_str(), BM_TextbookAC, w.name)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime();
        }
    }
    // Benchmark's own table goes to the real standard output, through the
    // descriptor saved before stdout was silenced.
    std::ofstream out("/proc/self/fd/" + std::to_string(saved));
    benchmark::ConsoleReporter reporter(isatty(saved) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                      : benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    DropCache();

    out << "\nclock: " << (g_cpuClock ? "process CPU time" : "wall time") << "\n" << SummaryTable(false);
    out.flush();
    if (const char* path = std::getenv("VELMARK_BENCH_SUMMARY")) {
        const std::string p = path;
        const bool tsv = p.size() > 4 && p.compare(p.size() - 4, 4, ".tsv") == 0;
        std::string error;
        if (!WriteFileAtomic(p, SummaryTable(tsv), &error)) std::fprintf(stderr, "velmark_bench: %s\n", error.c_str());
    }
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(g_root, ec);
    return 0;
}
