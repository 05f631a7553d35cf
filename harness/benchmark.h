// CBenchmark: runs algorithms over one keyword file and one data file and
// keeps, per algorithm, what the result list, the charts and the result files
// show: preprocessing time, the memory the matcher reports, the scan time of
// every pass, the bytes scanned, every match of the first pass and what the
// result files and the checks need of every other (its count, its distinct
// keys, its digests).
//
// Order of use per algorithm: AddAlgorithm, LoadPatterns, ScanFile,
// VisitEntry, WriteResults, ClearEntries. Every operation loops over all
// entries, so several algorithms can also run side by side. The data are read
// in chunks of 50,000,000 bytes. Each chunk after the first is scanned
// together with the last bytes of the one before (the longest key less one,
// rounded up to 8), so an occurrence across the edge is found; each
// occurrence is counted once, with the chunk that holds its last byte, and
// positions are offsets in the whole file. A file under 50,000,000 bytes is
// one chunk, scanned as it stands.
//
// Every pass is timed twice: with the whole-millisecond process clock (the
// figures of the result files, the table and the charts) and with a
// nanosecond monotonic clock (the statistics of CSV and JSON). SetPassPolicy
// adds untimed warm-up passes and a minimum measured time; see ScanFile for
// what is kept of which pass.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "registry/registry.h"
#include "harness/resources.h"
#include "harness/verification.h"

class ProcessorPlatform;

struct MatchRecord {
    // The position the matcher reported, as an offset in the whole data file
    // (past the first chunk, the chunk's offset is added).
    long long position;
    int keyId;     // the keyword file's id of the reported pattern
    bool operator<(const MatchRecord& o) const {
        return position != o.position ? position < o.position : keyId < o.keyId;
    }
    bool operator==(const MatchRecord&) const = default;
};

// What the result files and the checks need of one pass, kept for every pass
// while the report list is kept of the first pass only (see
// CBenchmark::ScanFile): a test of a million passes holds a million of these,
// not a million lists.
struct PassSummary {
    long long reports = 0;     // matches reported
    int distinctKeys = 0;      // distinct key ids among them
    std::uint64_t digest = 0;  // order-free hash of the multiset of (position, key id):
                               // two passes with equal digests reported the same matches
    std::uint64_t sequence = 0;  // the same, in the order they came: equal
                                 // sequences reported the same matches in the same order
};

struct AlgorithmEntry {
    AlgorithmId id = 0;
    std::unique_ptr<CPatternMatcher> matcher;
    std::string name;
    int patternNum = 0;       // keywords given to the matcher; 0 until initialised
    double initTime = 0.0;    // seconds, whole milliseconds
    long long memoryBytes = 0;  // the Init figure: InitPatterns' result, uncapped (MemoryFigure)
    long long measuredBytes = -1;  // resident memory InitPatterns really added (peak - before); -1 unknown
    double bytesScanned = 0;  // each chunk once, whatever the pass count
    std::vector<double> scanTimes;                 // seconds, one per pass, summed over chunks
    std::vector<long long> scanNs;                 // nanoseconds (monotonic clock), the same passes
    std::vector<PassSummary> passSummaries;        // the same passes
    // The first pass's reports in arrival order (the only pass of a
    // correctness test); empty when there was no pass.
    std::vector<std::vector<MatchRecord>> matches;
    bool initialised = false;                      // InitPatterns succeeded
    // How each pass's reports differ from what the algorithm must report
    // (harness/verification.h), summed over the chunks; empty when the
    // runner does not verify.
    std::vector<verification::Tally> passChecks;
    bool checked = false;  // scanned with verification on
};

// Where a scan stands, told after every pass (outside the timed Scan call).
struct ScanProgress {
    double bytesDone = 0;   // bytes scanned so far, every pass and entry counted
    double bytesTotal = 0;  // the data file's length x passes x entries to scan
    int pass = 0;           // passes finished over the current chunk (1..passNum)
    int passNum = 0;
    int entry = 0;          // the entry whose pass just ended (index in Entries())
};

class CBenchmark {
public:
    static constexpr int kChunkBytes = 50000000;

    // Stores alphabetSize (only used in result file names); when resultDir is
    // given, removes the result files of earlier tests from that folder (the
    // "gn_" and "xn_" files and what is left of their temporaries: nothing
    // else there is the bench's to delete) and creates it when missing; a
    // folder that is a symbolic link is refused, so nothing it points to is
    // deleted. A null resultDir stands for "." and touches nothing. When the
    // folder cannot be emptied or created, Errors() says why: results written
    // there would sit beside stale ones.
    CBenchmark(int alphabetSize, const char* resultDir);
    // Whether name is one the runner writes into the result folder: a "gn_"
    // or "xn_" file, or a temporary of one.
    static bool IsResultFileName(std::string_view name);
    ~CBenchmark();
    CBenchmark(const CBenchmark&) = delete;
    CBenchmark& operator=(const CBenchmark&) = delete;

    // Adds an entry for id; -1 (nothing added) when the matcher cannot be
    // allocated.
    int AddAlgorithm(AlgorithmId id);
    // Adds an entry for id running matcher (owned from here on; null: -1).
    int AddAlgorithm(AlgorithmId id, CPatternMatcher* matcher);
    // Reads the keyword file (once while entries hold its keywords: a later
    // call with the same path takes the texts read then) and initialises
    // every entry not yet initialised, timing each InitPatterns and
    // measuring the resident memory it added.
    // -1 when the file cannot be read (or holds a keyword too long to pass as
    // a pattern text), a set does not meet the algorithm's needs (registry,
    // checked before Init, with the data file when one is given) or an Init
    // fails; entries after a failing one stay uninitialised. InitRefusal()
    // then says why.
    int LoadPatterns(const char* keyFile, const char* dataFile = nullptr);
    // One line on why the last LoadPatterns failed: the path and the cause,
    // what the algorithm needs and which key does not meet it, or what its
    // structures would take beside the memory available; "" after a success.
    const std::string& InitRefusal() const { return m_initRefusal; }
    // Whether that failure was the algorithm's refusal of this keyword set
    // (its needs, its structures' size, its Init failing): other algorithms
    // may still take it. False when the keyword file could not be read.
    bool InitRefused() const { return m_initRefused; }
    // The refusal in a few words for a result row, without the algorithm's
    // name or the file's path: "needs keys of at least 2 bytes; key 5 has 1".
    const std::string& RefusalBrief() const { return m_refusalBrief; }
    // The bytes an algorithm's structures may take before they are refused
    // (their estimate, harness/resources.h, against it); -1, the default,
    // for what this machine and process have (MemoryBudgetBytes).
    void SetMemoryBudget(long long bytes) { m_memoryBudget = bytes; }
    // Why the last ScanFile failed (the path and the cause), or "".
    const std::string& ScanError() const { return m_scanError; }
    // Whether the last LoadPatterns or ScanFile failed for want of memory.
    bool OutOfMemory() const { return m_outOfMemory; }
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
    // chunk gets the same passes; at most kMaxPasses).
    //
    // Memory stays bounded however many passes run: the report list of the
    // first pass is kept in `matches`; every pass keeps its times and its
    // summary (count, distinct keys, digests). A later pass is checked against
    // the exact occurrences by its digest when it reported what the first
    // pass reported in the same order (the same tally), and in full, with its
    // own missing, extra and misordered counts, when it did not.
    int ScanFile(const char* dataFile, bool correctness, int loops);

    static constexpr int kMaxPasses = 100000;
    // Whether every pass's reports are compared with the exact occurrences,
    // mapped through the algorithm's semantics, after the pass (outside the
    // timed call). On at construction. The exact occurrences of each chunk
    // are found once and kept for every algorithm of the same files.
    void SetVerification(bool on) { m_verify = on; }
    // The exact reference of the keywords read last, as bytes for another
    // process ("" when none is built), and that process's side: the
    // reference for keyFile's keywords from such bytes. Algorithms that run
    // in child processes thus compile it once for all of them (with 100,000
    // keywords that takes seconds). AdoptReference returns -1 when keyFile
    // cannot be read (nothing then changes).
    bool HasReference() const { return m_referenceBuilt; }
    std::string ReferenceBytes() const { return m_referenceBuilt ? m_reference.Serialized() : ""; }
    int AdoptReference(const char* keyFile, const std::string& bytes);
    // Warm-up passes per chunk (0 or less: none) and the minimum scan time of
    // a performance test in seconds (0 or less: none). Both 0 at construction.
    void SetPassPolicy(int warmupPasses, double minTimeSeconds);
    // Cold passes: before every timed pass (outside the timed call) a buffer
    // larger than the last-level cache is written through, so that each pass
    // starts from memory, as a first touch of the data would. false (and
    // nothing changed) when the buffer cannot be had; off at construction.
    bool SetColdCaches(bool on);
    // Interleaved passes: every initialised entry is scanned chunk by chunk
    // together, round by round (pass k of every entry before pass k + 1 of
    // any), the entries of each round in an order shuffled from seed; off at
    // construction (each entry's passes one after another). What each entry
    // reports, its figures' meaning and its checks are the same either way.
    void SetInterleave(bool on, std::uint64_t seed) {
        m_interleave = on;
        m_seed = seed;
    }
    bool Interleaved() const { return m_interleave; }
    // The bytes the eviction buffer takes: twice the last-level cache as the
    // system reports it, at least 16 MB.
    static size_t EvictionBytes();

    typedef int (*EntryVisitor)(const AlgorithmEntry& entry, void* userData);
    // Calls fn on the first entry with id and returns 1; 0 when there is none.
    int VisitEntry(AlgorithmId id, EntryVisitor fn, void* userData);
    // One "gn_" (correctness) or "xn_" (performance) file per entry, each
    // written whole or not at all. 1, or -1 when a file could not be written
    // (every other file is still written; Errors() names each failure).
    int WriteResults();
    // The file of the first entry with id alone (1 when there is none).
    int WriteResult(AlgorithmId id);
    // Removes the last entry with id (one whose set was refused, say), so
    // that nothing is scanned or written for it.
    void RemoveEntry(AlgorithmId id);
    // "PATH: cause" of every folder or file that could not be prepared or
    // written, in the order they happened.
    const std::vector<std::string>& Errors() const { return m_errors; }
    // Deletes every matcher and entry and the keyword set. Returns 1.
    int ClearEntries();

    // The callback handed to the Scan of a matcher that reports from several
    // threads (its registry row says so): appends under the process-wide
    // match lock. Always returns 1, so the runner never stops a scan.
    static int RecordMatch(int patternIndex, int position, void* userData);
    // The same without the lock, for every other matcher: its reports come
    // one after another on the scanning thread.
    static int RecordMatchAlone(int patternIndex, int position, void* userData);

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
    // Told right before each InitPatterns (the resident peak already reset,
    // outside the timed call; addedBytes -1) and right after it (done, with
    // the resident memory it added, -1 unknown); null (the default) for
    // nobody. An isolated child holds an algorithm's Init to its memory
    // limit through it.
    typedef void (*InitObserver)(bool done, long long addedBytes, void* userData);
    void SetInitObserver(InitObserver fn, void* userData) {
        m_initObserver = fn;
        m_initObserverData = userData;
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
        // The scanned text starts `carried` bytes before the chunk, at
        // `base` in the whole file; a report that lies wholly in the carried
        // bytes was counted with the chunk before.
        long long base = 0;
        int carried = 0;
        const AlgorithmInfo* info = nullptr;
        // A report at this position or past it cannot lie in the carried
        // bytes, whatever its key: the full check is made below it only.
        long long carriedBound = LLONG_MIN;
    };
    // Where entry's reports of a text that starts `carried` bytes before the
    // chunk go, at first into the scratch list.
    ScanContext ContextOf(const AlgorithmEntry& entry, int carried);
    // The callback entry's Scan gets: locked only for a matcher that reports
    // from several threads.
    static MatchCallback RecorderOf(const AlgorithmEntry& entry);
    // The work both callbacks share: the common report (a known key, past
    // the carried bytes, room in the list) inline, any other in RecordRare.
    static inline void Record(int patternIndex, int position, ScanContext& ctx);
    static void RecordRare(int patternIndex, int position, ScanContext& ctx);
    // How many bytes of the chunk before entry's scan takes along: enough for
    // its longest report to span the edge, a multiple of 8 so that offsets in
    // the whole file keep their alignment (HashMatch, IntegerMatch).
    int CarryOf(const AlgorithmEntry& entry) const;

    int ReadKeys(const char* keyFile);
    int WriteEntry(AlgorithmEntry& entry);
    int ScanFailed(const std::string& why);
    struct Refusal {
        std::string full, brief;  // as InitRefusal and RefusalBrief say it
    };
    Refusal NeedsRefusal(const AlgorithmEntry& entry, const std::string& keyFile, const char* dataFile) const;
    Refusal StructuresRefusal(const AlgorithmEntry& entry, const std::string& keyFile);
    int Refuse(Refusal refusal, bool outOfMemory);
    // The processor probe, as every chunk runs it.
    void ProbeProcessors();
    // Reads the chunk once before its timed passes.
    void TouchChunk(const unsigned char* chunk, size_t length);
    // 1, -1 when a list cannot grow, 0 when the stop flag ended it.
    // Scans one chunk; before it in memory lie up to `carried` bytes of the
    // chunk before, which each entry takes along as far as it needs.
    int ScanChunk(unsigned char* chunk, int length, int carried, bool lastChunk);
    // One entry's scan of the current chunk: its text, its expected reports
    // and how far its passes have come.
    struct EntryChunk {
        size_t entry = 0;
        ScanContext where{};
        unsigned char* text = nullptr;
        int textLength = 0;
        int length = 0;  // of the chunk alone
        verification::Expectation want;
        bool decide = false;  // this chunk decides the passes a minimum time needs
        double share = 1.0;   // the file's length over the chunk's
        long long measuredNs = 0;
        long long warmupReports = -1;  // of the last warm-up pass; -1 without one
        size_t nextPass = 0;
        bool done = false;
    };
    // The warm-up passes and the expected reports; 1, 0 (stopped), -1.
    int BeginEntryChunk(size_t entry, unsigned char* chunk, int length, int carried, EntryChunk& s);
    // The entry's next timed pass, or done set when it has had them all;
    // 1, 0 (stopped), -1 (a list or a figure could not grow).
    int EntryPass(EntryChunk& s);
    int EndEntryChunk(EntryChunk& s, bool lastChunk);
    // One timed pass of entry over the chunk into list; adds its times.
    void TimedPass(AlgorithmEntry& e, size_t pass, const ScanContext& where, unsigned char* text, int length,
                   std::vector<MatchRecord>& list);
    // What one pass reported in the current chunk: the figures a later pass
    // is compared with the first one's by.
    struct ChunkFigures {
        long long count = 0;
        std::uint64_t digest = 0;    // order-free
        std::uint64_t sequence = 0;  // in arrival order
        verification::Tally tally;   // against the exact occurrences (when checked)
    };
    // The distinct key ids of one entry's passes in this ScanFile: the first
    // pass's, and those of any pass whose reports differed from the first
    // one's in some chunk (only those keep a set of their own).
    struct KeyTrack {
        std::vector<int> first;       // over the chunks before this one
        std::vector<int> firstChunk;  // of this chunk
        ChunkFigures firstFigures;    // the first pass's, this chunk
        std::map<size_t, std::vector<int>> own;
    };
    // Adds a pass's reports of the current chunk (list from index `from`) to
    // its summary and its key ids; figures gets what it reported.
    int FoldPass(size_t entry, size_t pass, const std::vector<MatchRecord>& list, size_t from, ChunkFigures& figures);
    // After the last pass of a chunk: the first pass's ids of the chunk join
    // its set; after the last chunk every pass gets its distinct key count.
    int EndChunk(size_t entry, bool lastChunk);
    // What entry id must report on text, the current chunk with `carried`
    // bytes of the one before (those left to that chunk taken out), keyword
    // ids in place of pattern indexes and positions in text.
    verification::Expectation ChunkExpectation(AlgorithmId id, const unsigned char* text, int length, int carried);
    static bool LiesInCarried(const AlgorithmInfo& info, int keyLength, long long position, int carried);
    // How one pass's reports of this chunk (list from index from) differ
    // from want.
    verification::Tally CheckPass(const verification::Expectation& want, const std::vector<MatchRecord>& list,
                                  size_t from, long long base);
    bool StopRaised() const { return m_stop != nullptr && m_stop->load(std::memory_order_relaxed); }
    void FreeKeys();

    int m_alphabetSize;
    std::vector<std::string> m_keyTexts;  // each keyword as escapes ("0x41...")
    verification::PatternSet m_keyBytes;  // the same keywords' bytes, for the exact reference
    std::vector<int> m_keyLens;
    int m_keyCount = 0;
    int m_minKeyLen = 0;
    std::vector<AlgorithmEntry> m_entries;
    std::string m_resultDir;
    std::vector<int> m_keyIds;  // key id by pattern index
    bool m_keysRead = false;    // the texts above hold m_keysPath's keywords
    std::string m_keysPath;
    bool m_correctness = true;
    int m_passNum = 1;
    bool m_recordLost = false;
    int m_warmupPasses = 0;
    volatile unsigned char m_touchSink = 0;  // keeps TouchChunk's reads
    std::vector<unsigned char> m_evict;      // written before each timed pass when cold; empty: warm
    long long m_minTimeNs = 0;
    bool m_keepList = true;          // the first pass's list is kept
    int m_chunkIndex = 0;            // of the chunk being scanned
    bool m_interleave = false;
    std::uint64_t m_seed = 0;
    std::uint64_t m_shuffleState = 0;  // the rounds' shuffles, from m_seed at each ScanFile
    long long m_fileBytes = 0;       // of the data file being scanned
    long long m_chunkStart = 0;      // offset in the file of the chunk being scanned
    std::vector<MatchRecord> m_scratch;  // reports of passes whose list is not kept
    std::vector<KeyTrack> m_keyTracks;   // by entry
    std::vector<int> m_chunkIds;         // one pass's key ids of a chunk, being folded
    ProcessorPlatform* m_platform = nullptr;
    std::vector<std::string> m_errors;
    std::string m_initRefusal;
    std::string m_refusalBrief;
    bool m_initRefused = false;
    long long m_memoryBudget = -1;
    KeySetShape m_shape;  // of the keywords of m_shapeKeyFile, for the estimates
    std::string m_shapeKeyFile;
    bool m_shapeKnown = false;
    std::string m_scanError;
    bool m_outOfMemory = false;
    ScanObserver m_observer = nullptr;
    void* m_observerData = nullptr;
    InitObserver m_initObserver = nullptr;
    void* m_initObserverData = nullptr;
    const std::atomic<bool>* m_stop = nullptr;
    ScanProgress m_progress;
    bool m_sizeKnown = false;
    bool m_verify = true;
    // The exact occurrences: the reference built for the keywords of
    // m_exactKeyFile, and its finds in each chunk of m_exactDataFile.
    verification::ExactReference m_reference;
    bool m_referenceBuilt = false;
    std::string m_exactKeyFile, m_exactDataFile;
    std::map<std::pair<int, int>, verification::Reports> m_exactByChunk;  // by chunk and bytes carried
    verification::Reports m_passReports;  // one pass's reports of a chunk, being checked
};
