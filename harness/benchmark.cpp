#include "harness/benchmark.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>

#include "harness/cpu_probe.h"
#include "harness/key_file.h"
#include "harness/resident_memory.h"
#include "util/process_clock.h"
#include "util/tool.h"

namespace {

// COM reports from several worker threads at once: every append of a match
// record, in any runner, goes through this one lock.
std::mutex& MatchLock() {
    static std::mutex lock;
    return lock;
}

// The longest keyword whose pattern text (four characters a byte) still has
// an int length.
constexpr int kMaxKeyLen = (INT_MAX - 1) / 4;

}  // namespace

CBenchmark::CBenchmark(int alphabetSize, const char* resultDir)
    : m_alphabetSize(alphabetSize), m_resultDir(resultDir != nullptr ? resultDir : ".") {
    if (resultDir != nullptr) CTool::ResetDir(resultDir);
}

CBenchmark::~CBenchmark() { ClearEntries(); }

int CBenchmark::AddAlgorithm(AlgorithmId id) {
    CPatternMatcher* m = CreateMatcher(id);
    if (m == nullptr) return -1;
    try {
        AlgorithmEntry e;
        e.id = id;
        e.matcher.reset(m);
        e.name = GetAlgorithmName(id);
        m_entries.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
        return -1;  // the entry (and with it the matcher) is gone
    }
    return 1;
}

void CBenchmark::FreeKeys() {
    m_keyTexts.clear();
    m_keyLens.clear();
    m_keyIds.clear();
    m_keyCount = 0;
}

int CBenchmark::ReadKeys(const char* keyFile) {
    FreeKeys();
    std::vector<KeyRecord> keys;
    if (keyFile == nullptr || ReadKeyFile(keyFile, keys) < 0) return -1;
    try {
        const size_t n = keys.size();
        m_keyTexts.resize(n);
        m_keyLens.resize(n);
        m_keyIds.resize(n);
        for (size_t j = 0; j < n; ++j) {
            KeyRecord& k = keys[j];
            if (k.length > kMaxKeyLen) {
                FreeKeys();
                return -1;
            }
            m_keyIds[j] = k.keyId;
            m_keyLens[j] = k.length;
            m_keyTexts[j].assign(4 * static_cast<size_t>(k.length), '\0');
            CTool::BuffToHexStr(reinterpret_cast<const unsigned char*>(k.bytes.data()), k.length, m_keyTexts[j].data());
            std::string().swap(k.bytes);  // the raw bytes are not needed any more
        }
        m_keyCount = static_cast<int>(n);
    } catch (const std::bad_alloc&) {
        FreeKeys();
        return -1;
    }
    m_minKeyLen = m_keyLens.empty() ? 0 : *std::min_element(m_keyLens.begin(), m_keyLens.end());
    return 1;
}

int CBenchmark::LoadPatterns(const char* keyFile) {
    if (ReadKeys(keyFile) < 0) return -1;
    std::vector<const char*> texts;
    try {
        texts.reserve(m_keyTexts.size());
        for (const std::string& t : m_keyTexts) texts.push_back(t.c_str());
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (AlgorithmEntry& e : m_entries) {
        if (e.initialised) continue;  // a matcher takes one set in its life
        const ResidentPeak peak;  // outside the timed call
        const long long t0 = ProcessClockMs();
        const int r = e.matcher->InitPatterns(m_keyCount, texts.data());
        const long long t1 = ProcessClockMs();
        const long long added = peak.AddedBytes();
        e.initTime = static_cast<double>(t1 - t0) * 0.001;
        if (r < 0) return -1;
        e.measuredBytes = added;
        e.memoryBytes = r;
        e.patternNum = m_keyCount;
        e.initialised = true;
    }
    return 1;
}

void CBenchmark::SetPassPolicy(int warmupPasses, double minTimeSeconds) {
    m_warmupPasses = std::max(warmupPasses, 0);
    m_minTimeNs = minTimeSeconds > 0 ? static_cast<long long>(std::min(minTimeSeconds, 1e9) * 1e9) : 0;
}

int CBenchmark::ScanFile(const char* dataFile, bool correctness, int loops) {
    m_correctness = correctness;
    m_passNum = correctness ? 1 : std::max(loops, 0);
    // A minimum time with no loops still keeps its first pass's list, so the
    // match count and the checks have one.
    m_keptPasses = std::max(m_passNum, !correctness && m_minTimeNs > 0 ? 1 : 0);
    m_recordLost = false;
    m_chunkIndex = 0;
    if (dataFile == nullptr) return -1;
    auto* buffer = static_cast<unsigned char*>(std::malloc(kChunkBytes));
    if (buffer == nullptr) return -1;
    FILE* f = std::fopen(dataFile, "rb");
    if (f == nullptr) {
        std::free(buffer);
        return -1;
    }
    // Every pass of every entry that will scan counts the whole file once;
    // passes that a minimum time adds grow the total as they come.
    std::error_code ec;
    const auto fileBytes = std::filesystem::file_size(dataFile, ec);
    m_fileBytes = ec ? 0 : static_cast<long long>(fileBytes);
    size_t scanning = 0;
    for (const AlgorithmEntry& e : m_entries) scanning += e.initialised ? 1 : 0;
    m_progress = ScanProgress();
    m_sizeKnown = !ec;
    m_progress.bytesTotal = static_cast<double>(m_fileBytes) * m_passNum * static_cast<double>(scanning);
    m_progress.passNum = m_passNum;

    int result = 1;
    try {
        m_passKeyIds.assign(m_entries.size(), {});
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    // End of file is tested before each read, so a length that is a multiple
    // of the chunk size (0 included) ends with a chunk of 0 bytes.
    while (result > 0 && !std::feof(f)) {
        // The probe's line and its brief pinning to each processor in turn,
        // once per chunk. It runs before the chunk is read so that the read
        // stands between the last migration and the first timed pass: run
        // just before that pass, it made the pass the slowest of its series.
        ProbeProcessors();
        const size_t got = std::fread(buffer, 1, kChunkBytes, f);
        if (std::ferror(f)) {
            result = -1;
            break;
        }
        TouchChunk(buffer, got);
        const int r = ScanChunk(buffer, static_cast<int>(got), std::feof(f) != 0);
        if (r <= 0) {
            result = r;
            break;
        }
        ++m_chunkIndex;
    }
    std::fclose(f);
    std::free(buffer);
    std::vector<std::vector<std::vector<int>>>().swap(m_passKeyIds);
    std::vector<MatchRecord>().swap(m_scratch);
    if (m_recordLost) result = -1;
    return result;
}

namespace {

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

void CBenchmark::ProbeProcessors() {
    // Only the probe's line and its brief pinning remain of this call.
    if (m_platform != nullptr) {
        CCpuProbe(*m_platform).LogicalCpuNum();
    } else {
        LogicalCpuNum();
    }
}

void CBenchmark::TouchChunk(const unsigned char* chunk, size_t length) {
    // One read of every cache line, untimed, so that the first timed pass
    // meets the chunk as warm (caches, TLB) as the passes after it.
    unsigned char acc = 0;
    for (size_t k = 0; k < length; k += 64) acc ^= chunk[k];
    m_touchSink = acc;
}

int CBenchmark::ScanChunk(unsigned char* chunk, int length, bool lastChunk) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        AlgorithmEntry& e = m_entries[i];
        try {
            const size_t passes = std::max<size_t>(m_passNum, e.scanTimes.size());
            e.scanTimes.resize(passes, 0.0);
            e.scanNs.resize(passes, 0);
            e.passSummaries.resize(passes);
            m_passKeyIds[i].resize(passes);
            if (e.matches.size() < static_cast<size_t>(m_keptPasses)) e.matches.resize(m_keptPasses);
        } catch (const std::exception&) {
            return -1;
        }
        if (!e.initialised) continue;  // a matcher without a set is never scanned
        for (int w = 0; w < m_warmupPasses; ++w) {
            ScanContext ctx{this, &m_scratch};
            e.matcher->Scan(chunk, length, &CBenchmark::RecordMatch, &ctx);
            m_scratch.clear();
        }
        // The first chunk decides how many passes the minimum time needs,
        // judging the whole file by this chunk's share of it; the others
        // make as many.
        const bool decide = m_chunkIndex == 0 && !m_correctness && m_minTimeNs > 0;
        const double share = length > 0 && m_fileBytes > length ? static_cast<double>(m_fileBytes) / length : 1.0;
        long long measuredNs = 0;
        for (size_t j = 0;; ++j) {
            if (j >= e.scanNs.size()) {
                if (!decide || j >= static_cast<size_t>(kMaxPasses) ||
                    static_cast<double>(measuredNs) * share >= static_cast<double>(m_minTimeNs))
                    break;
                // Stopped before the minimum was reached: the figures are partial.
                if (StopRaised()) return 0;
                try {
                    e.scanTimes.push_back(0.0);
                    e.scanNs.push_back(0);
                    e.passSummaries.emplace_back();
                    m_passKeyIds[i].emplace_back();
                } catch (const std::exception&) {
                    return -1;
                }
                m_progress.bytesTotal += static_cast<double>(m_fileBytes);
                m_progress.passNum = static_cast<int>(e.scanNs.size());
            }
            std::vector<MatchRecord>& list = j < e.matches.size() ? e.matches[j] : m_scratch;
            const size_t from = list.size();  // a kept list grows chunk by chunk
            const long long before = e.scanNs[j];
            TimedPass(e, j, chunk, length, list);
            measuredNs += e.scanNs[j] - before;
            const int folded = FoldPass(i, j, list, from, lastChunk);
            m_scratch.clear();
            if (folded < 0) return -1;
            // Told and checked between passes: nothing here is timed.
            m_progress.bytesDone += length;
            m_progress.pass = static_cast<int>(j) + 1;
            if (m_observer != nullptr) m_observer(m_progress, m_observerData);
            // A stop after the very last byte of the last pass changes nothing:
            // the scan is whole and is reported as such.
            if (StopRaised() && !(m_progress.bytesDone >= m_progress.bytesTotal && m_sizeKnown)) return 0;
        }
        e.bytesScanned += length;
    }
    return 1;
}

void CBenchmark::TimedPass(AlgorithmEntry& e, size_t pass, unsigned char* chunk, int length,
                           std::vector<MatchRecord>& list) {
    ScanContext ctx{this, &list};
    const long long t0 = ProcessClockMs();
    const long long n0 = MonotonicClockNs();
    e.matcher->Scan(chunk, length, &CBenchmark::RecordMatch, &ctx);
    const long long n1 = MonotonicClockNs();
    const long long t1 = ProcessClockMs();
    e.scanTimes[pass] += static_cast<double>(t1 - t0) * 0.001;
    e.scanNs[pass] += n1 - n0;
}

int CBenchmark::FoldPass(size_t entry, size_t pass, const std::vector<MatchRecord>& list, size_t from,
                         bool lastChunk) {
    PassSummary& s = m_entries[entry].passSummaries[pass];
    std::vector<int>& ids = m_passKeyIds[entry][pass];
    const size_t had = ids.size();
    const std::uint64_t chunkSalt = Mix(static_cast<std::uint64_t>(m_chunkIndex));
    try {
        ids.reserve(had + (list.size() - from));
        for (size_t k = from; k < list.size(); ++k) {
            const MatchRecord& r = list[k];
            s.digest += Mix(chunkSalt ^ Mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.position)) << 32) |
                                            static_cast<std::uint32_t>(r.keyId)));
            ids.push_back(r.keyId);
        }
    } catch (const std::bad_alloc&) {
        m_recordLost = true;
        return -1;
    }
    s.reports += static_cast<long long>(list.size() - from);
    std::sort(ids.begin() + static_cast<std::ptrdiff_t>(had), ids.end());
    std::inplace_merge(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(had), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (lastChunk) {
        s.distinctKeys = static_cast<int>(ids.size());
        std::vector<int>().swap(ids);
    }
    return 1;
}

int CBenchmark::RecordMatch(int patternIndex, int position, void* userData) {
    auto* ctx = static_cast<ScanContext*>(userData);
    CBenchmark* self = ctx->runner;
    std::lock_guard<std::mutex> guard(MatchLock());
    const bool known = patternIndex >= 0 && static_cast<size_t>(patternIndex) < self->m_keyIds.size();
    const int keyId = known ? self->m_keyIds[patternIndex] : -1;
    try {
        ctx->list->push_back(MatchRecord{position, keyId});
    } catch (const std::bad_alloc&) {
        self->m_recordLost = true;  // reported by ScanFile, never thrown into the matcher
    }
    return 1;
}

int CBenchmark::VisitEntry(AlgorithmId id, EntryVisitor fn, void* userData) {
    for (const AlgorithmEntry& e : m_entries) {
        if (e.id == id) {
            if (fn != nullptr) fn(e, userData);
            return 1;
        }
    }
    return 0;
}

std::string CBenchmark::ResultFileName(const AlgorithmEntry& entry) const {
    char tail[48];
    std::snprintf(tail, sizeof tail, "_%d_%d.txt", m_alphabetSize, m_minKeyLen);
    return m_resultDir + "/" + (m_correctness ? "gn_" : "xn_") + entry.name + tail;
}

int CBenchmark::WriteResults() {
    for (AlgorithmEntry& e : m_entries) {
        const std::string path = ResultFileName(e);
        FILE* f = std::fopen(path.c_str(), "w");
        if (f == nullptr) continue;
        if (m_correctness) {
            for (auto& list : e.matches) {
                std::sort(list.begin(), list.end());
                for (const MatchRecord& r : list) std::fprintf(f, "%d\t%d\n", r.position, r.keyId);
            }
        } else {
            std::fprintf(f, "%f(ms)\n", e.initTime * 1000);
            const size_t passes = std::min(e.scanTimes.size(), e.passSummaries.size());
            for (size_t j = 0; j < passes; ++j) {
                const double t = e.scanTimes[j];
                std::fprintf(f, "%f(ms)\t\t", t * 1000);
                // A pass under one millisecond has no finite speed.
                if (t > 0)
                    std::fprintf(f, "%f(MB/s)\t\t", e.bytesScanned / t / 1048576);
                else
                    std::fputs("inf(MB/s)\t\t", f);
                const PassSummary& p = e.passSummaries[j];
                std::fprintf(f, "%d\t\t%d\n", p.distinctKeys, static_cast<int>(p.reports));
            }
        }
        std::fclose(f);
    }
    return 1;
}

int CBenchmark::ClearEntries() {
    m_entries.clear();
    FreeKeys();
    return 1;
}
