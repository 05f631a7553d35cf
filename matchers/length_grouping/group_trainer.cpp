#include "matchers/length_grouping/group_trainer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "matchers/length_grouping/group_config.h"
#include "util/atomic_file.h"
#include "util/tool.h"
#include "util/drive_paths.h"
#include "util/process_clock.h"
#include "util/write_log.h"

namespace {

// Candidates in the order they are tried. WM (code 1) is never tried.
const int kCandidates[] = {GROUP_ALG_BOM, GROUP_ALG_AC, GROUP_ALG_SOG2, GROUP_ALG_DTM, GROUP_ALG_GMSM};

// Whether a candidate can serve a group at all. Trying one that cannot would
// fail its Init and with it the whole training, so such candidates are left
// out like those over budget. AC reports an empty pattern after each byte
// rather than at each start, so a group holding one keeps to BOM, whose
// reports agree with the other groups' convention.
bool CandidateServes(int code, int minLen, int maxLen) {
    switch (code) {
        case GROUP_ALG_AC: return minLen >= 1;
        case GROUP_ALG_SOG2: return minLen >= 4;  // its window is at least 4 bytes
        case GROUP_ALG_DTM: return minLen >= 1;
        case GROUP_ALG_GMSM: return minLen >= 2 && minLen <= 255 && maxLen <= 32767;  // 2-byte table, 16-bit lengths
        default: return true;
    }
}

// The costs of the length split in a tree of minima, so that the first cost
// c' in a range with a + c' < c is found in logarithmic time. a + x grows
// with x in floating point as well, so a subtree whose minimum fails the test
// holds no candidate.
class CostTree {
public:
    explicit CostTree(int n) {
        while (m_size < n) m_size <<= 1;
        m_min.assign(2 * static_cast<size_t>(m_size), std::numeric_limits<float>::infinity());
    }
    void Set(int at, float value) {
        size_t k = static_cast<size_t>(at) + static_cast<size_t>(m_size);
        m_min[k] = value;
        for (k >>= 1; k > 0; k >>= 1) m_min[k] = std::min(m_min[2 * k], m_min[2 * k + 1]);
    }
    // The leftmost index in [lo, hi] whose cost x has a + x < c, or -1.
    int FirstBelow(int lo, int hi, double a, double c) const { return Find(1, 0, m_size - 1, lo, hi, a, c); }

private:
    int Find(size_t node, int nodeLo, int nodeHi, int lo, int hi, double a, double c) const {
        if (nodeHi < lo || nodeLo > hi || !(a + m_min[node] < c)) return -1;
        if (nodeLo == nodeHi) return nodeLo;
        const int mid = nodeLo + (nodeHi - nodeLo) / 2;
        const int left = Find(2 * node, nodeLo, mid, lo, hi, a, c);
        return left >= 0 ? left : Find(2 * node + 1, mid + 1, nodeHi, lo, hi, a, c);
    }

    int m_size = 1;
    std::vector<float> m_min;
};

int SaturatingAdd(int a, int b) {
    long long s = static_cast<long long>(a) + b;
    return s > INT_MAX ? INT_MAX : static_cast<int>(s);
}

}  // namespace

CGroupTrainer::CGroupTrainer(GroupMatcherFactory createCandidate)
    : m_createCandidate(createCandidate), m_clockMs(&ProcessClockMs) {}
CGroupTrainer::~CGroupTrainer() = default;

std::vector<int> CGroupTrainer::BuildLengthHistogram(int count, const int* lengths) {
    int longest = 0;
    for (int i = 0; i < count; ++i)
        if (lengths[i] > longest) longest = lengths[i];
    std::vector<int> h(static_cast<size_t>(longest), 0);
    for (int i = 0; i < count; ++i)
        if (lengths[i] > 0) ++h[static_cast<size_t>(lengths[i] - 1)];
    return h;
}

int CGroupTrainer::SplitByLength(const std::vector<int>& h) {
    m_bounds.clear();
    const int L = static_cast<int>(h.size());
    if (L == 0) return 0;
    std::vector<float> cost(static_cast<size_t>(L), 0.0f);
    std::vector<int> next(static_cast<size_t>(L), 0);
    // nextUsed[i]: the first length index >= i that has patterns, or L.
    std::vector<int> nextUsed(static_cast<size_t>(L) + 1, L);
    for (int i = L - 1; i >= 0; --i)
        nextUsed[static_cast<size_t>(i)] = h[static_cast<size_t>(i)] != 0 ? i : nextUsed[static_cast<size_t>(i) + 1];
    CostTree tree(L);
    for (int n = L - 1; n >= 0; --n) {
        // For each end i from n up: v = sqrt(count of lengths n+1..i+1) /
        // (n + 1) + cost[i + 1] (no cost term for the last end), and the end
        // is taken when 0 < v < c. c is a float: an accepted candidate is
        // rounded before the later ones are compared with it, which decides
        // near-ties. The ends are visited in the same order as a plain loop
        // over i, but a run of ends without patterns shares one count, so
        // the first end in it that beats c is found in the cost tree instead
        // of one by one: a keyword of 65,536 bytes would otherwise make this
        // quadratic loop run for a minute.
        float c = 9999.0f;
        int d = n;
        long long S = 0;
        int i = n;
        while (i < L) {
            S += h[static_cast<size_t>(i)];
            const double A = std::sqrt(static_cast<double>(S)) / (n + 1);
            const int end = nextUsed[static_cast<size_t>(i) + 1] - 1;  // same count up to here
            const int last = end < L - 1 ? end : L - 2;                // ends with a cost term
            auto consider = [&](int at, double v) {
                if (v > 0 && v < c) {
                    c = static_cast<float>(v);
                    d = at;
                }
            };
            if (last - i < 32) {
                for (int k = i; k <= last; ++k) consider(k, A + cost[static_cast<size_t>(k + 1)]);
            } else {
                for (int k = i; k <= last;) {
                    const int j = tree.FirstBelow(k + 1, last + 1, A, c);
                    if (j < 0) break;
                    consider(j - 1, A + cost[static_cast<size_t>(j)]);
                    k = j;
                }
            }
            if (end == L - 1) consider(L - 1, A);
            i = end + 1;
        }
        cost[static_cast<size_t>(n)] = c;
        next[static_cast<size_t>(n)] = d;
        tree.Set(n, c);
    }
    // Leading lengths whose best group ends where no pattern is are skipped.
    int s = 0;
    while (s < L && h[static_cast<size_t>(next[static_cast<size_t>(s)])] == 0) ++s;
    while (s < L) {
        m_bounds.push_back(next[static_cast<size_t>(s)] + 1);
        s = next[static_cast<size_t>(s)] + 1;
    }
    return 0;
}

int CGroupTrainer::GroupOfLength(int length) const {
    const int g = static_cast<int>(m_bounds.size());
    for (int k = 0; k < g; ++k)
        if (m_bounds[static_cast<size_t>(k)] >= length) return k;
    return g - 1;
}

int CGroupTrainer::RunTrials(int count, char** texts, const char* dataFile) {
    WriteLog("Training dataFile =%s \n", dataFile);
    int fileLen = 0;
    unsigned char* data = nullptr;
    if (CTool::BuffReadAllFile(DrivePath(dataFile).c_str(), &fileLen, &data) < 0) return -1;
    const int scanLen = fileLen / 4;
    WriteLog("Training data len=%d \n", scanLen);

    int result = 0;
    try {
        const size_t G = m_bounds.size();
        m_members.assign(G, {});
        m_lengthSums.assign(G, 0);
        m_minLengths.assign(G, 32768);
        m_weights.assign(G, 0);
        m_algorithms.assign(G, 0);
        std::vector<int> maxLengths(G, 0);
        for (int i = 0; i < count; ++i) {
            const int e = static_cast<int>(std::strlen(texts[i]) / 4);
            const int g = GroupOfLength(e);
            if (g < 0) continue;  // no group: every pattern is empty
            m_members[static_cast<size_t>(g)].push_back(texts[i]);
            m_lengthSums[static_cast<size_t>(g)] = SaturatingAdd(m_lengthSums[static_cast<size_t>(g)], e);
            if (e < m_minLengths[static_cast<size_t>(g)]) m_minLengths[static_cast<size_t>(g)] = e;
            if (e > maxLengths[static_cast<size_t>(g)]) maxLengths[static_cast<size_t>(g)] = e;
        }

        double budget = kMemoryBudgetMB;
        for (size_t g = 0; g < G && result == 0; ++g) {
            const int n = static_cast<int>(m_members[g].size());
            std::printf("\n Group_%d \tpattern num = %d \n", static_cast<int>(g), n);
            WriteLog("\n Group_%d \tpattern num = %d \n", static_cast<int>(g), n);
            WriteLog("Mem availalbe = %5.3f \n", budget);
            if (n == 0) continue;

            long long best = -1;
            double memory[6] = {0, 0, 0, 0, 0, 0};
            const double minTimesCount = static_cast<double>(m_minLengths[g]) * n;
            for (int code : kCandidates) {
                double estimate = -1;
                if (code == GROUP_ALG_BOM) {
                    estimate = minTimesCount / 1024;
                    WriteLog("ApproxMemOfBOM=%5.3f \n", estimate);
                } else if (code == GROUP_ALG_AC) {
                    estimate = static_cast<double>(m_lengthSums[g]) / 1024;
                    WriteLog("ApproxMemOfAC=%5.3f \n", estimate);
                } else if (code == GROUP_ALG_GMSM) {
                    estimate = minTimesCount / 1024;
                    WriteLog("ApproxMemOfGMSM=%5.3f \n", estimate);
                }
                if (estimate >= 0 && budget < estimate) continue;
                if (!CandidateServes(code, m_minLengths[g], maxLengths[g])) continue;
                CPatternMatcher* pm = m_createCandidate != nullptr ? m_createCandidate(code) : nullptr;
                if (pm == nullptr) continue;  // not allocated: left out like one over budget

                std::printf("\n \t algorithm = %d", code);
                WriteLog("\n \t algorithm = %d", code);
                const int init = pm->InitPatterns(n, m_members[g].data());
                if (init < 0) {
                    std::printf("\t pm->InitPatterns ERROR!");
                    delete pm;
                    result = init;
                    break;
                }
                memory[code] = static_cast<double>(init) / 1048576;
                const long long t0 = m_clockMs();
                pm->Scan(data, scanLen, nullptr, nullptr);
                const long long t = m_clockMs() - t0;
                if (best == -1 || t < best) {
                    m_algorithms[g] = code;
                    m_weights[g] = t > INT_MAX ? INT_MAX : static_cast<int>(t);
                    best = t;
                    std::printf("\t min = %d", m_weights[g]);
                    WriteLog("\t min = %d", m_weights[g]);
                }
                pm->ReleasePatterns();
                delete pm;
            }
            if (result == 0) budget -= memory[m_algorithms[g]];
        }
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    CTool::BuffFree(data);
    if (result < 0) return result;
    WriteLog("Training finished! \n");
    return 0;
}

int CGroupTrainer::writeGroupInfo(const char* path) {
    // Written whole or not at all: COM reads it back at once. A failure shows
    // the real path and, on a line of its own, the cause.
    const std::string real = DrivePath(path);
    std::string error;
    if (!WriteFileAtomic(real, FormatGroupConfig(m_bounds, m_algorithms, m_weights), &error)) {
        std::printf("\n Open training file: %s ERROR!\n%s\n", real.c_str(), error.c_str());
        return -1;
    }
    return 0;
}

int CGroupTrainer::Train(int count, char** texts, const char* dataFile, const char* configFile) {
    if (count < 0) count = 0;
    if ((count > 0 && texts == nullptr) || configFile == nullptr) return -1;
    if (dataFile == nullptr) dataFile = "";
    try {
        std::vector<int> lengths(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const size_t len = std::strlen(texts[i]) / 4;
            lengths[static_cast<size_t>(i)] = len > INT_MAX ? INT_MAX : static_cast<int>(len);
        }
        const std::vector<int> h = BuildLengthHistogram(count, lengths.data());
        SplitByLength(h);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (RunTrials(count, texts, dataFile) < 0) return -1;
    if (writeGroupInfo(configFile) < 0) {
        std::printf("\n writeGroupInfo Error!  FILENAME = %s\n", DrivePath(configFile).c_str());
        return -1;
    }
    return 0;
}
