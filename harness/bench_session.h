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

#include "registry/registry.h"
#include "harness/run_record.h"
#include "harness/bench_params.h"
#include "util/file_stamp.h"
#include "util/root_lock.h"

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
inline constexpr const char* kCannotUse = "cannot use ";
// Why a keyword or data file inside the result folder is refused ("%s": the
// folder); it follows "PATH: ".
inline constexpr const char* kInResultFolder = "lies in the result folder %s, which holds only what the tests write";
// A keyword or data file that changed while the test read it ends the test;
// the text goes on with the path and how it changed.
inline constexpr const char* kInputChanged = "the test stopped: an input changed while it ran, so its results "
                                             "would not describe one set of data\n";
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
    // While scanning: the algorithm's speed on the first bytes of the data,
    // in bytes a second (CBenchSession::SetStopEndsWork), from which a window
    // estimates how far a long pass has come between two reports; 0 unknown.
    double estimateBytesPerSec = 0;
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
// Every number is held to its range in the shared table of bounds
// (harness/param_bounds.h), the refusal naming the field and its range.
// With real data a refusal goes on, on a line of its own, with the path and
// the cause: a file that is missing, unreadable or not a regular file, a
// keyword file that is not sound (its record, byte offset and fault) or holds
// no keyword, an empty data file. Last comes what the settings ask of this
// machine: files that would not fit on the disk or a test that would not fit
// in the memory available are refused with the figures (harness/resources.h).
std::string ValidateSettings(const BenchParams& params);
// "" when path is a sound keyword file, else head, a line feed and the path
// with the cause.
std::string KeyFileRefusal(const std::string& path, const char* head);
// "" unless the keyword file (when given) holds no keyword or the data file
// (when given) is empty: the refusal with the path, as ValidateSettings gives it.
std::string EmptyFileRefusal(const std::string& keyFile, const std::string& dataFile);

// "" when the keyword or data file path lies outside the result folder
// (whose stale results every test removes), else head, a line feed and the
// path with the cause.
std::string ResultFolderRefusal(const std::string& path, const char* head);

// The four summary labels: alphabet, key length range, key count, data MB.
struct SettingsSummary {
    std::string alphabet, keyLength, keyNum, dataLen;
};

class CBenchSession {
public:
    CBenchSession(SessionMessages& messages, SessionProgress& progress, SessionResults& results);

    // One run per root: takes the root's lock (util/root_lock.h), so that
    // no other run reads, writes or deletes there meanwhile. StartUp,
    // ApplySettings and RunTest each hold it while they run; a front end that
    // runs several of them as one whole (the command line) holds it across
    // them. Holds are counted: the lock goes with the last ReleaseRoot. ""
    // when held, else the refusal (naming the run that holds it), which has
    // not been shown.
    std::string HoldRoot();
    void ReleaseRoot();

    // Start-up: creates the five work folders when missing (a folder that is
    // a symbolic link is refused: what the bench writes and deletes there
    // would land outside the root), refuses a fixed file of the root that is
    // a FIFO or a device, removes the temporaries that a killed run left in
    // the root's folders, writes the default character table when
    // "C:\config\gb.txt" is missing, sets the parameter defaults and writes
    // LOGICAL_CPU_NUM. 1, or -1 after a message for each folder or file that
    // could not be made or is refused (after a folder or a fixed file,
    // nothing more is done; after a file that could not be written, the other
    // steps still run), or after the refusal of HoldRoot.
    int StartUp();

    // The Settings command after the wizard finished with params: takes them
    // over, generates the keyword and data files for generated data, writes
    // TRAIN_DATA_FILE and fills the summary (the data length as the data file
    // holds it). 1, or -1 after "Build Pattern File Error!" / "Build Data File
    // Error!" (parameters already taken) or after the configuration file could
    // not be written; each message is followed by a line with the path and the
    // cause. 0 when RequestStop ended the generation: the parameters, the
    // keyword and data files (the two are only ever replaced together),
    // TRAIN_DATA_FILE and the summary stay as they were.
    int ApplySettings(const BenchParams& params);

    // The Test command. 1 when every algorithm ran (or, with refusals as
    // rows, refused the keyword set) and every result file was written; -1
    // when nothing could start (no algorithm, a file that cannot be opened,
    // is no sound keyword file or lies in the result folder, a
    // result folder that cannot be emptied, the root held by another run), a
    // failure stopped the test (the keyword or the data file changed while
    // it ran, among others), or a result file could not be written (the test
    // then runs on; LastRun().outputErrors names them, and that run's
    // resultFile is empty). The message has been shown in every case. 0 when
    // RequestStop ended it: the algorithm that was running has no row and no
    // result file, those before it keep theirs.
    // With SetStopEndsWork, a stop requested at any time before RunTest
    // returns makes it a stopped test (0), never a completed one.
    int RunTest();

    // Stops the test after the pass that is running (or after the Init that
    // is), from any thread or from a signal handler. A request made before
    // RunTest starts stops it before the first algorithm; RunTest clears the
    // request when it returns.
    void RequestStop() noexcept { m_stop.store(true, std::memory_order_relaxed); }
    bool StopRequested() const noexcept { return m_stop.load(std::memory_order_relaxed); }

    // For a window, whose Cancel must cancel at once: a stop ends the work
    // that runs within a fraction of a second, whatever it is (generating
    // the data, an Init, COM's training, one long pass), instead of after
    // the pass. The generation and each algorithm then run in a process of
    // their own that a stop ends (harness/isolation.h); a failure there ends
    // the test as it would in this process, unless the algorithms are
    // isolated anyway. Before its timed scan each algorithm scans the first
    // 64 KB of the data once more, untimed (as a warm-up pass, its reports
    // counted nowhere), so that the progress window can estimate a long pass.
    // Off at construction (the command line's Ctrl-C stops after the pass).
    void SetStopEndsWork(bool on) { m_stopEndsWork = on; }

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
    // "" while the keyword and data files are those stamped when the test
    // began, else the message that ends it.
    std::string InputsChanged() const;
    int RunAlgorithms(CBenchmark& bench, const std::string& keyFile, const std::string& dataFile);
    // A performance test's algorithms all initialised, one after another,
    // then scanned together with interleaved passes (CBenchmark::SetInterleave);
    // rows, refusals and result files in running order as RunAlgorithms
    // gives them. A stop during the scan leaves every algorithm partial: no
    // row.
    int RunInterleaved(CBenchmark& bench, const std::string& keyFile, const std::string& dataFile);
    // Shows that name is being initialised and resets info's figures.
    void ShowInitialising(const std::string& name, ProgressInfo& info);
    // Scans the data file with what bench holds (names: the algorithms, as
    // the progress line and an error say them): 1, 0 when stopped inside
    // the scan (partial figures), -1 with the message shown when the scan
    // failed or an input changed meanwhile.
    int ScanPhase(CBenchmark& bench, const std::string& dataFile, const std::string& names, ProgressInfo& info);
    // Shows id's row and writes its result file; a file that cannot be
    // written is named in the messages and the row names none.
    void ShowAndWrite(CBenchmark& bench, AlgorithmId id);
    // One algorithm (already added to bench) in a child process: its row, or
    // a row that says why it did not finish. 1, 0 when a stop ended it, or -1
    // (message shown) when an input changed while it ran. Without isolation
    // (SetStopEndsWork alone) a failure there ends the test with its
    // message, as in this process: -1.
    int RunIsolated(CBenchmark& bench, AlgorithmId id, const std::string& keyFile, const std::string& dataFile,
                    ProgressInfo info);
    // The generation of ApplySettings in a process that a stop ends, into
    // files beside the generated pair that replace it only once both are
    // complete. 1, 0 when stopped, -1 with failure set to the message.
    int GenerateInChild(std::string& failure);
    // The row of an algorithm that refused the set: full is the message,
    // brief the row's reason.
    void AddRefusal(AlgorithmId id, const std::string& full, const std::string& brief);
    void AddRefusalRow(AlgorithmId id, const std::string& brief);

    SessionMessages& m_messages;
    SessionProgress& m_progress;
    SessionResults& m_results;
    BenchParams m_params;
    SettingsSummary m_summary;
    RunRecord m_record;
    ProcessorPlatform* m_platform = nullptr;
    bool m_stopEndsWork = false;
    bool m_refusalsAsRows = false;
    std::atomic<bool> m_stop{false};
    CRootLock m_rootLock;
    int m_rootHolds = 0;
    // The inputs of the running test, as they were when it began.
    std::string m_keyPath, m_dataPath;
    FileStamp m_keyStamp, m_dataStamp;
    static_assert(std::atomic<bool>::is_always_lock_free, "RequestStop is called from signal handlers");
};
