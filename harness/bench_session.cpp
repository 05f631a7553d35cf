#include "harness/bench_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "harness/benchmark.h"
#include "harness/cpu_probe.h"
#include "harness/generator.h"
#include "harness/isolation.h"
#include "harness/key_file.h"
#include "harness/resources.h"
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
    for (AlgorithmId id = 0; id < ALG_COUNT; ++id) {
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
        if (p.m_keyNum < 1 || p.m_keyNum > 300000) return msg::kBadKeyNum;
        if (p.m_keyLenMin < 4 || p.m_keyLenMax < p.m_keyLenMin) return msg::kBadKeyLen;
        if (p.m_dataLen < 1) return msg::kBadDataLen;
        return ResourceRefusal(p, TestDataKeyDir());
    }
    // Each refusal goes on with the path and the cause on a line of its own.
    std::string problem = CTool::FileReadProblem(p.m_keyFile.c_str());
    if (!problem.empty()) return std::string(msg::kBadKeyFile) + "\n" + p.m_keyFile + ": " + problem;
    // Before the keyword file is read through: a file too large to hold is
    // refused by its size alone.
    const std::string resources = ResourceRefusal(p, TestDataKeyDir());
    if (!resources.empty()) return resources;
    const std::string refusal = KeyFileRefusal(p.m_keyFile, msg::kBadKeyFile);
    if (!refusal.empty()) return refusal;
    problem = CTool::FileReadProblem(p.m_dataFile.c_str());
    if (!problem.empty()) return std::string(msg::kBadDataFile) + "\n" + p.m_dataFile + ": " + problem;
    return "";
}

std::string KeyFileRefusal(const std::string& path, const char* head) {
    KeyFileFault fault;
    if (ValidateKeyFile(path.c_str(), fault)) return "";
    return std::string(head) + "\n" + DescribeKeyFileFault(path, fault);
}

CBenchSession::CBenchSession(SessionMessages& messages, SessionProgress& progress, SessionResults& results)
    : m_messages(messages), m_progress(progress), m_results(results) {}

int CBenchSession::StartUp() {
    int result = 1;
    std::string error;
    for (const char* dir : {"C:\\test_data", "C:\\test_data\\key", "C:\\test_result", "C:\\test_result\\key",
                            "C:\\config"}) {
        const std::string path = DrivePath(dir);
        if (!CTool::DirExists(path.c_str()) && CTool::MakeDir(path.c_str(), &error) < 0) {
            m_messages.ShowMessage(msg::kCannotCreateFolder + error);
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

int CBenchSession::ApplySettings(const BenchParams& params) {
    m_progress.ShowProgress(msg::kGenerating);
    m_progress.UpdateProgress(ProgressInfo());
    m_params = params;
    m_params.m_randKeyFile = DrivePath("C:\\test_data\\key\\RandKeys.txt");
    m_params.m_randDataFile = DrivePath("C:\\test_data\\key\\RandData.txt");

    if (m_params.m_bRandom) {
        CDataGenerator gen;
        std::string textError;
        const int keys =
            m_params.m_dataMode == DataMode::kText
                ? CDataGenerator::GenTextKeyFile(m_params.m_randKeyFile.c_str(), m_params.m_keyNum,
                                                 m_params.m_keyLenMin, m_params.m_keyLenMax, &textError)
                : gen.GenKeyFile(m_params.m_randKeyFile.c_str(), m_params.m_keyNum, m_params.m_keyLenMin,
                                 m_params.m_keyLenMax, m_params.m_freqLenMin, m_params.m_freqLenMax,
                                 m_params.m_freqRatio * 0.01);
        if (keys < 0) {
            const std::string& why = m_params.m_dataMode == DataMode::kText ? textError : gen.LastError();
            m_messages.ShowMessage(std::string(msg::kBuildPatternError) + "\n" + why);
            m_progress.CloseProgress();
            return -1;
        }
        if (gen.GenDataFile(m_params.m_randKeyFile.c_str(), m_params.m_randDataFile.c_str(), m_params.DataBytes(),
                            m_params.m_hitRatio * 0.01, m_params.m_dataMode) < 0) {
            m_messages.ShowMessage(std::string(msg::kBuildDataError) + "\n" + gen.LastError());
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
    m_summary.alphabet = "256";
    if (m_params.m_bRandom) {
        std::snprintf(b, sizeof b, "%d-%d", m_params.m_keyLenMin, m_params.m_keyLenMax);
        m_summary.keyLength = b;
        m_summary.keyNum = std::to_string(m_params.m_keyNum);
        std::snprintf(b, sizeof b, "%5.3f", static_cast<double>(m_params.m_dataLen));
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
    m_record.planned = static_cast<int>(m_params.m_algIds.size());
    m_record.params = m_params;
    m_record.started = LocalTimestamp();
    // Each refusal goes on with the path and the cause on a line of its own.
    std::string refusal;
    const std::string keyProblem = CTool::FileReadProblem(keyFile.c_str());
    const std::string dataProblem = CTool::FileReadProblem(dataFile.c_str());
    if (!keyProblem.empty()) {
        refusal = FormatMessage(msg::kCannotOpenKeyFile, keyFile) + "\n" + keyFile + ": " + keyProblem;
    } else if (!dataProblem.empty()) {
        refusal = FormatMessage(msg::kCannotOpenDataFile, dataFile) + "\n" + dataFile + ": " + dataProblem;
    } else {
        // A keyword file the reader would misread is refused before anything runs.
        refusal = KeyFileRefusal(keyFile, msg::kBadKeyFile);
    }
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
            result = RunAlgorithms(bench, keyFile, dataFile);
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
};

void ReportPass(const ScanProgress& p, void* userData) {
    auto* r = static_cast<ScanReport*>(userData);
    r->info.bytesDone = p.bytesDone;
    r->info.bytesTotal = p.bytesTotal;
    r->info.pass = p.pass;
    r->info.passNum = p.passNum;
    r->progress->UpdateProgress(r->info);
}

}  // namespace

int CBenchSession::RunAlgorithms(CBenchmark& bench, const std::string& keyFile, const std::string& dataFile) {
    ShowContext show{&m_results, &m_record, &bench};
    ScanReport report{&m_progress, ProgressInfo()};
    report.info.algorithmCount = m_record.planned;
    bench.SetScanObserver(&ReportPass, &report);
    struct Detach {
        CBenchmark& bench;
        ~Detach() { bench.SetScanObserver(nullptr, nullptr); }  // report dies with this call
    } detach{bench};

    for (AlgorithmId id : m_params.m_algIds) {
        // A stop asked for while the previous algorithm finished (or during
        // an Init, which cannot be cut short) takes effect here.
        if (StopRequested()) return 0;
        const std::string name = GetAlgorithmName(id);
        ++report.info.algorithmIndex;
        report.info.algorithm = name;
        if (bench.AddAlgorithm(id) < 0) {
            // Out of memory: nothing to initialise or scan, and no row.
            m_results.AlgorithmOutOfMemory(id, name);
            continue;
        }
        m_progress.ShowProgress(FormatMessage(msg::kInitialising, name));
        report.info.phase = TestPhase::Initialising;
        report.info.bytesDone = report.info.bytesTotal = 0;
        report.info.pass = report.info.passNum = 0;
        m_progress.UpdateProgress(report.info);
        if (m_params.m_isolate) {
            const int isolated = RunIsolated(bench, id, keyFile, dataFile, report.info);
            bench.ClearEntries();
            if (isolated == 0) return 0;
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
        m_progress.ShowProgress(FormatMessage(msg::kScanning, name));
        report.info.phase = TestPhase::Scanning;
        m_progress.UpdateProgress(report.info);
        r = bench.ScanFile(dataFile.c_str(), m_params.m_bCorrect, m_params.m_loopNum);
        m_progress.CloseProgress();
        if (r < 0) {
            Fail(FormatMessage(msg::kScanError, name) + "\n" + bench.ScanError());
            return -1;
        }
        // Stopped inside the scan: its figures are partial, so the algorithm
        // gets neither a row nor a result file.
        if (r == 0) return 0;
        bench.VisitEntry(id, &ShowEntry, &show);
        const size_t before = bench.Errors().size();
        if (bench.WriteResults() < 0) {
            for (size_t k = before; k < bench.Errors().size(); ++k) {
                m_record.outputErrors.push_back(bench.Errors()[k]);
                m_messages.ShowMessage(msg::kCannotWrite + bench.Errors()[k]);
            }
        }
        bench.ClearEntries();
    }
    return 1;
}

void CBenchSession::AddRefusal(AlgorithmId id, const std::string& full, const std::string& brief) {
    m_messages.ShowMessage(full);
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

}  // namespace

int CBenchSession::RunIsolated(CBenchmark& bench, AlgorithmId id, const std::string& keyFile,
                               const std::string& dataFile, ProgressInfo info) {
    const std::string name = GetAlgorithmName(id);
    IsolationLimits limits;
    limits.timeLimitSec = m_params.m_timeLimitSec;
    limits.memLimitMB = m_params.m_memLimitMB;

    // The child: the same steps as a plain run, its figures sent back. It
    // touches no front end; what it has to say goes through the channel.
    const bool correctness = m_params.m_bCorrect;
    const int loops = m_params.m_loopNum;
    auto work = [&](ChildChannel& channel) -> int {
        ChildRelay relay{&channel, {static_cast<int>(TestPhase::Initialising), 0, 0, 0, 0}};
        bench.SetStopFlag(channel.StopFlag());
        bench.SetScanObserver(&RelayPass, &relay);
        if (bench.LoadPatterns(keyFile.c_str(), dataFile.c_str()) < 0) {
            if (limits.memLimitMB > 0 && bench.OutOfMemory()) return kChildOutOfMemoryStatus;
            if (bench.InitRefused()) channel.Send('b', bench.RefusalBrief());
            channel.Send('i', bench.InitRefusal());
            return 0;
        }
        relay.wire.phase = static_cast<int>(TestPhase::Scanning);
        relay.Send();
        const int r = bench.ScanFile(dataFile.c_str(), correctness, loops);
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
    std::string initRefusal, refusalBrief, scanError;
    bool refused = false;
    std::vector<std::string> writeErrors;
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
            case 'i': initRefusal = bytes; break;
            case 'b':
                refusalBrief = bytes;
                refused = true;
                break;
            case 's': scanError = bytes; break;
            case 'x': stopped = true; break;
            case 'w': writeErrors.push_back(bytes); break;
            case 'r': gotRun = DecodeRun(bytes, run); break;
            default: break;
        }
    };
    const ChildOutcome outcome = RunInChild(limits, work, hear, &m_stop);
    m_progress.CloseProgress();

    if (outcome.end == ChildEnd::Finished && stopped) return 0;
    for (const std::string& error : writeErrors) {
        m_record.outputErrors.push_back(error);
        m_messages.ShowMessage(msg::kCannotWrite + error);
    }
    if (outcome.end == ChildEnd::Finished && gotRun) {
        m_record.runs.push_back(run);
        RankRuns(m_record.runs);
        m_results.AddRow(m_record.runs.back(), FormatRow(run));
        return 1;
    }
    if (outcome.end == ChildEnd::Finished && refused && m_refusalsAsRows) {
        AddRefusal(id, initRefusal, refusalBrief);
        return 1;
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
