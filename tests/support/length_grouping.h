// Shared pieces of the length-grouping tests: the test peers of COM and its
// training (read-only views of the state tests check, and the seams tests
// replace: COM's trainer and thread start, the training's clock; the classes
// name these structs as friends), a fresh root per test, the files COM
// writes, and pattern texts with stable storage.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matchers/length_grouping/com.h"
#include "matchers/length_grouping/group_trainer.h"
#include "tests/support/com_root.h"
#include "tests/support/files.h"
#include "tests/support/matcher_run.h"

struct CCOMTestPeer {
    using GroupCallbackContext = CCOM::GroupCallbackContext;

    static int ThreadCount(const CCOM& c) { return c.m_threadCount; }
    static const std::vector<std::vector<int>>& ThreadGroups(const CCOM& c) { return c.m_threadGroups; }
    static const std::vector<CPatternMatcher*>& Matchers(const CCOM& c) { return c.m_matchs; }
    static const std::vector<std::vector<int>>& IndexMaps(const CCOM& c) { return c.m_indexMaps; }

    static void SetTrainer(CCOM& c, CTrainerBase* (*make)(GroupMatcherFactory)) { c.m_createTrainer = make; }
    static void SetThreadStart(CCOM& c, ThreadHandle (*start)(ThreadProc, void*)) { c.m_startThread = start; }

    static int ForwardGroupMatch(int index, int position, void* context) {
        return CCOM::ForwardGroupMatch(index, position, context);
    }
};

struct CGroupTrainerTestPeer {
    static void SetClock(CGroupTrainer& t, long long (*clockMs)()) { t.m_clockMs = clockMs; }

    static std::vector<int> SplitByLength(const std::vector<int>& h) {
        CGroupTrainer t(nullptr);
        t.SplitByLength(h);
        return t.m_bounds;
    }
    static int WriteGroupInfo(const std::vector<int>& bounds, const std::vector<int>& codes,
                              const std::vector<int>& weights, const char* path) {
        CGroupTrainer t(nullptr);
        t.m_bounds = bounds;
        t.m_algorithms = codes;
        t.m_weights = weights;
        return t.writeGroupInfo(path);
    }
    static const std::vector<int>& Bounds(const CGroupTrainer& t) { return t.m_bounds; }
    static const std::vector<int>& Algorithms(const CGroupTrainer& t) { return t.m_algorithms; }
    static const std::vector<int>& Weights(const CGroupTrainer& t) { return t.m_weights; }
};

namespace lgtest {

inline std::string LogPath() { return vtest::ComRoot() + "/config/keyscan.log"; }

// Pattern texts as the harness writes them, with stable storage.
struct Texts {
    std::vector<std::string> owned;
    std::vector<char*> ptrs;
    explicit Texts(const vtest::PatternSet& set) : owned(vtest::PatternTexts(set)) {
        for (std::string& s : owned) ptrs.push_back(s.data());
    }
    int count() const { return static_cast<int>(ptrs.size()); }
    char** data() { return ptrs.data(); }
};

// Every test starts from a fresh root: no log, no group file, the default
// configuration.
class RootTest : public testing::Test {
protected:
    void SetUp() override { root_ = vtest::SetUpComRoot(4); }
    void TearDown() override { vtest::TearDownComRoot(); }
    std::string root_;
};

}  // namespace lgtest
