/*
 * Builds one sub-matcher per length group and scans a text with all of them in parallel. Init
 * turns the patterns into texts, trains on them, reads the resulting bounds, codes and weights
 * back from the group file, sorts the patterns into groups and plans which thread takes which
 * groups. Scan starts the planned threads, and each report passes through ForwardGroupMatch, which
 * turns a group's local index into the caller's index. The group number g links m_matchs,
 * m_indexMaps and the entries of m_threadGroups, so these must be rebuilt together. Scan only
 * reads them, so Init must not run during a scan.
 */
#include "matchers/length_grouping/com.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "matchers/length_grouping/group_config.h"
#include "matchers/length_grouping/group_trainer.h"
#include "util/com_config.h"
#include "util/crt_rand.h"
#include "util/drive_paths.h"
#include "util/ini_file.h"
#include "util/tool.h"
#include "util/write_log.h"

namespace {

// Serialises the caller's callback across worker threads. It is COM's own
// lock, separate from any lock the caller takes inside its callback.
std::mutex g_forwardLock;

const char* const kGroupConfigPath = kGroupConfigFile;

// Patterns of one length group, in ascending COM index order.
struct LengthGroup {
    // Holds the caller's pointers, not copies. The three vectors run in parallel: entry k of each
    // describes the same pattern, and k becomes its index inside the sub-matcher.
    std::vector<unsigned char*> patterns;
    std::vector<int> lengths;
    std::vector<int> indices;
};

// Adds up the weights of the groups in one list. The weights must have an entry for every group
// number in it, which is why Init pads them to G entries.
double Load(const std::vector<int>& list, const std::vector<double>& weights) {
    double s = 0;
    for (int g : list) s += weights[static_cast<size_t>(g)];
    return s;
}

// The nothrow form yields null when memory is short, which Init turns into -1.
CTrainerBase* NewGroupTrainer(GroupMatcherFactory createCandidate) {
    return new (std::nothrow) CGroupTrainer(createCandidate);
}

}  // namespace

CCOM::CCOM(GroupMatcherFactory createGroupMatcher)
    : m_threadCount(0),
      m_patternTexts(nullptr),
      m_patternTextCount(0),
      m_groupConfigPath(kGroupConfigPath),
      m_createGroupMatcher(createGroupMatcher),
      m_createTrainer(&NewGroupTrainer),
      m_startThread(&StartThread) {}

CCOM::~CCOM() { Release(); }

// Returns the object to its state before Init, and also cleans up after an Init that stopped
// halfway. Setting m_threadCount to 0 makes a later Scan start no thread.
void CCOM::Release() {
    if (m_patternTexts != nullptr)
        CTool::BuffArrayFree(m_patternTextCount, reinterpret_cast<unsigned char**>(m_patternTexts));
    m_patternTexts = nullptr;
    m_patternTextCount = 0;
    for (CPatternMatcher* m : m_matchs) {
        // Groups without patterns are stored as null.
        if (m == nullptr) continue;
        m->ReleasePatterns();
        delete m;
    }
    m_matchs.clear();
    m_indexMaps.clear();
    m_threadGroups.clear();
    m_threadCount = 0;
}

int CCOM::ReadGroupConfig(const char* path, std::vector<int>& bounds, std::vector<int>& codes,
                          std::vector<int>& weights) {
    bounds.clear();
    codes.clear();
    weights.clear();
    int count = 0;
    unsigned char** lines = nullptr;
    if (path == nullptr || CTool::LinesReadFile(DrivePath(path).c_str(), &count, &lines) < 0) return -1;
    const int r = ParseGroupConfig(count, reinterpret_cast<const char* const*>(lines), bounds, codes, weights);
    // The parser has already converted the lines to integers in the three vectors, so the lines
    // can go whatever it returned.
    if (lines != nullptr) CTool::BuffArrayFree(count, lines);
    return r;
}

void CCOM::SwapStep(std::vector<int>& H, std::vector<int>& L, const std::vector<double>& weights) {
    const double D = Load(H, weights) - Load(L, weights);
    for (int& x : H) {
        const double wx = weights[static_cast<size_t>(x)];
        for (int& y : L) {
            const double wy = weights[static_cast<size_t>(y)];
            // With d = wx - wy, the swap changes the load difference from D to D - 2d, which is
            // closer to zero exactly when 0 < d < D. For H = {5, 3} and L = {4}, D is 4 and d is
            // 1: swapping 5 and 4 gives loads 7 and 5, a difference of 2.
            if (wy < wx && D > wx - wy) {
                std::swap(x, y);
                return;
            }
        }
    }
}

void CCOM::MoveStep(std::vector<int>& H, std::vector<int>& L, const std::vector<double>& weights) {
    const double D = Load(H, weights) - Load(L, weights);
    for (size_t k = 0; k < H.size(); ++k) {
        const int x = H[k];
        // Moving x changes the difference to D - 2w(x), so a positive weight below D narrows it.
        // For H = {5, 3} and L = {4}, D is 4: 5 is too heavy, 3 moves, and the loads become 5 and
        // 7. A group of weight 0 also qualifies whenever D > 0 and moves without changing the
        // loads.
        if (D > weights[static_cast<size_t>(x)]) {
            H.erase(H.begin() + static_cast<std::ptrdiff_t>(k));
            L.push_back(x);
            return;
        }
    }
}

std::vector<std::vector<int>> CCOM::DistributeGroups(const std::vector<double>& weights, int G, int T) {
    if (T < 1) T = 1;
    std::vector<std::vector<int>> lists(static_cast<size_t>(T));
    // Puts each group in exactly one list. The swaps and moves below keep it so, and therefore no
    // group is scanned twice or left out of the plan. A list may stay empty.
    for (int g = 0; g < G; ++g) lists[static_cast<size_t>(CrtRand() % T)].push_back(g);
    for (int round = 0; round < 10000; ++round) {
        const int a = CrtRand() % T;
        const int b = CrtRand() % T;
        // With a single list every round ends here, after its two draws.
        if (a == b) continue;
        const double la = Load(lists[static_cast<size_t>(a)], weights);
        const double lb = Load(lists[static_cast<size_t>(b)], weights);
        // Equal loads leave nothing to balance. When all weights are 0, as in the BOM fallback,
        // the random first placement is therefore the final plan.
        if (la == lb) continue;
        std::vector<int>& H = la > lb ? lists[static_cast<size_t>(a)] : lists[static_cast<size_t>(b)];
        std::vector<int>& L = la > lb ? lists[static_cast<size_t>(b)] : lists[static_cast<size_t>(a)];
        if (CrtRand() % 2 == 0)
            SwapStep(H, L, weights);
        else
            MoveStep(H, L, weights);
    }
    return lists;
}

int CCOM::Init(int count, int* lengths, unsigned char** patterns) {
    // A second Init replaces the first build rather than leaking it.
    Release();
    if (count < 0) count = 0;
    if (count > 0 && (lengths == nullptr || patterns == nullptr)) return -1;
    try {
        // 1. The set as pattern texts, which is what the training reads.
        if (count > 0) {
            m_patternTexts = static_cast<char**>(std::calloc(static_cast<size_t>(count), sizeof(char*)));
            if (m_patternTexts == nullptr) return -1;
            // Set before the loop, with the entries zeroed by calloc, so that Release gets the
            // whole array even if a text cannot be allocated.
            m_patternTextCount = count;
            for (int i = 0; i < count; ++i) {
                const int len = lengths[i] > 0 ? lengths[i] : 0;
                // Four characters per pattern byte plus the terminator, so 3 bytes need 13. The
                // training divides the text length by 4 to get the byte length back.
                const size_t size = 4 * static_cast<size_t>(len) + 1;
                m_patternTexts[i] = static_cast<char*>(std::malloc(size));
                if (m_patternTexts[i] == nullptr) return -1;
                CTool::BuffToHexStr(patterns[i], len, m_patternTexts[i]);
            }
        }

        // 2-3. Train on the configured data; this writes the group file.
        m_groupConfigPath = kGroupConfigPath;
        CIniFile ini;
        ini.Load(ConfigIniPath().c_str());
        const std::string dataFile = ini.GetString(kComConfigSection, kTrainDataFileKey, "");
        CTrainerBase* trainer = m_createGroupMatcher != nullptr ? m_createTrainer(m_createGroupMatcher) : nullptr;
        // A null factory also ends here, so step 6 can call it unchecked.
        if (trainer == nullptr) return -1;
        const int trained = trainer->Train(count, m_patternTexts, dataFile.c_str(), m_groupConfigPath);
        delete trainer;
        if (trained < 0) return -1;

        // 4. Read it back; without a usable file, one BOM group.
        std::vector<int> bounds, codes, weights;
        // Bounds are also empty when the set is empty or holds only empty patterns, because the
        // training then forms no group.
        if (ReadGroupConfig(m_groupConfigPath, bounds, codes, weights) < 0 || bounds.empty()) {
            int longest = 0;
            for (int i = 0; i < count; ++i)
                if (lengths[i] > longest) longest = lengths[i];
            bounds.assign(1, longest);
            codes.assign(1, GROUP_ALG_BOM);
            weights.clear();
        }

        // 5. Each pattern goes to the first group whose bound holds it.
        const int G = static_cast<int>(bounds.size());
        std::vector<LengthGroup> groups(static_cast<size_t>(G));
        for (int i = 0; i < count; ++i) {
            // A length above every bound falls into the last group. With bounds 4 and 9, length 4
            // goes to group 0, while 5 and 12 go to group 1.
            int g = G - 1;
            for (int k = 0; k < G; ++k) {
                if (lengths[i] <= bounds[static_cast<size_t>(k)]) {
                    g = k;
                    break;
                }
            }
            LengthGroup& grp = groups[static_cast<size_t>(g)];
            grp.patterns.push_back(patterns[i]);
            grp.lengths.push_back(lengths[i]);
            grp.indices.push_back(i);
        }

        // 6. One sub-matcher per group that has patterns.
        long long memory = 0;
        // Reserving first means that storing a new matcher below cannot fail for lack of memory
        // and lose it.
        m_matchs.reserve(static_cast<size_t>(G));
        m_indexMaps.reserve(static_cast<size_t>(G));
        for (int g = 0; g < G; ++g) {
            LengthGroup& grp = groups[static_cast<size_t>(g)];
            if (grp.indices.empty()) {
                // The placeholders keep position g in both vectors equal to the group number,
                // which the thread plan relies on.
                m_matchs.push_back(nullptr);
                m_indexMaps.emplace_back();
                continue;
            }
            CPatternMatcher* m = m_createGroupMatcher(codes[static_cast<size_t>(g)]);
            if (m == nullptr) return -1;
            // Stored before its Init runs, so that Release can free it if it refuses the group.
            m_matchs.push_back(m);
            m_indexMaps.emplace_back();
            const int r = m->Init(static_cast<int>(grp.indices.size()), grp.lengths.data(), grp.patterns.data());
            if (r < 0) return -1;
            // A matcher's own memory figure takes precedence; its Init result counts only when
            // that figure is negative.
            memory += m->MemoryFigure() >= 0 ? m->MemoryFigure() : r;
            // Keeps the local-to-caller index table for the reports, handed over without copying.
            m_indexMaps.back().swap(grp.indices);
        }

        // 7. Threads: the configured processor count, one per group at most,
        // and no more than Scan's fixed arrays hold.
        int threads = ini.GetInt(kComConfigSection, kLogicalCpuNumKey, 0);
        // For example, a setting of 16 with 6 groups gives 6 threads, and a missing setting gives
        // 1.
        if (threads > G) threads = G;
        if (threads < 1) threads = 1;
        if (threads > kMaxThreads) threads = kMaxThreads;
        m_threadCount = threads;

        // 8-9. Plan which thread scans which groups.
        std::vector<double> w(static_cast<size_t>(G), 0.0);
        for (int g = 0; g < G && g < static_cast<int>(weights.size()); ++g)
            w[static_cast<size_t>(g)] = weights[static_cast<size_t>(g)];
        m_threadGroups = DistributeGroups(w, G, m_threadCount);
        return ReportMemory(memory);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int CCOM::ForwardGroupMatch(int index, int position, void* context) {
    auto* ctx = static_cast<GroupCallbackContext*>(context);
    // Checked before the table is read. With the table {2, 7, 9}, local index 1 is reported as 7
    // and index 3 is refused.
    if (index < 0 || index >= ctx->mapSize) return -1;
    // Held for the whole callback. A callback must not run a CCOM scan that reports matches: its
    // workers would wait for this lock while the callback waits for them.
    std::lock_guard<std::mutex> hold(g_forwardLock);
    if (ctx->callback != nullptr) ctx->callback(ctx->map[index], position, ctx->userData);
    return 0;
}

unsigned CCOM::ScanThreadProc(void* args) {
    auto* a = static_cast<ScanThreadArgs*>(args);
    CCOM* self = a->self;
    for (int g : self->m_threadGroups[static_cast<size_t>(a->thread)]) {
        const std::vector<int>& map = self->m_indexMaps[static_cast<size_t>(g)];
        // Lives on this thread's stack for the length of one group's scan and points into
        // m_indexMaps rather than copying the table.
        GroupCallbackContext ctx{a->callback, a->userData, map.data(), static_cast<int>(map.size())};
        WriteLog("size of m_matchs: %d \n", static_cast<int>(self->m_matchs.size()));
        CPatternMatcher* m = self->m_matchs[static_cast<size_t>(g)];
        if (m != nullptr) m->Scan(a->text, a->length, &CCOM::ForwardGroupMatch, &ctx);
    }
    return 1;
}

// Blocks until the started threads have finished, which it must, since they read args from this
// stack frame.
int CCOM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    ScanThreadArgs args[kMaxThreads];
    ThreadHandle handles[kMaxThreads];
    // Zero before the first Init, in which case nothing is scanned and the result is still 1.
    const int T = m_threadCount < kMaxThreads ? m_threadCount : kMaxThreads;
    for (int t = 0; t < T; ++t) args[t] = ScanThreadArgs{this, t, text, length, callback, userData};
    // All threads are started before the first wait; waiting inside this loop would run the groups
    // one thread after another.
    for (int t = 0; t < T; ++t) handles[t] = m_startThread(&CCOM::ScanThreadProc, &args[t]);
    // A thread that failed to start has a null handle: its groups go
    // unscanned, and waiting for or closing it does nothing.
    for (int t = 0; t < T; ++t) {
        WaitThread(handles[t]);
        CloseThread(handles[t]);
    }
    return 1;
}
