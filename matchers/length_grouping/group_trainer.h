// CGroupTrainer: splits a pattern set into groups by length and picks the
// fastest algorithm for each group on a sample of training data.
//
// The split is a dynamic programme over the length histogram that minimises
// the sum over groups of sqrt(pattern count) / shortest length. Each group is
// then built and timed with BOM, AC, SOG2, DTM and GMSM in that order (codes
// 0, 2, 3, 4, 5), skipping those whose memory estimate exceeds what is left
// of a 1536 MB budget, those whose limits the group does not meet, and those
// that cannot be allocated; the fastest (ties to the lower code) is kept. The
// result goes to the group configuration file. Progress goes to standard
// output and to the event log.
#pragma once

#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"
#include "matchers/length_grouping/group_config.h"
#include "matchers/length_grouping/trainer_base.h"

class CGroupTrainer : public CTrainerBase {
public:
    // createCandidate makes each candidate of a trial from its code.
    explicit CGroupTrainer(GroupMatcherFactory createCandidate);
    ~CGroupTrainer() override;

    // Returns 0, or -1 when the training data cannot be read, a candidate
    // fails to initialise, the file cannot be written or memory runs out.
    int Train(int count, char** texts, const char* dataFile, const char* configFile) override;

    // h[k] = number of patterns of length k + 1, for k below the greatest
    // length; patterns of length 0 (or less) are not counted.
    static std::vector<int> BuildLengthHistogram(int count, const int* lengths);

    // Budget of a training, MB.
    static constexpr double kMemoryBudgetMB = 1536.0;

private:
    // Tests run the steps one by one, read the arrays and replace the clock.
    friend struct CGroupTrainerTestPeer;

    // Fills m_bounds from the histogram; an empty histogram gives no bound.
    int SplitByLength(const std::vector<int>& h);
    // Builds and times the candidates of every group. 0, or a negative value.
    int RunTrials(int count, char** texts, const char* dataFile);
    // The first group whose bound is >= length, else the last group; -1 when
    // there is no group at all.
    int GroupOfLength(int length) const;
    // Writes the group configuration file. 0, or -1 when it cannot be opened.
    int writeGroupInfo(const char* path);

    std::vector<int> m_bounds;
    std::vector<int> m_algorithms;
    std::vector<std::vector<char*>> m_members;
    std::vector<int> m_weights;
    std::vector<int> m_lengthSums;
    std::vector<int> m_minLengths;

    GroupMatcherFactory m_createCandidate;
    // How a trial's scan is timed: ProcessClockMs.
    long long (*m_clockMs)();
};
