// The one record of a test run that every output reads: the result list's
// rows, the charts' bars, the command line's table, CSV and JSON.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/registry/registry.h"

struct AlgorithmEntry;

// One algorithm's figures, as the result list shows them.
struct AlgorithmRun {
    AlgorithmId id = 0;
    std::string name;
    int patternNum = 0;
    double initTime = 0.0;     // seconds
    double speed = 0.0;        // MB/s over the average pass; 1000.0 when that is <= 1 ms
    int memoryBytes = 0;       // what Init reported
    double memoryMB = 0.0;     // memoryBytes / 1,048,576
    int matchCount = 0;        // matches of the first pass; 0 when there is no pass
    double bytesScanned = 0;   // each chunk once
    std::vector<double> scanTimesMs;  // one per pass
    std::string resultFile;    // the "gn_"/"xn_" file written for it
};

// The five columns of the result list.
inline constexpr std::array<const char*, 5> kResultColumns = {"算法", "预处理时间(s)", "匹配速度(MB/s)",
                                                              "内存用量(MB)", "匹配次数"};

// One row's texts: the name, then "%5.3f" of the time, speed and memory, and
// "%d" of the match count.
std::array<std::string, 5> FormatRow(const AlgorithmRun& run);

// The figures of one runner entry: average scan time t = sum / passes; speed
// 1000.0 when t <= 0.001 s (or no pass), else bytes / t / 1,048,576.
AlgorithmRun MakeAlgorithmRun(const AlgorithmEntry& entry);

struct RunRecord {
    std::string keyFile;
    std::string dataFile;
    bool correctness = true;
    int loops = 0;                         // passes asked for (performance test)
    std::vector<AlgorithmRun> runs;        // in running order
    std::vector<std::string> unavailable;  // names of algorithms that are not built
    bool completed = false;                // false after a failure or a stop ended the test early
    bool cancelled = false;                // the user stopped it: runs holds the algorithms that finished
    int planned = 0;                       // algorithms the test was to run
    std::string error;                     // the message that stopped it
    // "PATH: cause" of every result file that could not be written; the test
    // ran on, but it did not succeed.
    std::vector<std::string> outputErrors;

    // The bars of the two charts: names, MB/s and MB in running order.
    std::vector<std::string> BarNames() const;
    std::vector<double> SpeedValues() const;
    std::vector<double> MemValues() const;
};

// The result list as an aligned text table (header and one line per run),
// columns padded by display width so Chinese headers line up in a terminal.
std::string FormatResultTable(const RunRecord& record);

// One record per algorithm: the five figures, the per-pass scan times in
// milliseconds, the bytes scanned, the key and data file names. The file is
// replaced only once it is complete. 1, or -1 with *error (when given) set to
// "PATH: cause".
int WriteRunCsv(const RunRecord& record, const std::string& path, std::string* error = nullptr);
int WriteRunJson(const RunRecord& record, const std::string& path, std::string* error = nullptr);
std::string RunCsv(const RunRecord& record);
std::string RunJson(const RunRecord& record);
