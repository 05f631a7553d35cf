#include "harness/resources.h"

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "registry/registry.h"
#include "harness/bench_params.h"
#include "harness/benchmark.h"
#include "harness/resident_memory.h"
#include "util/tool.h"

namespace {

constexpr double kMB = 1048576.0;

// A record's text around its keyword: "%d\t%d\t" and the line feed.
constexpr long long kRecordOverhead = 24;
// What the runner holds per keyword byte at its peak: the file as read, the
// records, the pattern text (four characters a byte) and a matcher's copy.
constexpr long long kKeyBytesHeld = 8;
// One pass's figures: in the runner, its times, summary and tally (72 bytes,
// for the algorithm that runs); in the run record, its two times (16 bytes,
// for every algorithm, kept to the end).
constexpr long long kPassBytes = 72;
constexpr long long kPassBytesKept = 16;

long long Saturate(double v) { return v > 9.0e18 ? 9000000000000000000LL : static_cast<long long>(v); }

std::string Mb(long long bytes) {
    char b[64];
    std::snprintf(b, sizeof b, "%.0f MB", std::ceil(static_cast<double>(bytes) / kMB));
    return b;
}

bool Selected(const BenchParams& p, AlgorithmId id) {
    return std::find(p.m_algIds.begin(), p.m_algIds.end(), id) != p.m_algIds.end();
}

// The shape of a keyword file, read record by record without holding it
// (it may be larger than the memory, which is what is being checked). A
// record that does not parse ends the count: the file's own check says why.
KeySetShape KeyFileShape(const std::string& path) {
    KeySetShape shape;
    FILE* f = CTool::FileReadProblem(path.c_str()).empty() ? std::fopen(path.c_str(), "rb") : nullptr;
    if (f == nullptr) return shape;
    int id = 0, length = 0;
    while (std::fscanf(f, " %d", &id) == 1 && std::fgetc(f) == '\t' && std::fscanf(f, "%d", &length) == 1 &&
           length >= 0 && std::fgetc(f) == '\t') {
        if (fseeko(f, length, SEEK_CUR) != 0) break;
        shape.shortest = shape.count == 0 ? length : std::min(shape.shortest, length);
        shape.longest = std::max(shape.longest, length);
        ++shape.count;
        shape.bytes += length;
    }
    std::fclose(f);
    return shape;
}

// The nodes of the trie of n strings, given them sorted: each adds the part
// of it that the one before does not share. at(i, k) is byte k of string i,
// len(i) its length.
template <class At, class Len>
long long TrieNodes(const std::vector<unsigned>& sorted, const At& at, const Len& len) {
    long long nodes = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const unsigned a = sorted[i];
        size_t shared = 0;
        if (i > 0) {
            const unsigned b = sorted[i - 1];
            const size_t limit = std::min(len(a), len(b));
            while (shared < limit && at(a, shared) == at(b, shared)) ++shared;
        }
        nodes += static_cast<long long>(len(a) - shared);
    }
    return nodes;
}

// Sorts the indexes 0..n-1 of n strings by their bytes.
template <class At, class Len>
std::vector<unsigned> SortedStrings(size_t n, const At& at, const Len& len) {
    std::vector<unsigned> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<unsigned>(i);
    std::sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
        const size_t la = len(a), lb = len(b);
        for (size_t k = 0; k < la && k < lb; ++k)
            if (at(a, k) != at(b, k)) return at(a, k) < at(b, k);
        return la < lb;
    });
    return order;
}

// The nodes of the trie of the keys' first w bytes, each read backwards.
long long WindowTrie(const std::vector<std::string>& keys, size_t w) {
    auto at = [&](unsigned i, size_t k) { return static_cast<unsigned char>(keys[i][w - 1 - k]); };
    auto len = [w](unsigned) { return w; };
    return TrieNodes(SortedStrings(keys.size(), at, len), at, len);
}

// Past this many window bytes the factors are bounded rather than counted:
// counting them takes 12 bytes a window byte (48 MB at most).
constexpr long long kFactorsCounted = 4 << 20;

// The distinct factors of the keys' first w bytes read backwards: the nodes
// of the trie of every suffix of those windows.
long long WindowFactors(const std::vector<std::string>& keys, size_t w) {
    std::vector<std::pair<unsigned, unsigned>> suffixes;  // (key, offset in its reversed window)
    suffixes.reserve(keys.size() * w);
    for (unsigned i = 0; i < keys.size(); ++i)
        for (unsigned j = 0; j < w; ++j) suffixes.push_back({i, j});
    auto at = [&](unsigned s, size_t k) {
        const auto& [i, j] = suffixes[s];
        return static_cast<unsigned char>(keys[i][w - 1 - j - k]);
    };
    auto len = [&](unsigned s) { return w - suffixes[s].second; };
    return TrieNodes(SortedStrings(suffixes.size(), at, len), at, len);
}

// The most nodes a trie can have at depths 1 to w when strings(d) of its
// strings reach depth d: no more than those, nor than 256^d.
template <class Strings>
double MostNodes(int w, const Strings& strings) {
    double nodes = 0, level = 1;
    for (int d = 1; d <= w; ++d) {
        level = std::min(level * 256, 1e18);
        nodes += std::min(strings(d), level);
    }
    return nodes;
}

// The bytes of n keys that a trie shares at most in its first m levels:
// depth d holds no more than 256^d nodes.
double MostShared(int m, double n) {
    double shared = 0, level = 1;
    for (int d = 1; d <= m && level < n; ++d) {
        level *= 256;
        shared += std::max(0.0, n - level);
    }
    return shared;
}

}  // namespace

KeySetShape MeasureShape(const std::vector<std::string>& keys) {
    KeySetShape shape;
    shape.count = static_cast<long long>(keys.size());
    bool seen[256] = {};
    for (const std::string& k : keys) {
        const int len = static_cast<int>(k.size());
        shape.shortest = &k == &keys[0] ? len : std::min(shape.shortest, len);
        shape.longest = std::max(shape.longest, len);
        shape.bytes += len;
        for (unsigned char c : k) seen[c] = true;
    }
    shape.byteValues = static_cast<int>(std::count(std::begin(seen), std::end(seen), true));
    if (keys.empty()) {
        shape.keyTrie = shape.windowTrie = shape.windowTrie10 = shape.windowFactors = 0;
        return shape;
    }
    auto at = [&](unsigned i, size_t k) { return static_cast<unsigned char>(keys[i][k]); };
    auto len = [&](unsigned i) { return keys[i].size(); };
    shape.keyTrie = TrieNodes(SortedStrings(keys.size(), at, len), at, len);
    const size_t m = static_cast<size_t>(shape.shortest);
    shape.windowTrie = WindowTrie(keys, m);
    shape.windowTrie10 = m <= 10 ? shape.windowTrie : WindowTrie(keys, 10);
    if (shape.count * static_cast<long long>(m) <= kFactorsCounted) shape.windowFactors = WindowFactors(keys, m);
    return shape;
}

long long EstimateStructureBytes(AlgorithmId id, const KeySetShape& k) {
    // Fitted to the peak resident memory Init added (its own process, capped
    // at 8 GB) on generated keys (1,000 to 300,000 of 4 to 100 bytes, and
    // 300,000 of 50 to 100), English-like text keys (10,000 of 4 to 100 and
    // 300,000 of 50 to 100 bytes) and random keys of 64 to 136 bytes (20, 71
    // and 100 MB): each structure's bytes per node of the trie it is built
    // on are near constant across them, and every coefficient is about 1.1
    // times the largest seen (scripts/measure_init_memory.sh prints the
    // table of estimates and peaks).
    const double n = static_cast<double>(std::max(k.count, 0LL));
    const double bytes = static_cast<double>(std::max(k.bytes, 0LL));
    const int m = std::max(k.shortest, 0);
    // The tries as counted, or at their most from the counts alone: depth d
    // holds no more than 256^d nodes nor more than the strings reaching it.
    const double keyTrie = k.keyTrie >= 0 ? static_cast<double>(k.keyTrie)
                                          : std::max(0.0, bytes - MostShared(m, n));
    const double window = k.windowTrie >= 0 ? static_cast<double>(k.windowTrie) : MostNodes(m, [n](int) { return n; });
    const int m10 = std::min(m, 10);
    const double window10 =
        k.windowTrie10 >= 0 ? static_cast<double>(k.windowTrie10) : MostNodes(m10, [n](int) { return n; });
    const double factors = k.windowFactors >= 0
                               ? static_cast<double>(k.windowFactors)
                               : MostNodes(m, [n, m](int d) { return n * static_cast<double>(m - d + 1); });
    // Every Init first decodes the pattern texts: a buffer of the text's
    // length (four characters a byte) and a length and a pointer a key.
    const double decode = 4 * bytes + 32 * n;
    double v = decode;
    switch (id) {
        case ALG_AC: {
            // Dense rows of a 32-bit entry per byte class (each byte value
            // of the keys, and one for all others) up to their budget of
            // 512 MB, then every state's own arrays.
            const double row = 4.0 * (std::clamp(k.byteValues, 0, 256) + 1);
            v += std::min(keyTrie * row, 512.0 * kMB) + 72 * keyTrie;
            break;
        }
        case ALG_BOM:
        case ALG_NOCASEBOM: v += 4100 * window; break;  // 256 pointers a node, then flat rows
        case ALG_BDM: v += 4250 * window; break;       // suffix automaton of the windows
        case ALG_DATBOM: v += 2500 * window; break;
        case ALG_GMSM: v += 2650 * window; break;
        case ALG_MAPBOM: v += 270 * window; break;
        case ALG_BANDBOM: v += 400 * window; break;
        case ALG_GROUPMATCH: v += 4100 * window; break;  // its CBOM and the signature groups' tries
        case ALG_DTM:
            // A double array of the 10-byte windows; deep random fan-out
            // (nodes beyond four a key) leaves it sparse.
            v += 380 * window10 + 760 * std::max(0.0, window10 - 4 * n);
            break;
        case ALG_SUFFTRIEMATCH: v += 3800 * factors; break;
        case ALG_LDM: v += 3400 * window + 2300 * keyTrie; break;  // its automaton and its trie
        case ALG_COM:
            // Training builds and times candidate matchers for its groups;
            // above AC's or DTM's structures over the whole set it was not
            // seen (an upper bound: up to four times the peak on text).
            v = 1.3 * std::max(EstimateStructureBytes(ALG_AC, k), EstimateStructureBytes(ALG_DTM, k)) + 96 * kMB;
            break;
        case ALG_HYPERSCAN: v += 6 * kMB + 3200 * n; break;  // the compiled database and its scratch
        case ALG_HASHMATCH: v += 80 * n; break;
        case ALG_INTEGERMATCH: v += 262144; break;
        case ALG_IWM: v += 196608 + 100 * n; break;
        case ALG_WM: v += 1310720 + 100 * n; break;
        case ALG_SOG2: v += 270336 + 100 * n; break;
        case ALG_IMPRSOG2: v += 270336 + 170 * n; break;
        case ALG_URLMATCH: v += 100000 + 660 * n; break;  // its Bloom filter and records
        default: break;                                 // BF: the decoded texts alone
    }
    return Saturate(v);
}

MemoryBudget ProcessMemoryBudget() {
    MemoryBudget b;
    b.bytes = AvailableMemoryBytes();
    if (b.bytes >= 0) b.source = "MemAvailable";
    rlimit as{};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
        const long long held = ReadResidentFigures().vmBytes;
        const long long room = held < 0 ? -1 : std::max(0LL, static_cast<long long>(as.rlim_cur) - held);
        if (room >= 0 && (b.bytes < 0 || room < b.bytes)) {
            b.bytes = room;
            b.source = "the address-space limit";
        }
    }
    return b;
}

std::string MegabytesText(long long bytes) { return Mb(bytes); }

ResourceNeeds EstimateNeeds(const BenchParams& p) {
    ResourceNeeds n;
    long long keyBytes = 0, dataBytes = 0, longestKey = 0;
    long long generation = 0;
    KeySetShape shape;  // of the keywords, for the structures
    if (p.m_bRandom) {
        // The longest keyword the draws can give: the top of each range in
        // use (a reversed range gives its lower end). Words for keywords
        // take the key lengths alone.
        const bool text = p.m_dataMode == DataMode::kText;
        const double ratio = text ? 0.0 : p.m_freqRatio * 0.01;
        double mean = 0;
        shape.shortest = INT_MAX;
        auto use = [&](int lo, int hi, double share) {
            longestKey = std::max<long long>(longestKey, std::max(lo, hi));
            shape.shortest = std::min(shape.shortest, lo);
            mean += share * (lo + std::max(lo, hi)) / 2.0;
        };
        if (ratio > 0) use(p.m_freqLenMin, p.m_freqLenMax, std::min(ratio, 1.0));
        if (ratio < 1) use(p.m_keyLenMin, p.m_keyLenMax, 1.0 - std::max(ratio, 0.0));
        const double keys = std::max(p.m_keyNum, 0);
        shape.count = static_cast<long long>(keys);
        shape.bytes = Saturate(keys * std::max(mean, 0.0));
        shape.longest = static_cast<int>(longestKey);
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
        shape = KeyFileShape(p.m_keyFile);
    }

    const long long keys = Saturate(static_cast<double>(keyBytes) * kKeyBytesHeld);
    const long long buffer = std::min<long long>(dataBytes, CBenchmark::kChunkBytes) + longestKey;
    const double passBytes = static_cast<double>(kPassBytes + kPassBytesKept * static_cast<long long>(p.m_algIds.size()));
    const long long passes = Saturate(static_cast<double>(p.m_bCorrect ? 1 : std::max(p.m_loopNum, 0)) * passBytes);
    // The algorithms run one after the other, each structure freed before
    // the next: the test needs room for one. Each is checked again before
    // its Init (the runner refuses one that does not fit then); here, the
    // smallest, without which nothing could run.
    long long structures = -1;
    AlgorithmId smallest = ALG_BF;
    for (AlgorithmId id : p.m_algIds) {
        const long long b = EstimateStructureBytes(id, shape);
        if (structures < 0 || b < structures) {
            structures = b;
            smallest = id;
        }
    }
    structures = std::max(structures, 0LL);
    // COM trains on the whole data file, read at once, when it may run at all.
    const long long dataMax = AlgorithmTable()[ALG_COM].needs.dataMax;
    const long long training = Selected(p, ALG_COM) && dataBytes <= dataMax ? dataBytes : 0;
    const long long test = Saturate(static_cast<double>(keys) + static_cast<double>(buffer) +
                                    static_cast<double>(passes) + static_cast<double>(training) +
                                    static_cast<double>(structures));
    if (generation > test) {
        n.memoryBytes = generation;
        n.memoryParts = "to generate the data from keywords of up to " + Mb(keyBytes);
    } else {
        n.memoryBytes = test;
        n.memoryParts = "keywords " + Mb(keys) + ", read buffer " + Mb(buffer) + ", figures of " +
                        std::to_string(p.m_bCorrect ? 1 : std::max(p.m_loopNum, 0)) + " passes " + Mb(passes);
        if (training > 0) n.memoryParts += ", COM's training data " + Mb(training);
        if (!p.m_algIds.empty())
            n.memoryParts += ", the smallest structures (" + GetAlgorithmName(smallest) + "'s) " + Mb(structures);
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
