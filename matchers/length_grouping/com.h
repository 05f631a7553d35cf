// CCOM (COM, id 5): length-grouping matcher. Init trains on the configured
// training data (TRAIN_DATA_FILE), which splits the patterns into groups by
// length and picks an algorithm per group; it reads the resulting group
// configuration back, builds one sub-matcher per group and spreads the groups
// over up to 10 worker threads (LOGICAL_CPU_NUM, at most one per group) so that
// their measured scan times balance. Sub-matchers and training candidates come
// from the factory given at construction (the registry passes its own), so
// this folder depends on the matcher interface only.
//   Init  -> the sum of the sub-matchers' Init results; -1 when the training
//            fails (no or unreadable training data among others), a
//            sub-matcher cannot be built or refuses its group, or memory runs
//            out. An unreadable or empty group configuration falls back to one
//            BOM group.
//   Scan  -> every sub-matcher scans the whole text in its thread; reports are
//            (COM pattern index, the position the group's algorithm reports:
//            the start offset for every candidate of the training), in each
//            group's own order, groups of different threads interleaved in no
//            fixed order. The caller's callback is called under one
//            process-wide lock; its result is ignored (the scan never stops
//            early). Returns 1.
//            Every Scan also appends the line "size of m_matchs: G" to the
//            event log once per group, empty groups included, from the worker
//            threads: that file write happens inside the scan, so it is part
//            of the time the bench measures for COM.
// Every set is served; patterns of length 0 stay with BOM (reported at every
// position, like the other start-offset matchers).
#pragma once

#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "matchers/length_grouping/group_config.h"
#include "matchers/length_grouping/trainer_base.h"
#include "util/thread.h"

class CCOM : public CPatternMatcher {
public:
    // Scan keeps its thread arguments in fixed arrays of this size.
    static constexpr int kMaxThreads = 10;

    // createGroupMatcher makes the sub-matcher of a group code and the
    // training's candidates; it returns null when allocation fails.
    explicit CCOM(GroupMatcherFactory createGroupMatcher);
    ~CCOM() override;
    CCOM(const CCOM&) = delete;
    CCOM& operator=(const CCOM&) = delete;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;

    // Reads the group configuration file. 0, or -1 when it cannot be read or
    // has fewer than three non-empty lines.
    static int ReadGroupConfig(const char* path, std::vector<int>& bounds, std::vector<int>& codes,
                               std::vector<int>& weights);
    // Spreads G groups over T lists by weight, drawing from the process-wide
    // rand: one draw per group for its first list, then 10000 rounds of two
    // draws (lists a and b) and, when they differ in load, a third choosing a
    // swap (even) or a move (odd) from the heavier to the lighter list.
    static std::vector<std::vector<int>> DistributeGroups(const std::vector<double>& weights, int G, int T);
    // At most one exchange of x in H and y in L with w(y) < w(x) and
    // load(H) - load(L) > w(x) - w(y); the first such pair in list order.
    static void SwapStep(std::vector<int>& H, std::vector<int>& L, const std::vector<double>& weights);
    // Moves the first x of H with load(H) - load(L) > w(x) to the end of L.
    static void MoveStep(std::vector<int>& H, std::vector<int>& L, const std::vector<double>& weights);

private:
    // Tests read the plan and replace the trainer and the thread start.
    friend struct CCOMTestPeer;

    struct ScanThreadArgs {
        CCOM* self;
        int thread;
        unsigned char* text;
        int length;
        MatchCallback callback;
        void* userData;
    };
    struct GroupCallbackContext {
        MatchCallback callback;
        void* userData;
        const int* map;
        int mapSize;
    };
    static unsigned ScanThreadProc(void* args);
    static int ForwardGroupMatch(int index, int position, void* context);
    void Release();

    int m_threadCount;
    std::vector<std::vector<int>> m_threadGroups;
    std::vector<CPatternMatcher*> m_matchs;
    std::vector<std::vector<int>> m_indexMaps;
    char** m_patternTexts;
    int m_patternTextCount;
    const char* m_groupConfigPath;

    GroupMatcherFactory m_createGroupMatcher;
    // Init's trainer (a CGroupTrainer over m_createGroupMatcher) and Scan's
    // thread start (StartThread).
    CTrainerBase* (*m_createTrainer)(GroupMatcherFactory createCandidate);
    ThreadHandle (*m_startThread)(ThreadProc fn, void* arg);
};
