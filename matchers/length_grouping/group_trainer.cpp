#include "matchers/length_grouping/group_trainer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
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

int SaturatingAdd(int a, int b) {
    long long s = static_cast<long long>(a) + b;
    return s > INT_MAX ? INT_MAX : static_cast<int>(s);
}

}  // namespace

CPatternMatcher* (*CGroupTrainer::s_createCandidate)(int code) = &CreateGroupMatcher;
long long (*CGroupTrainer::s_clockMs)() = &ProcessClockMs;

CGroupTrainer::CGroupTrainer() = default;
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
    for (int n = L - 1; n >= 0; --n) {
        // c is a float: an accepted candidate is rounded before the later
        // ones are compared with it, which decides near-ties.
        float c = 9999.0f;
        int d = n;
        long long S = 0;
        for (int i = n; i < L; ++i) {
            S += h[static_cast<size_t>(i)];
            double v = std::sqrt(static_cast<double>(S)) / (n + 1);
            if (i != L - 1) v += cost[static_cast<size_t>(i + 1)];
            if (v > 0 && v < c) {
                c = static_cast<float>(v);
                d = i;
            }
        }
        cost[static_cast<size_t>(n)] = c;
        next[static_cast<size_t>(n)] = d;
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
                CPatternMatcher* pm = s_createCandidate(code);
                if (pm == nullptr) continue;  // not allocated, or not in this build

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
                const long long t0 = s_clockMs();
                pm->Scan(data, scanLen, nullptr, nullptr);
                const long long t = s_clockMs() - t0;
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
