// What the progress window and the result list's state line say, without a
// window system: the texts beside the bar, the bar's position, and the line
// under the list after a test.
#pragma once

#include <string>

#include "harness/bench_session.h"
#include "harness/run_record.h"

// The progress window's texts.
namespace progress_text {
inline constexpr const char* kCancel = "取消";
inline constexpr const char* kStopping = "正在停止...";
inline constexpr const char* kElapsed = "已用时间 %s";
inline constexpr const char* kAlgorithm = "第 %d / %d 个算法";
inline constexpr const char* kAbout = "约 %s";
inline constexpr const char* kRemaining = "预计还需 %s";
}  // namespace progress_text

// "第 3 / 11 个算法"; "" while generating data.
std::string ProgressAlgorithmText(const ProgressInfo& info);
// "已用时间 01:05".
std::string ProgressElapsedText(double seconds);

// What the bar shows a moment after info came, so that it moves in every
// phase: the share of the data scanned where it is known; between two
// reports of a scan, the share estimated from the algorithm's speed on the
// first bytes of the data (estimateBytesPerSec); a busy indicator where
// nothing is measured (generating the data, an Init, COM's training) or the
// estimate has run out before the next report came.
struct ProgressView {
    int permille = -1;         // 0..1000, or -1 for the busy indicator
    bool estimated = false;    // the position is an estimate
    std::string barText;       // inside the bar: "42%", "约 42%"; "" when busy
    std::string remaining;     // "预计还需 06:40", or "" when there is no estimate
};
// scanSeconds: seconds from the start of this algorithm's scan to info's
// arrival (0 when unknown); sinceInfo: seconds since it came.
ProgressView ViewProgress(const ProgressInfo& info, double scanSeconds, double sinceInfo);

// The line under the result list after a test: how it ended and how many
// algorithms finished of how many; "" before the first test.
std::string ListStateText(const RunRecord& record);
