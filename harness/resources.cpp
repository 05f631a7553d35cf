#include "harness/resources.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/registry/registry.h"
#include "harness/bench_params.h"
#include "harness/benchmark.h"
#include "util/tool.h"

namespace {

constexpr double kMB = 1048576.0;

// A record's text around its keyword: "%d\t%d\t" and the line feed.
constexpr long long kRecordOverhead = 24;
// What the runner holds per keyword byte at its peak: the file as read, the
// records, the pattern text (four characters a byte) and a matcher's copy.
constexpr long long kKeyBytesHeld = 8;
// One pass's figures (its times and its list of matches, empty).
constexpr long long kPassBytes = 64;

long long Saturate(double v) { return v > 9.0e18 ? 9000000000000000000LL : static_cast<long long>(v); }

std::string Mb(long long bytes) {
    char b[64];
    std::snprintf(b, sizeof b, "%.0f MB", std::ceil(static_cast<double>(bytes) / kMB));
    return b;
}

bool Selected(const BenchParams& p, AlgorithmId id) {
    return std::find(p.m_algIds.begin(), p.m_algIds.end(), id) != p.m_algIds.end();
}

}  // namespace

ResourceNeeds EstimateNeeds(const BenchParams& p) {
    ResourceNeeds n;
    long long keyBytes = 0, dataBytes = 0, longestKey = 0;
    long long generation = 0;
    if (p.m_bRandom) {
        // The longest keyword the draws can give: the top of each range in
        // use (a reversed range gives its lower end).
        const double ratio = p.m_freqRatio * 0.01;
        if (ratio > 0) longestKey = std::max<long long>(longestKey, std::max(p.m_freqLenMin, p.m_freqLenMax));
        if (ratio < 1) longestKey = std::max<long long>(longestKey, std::max(p.m_keyLenMin, p.m_keyLenMax));
        const double keys = std::max(p.m_keyNum, 0);
        const double copies = std::floor(keys * std::max(p.m_hitRatio * 0.01, 0.0));
        keyBytes = Saturate(keys * (static_cast<double>(longestKey) + kRecordOverhead));
        dataBytes = Saturate(static_cast<double>(std::max(p.DataBytes(), 0LL)) + copies * static_cast<double>(longestKey));
        n.diskBytes = Saturate(static_cast<double>(keyBytes) + static_cast<double>(dataBytes));
        // The data are written as a stream: the keywords read back and the
        // plan of insertion points are what it holds.
        generation = Saturate(2.0 * static_cast<double>(keyBytes) + copies * 16);
    } else {
        keyBytes = std::max(CTool::FileLength(p.m_keyFile.c_str()), 0LL);
        dataBytes = std::max(CTool::FileLength(p.m_dataFile.c_str()), 0LL);
        longestKey = keyBytes;
    }

    const long long keys = Saturate(static_cast<double>(keyBytes) * kKeyBytesHeld);
    const long long buffer = std::min<long long>(dataBytes, CBenchmark::kChunkBytes) + longestKey;
    const long long passes = p.m_bCorrect ? kPassBytes : Saturate(static_cast<double>(std::max(p.m_loopNum, 0)) * kPassBytes);
    // COM trains on the whole data file, read at once, when it may run at all.
    const long long dataMax = AlgorithmTable()[ALG_COM].needs.dataMax;
    const long long training = Selected(p, ALG_COM) && dataBytes <= dataMax ? dataBytes : 0;
    const long long test = Saturate(static_cast<double>(keys) + static_cast<double>(buffer) +
                                    static_cast<double>(passes) + static_cast<double>(training));
    if (generation > test) {
        n.memoryBytes = generation;
        n.memoryParts = "to generate the data from keywords of up to " + Mb(keyBytes);
    } else {
        n.memoryBytes = test;
        n.memoryParts = "keywords " + Mb(keys) + ", read buffer " + Mb(buffer) + ", figures of " +
                        std::to_string(p.m_bCorrect ? 1 : std::max(p.m_loopNum, 0)) + " passes " + Mb(passes);
        if (training > 0) n.memoryParts += ", COM's training data " + Mb(training);
    }
    return n;
}

long long AvailableMemoryBytes() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long value = 0;
    std::string unit;
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == "MemAvailable:") return value * 1024;  // kB
    }
    return -1;
}

long long FreeDiskBytes(const std::string& path) {
    // A folder the start-up has not made yet lives where its nearest
    // existing parent does.
    std::filesystem::path at = path.empty() ? "." : path;
    struct statvfs st {};
    while (statvfs(at.c_str(), &st) != 0) {
        std::filesystem::path up = at.parent_path();
        if (up.empty()) up = at.is_relative() ? "." : "/";
        if (up == at) return -1;
        at = up;
    }
    return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
}

std::string ResourceRefusal(const ResourceNeeds& n, long long memoryAvailable, long long diskFree,
                            const std::string& dataFolder) {
    if (diskFree >= 0 && n.diskBytes > diskFree)
        return "not enough disk space: the generated keyword and data files take up to " + Mb(n.diskBytes) + " in " +
               dataFolder + ", which has " + Mb(diskFree) + " free";
    if (memoryAvailable >= 0 && n.memoryBytes > memoryAvailable)
        return "not enough memory: the test needs about " + Mb(n.memoryBytes) + " (" + n.memoryParts + "), but " +
               Mb(memoryAvailable) + " are available (MemAvailable)";
    return "";
}

std::string ResourceRefusal(const BenchParams& params, const std::string& dataFolder) {
    const ResourceNeeds n = EstimateNeeds(params);
    return ResourceRefusal(n, AvailableMemoryBytes(), params.m_bRandom ? FreeDiskBytes(dataFolder) : -1, dataFolder);
}
