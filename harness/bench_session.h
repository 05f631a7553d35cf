// The steps of the bench's two commands and of its start-up, without any
// window: the main window and the command line both drive a CBenchSession and
// differ only in how they show what it reports.
//
// A front end implements three small interfaces:
//   SessionMessages  - the message boxes (failure texts, exactly as shown);
//   SessionProgress  - the progress window: shown with a text, told how far
//                   the step has come, then closed;
//   SessionResults   - the result list and charts: emptied at the start of a
//                   test, one row per finished algorithm, and the end of the
//                   test (charts are drawn only when it completed).
// and then calls, in the order a user would:
//   StartUp()                       once, after SetDriveRoot;
//   ValidateSelection / ValidateSettings   the wizard's checks (front end);
//   ApplySettings(params)           after the wizard's Finish;
//   RunTest()                       the Test command (on any one thread;
//                                   RequestStop() from any other);
//   LastRun()                       the run record for tables, files, charts.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "core/registry/registry.h"
#include "harness/run_record.h"
#include "harness/bench_params.h"

class CBenchmark;
class ProcessorPlatform;

// Message texts, exactly as the user sees them ("%s": a path or a name).
namespace msg {
inline constexpr const char* kNoAlgorithm = "没有算法被选中，请重新选择的算法。";
inline constexpr const char* kCannotOpenKeyFile = "无法打开关键词文件：%s";
inline constexpr const char* kCannotOpenDataFile = "无法打开数据文件：%s";
inline constexpr const char* kInitError = "算法初始化错误：%s";
inline constexpr const char* kScanError = "算法扫描错误：%s";
inline constexpr const char* kBuildPatternError = "Build Pattern File Error!";
inline constexpr const char* kBuildDataError = "Build Data File Error!";
// The wizard's refusals.
inline constexpr const char* kSelectOne = "请至少选择一种算法！";
inline constexpr const char* kBadKeyNum = "关键词规模无效！";
inline constexpr const char* kBadKeyLen = "关键词长度范围无效！";
inline constexpr const char* kBadDataLen = "数据长度无效！";
inline constexpr const char* kBadKeyFile = "无效的关键词文件！";
inline constexpr const char* kBadDataFile = "无效的数据文件！";
// What follows a failure to prepare or write the bench's own folders and
// files; the text goes on with "PATH: cause".
inline constexpr const char* kCannotCreateFolder = "cannot create the folder ";
inline constexpr const char* kCannotEmptyResults = "cannot empty the result folder ";
inline constexpr const char* kCannotWrite = "cannot write ";
// The progress window's texts.
inline constexpr const char* kGenerating = "正在生成配置，请稍候...";
inline constexpr const char* kInitialising = "算法 %s 正在初始化，请等待...";
inline constexpr const char* kScanning = "算法 %s 正在扫描，请等待...";
}  // namespace msg

// Fills the one "%s" of a message text.
std::string FormatMessage(const char* text, const std::string& arg);

class SessionMessages {
public:
    virtual ~SessionMessages() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

// What the step that the progress window announces is doing.
enum class TestPhase { Generating, Initialising, Scanning };

struct ProgressInfo {
    TestPhase phase = TestPhase::Generating;
    std::string algorithm;      // empty while generating
    int algorithmIndex = 0;     // 1-based: algorithm k of algorithmCount
    int algorithmCount = 0;
    double bytesDone = 0;       // of the data for this algorithm, every pass counted
    double bytesTotal = 0;      // 0 when the step has no measure (generating, initialising)
    int pass = 0, passNum = 0;  // passes finished over the current chunk, of passNum
};

class SessionProgress {
public:
    virtual ~SessionProgress() = default;
    virtual void ShowProgress(const std::string& text) = 0;
    virtual void CloseProgress() = 0;
    // Right after every ShowProgress, and after every pass of a scan. Called
    // on the thread that runs the steps, between timed calls, never inside one.
    virtual void UpdateProgress(const ProgressInfo& /*info*/) {}
};

class SessionResults {
public:
    virtual ~SessionResults() = default;
    // The list and both charts are emptied.
    virtual void ClearResults() = 0;
    // One algorithm finished: its row (the five texts) and figures.
    virtual void AddRow(const AlgorithmRun& run, const std::array<std::string, 5>& row) = 0;
    // The matcher could not be allocated: the algorithm is skipped and no
    // row is added, as the runner adds no entry for it.
    virtual void AlgorithmOutOfMemory(AlgorithmId /*id*/, const std::string& /*name*/) {}
    // The test ended; record.completed is false when a failure stopped it
    // (the charts then stay empty) or the user did (record.cancelled: the
    // algorithms that finished keep their rows and files).
    virtual void TestFinished(const RunRecord& /*record*/) {}
};

// The wizard's eleven algorithms in its fixed running order:
// AC, BOM, DTM, GMSM, SOG2, IWM, WM, COM, GroupMatch, UrlMatch, BF.
const std::vector<AlgorithmId>& WizardOrder();
// The wizard's eleven in fixed order (others dropped), as page one stores them.
std::vector<AlgorithmId> WizardSelection(const std::vector<AlgorithmId>& ids);
// The running order for any ids 0..21: the wizard's eleven in its fixed order,
// then the others by id; duplicates and ids outside the table dropped.
std::vector<AlgorithmId> RunningOrder(const std::vector<AlgorithmId>& ids);
// The wizard's default for a front end without one: the eleven, in fixed
// order.
std::vector<AlgorithmId> DefaultSelection();

// Page one's Next: "" or the refusal text.
std::string ValidateSelection(const std::vector<AlgorithmId>& ids);
// Page two's Finish, checks in the wizard's order: "" or the first refusal.
// With real data a refusal goes on, on a line of its own, with the path and
// the cause: a file that is missing, unreadable or not a regular file, or a
// keyword file that is not sound (its record, byte offset and fault). Last
// comes what the settings ask of this machine: files that would not fit on
// the disk or a test that would not fit in the memory available are refused
// with the figures (harness/resources.h).
std::string ValidateSettings(const BenchParams& params);
// "" when path is a sound keyword file, else head, a line feed and the path
// with the cause.
std::string KeyFileRefusal(const std::string& path, const char* head);

// The four summary labels: alphabet, key length range, key count, data MB.
struct SettingsSummary {
    std::string alphabet, keyLength, keyNum, dataLen;
};

class CBenchSession {
public:
    CBenchSession(SessionMessages& messages, SessionProgress& progress, SessionResults& results);

    // Start-up: creates the five work folders when missing, writes the default
    // character table when "C:\config\gb.txt" is missing, sets the parameter
    // defaults and writes LOGICAL_CPU_NUM. 1, or -1 after a message for each
    // folder or file that could not be made (the other steps still run).
    int StartUp();

    // The Settings command after the wizard finished with params: takes them
    // over, generates the keyword and data files for generated data, writes
    // TRAIN_DATA_FILE and fills the summary. 1, or -1 after "Build Pattern
    // File Error!" / "Build Data File Error!" (parameters already taken) or
    // after the configuration file could not be written; each message is
    // followed by a line with the path and the cause.
    int ApplySettings(const BenchParams& params);

    // The Test command. 1 when every algorithm ran (or, with refusals as
    // rows, refused the keyword set) and every result file was written; -1
    // when nothing could start (no algorithm, a file that cannot
    // be opened or is no sound keyword file, a result folder that cannot be
    // emptied), a failure stopped the test, or a result file could not be
    // written (the test then runs on; LastRun().outputErrors names them). The
    // message has been shown in every case. 0 when RequestStop ended it: the
    // algorithm that was running has no row and no result file, those before
    // it keep theirs.
    int RunTest();

    // Stops the test after the pass that is running (or after the Init that
    // is), from any thread or from a signal handler. A request made before
    // RunTest starts stops it before the first algorithm; RunTest clears the
    // request when it returns.
    void RequestStop() noexcept { m_stop.store(true, std::memory_order_relaxed); }
    bool StopRequested() const noexcept { return m_stop.load(std::memory_order_relaxed); }

    BenchParams& Params() { return m_params; }
    const BenchParams& Params() const { return m_params; }
    // Empty labels until the first completed Settings command.
    const SettingsSummary& Summary() const { return m_summary; }
    const RunRecord& LastRun() const { return m_record; }

    // The machine the probe looks at; null for the host (tests pass a fake).
    void SetProcessorPlatform(ProcessorPlatform* platform) { m_platform = platform; }

    // Off (the desktop application): an algorithm that refuses the keyword
    // set stops the test with "算法初始化错误：%s" and why. On (the command
    // line): it gets a row whose state is "refused: <reason>" (the reason
    // also as a message, in full) and the test goes on with the others; a
    // test with refusals alone still succeeds.
    void SetRefusalsAsRows(bool on) { m_refusalsAsRows = on; }

private:
    void Fail(const std::string& text);
    int RunAlgorithms(CBenchmark& bench, const std::string& keyFile, const std::string& dataFile);
    // One algorithm (already added to bench) in a child process: its row, or
    // a row that says why it did not finish. 1, or 0 when a stop ended it.
    int RunIsolated(CBenchmark& bench, AlgorithmId id, const std::string& keyFile, const std::string& dataFile,
                    ProgressInfo info);
    // The row of an algorithm that refused the set: full is the message,
    // brief the row's reason.
    void AddRefusal(AlgorithmId id, const std::string& full, const std::string& brief);

    SessionMessages& m_messages;
    SessionProgress& m_progress;
    SessionResults& m_results;
    BenchParams m_params;
    SettingsSummary m_summary;
    RunRecord m_record;
    ProcessorPlatform* m_platform = nullptr;
    bool m_refusalsAsRows = false;
    std::atomic<bool> m_stop{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "RequestStop is called from signal handlers");
};
