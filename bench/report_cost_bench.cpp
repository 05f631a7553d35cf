// velmark_report_bench: what a report costs on its way from Hyperscan to the
// runner's list, layer by layer, on the same text and keywords:
//   Bare/<workload>     hs_compile_lit_multi and hs_scan as CHyperscan builds
//                       and calls them, with a plain counting callback
//   Adapter/<workload>  CHyperscan::Scan with a counting callback (its held
//                       list, its sort and its calls added)
//   Runner/<workload>   a real CBenchmark performance test of the same files
//                       (verification off): each iteration is one timed pass,
//                       its time the runner's own monotonic figure, so it
//                       holds RecordMatch and the list a pass fills
// Every iteration is one pass over the whole data; counters: reports of one
// pass and nanoseconds per report. The closing table gives each layer's
// median pass, its nanoseconds per report, its ratio to Bare's, what it adds
// per report over the layer below, and its fastest pass and that one's ratio.
//
// Workloads (generated as velmark-cli writes them for a fresh process):
//   default  1000 generated keywords, 32 MB of generated data
//   dense    64 keywords of 4 bytes over an alphabet of 4, 32 MB over the
//            same alphabet: about one report every 4 bytes
//   (velmark-cli --alphabet 4 --key-num 64 --key-len 4-4 --freq-len 4-4
//    writes the same dense files)
//
//   build/bin/velmark_report_bench
//   build/bin/velmark_report_bench --benchmark_filter=dense
#include <benchmark/benchmark.h>
#include <hs/hs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_keys.h"
#include "harness/bench_params.h"
#include "harness/benchmark.h"
#include "harness/generator.h"
#include "matchers/reference/hyperscan.h"
#include "registry/registry.h"
#include "util/atomic_file.h"
#include "util/crt_rand.h"
#include "util/process_clock.h"

namespace {

constexpr int kPasses = 10;

struct Workload {
    std::string name;
    std::vector<std::string> raw;    // the keywords' bytes
    std::vector<std::string> texts;  // as the runner hands them over
    std::vector<const char*> ptrs;
    std::string data;
    std::string keyPath, dataPath;
};

std::string g_dir;
std::map<std::string, std::unique_ptr<Workload>> g_workloads;
// Every pass's nanoseconds and one pass's reports, by layer and workload.
struct Figures {
    std::vector<long long> passNs;
    long long reports = 0;
};
std::map<std::pair<std::string, std::string>, Figures> g_figures;

BenchParams ParamsOf(const std::string& name) {
    BenchParams p;
    if (name == "dense") {
        p.m_alphabet = 4;
        p.m_keyNum = 64;
        p.m_keyLenMin = p.m_keyLenMax = p.m_freqLenMin = p.m_freqLenMax = 4;
    }
    return p;
}

Workload* GetWorkload(const std::string& name) {
    auto it = g_workloads.find(name);
    if (it != g_workloads.end()) return it->second.get();
    auto w = std::make_unique<Workload>();
    w->name = name;
    std::string keyBytes;
    CrtRandReset();
    if (GenerateWorkload(ParamsOf(name), keyBytes, w->data) < 0) return nullptr;
    BenchKeys keys;
    if (!ParseBenchKeys(keyBytes, keys)) return nullptr;
    w->texts = std::move(keys.texts);
    w->raw = std::move(keys.raw);
    for (const std::string& t : w->texts) w->ptrs.push_back(t.c_str());
    w->keyPath = g_dir + "/" + name + "_keys.txt";
    w->dataPath = g_dir + "/" + name + "_data.txt";
    if (!WriteFileAtomic(w->keyPath, keyBytes) || !WriteFileAtomic(w->dataPath, w->data)) return nullptr;
    return g_workloads.emplace(name, std::move(w)).first->second.get();
}

int CountReport(int, int, void* user) {
    ++*static_cast<long long*>(user);
    return 0;
}

int CountHs(unsigned, unsigned long long, unsigned long long, unsigned, void* user) {
    ++*static_cast<long long*>(user);
    return 0;
}

// One pass's time into the state and the figures.
void Record(benchmark::State& state, Figures& f, long long ns) {
    state.SetIterationTime(static_cast<double>(ns) * 1e-9);
    f.passNs.push_back(ns);
}

void Finish(benchmark::State& state, const Figures& f, const Workload& w) {
    long long total = 0;
    for (long long ns : f.passNs) total += ns;
    state.counters["reports"] = static_cast<double>(f.reports);
    if (f.reports > 0 && !f.passNs.empty())
        state.counters["ns_per_report"] =
            static_cast<double>(total) / static_cast<double>(f.passNs.size()) / static_cast<double>(f.reports);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(w.data.size()));
}

void BM_Bare(benchmark::State& state, const std::string& name) {
    Workload* w = GetWorkload(name);
    if (w == nullptr) return state.SkipWithError("workload not generated");
    std::vector<const char*> exprs;
    std::vector<size_t> lens;
    std::vector<unsigned> ids;
    for (size_t i = 0; i < w->raw.size(); ++i) {
        exprs.push_back(w->raw[i].data());
        lens.push_back(w->raw[i].size());
        ids.push_back(static_cast<unsigned>(i));
    }
    hs_database_t* db = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(exprs.data(), nullptr, ids.data(), lens.data(), static_cast<unsigned>(exprs.size()),
                             HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS) {
        hs_free_compile_error(error);
        return state.SkipWithError("the keywords do not compile");
    }
    hs_scratch_t* scratch = nullptr;
    if (hs_alloc_scratch(db, &scratch) != HS_SUCCESS) {
        hs_free_database(db);
        return state.SkipWithError("no scratch");
    }
    Figures& f = g_figures[{"Bare", name}];
    for (auto _ : state) {
        long long n = 0;
        const long long t0 = MonotonicClockNs();
        hs_scan(db, w->data.data(), static_cast<unsigned>(w->data.size()), 0, scratch, &CountHs, &n);
        Record(state, f, MonotonicClockNs() - t0);
        f.reports = n;
    }
    Finish(state, f, *w);
    hs_free_scratch(scratch);
    hs_free_database(db);
}

void BM_Adapter(benchmark::State& state, const std::string& name) {
    Workload* w = GetWorkload(name);
    if (w == nullptr) return state.SkipWithError("workload not generated");
    CHyperscan m;
    if (m.InitPatterns(static_cast<int>(w->ptrs.size()), w->ptrs.data()) < 0)
        return state.SkipWithError("Init failed");
    Figures& f = g_figures[{"Adapter", name}];
    for (auto _ : state) {
        long long n = 0;
        const long long t0 = MonotonicClockNs();
        m.Scan(reinterpret_cast<unsigned char*>(w->data.data()), static_cast<int>(w->data.size()), &CountReport, &n);
        Record(state, f, MonotonicClockNs() - t0);
        f.reports = n;
    }
    Finish(state, f, *w);
}

// One performance test of kPasses passes before the loop; the loop hands its
// passes' times over one by one.
void BM_Runner(benchmark::State& state, const std::string& name) {
    Workload* w = GetWorkload(name);
    if (w == nullptr) return state.SkipWithError("workload not generated");
    CBenchmark runner(256, nullptr);
    runner.SetVerification(false);
    if (runner.AddAlgorithm(ALG_HYPERSCAN) < 0 || runner.LoadPatterns(w->keyPath.c_str(), w->dataPath.c_str()) < 0)
        return state.SkipWithError("Init failed");
    if (runner.ScanFile(w->dataPath.c_str(), false, kPasses) < 0) return state.SkipWithError("scan failed");
    const AlgorithmEntry& e = runner.Entries().front();
    Figures& f = g_figures[{"Runner", name}];
    f.reports = e.passSummaries.empty() ? 0 : e.passSummaries.front().reports;
    size_t j = 0;
    for (auto _ : state) Record(state, f, e.scanNs[j++]);
    Finish(state, f, *w);
}

long long Median(std::vector<long long> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void PrintTable(const std::vector<std::string>& names) {
    std::printf("\n%-8s %-8s %12s %12s %10s %10s %12s %10s %10s\n", "workload", "layer", "reports", "median ms",
                "ns/report", "x Bare", "+ns/report", "min ms", "min x Bare");
    for (const std::string& name : names) {
        double below = -1, bare = -1, bareMin = -1;
        for (const char* layer : {"Bare", "Adapter", "Runner"}) {
            auto it = g_figures.find({layer, name});
            if (it == g_figures.end() || it->second.passNs.empty()) continue;
            const Figures& f = it->second;
            const double ms = static_cast<double>(Median(f.passNs)) * 1e-6;
            const double per = f.reports > 0 ? ms * 1e6 / static_cast<double>(f.reports) : 0;
            // The fastest pass too: on a busy machine the least disturbed.
            const double min = static_cast<double>(*std::min_element(f.passNs.begin(), f.passNs.end())) * 1e-6;
            if (bare < 0) bare = ms, bareMin = min;
            std::printf("%-8s %-8s %12lld %12.2f %10.2f %10.3f", name.c_str(), layer, f.reports, ms, per, ms / bare);
            if (below >= 0)
                std::printf(" %12.2f", per - below);
            else
                std::printf(" %12s", "");
            std::printf(" %10.2f %10.3f\n", min, min / bareMin);
            below = per;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/velmark_report_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_dir = tmpl;
    const std::vector<std::string> names = {"default", "dense"};
    for (const std::string& name : names) {
        benchmark::RegisterBenchmark(("Bare/" + name).c_str(), BM_Bare, name)
            ->Iterations(kPasses)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Adapter/" + name).c_str(), BM_Adapter, name)
            ->Iterations(kPasses)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Runner/" + name).c_str(), BM_Runner, name)
            ->Iterations(kPasses)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable(names);
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
