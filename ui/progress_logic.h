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
}  // namespace progress_text

// The bar of the progress window: bytes scanned of the data for the current
// algorithm, in thousandths; -1 while the step has nothing to measure
// (generating data, an Init), when the bar shows the phase instead.
int ProgressPermille(const ProgressInfo& info);
// The text inside the bar: "42%", or the phase ("初始化", "生成数据").
std::string ProgressBarText(const ProgressInfo& info);
// "第 3 / 11 个算法"; "" while generating data.
std::string ProgressAlgorithmText(const ProgressInfo& info);
// "已用时间 01:05".
std::string ProgressElapsedText(double seconds);

// The line under the result list after a test: how it ended and how many
// algorithms finished of how many; "" before the first test.
std::string ListStateText(const RunRecord& record);
