// CBenchmark: runs algorithms over one keyword file and one data file and
// keeps, per algorithm, what the result list, the charts and the result files
// show: preprocessing time, the memory the matcher reports, the scan time of
// every pass, the bytes scanned and every match of every pass.
//
// Order of use per algorithm: AddAlgorithm, LoadPatterns, ScanFile,
// VisitEntry, WriteResults, ClearEntries. Every operation loops over all
// entries, so several algorithms can also run side by side. The data are read
// in chunks of 50,000,000 bytes; positions restart at each chunk's first byte
// and an occurrence spanning two chunks is not seen.
//
// Every pass is timed twice: with the whole-millisecond process clock (the
// figures of the result files, the table and the charts) and with a
// nanosecond monotonic clock (the statistics of CSV and JSON). SetPassPolicy
// adds untimed warm-up passes and a minimum measured time; see ScanFile for
// what is kept of which pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/registry/registry.h"

class ProcessorPlatform;

struct MatchRecord {
    int position;  // as the matcher reported it, within its chunk
    int keyId;     // the keyword file's id of the reported pattern
    bool operator<(const MatchRecord& o) const {
        return position != o.position ? position < o.position : keyId < o.keyId;
    }
    bool operator==(const MatchRecord&) const = default;
};

// What the result files and the checks need of one pass, kept for every pass
// even when its report list is not (see CBenchmark::ScanFile).
struct PassSummary {
    long long reports = 0;     // matches reported
    int distinctKeys = 0;      // distinct key ids among them
    std::uint64_t digest = 0;  // order-free hash of the multiset of (chunk, position, key id):
                               // two passes with equal digests reported the same matches
};

struct AlgorithmEntry {
    AlgorithmId id = 0;
    std::unique_ptr<CPatternMatcher> matcher;
    std::string name;
    int patternNum = 0;       // keywords given to the matcher; 0 until initialised
    double initTime = 0.0;    // seconds, whole milliseconds
    int memoryBytes = 0;      // InitPatterns' result
    long long measuredBytes = -1;  // resident memory InitPatterns really added (peak - before); -1 unknown
    double bytesScanned = 0;  // each chunk once, whatever the pass count
    std::vector<double> scanTimes;                 // seconds, one per pass, summed over chunks
    std::vector<long long> scanNs;                 // nanoseconds (monotonic clock), the same passes
    std::vector<PassSummary> passSummaries;        // the same passes
    std::vector<std::vector<MatchRecord>> matches;  // one list per kept pass, in arrival order
    bool initialised = false;                      // InitPatterns succeeded
};

// Where a scan stands, told after every pass (outside the timed Scan call).
struct ScanProgress {
    double bytesDone = 0;   // bytes scanned so far, every pass and entry counted
    double bytesTotal = 0;  // the data file's length x passes x entries to scan
    int pass = 0;           // passes finished over the current chunk (1..passNum)
    int passNum = 0;
};

class CBenchmark {
public:
    static constexpr int kChunkBytes = 50000000;

    // Stores alphabetSize (only used in result file names); when resultDir is
    // given, empties that folder (files only) and creates it when missing.
    // A null resultDir stands for "." and touches nothing.
    CBenchmark(int alphabetSize, const char* resultDir);
    ~CBenchmark();
    CBenchmark(const CBenchmark&) = delete;
    CBenchmark& operator=(const CBenchmark&) = delete;

    // Adds an entry for id; -1 (nothing added) when the matcher cannot be
    // allocated.
    int AddAlgorithm(AlgorithmId id);
    // Reads the keyword file and initialises every entry not yet initialised,
    // timing each InitPatterns and measuring the resident memory it added. -1 when the file cannot be read (or holds a
    // keyword too long to pass as a pattern text) or an Init fails; entries
    // after a failing one stay uninitialised.
    int LoadPatterns(const char* keyFile);
    // Scans the file chunk by chunk: one pass in a correctness test, loops
    // passes otherwise (none when loops <= 0). -1 when the file cannot be
    // opened or read, or a match could not be recorded; 0 when the stop flag
    // was raised (the pass that was running is finished, the rest skipped, so
    // the entries' figures are partial).
    //
    // Before the timed passes of each chunk come the warm-up passes, whose
    // reports are counted nowhere. A performance test with a minimum time
    // adds passes after the loops ones until the measured scan time reaches
    // it (decided on the first chunk, from its share of the file, so every
    // chunk gets the same passes; at most kMaxPasses). The report lists of
    // the first max(loops, 1) passes are kept in `matches`; of the passes the
    // minimum time adds only the summary, so memory stays bounded however
    // long the test runs.
    int ScanFile(const char* dataFile, bool correctness, int loops);

    static constexpr int kMaxPasses = 100000;
    // Warm-up passes per chunk (0 or less: none) and the minimum scan time of
    // a performance test in seconds (0 or less: none). Both 0 at construction.
    void SetPassPolicy(int warmupPasses, double minTimeSeconds);

    typedef int (*EntryVisitor)(const AlgorithmEntry& entry, void* userData);
    // Calls fn on the first entry with id and returns 1; 0 when there is none.
    int VisitEntry(AlgorithmId id, EntryVisitor fn, void* userData);
    // One "gn_" (correctness) or "xn_" (performance) file per entry; a file
    // that cannot be created is skipped. Returns 1.
    int WriteResults();
    // Deletes every matcher and entry and the keyword set. Returns 1.
    int ClearEntries();

    // The callback handed to every Scan: appends under the process-wide
    // match lock. Always returns 1, so the runner never stops a scan.
    static int RecordMatch(int patternIndex, int position, void* userData);

    // The result file of entry: <dir>/<gn_|xn_><name>_<alphabet>_<min len>.txt
    std::string ResultFileName(const AlgorithmEntry& entry) const;

    const std::vector<AlgorithmEntry>& Entries() const { return m_entries; }
    int KeyCount() const { return m_keyCount; }
    int MinKeyLen() const { return m_minKeyLen; }
    bool IsCorrectness() const { return m_correctness; }
    int PassNum() const { return m_passNum; }
    // Told after every pass; null (the default) for nobody. Called on the
    // scanning thread between two timed Scan calls, so it costs no scan time.
    typedef void (*ScanObserver)(const ScanProgress& progress, void* userData);
    void SetScanObserver(ScanObserver fn, void* userData) {
        m_observer = fn;
        m_observerData = userData;
    }
    // A flag that another thread or a signal handler raises to stop ScanFile
    // after the pass that is running; null for none. Read once per pass.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    // The probe run at every chunk (its line is printed, its answer unused);
    // null for the host. Tests pass a fake machine.
    void SetProcessorPlatform(ProcessorPlatform* platform) { m_platform = platform; }

private:
    struct ScanContext {
        CBenchmark* runner;
        std::vector<MatchRecord>* list;  // where this pass's reports go
    };

    int ReadKeys(const char* keyFile);
    // The processor probe, as every chunk runs it.
    void ProbeProcessors();
    // Reads the chunk once before its timed passes.
    void TouchChunk(const unsigned char* chunk, size_t length);
    // 1, -1 when a list cannot grow, 0 when the stop flag ended it.
    int ScanChunk(unsigned char* chunk, int length, bool lastChunk);
    // One timed pass of entry over the chunk into list; adds its times.
    void TimedPass(AlgorithmEntry& e, size_t pass, unsigned char* chunk, int length,
                   std::vector<MatchRecord>& list);
    // Adds a pass's reports of the current chunk (list from index `from`) to
    // its summary; the key ids are gathered until the last chunk.
    int FoldPass(size_t entry, size_t pass, const std::vector<MatchRecord>& list, size_t from, bool lastChunk);
    bool StopRaised() const { return m_stop != nullptr && m_stop->load(std::memory_order_relaxed); }
    void FreeKeys();

    int m_alphabetSize;
    std::vector<std::string> m_keyTexts;  // each keyword as escapes ("0x41...")
    std::vector<int> m_keyLens;
    int m_keyCount = 0;
    int m_minKeyLen = 0;
    std::vector<AlgorithmEntry> m_entries;
    std::string m_resultDir;
    std::vector<int> m_keyIds;  // key id by pattern index
    bool m_correctness = true;
    int m_passNum = 1;
    bool m_recordLost = false;
    int m_warmupPasses = 0;
    volatile unsigned char m_touchSink = 0;  // keeps TouchChunk's reads
    long long m_minTimeNs = 0;
    int m_keptPasses = 1;            // report lists kept per entry
    int m_chunkIndex = 0;            // of the chunk being scanned
    long long m_fileBytes = 0;       // of the data file being scanned
    std::vector<MatchRecord> m_scratch;  // reports of passes whose list is not kept
    std::vector<std::vector<std::vector<int>>> m_passKeyIds;  // [entry][pass]: key ids seen so far
    ProcessorPlatform* m_platform = nullptr;
    ScanObserver m_observer = nullptr;
    void* m_observerData = nullptr;
    const std::atomic<bool>* m_stop = nullptr;
    ScanProgress m_progress;
    bool m_sizeKnown = false;
};
