#include "harness/bench_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "harness/benchmark.h"
#include "harness/cpu_probe.h"
#include "harness/generator.h"
#include "harness/isolation.h"
#include "harness/key_file.h"
#include "harness/param_bounds.h"
#include "harness/resources.h"
#include "util/atomic_file.h"
#include "util/crt_rand.h"
#include "util/drive_paths.h"
#include "util/tool.h"

std::string FormatMessage(const char* text, const std::string& arg) {
    std::string out(text);
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

const std::vector<AlgorithmId>& WizardOrder() {
    static const std::vector<AlgorithmId> order = {ALG_AC,  ALG_BOM, ALG_DTM,        ALG_GMSM,     ALG_SOG2, ALG_IWM,
                                                   ALG_WM,  ALG_COM, ALG_GROUPMATCH, ALG_URLMATCH, ALG_BF};
    return order;
}

std::vector<AlgorithmId> WizardSelection(const std::vector<AlgorithmId>& ids) {
    std::vector<AlgorithmId> out;
    for (AlgorithmId w : WizardOrder())
        if (std::find(ids.begin(), ids.end(), w) != ids.end()) out.push_back(w);
    return out;
}

std::vector<AlgorithmId> RunningOrder(const std::vector<AlgorithmId>& ids) {
    std::vector<AlgorithmId> out = WizardSelection(ids);
    for (AlgorithmId id : AllAlgorithms()) {
        const auto& w = WizardOrder();
        if (std::find(w.begin(), w.end(), id) == w.end() && std::find(ids.begin(), ids.end(), id) != ids.end())
            out.push_back(id);
    }
    return out;
}

std::vector<AlgorithmId> DefaultSelection() { return WizardOrder(); }

std::string ValidateSelection(const std::vector<AlgorithmId>& ids) { return ids.empty() ? msg::kSelectOne : ""; }

std::string ValidateSettings(const BenchParams& p) {
    if (p.m_bRandom) {
        const std::string bounds = BoundsRefusal(p, BoundsVoice::kWizard);
        if (!bounds.empty()) return bounds;
        return ResourceRefusal(p, TestDataKeyDir());
    }
    // Each refusal goes on with the path and the cause on a line of its own.
    std::string problem = CTool::FileReadProblem(p.m_keyFile.c_str());
    if (!problem.empty()) return std::string(msg::kBadKeyFile) + "\n" + p.m_keyFile + ": " + problem;
    std::string inResults = ResultFolderRefusal(p.m_keyFile, msg::kBadKeyFile);
    if (!inResults.empty()) return inResults;
    // Before the keyword file is read through: a file too large to hold is
    // refused by its size alone.
    const std::string resources = ResourceRefusal(p, TestDataKeyDir());
    if (!resources.empty()) return resources;
    std::string refusal = KeyFileRefusal(p.m_keyFile, msg::kBadKeyFile);
    if (refusal.empty()) refusal = EmptyFileRefusal(p.m_keyFile, "");
    if (!refusal.empty()) return refusal;
    problem = CTool::FileReadProblem(p.m_dataFile.c_str());
    if (!problem.empty()) return std::string(msg::kBadDataFile) + "\n" + p.m_dataFile + ": " + problem;
    refusal = ResultFolderRefusal(p.m_dataFile, msg::kBadDataFile);
    if (!refusal.empty()) return refusal;
    refusal = EmptyFileRefusal("", p.m_dataFile);
    if (!refusal.empty()) return refusal;
    return BoundsRefusal(p, BoundsVoice::kWizard);
}

std::string EmptyFileRefusal(const std::string& keyFile, const std::string& dataFile) {
    // Every algorithm would report nothing in no time: figures of nothing.
    if (!keyFile.empty()) {
        int count = 0, lo = 0, hi = 0;
        if (KeyFileStats(keyFile.c_str(), &count, &lo, &hi) > 0 && count == 0)
            return std::string(msg::kBadKeyFile) + "\n" + keyFile + ": holds no keyword";
    }
    if (!dataFile.empty() && CTool::FileLength(dataFile.c_str()) == 0)
        return std::string(msg::kBadDataFile) + "\n" + dataFile + ": is empty: there is nothing to scan";
    return "";
}

std::string KeyFileRefusal(const std::string& path, const char* head) {
    KeyFileFault fault;
    if (ValidateKeyFile(path.c_str(), fault)) return "";
    return std::string(head) + "\n" + DescribeKeyFileFault(path, fault);
}

std::string ResultFolderRefusal(const std::string& path, const char* head) {
    const std::string folder = TestResultKeyDir();
    if (!LiesIn(path, folder)) return "";
    return std::string(head) + "\n" + path + ": " + FormatMessage(msg::kInResultFolder, folder);
}

CBenchSession::CBenchSession(SessionMessages& messages, SessionProgress& progress, SessionResults& results)
    : m_messages(messages), m_progress(progress), m_results(results) {}

std::string CBenchSession::HoldRoot() {
    if (m_rootHolds == 0) {
        std::string refusal;
        if (!m_rootLock.Acquire(DriveRoot(), &refusal)) return refusal;
    }
    ++m_rootHolds;
    return "";
}

void CBenchSession::ReleaseRoot() {
    if (m_rootHolds > 0 && --m_rootHolds == 0) m_rootLock.Release();
}

namespace {

// The root held for the length of one step.
struct RootHold {
    explicit RootHold(CBenchSession& s) : session(s), refusal(s.HoldRoot()) {}
    ~RootHold() {
        if (refusal.empty()) session.ReleaseRoot();
    }
    RootHold(const RootHold&) = delete;
    RootHold& operator=(const RootHold&) = delete;
    CBenchSession& session;
    const std::string refusal;
};

// Whether name is a temporary that a run killed while writing one of files
// left behind (util/atomic_file.h).
bool IsStaleTemporary(std::string_view name, const std::vector<std::string>& files) {
    std::string target;
    return IsTemporaryName(name, &target) && std::find(files.begin(), files.end(), target) != files.end();
}

}  // namespace

int CBenchSession::StartUp() {
    const RootHold hold(*this);
    if (!hold.refusal.empty()) {
        m_messages.ShowMessage(hold.refusal);
        return -1;
    }
    int result = 1;
    std::string error;
    for (const char* dir : {"C:\\test_data", "C:\\test_data\\key", "C:\\test_result", "C:\\test_result\\key",
                            "C:\\config"}) {
        const std::string path = DrivePath(dir);
        if (CTool::MakeOwnDir(path.c_str(), &error) < 0) {
            m_messages.ShowMessage(msg::kCannotCreateFolder + error);
            result = -1;
        }
    }
    // Nothing is written into a folder that could not be made, or that is a
    // link leading out of the root.
    if (result < 0) return -1;

    // The root's fixed files, by folder. A FIFO or a device in the place of
    // one would block the run or swallow what it writes (a symbolic link is
    // replaced wherever such a file is written).
    const std::vector<std::string> configFiles = {ConfigIniPath(),  GBTablePath(), GroupConfigPath(),
                                                  ConsoleLogPath(), LogFilePath(), ConfigDir() + "/" + kSigsFileName,
                                                  ConfigDir() + "/" + kGroupsFileName};
    const std::vector<std::string> dataFiles = {RandKeysPath(), RandDataPath()};
    for (const auto* files : {&configFiles, &dataFiles})
        for (const std::string& f : *files) {
            struct stat st {};
            if (lstat(f.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
                m_messages.ShowMessage(msg::kCannotUse + f + ": " + CTool::NotRegularCause(st.st_mode));
                result = -1;
            }
        }
    if (result < 0) return -1;
    // What a killed run left half written (under the lock no other run is
    // writing here). The result folder's go with each test's results.
    for (const auto* files : {&configFiles, &dataFiles}) {
        std::vector<std::string> names;
        for (const std::string& f : *files) names.push_back(f.substr(f.rfind('/') + 1));
        const std::string folder = files->front().substr(0, files->front().rfind('/'));
        const auto stale = [&names](std::string_view name) { return IsStaleTemporary(name, names); };
        if (CTool::RemoveOwnFiles(folder.c_str(), stale, &error) < 0) {
            m_messages.ShowMessage(msg::kCannotWrite + error);
            result = -1;
        }
    }
    // Generated data need a character table; a fresh root gets the default
    // one, and a table the user put there is never touched.
    const std::string gb = GBTablePath();
    if (EnsureDefaultGBTable(gb.c_str(), &error) < 0) {
        m_messages.ShowMessage(msg::kCannotWrite + error);
        result = -1;
    }

    m_params = BenchParams();
    m_summary = SettingsSummary();
    const int cpus = m_platform != nullptr ? CCpuProbe(*m_platform).LogicalCpuNum() : LogicalCpuNum();
    if (WriteConfigInt(kLogicalCpuNumKey, cpus, &error) <= 0) {
        m_messages.ShowMessage(msg::kCannotWrite + error);
        result = -1;
    }
    return result;
}

namespace {

// Generates the keyword file and the data file of p at the paths given, the
// two placed together once both are complete: 1, 0 when *stop was raised,
// -1 with failure set to the message, "Build Pattern File Error!" or "Build Data File Error!"
// with the path and the cause on a line of its own.
int GenerateFiles(const BenchParams& p, const std::string& keyPath, const std::string& dataPath,
                  const std::atomic<bool>* stop, std::string& failure) {
    CDataGenerator gen;
    const int made = gen.GenFiles(p, keyPath, dataPath, stop);
    if (made < 0)
        failure = std::string(gen.FailedOnKeys() ? msg::kBuildPatternError : msg::kBuildDataError) + "\n" +
                  gen.LastError();
    return made;
}

// Where the generation in a child writes a file of the pair before it
// replaces it: beside it, hidden.
std::string StagedPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." + path + ".next"
                                      : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".next";
}

}  // namespace

int CBenchSession::GenerateInChild(std::string& failure) {
    const std::string keyStage = StagedPath(m_params.m_randKeyFile);
    const std::string dataStage = StagedPath(m_params.m_randDataFile);
    const BenchParams& p = m_params;
    auto work = [&](ChildChannel& channel) -> int {
        std::string why;
        if (GenerateFiles(p, keyStage, dataStage, nullptr, why) < 0) {
            channel.Send('g', why);
            return 0;
        }
        // The random stream goes on in this process as if it had generated
        // the data itself.
        const uint32_t state = CrtRandState();
        channel.Send('d', std::string(reinterpret_cast<const char*>(&state), sizeof state));
        return 0;
    };
    std::string said;
    bool done = false;
    uint32_t state = 0;
    auto hear = [&](char tag, const std::string& bytes) {
        if (tag == 'g') said = bytes;
        if (tag == 'd' && bytes.size() == sizeof state) {
            std::memcpy(&state, bytes.data(), sizeof state);
            done = true;
        }
    };
    IsolationLimits limits;
    limits.stopEndsChild = true;
    const ChildOutcome outcome = RunInChild(limits, work, hear, &m_stop);
    auto drop = [&] {
        std::remove(keyStage.c_str());
        std::remove(dataStage.c_str());
    };
    if (outcome.end == ChildEnd::Stopped) {
        drop();
        return 0;
    }
    if (outcome.end != ChildEnd::Finished || !done) {
        drop();
        failure = !said.empty() ? said : std::string(msg::kBuildPatternError) + "\n" + outcome.state;
        // The user knows the files by their own names.
        for (const auto& [staged, path] : {std::pair{&keyStage, &p.m_randKeyFile}, std::pair{&dataStage, &p.m_randDataFile}})
            for (size_t at = failure.find(*staged); at != std::string::npos; at = failure.find(*staged, at + path->size()))
                failure.replace(at, staged->size(), *path);
        return -1;
    }
    CrtRandReset(state);
    // Both files are whole: the pair is replaced, keywords first.
    for (const auto& [staged, path, head] :
         {std::tuple{&keyStage, &p.m_randKeyFile, msg::kBuildPatternError},
          std::tuple{&dataStage, &p.m_randDataFile, msg::kBuildDataError}}) {
        if (std::rename(staged->c_str(), path->c_str()) != 0) {
            failure = std::string(head) + "\n" + *path + ": " + ErrnoText(errno);
            drop();
            return -1;
        }
    }
    return 1;
}

int CBenchSession::ApplySettings(const BenchParams& params) {
    const RootHold hold(*this);
    if (!hold.refusal.empty()) {
        m_messages.ShowMessage(hold.refusal);
        return -1;
    }
    m_progress.ShowProgress(msg::kGenerating);
    m_progress.UpdateProgress(ProgressInfo());
    const BenchParams previous = m_params;
    m_params = params;
    m_params.m_randKeyFile = RandKeysPath();
    m_params.m_randDataFile = RandDataPath();

    if (m_params.m_bRandom) {
        // Both files are placed together once both are complete: a stop or a
        // failure keeps the pair of before.
        std::string failure;
        const int made = m_stopEndsWork ? GenerateInChild(failure)
                                        : GenerateFiles(m_params, m_params.m_randKeyFile, m_params.m_randDataFile,
                                                        &m_stop, failure);
        if (made == 0) {
            // Stopped: as if the wizard had been cancelled.
            m_params = previous;
            m_progress.CloseProgress();
            m_stop.store(false);  // the request was for this step
            return 0;
        }
        if (made < 0) {
            m_messages.ShowMessage(failure);
            m_progress.CloseProgress();
            return -1;
        }
    }
    std::string error;
    const bool configWritten =
        WriteConfigString(kTrainDataFileKey,
                          m_params.m_bRandom ? m_params.m_randDataFile.c_str() : m_params.m_dataFile.c_str(),
                          &error) > 0;
    m_progress.CloseProgress();
    // COM would train on the data of an earlier setting.
    if (!configWritten) {
        m_messages.ShowMessage(msg::kCannotWrite + error);
        return -1;
    }

    char b[64];
    m_summary.alphabet = std::to_string(m_params.m_bRandom ? m_params.m_alphabet : 256);
    if (m_params.m_bRandom) {
        std::snprintf(b, sizeof b, "%d-%d", m_params.m_keyLenMin, m_params.m_keyLenMax);
        m_summary.keyLength = b;
        m_summary.keyNum = std::to_string(m_params.m_keyNum);
        // What the file holds: the planted copies come on top of the random
        // bytes (a high hit ratio makes a file many times the length asked for).
        std::snprintf(b, sizeof b, "%5.3f",
                      static_cast<double>(CTool::FileLength(m_params.m_randDataFile.c_str())) / 1048576);
        m_summary.dataLen = b;
    } else {
        int count = 0, lo = 0, hi = 0;
        KeyFileStats(m_params.m_keyFile.c_str(), &count, &lo, &hi);
        std::snprintf(b, sizeof b, "%d-%d", lo, hi);
        m_summary.keyLength = b;
        m_summary.keyNum = std::to_string(count);
        std::snprintf(b, sizeof b, "%5.3f",
                      static_cast<double>(CTool::FileLength(m_params.m_dataFile.c_str())) / 1048576);
        m_summary.dataLen = b;
    }
    return 1;
}

void CBenchSession::Fail(const std::string& text) {
    m_record.error = text;
    m_messages.ShowMessage(text);
}

std::string CBenchSession::InputsChanged() const {
    const struct {
        const char* what;
        const std::string& path;
        const FileStamp& stamp;
    } inputs[] = {{"the keyword file", m_keyPath, m_keyStamp}, {"the data file", m_dataPath, m_dataStamp}};
    for (const auto& in : inputs) {
        const std::string how = DescribeChange(in.stamp, StampOf(in.path));
        if (!how.empty()) return std::string(msg::kInputChanged) + in.what + " " + in.path + ": " + how;
    }
    return "";
}

namespace {

struct ShowContext {
    SessionResults* results;
    RunRecord* record;
    const CBenchmark* bench;
};

int ShowEntry(const AlgorithmEntry& entry, void* userData) {
    auto* ctx = static_cast<ShowContext*>(userData);
    AlgorithmRun run = MakeAlgorithmRun(entry);
    run.resultFile = ctx->bench->ResultFileName(entry);
    ctx->record->runs.push_back(run);
    RankRuns(ctx->record->runs);
    ctx->results->AddRow(run, FormatRow(run));
    return 1;
}

}  // namespace

int CBenchSession::RunTest() {
    m_record = RunRecord();
    int result = -1;
    if (m_params.m_algIds.empty()) {
        Fail(msg::kNoAlgorithm);
        m_stop.store(false);
        return -1;
    }
    const std::string keyFile = m_params.KeyFile();
    const std::string dataFile = m_params.DataFile();
    m_record.keyFile = keyFile;
    m_record.dataFile = dataFile;
    m_record.correctness = m_params.m_bCorrect;
    m_record.loops = m_params.m_loopNum;
    m_record.warmup = m_params.m_warmup;
    m_record.minTime = m_params.m_minTime;
    m_record.cold = m_params.m_cold;
    m_record.interleave = m_params.m_interleave && !m_params.m_bCorrect && !m_params.m_isolate && !m_stopEndsWork;
    m_record.seed = m_record.interleave ? m_params.m_seed : 0;
    m_record.planned = static_cast<int>(m_params.m_algIds.size());
    m_record.params = m_params;
    m_record.started = LocalTimestamp();
    const RootHold hold(*this);
    // Each refusal goes on with the path and the cause on a line of its own.
    std::string refusal = hold.refusal;
    const std::string keyProblem = CTool::FileReadProblem(keyFile.c_str());
    const std::string dataProblem = CTool::FileReadProblem(dataFile.c_str());
    if (!refusal.empty()) {
        // Another run holds the root.
    } else if (!keyProblem.empty()) {
        refusal = FormatMessage(msg::kCannotOpenKeyFile, keyFile) + "\n" + keyFile + ": " + keyProblem;
    } else if (!dataProblem.empty()) {
        refusal = FormatMessage(msg::kCannotOpenDataFile, dataFile) + "\n" + dataFile + ": " + dataProblem;
    } else {
        // Inputs in the result folder would be taken for stale results; a
        // keyword file the reader would misread is refused before anything
        // runs.
        refusal = ResultFolderRefusal(keyFile, msg::kBadKeyFile);
        if (refusal.empty()) refusal = ResultFolderRefusal(dataFile, msg::kBadDataFile);
        if (refusal.empty()) refusal = KeyFileRefusal(keyFile, msg::kBadKeyFile);
        // Files emptied since the settings were made: no figure for nothing.
        if (refusal.empty()) refusal = EmptyFileRefusal(keyFile, dataFile);
    }
    m_keyPath = keyFile;
    m_dataPath = dataFile;
    m_keyStamp = StampOf(keyFile);
    m_dataStamp = StampOf(dataFile);
    if (!refusal.empty()) {
        Fail(refusal);
    } else {
        m_results.ClearResults();
        const std::string resultDir = TestResultKeyDir();
        CBenchmark bench(256, resultDir.c_str());
        bench.SetProcessorPlatform(m_platform);
        bench.SetStopFlag(&m_stop);
        if (!bench.Errors().empty()) {
            // Results written beside stale ones would look current.
            Fail(msg::kCannotEmptyResults + bench.Errors().front());
        } else {
            bench.SetPassPolicy(m_params.m_warmup, m_params.m_minTime);
            bench.SetVerification(m_params.m_verify);
            if (!bench.SetColdCaches(m_params.m_cold)) {
                Fail("--cold: cannot allocate the " + std::to_string(CBenchmark::EvictionBytes() >> 20) +
                     " MB buffer that evicts the caches");
                result = -1;
            } else {
                result = RunAlgorithms(bench, keyFile, dataFile);
            }
            // A Cancel that came as the last algorithm ended still cancels:
            // the user must never read a cancelled test as complete.
            if (result > 0 && m_stopEndsWork && StopRequested()) result = 0;
            m_record.finished = LocalTimestamp();
            m_record.completed = result > 0;
            m_record.cancelled = result == 0;
            // Every algorithm ran, but a result file is missing, or an
            // isolated algorithm did not finish.
            if (result > 0 && (!m_record.outputErrors.empty() || m_record.Unfinished() > 0)) result = -1;
        }
        m_results.TestFinished(m_record);
    }
    m_stop.store(false);
    return result;
}

namespace {

// Passes the runner's pass-by-pass figures on to the progress window.
struct ScanReport {
    SessionProgress* progress;
    ProgressInfo info;
    bool interleaved = false;  // the pass's entry is named, as passes of all entries alternate
    const CBenchmark* bench = nullptr;
};

void ReportPass(const ScanProgress& p, void* userData) {
    auto* r = static_cast<ScanReport*>(userData);
    r->info.bytesDone = p.bytesDone;
    r->info.bytesTotal = p.bytesTotal;
    r->info.pass = p.pass;
    r->info.passNum = p.passNum;
    if (r->interleaved && r->bench != nullptr && static_cast<size_t>(p.entry) < r->bench->Entries().size()) {
        r->info.algorithm = r->bench->Entries()[static_cast<size_t>(p.entry)].name;
        r->info.algorithmIndex = p.entry + 1;
        r->info.algorithmCount = static_cast<int>(r->bench->Entries().size());
    }
    r->progress->UpdateProgress(r->info);
}

}  // namespace

int CBenchSession::RunAlgorithms(CBenchmark& bench, const std::string& keyFile, const std::string& dataFile) {
    ScanReport report{&m_progress, ProgressInfo()};
    report.info.algorithmCount = m_record.planned;
    bench.SetScanObserver(&ReportPass, &report);
    struct Detach {
        CBenchmark& bench;
        ~Detach() { bench.SetScanObserver(nullptr, nullptr); }  // report dies with this call
    } detach{bench};

    if (m_record.interleave) return RunInterleaved(bench, keyFile, dataFile);
    for (AlgorithmId id : m_params.m_algIds) {
        // A stop asked for while the previous algorithm finished (or during
        // an Init, which cannot be cut short) takes effect here.
        if (StopRequested()) return 0;
        if (const std::string changed = InputsChanged(); !changed.empty()) {
            Fail(changed);
            return -1;
        }
        const std::string name = GetAlgorithmName(id);
        ++report.info.algorithmIndex;
        report.info.algorithm = name;
        if (bench.AddAlgorithm(id) < 0) {
            // Out of memory: nothing to initialise or scan, and no row.
            m_results.AlgorithmOutOfMemory(id, name);
            continue;
        }
        ShowInitialising(name, report.info);
        if (m_params.m_isolate || m_stopEndsWork) {
            const int isolated = RunIsolated(bench, id, keyFile, dataFile, report.info);
            bench.ClearEntries();
            if (isolated <= 0) return isolated;
            continue;
        }
        int r = bench.LoadPatterns(keyFile.c_str(), dataFile.c_str());
        m_progress.CloseProgress();
        if (r < 0 && m_refusalsAsRows && bench.InitRefused()) {
            AddRefusal(id, bench.InitRefusal(), bench.RefusalBrief());
            bench.ClearEntries();
            continue;
        }
        if (r < 0) {
            // The text as it always was, then why on a line of its own.
            Fail(FormatMessage(msg::kInitError, name) + "\n" + bench.InitRefusal());
            return -1;
        }
        if (StopRequested()) return 0;
        r = ScanPhase(bench, dataFile, name, report.info);
        // Stopped inside the scan: its figures are partial, so the algorithm
        // gets neither a row nor a result file.
        if (r <= 0) return r;
        ShowAndWrite(bench, id);
        bench.ClearEntries();
    }
    return 1;
}

int CBenchSession::RunInterleaved(CBenchmark& bench, const std::string& keyFile, const std::string& dataFile) {
    ScanReport report{&m_progress, ProgressInfo()};
    report.info.algorithmCount = m_record.planned;
    report.interleaved = true;
    report.bench = &bench;
    bench.SetScanObserver(&ReportPass, &report);
    bench.SetInterleave(true, m_params.m_seed);
    struct Detach {
        CBenchmark& bench;
        ~Detach() {
            bench.SetScanObserver(nullptr, nullptr);  // report dies with this call
            bench.SetInterleave(false, 0);
        }
    } detach{bench};

    // What became of each algorithm, in running order: scanned, refused
    // (its brief) or out of memory before anything ran (no row).
    struct Slot {
        AlgorithmId id{};
        bool scanned = false, refused = false;
        std::string brief;
    };
    std::vector<Slot> slots;
    for (AlgorithmId id : m_params.m_algIds) {
        if (StopRequested()) return 0;
        if (const std::string changed = InputsChanged(); !changed.empty()) {
            Fail(changed);
            return -1;
        }
        const std::string name = GetAlgorithmName(id);
        ++report.info.algorithmIndex;
        report.info.algorithm = name;
        Slot slot;
        slot.id = id;
        if (bench.AddAlgorithm(id) < 0) {
            m_results.AlgorithmOutOfMemory(id, name);
            continue;
        }
        ShowInitialising(name, report.info);
        const int r = bench.LoadPatterns(keyFile.c_str(), dataFile.c_str());
        m_progress.CloseProgress();
        if (r < 0 && m_refusalsAsRows && bench.InitRefused()) {
            m_messages.ShowMessage(bench.InitRefusal());
            bench.RemoveEntry(id);
            slot.refused = true;
            slot.brief = bench.RefusalBrief();
        } else if (r < 0) {
            Fail(FormatMessage(msg::kInitError, name) + "\n" + bench.InitRefusal());
            return -1;
        } else {
            slot.scanned = true;
        }
        slots.push_back(std::move(slot));
    }
    if (StopRequested()) return 0;
    std::string names;
    for (const Slot& s : slots)
        if (s.scanned) names += (names.empty() ? "" : ",") + GetAlgorithmName(s.id);
    if (!names.empty()) {
        // Every algorithm's figures are partial after a stop inside the scan.
        const int r = ScanPhase(bench, dataFile, names, report.info);
        if (r <= 0) return r;
    }
    for (const Slot& s : slots) {
        if (s.refused)
            AddRefusalRow(s.id, s.brief);
        else
            ShowAndWrite(bench, s.id);
    }
    bench.ClearEntries();
    return 1;
}

void CBenchSession::ShowInitialising(const std::string& name, ProgressInfo& info) {
    m_progress.ShowProgress(FormatMessage(msg::kInitialising, name));
    info.phase = TestPhase::Initialising;
    info.bytesDone = info.bytesTotal = 0;
    info.pass = info.passNum = 0;
    m_progress.UpdateProgress(info);
}

int CBenchSession::ScanPhase(CBenchmark& bench, const std::string& dataFile, const std::string& names,
                             ProgressInfo& info) {
    m_progress.ShowProgress(FormatMessage(msg::kScanning, names));
    info.phase = TestPhase::Scanning;
    m_progress.UpdateProgress(info);
    const int r = bench.ScanFile(dataFile.c_str(), m_params.m_bCorrect, m_params.m_loopNum);
    m_progress.CloseProgress();
    // Figures over data that changed meanwhile are no one test's (and a
    // scan that failed on them is no fault of the algorithm's).
    if (const std::string changed = r != 0 ? InputsChanged() : ""; !changed.empty()) {
        Fail(changed);
        return -1;
    }
    if (r < 0) {
        Fail(FormatMessage(msg::kScanError, names) + "\n" + bench.ScanError());
        return -1;
    }
    return r;
}

void CBenchSession::ShowAndWrite(CBenchmark& bench, AlgorithmId id) {
    ShowContext show{&m_results, &m_record, &bench};
    bench.VisitEntry(id, &ShowEntry, &show);
    const size_t before = bench.Errors().size();
    if (bench.WriteResult(id) < 0) {
        // The row names no file that is not there.
        m_record.runs.back().resultFile.clear();
        for (size_t k = before; k < bench.Errors().size(); ++k) {
            m_record.outputErrors.push_back(bench.Errors()[k]);
            m_messages.ShowMessage(msg::kCannotWrite + bench.Errors()[k]);
        }
    }
}

void CBenchSession::AddRefusal(AlgorithmId id, const std::string& full, const std::string& brief) {
    m_messages.ShowMessage(full);
    AddRefusalRow(id, brief);
}

void CBenchSession::AddRefusalRow(AlgorithmId id, const std::string& brief) {
    AlgorithmRun run;
    run.id = id;
    run.name = GetAlgorithmName(id);
    run.state = "refused: " + brief;
    run.refused = true;
    m_record.runs.push_back(run);
    m_results.AddRow(run, FormatRow(run));
}

namespace {

// A child's progress on the wire: the fields of ProgressInfo that change.
struct ProgressWire {
    int phase;
    double bytesDone, bytesTotal;
    int pass, passNum;
};

struct ChildRelay {
    ChildChannel* channel;
    ProgressWire wire;
    void Send() { channel->Send('p', std::string(reinterpret_cast<const char*>(&wire), sizeof wire)); }
};

void RelayPass(const ScanProgress& p, void* userData) {
    auto* r = static_cast<ChildRelay*>(userData);
    r->wire.bytesDone = p.bytesDone;
    r->wire.bytesTotal = p.bytesTotal;
    r->wire.pass = p.pass;
    r->wire.passNum = p.passNum;
    r->Send();
}

// An Init in a child is held to the memory limit: what it adds is watched.
void WatchInit(bool done, long long addedBytes, void* userData) {
    auto* channel = static_cast<ChildChannel*>(userData);
    if (done)
        channel->EndMemoryWatch(addedBytes);
    else
        channel->BeginMemoryWatch();
}

// The speed of matcher on the first 64 KB of dataFile, in bytes a second,
// for the progress window's estimate of a pass that reports nothing for
// long. Untimed, and its reports go nowhere, as a warm-up pass's; no more
// than 64 KB, so that it warms the timed pass no more than reading the chunk
// does (a pass long enough to need the estimate takes a second and more
// over it). 0 when nothing could be measured.
double ProbeSpeed(CPatternMatcher& matcher, const std::string& dataFile) {
    constexpr size_t kProbeBytes = 64 << 10;
    FILE* f = CTool::FileReadProblem(dataFile.c_str()).empty() ? std::fopen(dataFile.c_str(), "rb") : nullptr;
    if (f == nullptr) return 0;
    std::vector<unsigned char> text(kProbeBytes);
    const size_t got = std::fread(text.data(), 1, kProbeBytes, f);
    std::fclose(f);
    if (got == 0) return 0;
    const auto t0 = std::chrono::steady_clock::now();
    matcher.Scan(text.data(), static_cast<int>(got), nullptr, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return seconds > 0 ? static_cast<double>(got) / seconds : 0;
}

}  // namespace

int CBenchSession::RunIsolated(CBenchmark& bench, AlgorithmId id, const std::string& keyFile,
                               const std::string& dataFile, ProgressInfo info) {
    const std::string name = GetAlgorithmName(id);
    // Isolated by the user's choice, a failure is the algorithm's row; in a
    // child only so that a stop can end it, a failure ends the test as it
    // would in this process.
    const bool isolated = m_params.m_isolate;
    IsolationLimits limits;
    limits.timeLimitSec = isolated ? m_params.m_timeLimitSec : 0;
    limits.memLimitMB = isolated ? m_params.m_memLimitMB : 0;
    limits.stopEndsChild = m_stopEndsWork;
    const bool estimate = m_stopEndsWork;

    // The child: the same steps as a plain run, its figures sent back. It
    // touches no front end; what it has to say goes through the channel.
    const bool correctness = m_params.m_bCorrect;
    const int loops = m_params.m_loopNum;
    auto work = [&](ChildChannel& channel) -> int {
        ChildRelay relay{&channel, {static_cast<int>(TestPhase::Initialising), 0, 0, 0, 0}};
        bench.SetStopFlag(channel.StopFlag());
        bench.SetScanObserver(&RelayPass, &relay);
        bench.SetInitObserver(&WatchInit, &channel);
        if (bench.LoadPatterns(keyFile.c_str(), dataFile.c_str()) < 0) {
            if (limits.memLimitMB > 0 && bench.OutOfMemory()) return kChildOutOfMemoryStatus;
            if (bench.InitRefused()) channel.Send('b', bench.RefusalBrief());
            channel.Send('i', bench.InitRefusal());
            return 0;
        }
        relay.wire.phase = static_cast<int>(TestPhase::Scanning);
        // What the scan will cover, known before its first pass reports: a
        // window can then place an estimate of a long first pass.
        relay.wire.bytesTotal =
            static_cast<double>(std::max(CTool::FileLength(dataFile.c_str()), 0LL)) * (correctness ? 1 : std::max(loops, 0));
        relay.Send();
        if (estimate && !bench.Entries().empty()) {
            const double speed = ProbeSpeed(*bench.Entries().front().matcher, dataFile);
            channel.Send('e', std::string(reinterpret_cast<const char*>(&speed), sizeof speed));
        }
        const bool hadReference = bench.HasReference();
        const int r = bench.ScanFile(dataFile.c_str(), correctness, loops);
        // The exact reference this scan compiled serves the next algorithms.
        if (!hadReference && bench.HasReference()) channel.Send('h', bench.ReferenceBytes());
        if (r < 0) {
            if (limits.memLimitMB > 0 && bench.OutOfMemory()) return kChildOutOfMemoryStatus;
            channel.Send('s', bench.ScanError());
            return 0;
        }
        if (r == 0) {
            channel.Send('x', "");
            return 0;
        }
        AlgorithmRun run;
        for (const AlgorithmEntry& e : bench.Entries()) {
            run = MakeAlgorithmRun(e);
            run.resultFile = bench.ResultFileName(e);
            // Named before it is written: a stop while it is written takes it away.
            channel.Send('f', run.resultFile);
        }
        const size_t before = bench.Errors().size();
        if (bench.WriteResults() < 0)
            for (size_t k = before; k < bench.Errors().size(); ++k) channel.Send('w', bench.Errors()[k]);
        channel.Send('r', EncodeRun(run));
        return 0;
    };

    // The parent: progress as it comes, then the row.
    AlgorithmRun run;
    bool gotRun = false, stopped = false;
    std::string initRefusal, refusalBrief, scanError, reference;
    bool refused = false;
    std::vector<std::string> writeErrors, resultFiles;
    bool scanning = false;
    auto hear = [&](char tag, const std::string& bytes) {
        switch (tag) {
            case 'p': {
                ProgressWire w{};
                if (bytes.size() != sizeof w) break;
                std::memcpy(&w, bytes.data(), sizeof w);
                if (w.phase == static_cast<int>(TestPhase::Scanning) && !scanning) {
                    scanning = true;
                    m_progress.CloseProgress();
                    m_progress.ShowProgress(FormatMessage(msg::kScanning, name));
                }
                info.phase = static_cast<TestPhase>(w.phase);
                info.bytesDone = w.bytesDone;
                info.bytesTotal = w.bytesTotal;
                info.pass = w.pass;
                info.passNum = w.passNum;
                m_progress.UpdateProgress(info);
                break;
            }
            case 'e':
                if (bytes.size() != sizeof info.estimateBytesPerSec) break;
                std::memcpy(&info.estimateBytesPerSec, bytes.data(), sizeof info.estimateBytesPerSec);
                m_progress.UpdateProgress(info);
                break;
            case 'i': initRefusal = bytes; break;
            case 'b':
                refusalBrief = bytes;
                refused = true;
                break;
            case 's': scanError = bytes; break;
            case 'x': stopped = true; break;
            case 'f': resultFiles.push_back(bytes); break;
            case 'h': reference = bytes; break;
            case 'w': writeErrors.push_back(bytes); break;
            case 'r': gotRun = DecodeRun(bytes, run); break;
            default: break;
        }
    };
    const ChildOutcome outcome = RunInChild(limits, work, hear, &m_stop);
    m_progress.CloseProgress();
    if (const std::string changed = InputsChanged(); !changed.empty()) {
        // What the child wrote describes data that are no longer there.
        if (gotRun && !run.resultFile.empty()) std::remove(run.resultFile.c_str());
        Fail(changed);
        return -1;
    }
    if (!reference.empty()) bench.AdoptReference(keyFile.c_str(), reference);

    if (outcome.end == ChildEnd::Stopped) {
        // No result file without its row; a file being written was taken
        // away by the child itself.
        for (const std::string& f : resultFiles) std::remove(f.c_str());
        return 0;
    }
    if (outcome.end == ChildEnd::Finished && stopped) return 0;
    for (const std::string& error : writeErrors) {
        m_record.outputErrors.push_back(error);
        m_messages.ShowMessage(msg::kCannotWrite + error);
    }
    if (outcome.end == ChildEnd::Finished && gotRun) {
        if (!writeErrors.empty()) run.resultFile.clear();  // the row names no file that is not there
        m_record.runs.push_back(run);
        RankRuns(m_record.runs);
        m_results.AddRow(m_record.runs.back(), FormatRow(run));
        return 1;
    }
    if (outcome.end == ChildEnd::Finished && refused && m_refusalsAsRows) {
        AddRefusal(id, initRefusal, refusalBrief);
        return 1;
    }
    if (!isolated) {
        // As in this process: the message, and the test ends.
        if (!initRefusal.empty())
            Fail(FormatMessage(msg::kInitError, name) + "\n" + initRefusal);
        else if (!scanError.empty())
            Fail(FormatMessage(msg::kScanError, name) + "\n" + scanError);
        else
            Fail(FormatMessage(scanning ? msg::kScanError : msg::kInitError, name) + "\n" +
                 (outcome.state.empty() ? "crashed: no result" : outcome.state));
        return -1;
    }
    // It did not finish: its row says why, and the test goes on.
    AlgorithmRun failed;
    failed.id = id;
    failed.name = name;
    if (outcome.end != ChildEnd::Finished) {
        failed.state = outcome.state;
        failed.childFailed = true;
    } else if (!initRefusal.empty()) {
        m_messages.ShowMessage(FormatMessage(msg::kInitError, name) + "\n" + initRefusal);
        failed.state = "init error";
    } else if (!scanError.empty()) {
        m_messages.ShowMessage(FormatMessage(msg::kScanError, name) + "\n" + scanError);
        failed.state = "scan error";
    } else {
        failed.state = "crashed: no result";
        failed.childFailed = true;
    }
    m_record.runs.push_back(failed);
    m_results.AddRow(failed, FormatRow(failed));
    return 1;
}
