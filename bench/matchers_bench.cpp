// Init and Scan of every registered matcher on the generator's default
// workload (1000 keywords of 4 to 100 bytes, 32 MB of data with 200 planted
// copies), built in memory exactly as the Settings steps would write it.
//
//   build/bin/velmark_bench [--benchmark_filter=Scan/AC] [google benchmark flags]
//   VELMARK_BENCH_KEYS=100000 build/bin/velmark_bench   (a larger keyword set)
//
// Each Scan benchmark reports MB/s (bytes_per_second), the matcher's own
// memory figure (mem_MB) and the reports of one pass (matches), counted
// outside the timed loop; "agrees" is 1 when that count equals BOM's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/textbook_ac.h"
#include "core/registry/registry.h"
#include "harness/generator.h"
#include "harness/key_file.h"
#include "harness/bench_params.h"
#include "util/crt_rand.h"
#include "util/drive_paths.h"
#include "util/tool.h"

namespace {

struct Workload {
    std::vector<std::string> texts;  // pattern texts, as the runner hands them over
    std::vector<const char*> ptrs;
    std::vector<std::string> raw;  // the keyword bytes themselves
    std::string data;
    long long referenceMatches = -1;
};

Workload* g_work = nullptr;

int Count(int, int, void* user) {
    ++*static_cast<long long*>(user);
    return 0;
}

std::unique_ptr<CPatternMatcher> Build(AlgorithmId id, int* memory) {
    std::unique_ptr<CPatternMatcher> m(CreateMatcher(id));
    int r = m->InitPatterns(static_cast<int>(g_work->ptrs.size()), g_work->ptrs.data());
    if (memory) *memory = r;
    if (r < 0) m.reset();
    return m;
}

long long CountPass(CPatternMatcher& m, std::string& data) {
    long long n = 0;
    m.Scan(reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()), &Count, &n);
    return n;
}

void BM_Init(benchmark::State& state, AlgorithmId id) {
    int memory = 0;
    for (auto _ : state) {
        auto m = Build(id, &memory);
        state.PauseTiming();
        if (!m) {
            state.SkipWithError("Init refused the set");
            break;
        }
        m.reset();
        state.ResumeTiming();
    }
    state.counters["mem_MB"] = memory / 1048576.0;
}

void BM_Scan(benchmark::State& state, AlgorithmId id) {
    int memory = 0;
    auto m = Build(id, &memory);
    if (!m) {
        state.SkipWithError("Init refused the set");
        return;
    }
    std::string& data = g_work->data;
    const long long matches = CountPass(*m, data);
    for (auto _ : state) {
        int r = m->Scan(reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()), nullptr, nullptr);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["mem_MB"] = memory / 1048576.0;
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["agrees"] = matches == g_work->referenceMatches ? 1 : 0;
}

// The yardstick for AC: a textbook automaton scanned the same way, with its
// report count (made in the timed loop, as a textbook scan does).
void BM_TextbookAC(benchmark::State& state) {
    TextbookAC ac;
    ac.Build(g_work->raw);
    const auto* text = reinterpret_cast<const unsigned char*>(g_work->data.data());
    const long long matches = ac.Count(text, g_work->data.size());
    for (auto _ : state) benchmark::DoNotOptimize(ac.Count(text, g_work->data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g_work->data.size()));
    state.counters["mem_MB"] = static_cast<double>(ac.States()) * 1028 / 1048576.0;
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["agrees"] = matches == g_work->referenceMatches ? 1 : 0;
}

// A private root with the configuration COM's training reads, the data as its
// training file, and a working folder for matchers that write diagnostics.
bool Prepare(int keyNum) {
    char tmpl[] = "/tmp/velmark-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return false;
    SetDriveRoot(tmpl);
    std::filesystem::create_directories(ConfigDir());
    std::filesystem::create_directories(TestDataKeyDir());
    std::filesystem::current_path(tmpl);

    BenchParams params;
    params.m_keyNum = keyNum;
    std::string keyBytes;
    static Workload work;
    CrtRandReset();
    if (GenerateWorkload(params, keyBytes, work.data) < 0) return false;
    std::vector<KeyRecord> keys;
    if (ParseKeyBuffer(reinterpret_cast<const unsigned char*>(keyBytes.data()), keyBytes.size(), keys) < 0) return false;
    for (const KeyRecord& k : keys) {
        std::string t(4 * k.bytes.size() + 1, '\0');
        CTool::BuffToHexStr(reinterpret_cast<const unsigned char*>(k.bytes.data()), static_cast<int>(k.bytes.size()),
                            t.data());
        t.resize(4 * k.bytes.size());
        work.texts.push_back(std::move(t));
        work.raw.emplace_back(k.bytes.begin(), k.bytes.end());
    }
    for (const std::string& t : work.texts) work.ptrs.push_back(t.c_str());

    const std::string dataPath = DrivePath("C:\\test_data\\key\\RandData.txt");
    if (FILE* f = std::fopen(dataPath.c_str(), "wb")) {
        std::fwrite(work.data.data(), 1, work.data.size(), f);
        std::fclose(f);
    }
    WriteConfigString(kTrainDataFileKey, dataPath.c_str());
    WriteConfigInt(kLogicalCpuNumKey, 2);
    g_work = &work;

    int memory = 0;
    if (auto bom = Build(ALG_BOM, &memory)) work.referenceMatches = CountPass(*bom, work.data);
    std::fprintf(stderr, "workload: %zu keywords, %zu data bytes, %lld matches (BOM)\n", keys.size(),
                 work.data.size(), work.referenceMatches);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* keys = std::getenv("VELMARK_BENCH_KEYS");
    // Matchers print their structure counts on stdout; keep the table clean.
    std::fflush(stdout);
    int saved = dup(1);
    if (FILE* devnull = std::freopen("/dev/null", "w", stdout)) (void)devnull;
    if (!Prepare(keys ? std::atoi(keys) : 1000)) {
        std::fprintf(stderr, "cannot build the workload\n");
        return 1;
    }
    for (int id = 0; id < ALG_COUNT; ++id) {
        if (AlgorithmTable()[id].create == nullptr) continue;
        const std::string name = GetAlgorithmName(id);
        auto* init = benchmark::RegisterBenchmark(("Init/" + name).c_str(), BM_Init, id);
        auto* scan = benchmark::RegisterBenchmark(("Scan/" + name).c_str(), BM_Scan, id);
        // Wall time: COM scans in worker threads, so the calling thread's
        // CPU time would understate its scan.
        init->Unit(benchmark::kMillisecond)->UseRealTime();
        scan->Unit(benchmark::kMillisecond)->UseRealTime();
        // Brute force takes seconds per pass; one pass is its figure.
        if (id == ALG_BF) {
            init->Iterations(1);
            scan->Iterations(1);
        }
    }
    benchmark::RegisterBenchmark("Scan/TextbookAC", BM_TextbookAC)->Unit(benchmark::kMillisecond)->UseRealTime();
    // Benchmark's own table goes to the real standard output, through the
    // descriptor saved before stdout was silenced.
    std::ofstream out("/proc/self/fd/" + std::to_string(saved));
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
