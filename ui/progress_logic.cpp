#include "ui/progress_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "harness/cli_progress.h"

std::string ProgressAlgorithmText(const ProgressInfo& info) {
    if (info.algorithmCount <= 0) return "";
    char b[64];
    std::snprintf(b, sizeof b, progress_text::kAlgorithm, info.algorithmIndex, info.algorithmCount);
    return b;
}

std::string ProgressElapsedText(double seconds) {
    return FormatMessage(progress_text::kElapsed, FormatElapsed(seconds));
}

ProgressView ViewProgress(const ProgressInfo& info, double scanSeconds, double sinceInfo) {
    ProgressView v;
    if (info.phase != TestPhase::Scanning || !(info.bytesTotal > 0)) return v;
    // The speed the scan has shown so far, else the one on the first bytes.
    double speed = info.estimateBytesPerSec;
    if (info.bytesDone > 0 && scanSeconds > 0) speed = info.bytesDone / scanSeconds;
    double at = info.bytesDone;
    if (speed > 0) {
        // Within the pass that runs (a pass covers at most one chunk of the
        // file, whatever the passes and algorithms still to come).
        const double chunk = 50000000.0;
        const double end = std::min(info.bytesTotal, info.bytesDone + chunk);
        const double guess = info.bytesDone + sinceInfo * speed;
        if (guess >= end) return v;  // later than the estimate: busy until the report
        // Nothing reported yet is an estimate from the start, even at 0.
        v.estimated = guess > at || info.bytesDone <= 0;
        at = guess;
        v.remaining = FormatMessage(progress_text::kRemaining, FormatElapsed((info.bytesTotal - at) / speed));
    } else if (info.bytesDone <= 0) {
        return v;  // nothing known yet
    }
    v.permille = static_cast<int>(std::clamp(std::floor(1000.0 * at / info.bytesTotal), 0.0, 1000.0));
    const std::string share = std::to_string(v.permille / 10) + "%";
    v.barText = v.estimated ? FormatMessage(progress_text::kAbout, share) : share;
    return v;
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
