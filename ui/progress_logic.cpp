#include "ui/progress_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "harness/cli_progress.h"

int ProgressPermille(const ProgressInfo& info) {
    if (info.phase != TestPhase::Scanning || !(info.bytesTotal > 0)) return -1;
    const double p = std::floor(1000.0 * info.bytesDone / info.bytesTotal);
    return static_cast<int>(std::clamp(p, 0.0, 1000.0));
}

std::string ProgressBarText(const ProgressInfo& info) {
    const int p = ProgressPermille(info);
    if (p >= 0) return std::to_string(p / 10) + "%";
    switch (info.phase) {
    case TestPhase::Generating: return "生成数据";
    case TestPhase::Initialising: return "初始化";
    case TestPhase::Scanning: return "扫描";
    }
    return "";
}

std::string ProgressAlgorithmText(const ProgressInfo& info) {
    if (info.algorithmCount <= 0) return "";
    char b[64];
    std::snprintf(b, sizeof b, progress_text::kAlgorithm, info.algorithmIndex, info.algorithmCount);
    return b;
}

std::string ProgressElapsedText(double seconds) {
    return FormatMessage(progress_text::kElapsed, FormatElapsed(seconds));
}

std::string ListStateText(const RunRecord& record) {
    char b[200];
    // Rows that say why an isolated algorithm did not finish are no results:
    // the line counts them apart, so the test is not taken as complete.
    const int unfinished = record.Unfinished();
    const int done = static_cast<int>(record.runs.size()) - unfinished;
    if (record.completed && unfinished > 0) {
        std::snprintf(b, sizeof b, "测试结束：完成 %d / %d 个算法，%d 个未完成", done, done + unfinished, unfinished);
        return b;
    }
    if (record.completed) {
        std::snprintf(b, sizeof b, "测试完成：%d 个算法", done);
    } else if (record.cancelled) {
        std::snprintf(b, sizeof b, "测试已取消：完成 %d / %d 个算法，其结果与结果文件已保留", done, record.planned);
    } else if (!record.error.empty() && record.planned > 0) {
        std::snprintf(b, sizeof b, "测试因错误停止：完成 %d / %d 个算法", done, record.planned);
    } else {
        return "";
    }
    std::string text = b;
    if (unfinished > 0) text += "，" + std::to_string(unfinished) + " 个未完成";
    return text;
}
