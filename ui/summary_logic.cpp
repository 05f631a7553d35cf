/*
 * Turns one set of bench parameters into display lines, each pairing a short text with a fuller
 * tool tip. The order is fixed: test type, data, isolation, algorithms, files. Random data,
 * isolation and the correctness test each choose between two wordings, and the result depends only
 * on the parameters and the registered algorithm names.
 */
#include "ui/summary_logic.h"

#include <cstdio>

#include "registry/registry.h"
#include "harness/param_bounds.h"

namespace {

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // A path without a slash is returned whole; one that ends in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<SummaryLine> SummaryDetails(const BenchParams& p) {
    std::vector<SummaryLine> out;
    const std::string test =
        p.m_bCorrect ? "正确性测试" : "性能测试，循环 " + std::to_string(p.m_loopNum) + " 次";
    out.push_back({test, test});
    if (p.m_bRandom) {
        const std::string text = "命中 " + BoundNumber(p.m_hitRatio) + "%，高频 " + std::to_string(p.m_freqLenMin) + "-" +
                                 std::to_string(p.m_freqLenMax) + " 占 " + BoundNumber(p.m_freqRatio) + "%";
        out.push_back({text, "随机数据：命中比例 " + BoundNumber(p.m_hitRatio) + "%，高频范围 " +
                                 std::to_string(p.m_freqLenMin) + "-" + std::to_string(p.m_freqLenMax) +
                                 "，高频比例 " + BoundNumber(p.m_freqRatio) + "%"});
    } else {
        out.push_back({"真实数据", "真实数据"});
    }
    if (p.m_isolate) {
        // A limit of 0 or less reads as unlimited. Both phrases are built once so that line and
        // tool tip agree.
        const std::string time = p.m_timeLimitSec > 0 ? "限时 " + std::to_string(p.m_timeLimitSec) + " 秒" : "不限时";
        const std::string memory = p.m_memLimitMB > 0 ? "内存 " + std::to_string(p.m_memLimitMB) + " MB" : "内存不限";
        out.push_back({"隔离，" + time + "，" + memory, "每个算法在独立的进程中运行：" + time + "，" + memory +
                                                          "（初始化新增的常驻内存）"});
    } else {
        out.push_back({"不隔离", "各算法在同一进程中运行"});
    }
    std::string names;
    // Names follow the order of m_algIds, with a comma before each but the first.
    for (AlgorithmId id : p.m_algIds) names += (names.empty() ? "" : ", ") + std::string(GetAlgorithmName(id));
    out.push_back({std::to_string(p.m_algIds.size()) + " 个算法：" + names, "算法：" + names});
    const std::string& keys = p.KeyFile();
    const std::string& data = p.DataFile();
    out.push_back({FileName(keys) + ", " + FileName(data), "关键词文件：" + keys + "\n数据文件：" + data});
    return out;
}
