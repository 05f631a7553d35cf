#include "harness/benchmark.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>

#include "harness/cpu_probe.h"
#include "harness/key_file.h"
#include "harness/resident_memory.h"
#include "harness/resources.h"
#include "util/atomic_file.h"
#include "util/process_clock.h"
#include "util/tool.h"

namespace {

// COM reports from several worker threads: every append of such a matcher's
// records, in any runner, goes through this one lock.
std::mutex& MatchLock() {
    static std::mutex lock;
    return lock;
}

// The longest keyword whose pattern text (four characters a byte) still has
// an int length.
constexpr int kMaxKeyLen = (INT_MAX - 1) / 4;

}  // namespace

CBenchmark::CBenchmark(int alphabetSize, const char* resultDir)
    : m_alphabetSize(alphabetSize), m_resultDir(resultDir != nullptr ? resultDir : ".") {
    std::string error;
    if (resultDir != nullptr && CTool::RemoveOwnFiles(resultDir, &IsResultFileName, &error) < 0)
        m_errors.push_back(error);
}

bool CBenchmark::IsResultFileName(std::string_view name) {
    std::string target;
    const std::string_view file = IsTemporaryName(name, &target) ? std::string_view(target) : name;
    return file.substr(0, 3) == "gn_" || file.substr(0, 3) == "xn_";
}

CBenchmark::~CBenchmark() { ClearEntries(); }

int CBenchmark::AddAlgorithm(AlgorithmId id) { return AddAlgorithm(id, CreateMatcher(id)); }

int CBenchmark::AddAlgorithm(AlgorithmId id, CPatternMatcher* m) {
    if (m == nullptr) return -1;
    try {
        AlgorithmEntry e;
        e.id = id;
        e.matcher.reset(m);
        e.name = GetAlgorithmName(id);
        m_entries.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
        return -1;  // the entry (and with it the matcher) is gone
    }
    return 1;
}

void CBenchmark::FreeKeys() {
    m_keysRead = false;
    m_keysPath.clear();
    m_keyTexts.clear();
    m_keyBytes.clear();
    m_keyLens.clear();
    m_keyIds.clear();
    m_keyCount = 0;
}

int CBenchmark::ReadKeys(const char* keyFile) {
    FreeKeys();
    std::vector<KeyRecord> keys;
    if (keyFile == nullptr || ReadKeyFile(keyFile, keys) < 0) return -1;
    try {
        const size_t n = keys.size();
        m_keyTexts.resize(n);
        m_keyBytes.resize(n);
        m_keyLens.resize(n);
        m_keyIds.resize(n);
        for (size_t j = 0; j < n; ++j) {
            KeyRecord& k = keys[j];
            if (k.length > kMaxKeyLen) {
                FreeKeys();
                return -1;
            }
            m_keyIds[j] = k.keyId;
            m_keyLens[j] = k.length;
            m_keyTexts[j].assign(4 * static_cast<size_t>(k.length), '\0');
            CTool::BuffToHexStr(reinterpret_cast<const unsigned char*>(k.bytes.data()), k.length, m_keyTexts[j].data());
            m_keyBytes[j] = std::move(k.bytes);
        }
        m_keyCount = static_cast<int>(n);
    } catch (const std::bad_alloc&) {
        FreeKeys();
        return -1;
    }
    m_minKeyLen = m_keyLens.empty() ? 0 : *std::min_element(m_keyLens.begin(), m_keyLens.end());
    m_keysRead = true;
    m_keysPath = keyFile;
    return 1;
}

CBenchmark::Refusal CBenchmark::NeedsRefusal(const AlgorithmEntry& e, const std::string& keyFile,
                                             const char* dataFile) const {
    const long long dataBytes = dataFile != nullptr ? CTool::FileLength(dataFile) : -1;
    const AlgorithmInfo& info = InfoOf(e.id);
    const SetNeeds& n = info.needs;
    const KeySetFacts f = FactsOf(m_keyCount, m_keyLens.data());
    const std::string because = std::string(", because ") + (n.why != nullptr ? n.why : "its Init refuses others");
    auto id = [&](int index) { return "key " + std::to_string(m_keyIds[static_cast<size_t>(index)]); };
    auto key = [&](int index) {
        return id(index) + " of " + keyFile + " (record " + std::to_string(index + 1) + ")";
    };
    // What it needs (the registry's row), then which key or file does not
    // meet it: in full for the message, briefly for the row.
    std::string need, full, brief;
    switch (CheckNeeds(n, f, dataBytes)) {
        case NeedUnmet::None:
            return {};
        case NeedUnmet::NoKey:
            need = "needs at least one key";
            full = keyFile + " holds none";
            break;
        case NeedUnmet::ShortestTooShort:
            need = "needs keys of at least " + std::to_string(n.shortestMin) + " bytes";
            full = key(f.shortestIndex) + " has " + std::to_string(f.shortest);
            brief = id(f.shortestIndex) + " has " + std::to_string(f.shortest);
            break;
        case NeedUnmet::ShortestTooLong:
            need = "needs a shortest key of at most " + std::to_string(n.shortestMax) + " bytes";
            full = "the shortest, " + key(f.shortestIndex) + ", has " + std::to_string(f.shortest);
            brief = "the shortest, " + id(f.shortestIndex) + ", has " + std::to_string(f.shortest);
            break;
        case NeedUnmet::LongestTooLong:
            need = "needs keys of at most " + std::to_string(n.longestMax) + " bytes";
            full = key(f.longestIndex) + " has " + std::to_string(f.longest);
            brief = id(f.longestIndex) + " has " + std::to_string(f.longest);
            break;
        case NeedUnmet::DataTooLong:
            need = "needs data of at most " + std::to_string(n.dataMax) + " bytes";
            full = std::string(dataFile) + " has " + std::to_string(dataBytes);
            brief = "the data have " + std::to_string(dataBytes);
            break;
    }
    return {e.name + " " + need + because + "; " + full, brief.empty() ? need : need + "; " + brief};
}

CBenchmark::Refusal CBenchmark::StructuresRefusal(const AlgorithmEntry& e, const std::string& keyFile) {
    // Its tries counted once for every algorithm of the same keywords.
    if (!m_shapeKnown || m_shapeKeyFile != keyFile) {
        m_shape = MeasureShape(m_keyBytes);
        m_shapeKeyFile = keyFile;
        m_shapeKnown = true;
    }
    const KeySetShape& shape = m_shape;
    const long long need = EstimateStructureBytes(e.id, shape);
    const MemoryBudget budget = m_memoryBudget >= 0 ? MemoryBudget{m_memoryBudget, "the budget set"}
                                                     : ProcessMemoryBudget();
    if (budget.bytes < 0 || need <= budget.bytes) return {};
    const std::string figures =
        "about " + MegabytesText(need) + ", above the " + MegabytesText(budget.bytes) + " available";
    return {e.name + "'s structures for the " + std::to_string(m_keyCount) + " keys (" + std::to_string(shape.bytes) +
                " bytes) would take " + figures + " (" + budget.source + ")",
            "its structures would take " + figures};
}

int CBenchmark::LoadPatterns(const char* keyFile, const char* dataFile) {
    m_initRefusal.clear();
    m_refusalBrief.clear();
    m_initRefused = false;
    m_outOfMemory = false;
    const std::string keyPath = keyFile != nullptr ? keyFile : "";
    // Entries added to a set already read take the same texts: a matcher
    // initialised before may still point into them (interleaved runs).
    const bool haveKeys = m_keysRead && keyFile != nullptr && m_keysPath == keyPath;
    if (!haveKeys && ReadKeys(keyFile) < 0) {
        const std::string cause = CTool::FileReadProblem(keyFile);
        m_initRefusal = keyPath + ": " + (cause.empty() ? "cannot be read whole (out of memory, or a key too long)" : cause);
        return -1;
    }
    // Other keywords: the exact occurrences found so far are not theirs.
    if (m_exactKeyFile != keyPath) {
        m_exactKeyFile = keyPath;
        m_referenceBuilt = false;
        m_exactByChunk.clear();
    }
    std::vector<const char*> texts;
    try {
        texts.reserve(m_keyTexts.size());
        for (const std::string& t : m_keyTexts) texts.push_back(t.c_str());
    } catch (const std::bad_alloc&) {
        m_initRefusal = keyPath + ": out of memory";
        m_outOfMemory = true;
        return -1;
    }
    try {
        for (AlgorithmEntry& e : m_entries) {
            if (e.initialised) continue;  // a matcher takes one set in its life
            // A set the algorithm cannot take, or whose structures would not
            // fit in memory, is refused before Init, saying why.
            Refusal refusal = NeedsRefusal(e, keyPath, dataFile);
            if (refusal.full.empty()) refusal = StructuresRefusal(e, keyPath);
            if (!refusal.full.empty()) return Refuse(std::move(refusal), false);
            const ResidentPeak peak;  // outside the timed call
            if (m_initObserver != nullptr) m_initObserver(false, -1, m_initObserverData);
            errno = 0;
            const long long t0 = ProcessClockMs();
            int r = -1;
            try {
                r = e.matcher->InitPatterns(m_keyCount, texts.data());
            } catch (const std::bad_alloc&) {
                // No matcher should let one out; if one does, it ran out of memory.
                errno = ENOMEM;
            }
            const int initErrno = errno;
            const long long t1 = ProcessClockMs();
            const long long added = peak.AddedBytes();
            if (m_initObserver != nullptr) m_initObserver(true, added, m_initObserverData);
            e.initTime = static_cast<double>(t1 - t0) * 0.001;
            if (r < 0) {
                const bool memory = initErrno == ENOMEM;
                const std::string what = memory ? "out of memory building its structures"
                                                : "could not build its structures (out of memory, or past a limit of "
                                                  "its own)";
                return Refuse({e.name + " " + what + " for the " + std::to_string(m_keyCount) + " keys of " + keyPath,
                               what},
                              memory);
            }
            e.measuredBytes = added;
            e.memoryBytes = e.matcher->MemoryFigure() >= 0 ? e.matcher->MemoryFigure() : r;
            e.patternNum = m_keyCount;
            e.initialised = true;
        }
    } catch (const std::bad_alloc&) {
        // The messages and figures around Init: the set is refused for want
        // of memory, with a text short enough to need none.
        m_initRefusal = "out of memory";
        m_refusalBrief = "out of memory";
        m_initRefused = true;
        m_outOfMemory = true;
        return -1;
    }
    return 1;
}

int CBenchmark::AdoptReference(const char* keyFile, const std::string& bytes) {
    if (keyFile == nullptr || ReadKeys(keyFile) < 0) return -1;
    try {
        m_reference.BuildFrom(m_keyBytes, bytes);
    } catch (const std::exception&) {
        FreeKeys();
        return -1;
    }
    m_exactKeyFile = keyFile;
    m_referenceBuilt = true;
    m_exactByChunk.clear();
    FreeKeys();
    return 1;
}

int CBenchmark::Refuse(Refusal refusal, bool outOfMemory) {
    m_initRefusal = std::move(refusal.full);
    m_refusalBrief = std::move(refusal.brief);
    m_initRefused = true;
    m_outOfMemory = outOfMemory;
    return -1;
}

void CBenchmark::SetPassPolicy(int warmupPasses, double minTimeSeconds) {
    m_warmupPasses = std::max(warmupPasses, 0);
    m_minTimeNs = minTimeSeconds > 0 ? static_cast<long long>(std::min(minTimeSeconds, 1e9) * 1e9) : 0;
}

size_t CBenchmark::EvictionBytes() {
    long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
    if (llc <= 0) llc = sysconf(_SC_LEVEL2_CACHE_SIZE);
    const size_t least = size_t{16} << 20;
    return std::max(least, llc > 0 ? 2 * static_cast<size_t>(llc) : least);
}

bool CBenchmark::SetColdCaches(bool on) {
    if (!on) {
        std::vector<unsigned char>().swap(m_evict);
        return true;
    }
    try {
        m_evict.assign(EvictionBytes(), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int CBenchmark::ScanFile(const char* dataFile, bool correctness, int loops) {
    m_correctness = correctness;
    m_passNum = correctness ? 1 : std::max(loops, 0);
    // A minimum time with no loops still keeps its first pass's list.
    m_keepList = m_passNum > 0 || (!correctness && m_minTimeNs > 0);
    m_recordLost = false;
    m_chunkIndex = 0;
    m_shuffleState = m_seed;
    if (m_exactDataFile != (dataFile != nullptr ? dataFile : "")) {
        m_exactDataFile = dataFile != nullptr ? dataFile : "";
        m_exactByChunk.clear();
    }
    m_chunkStart = 0;
    m_scanError.clear();
    m_outOfMemory = false;
    if (dataFile == nullptr) return ScanFailed("no data file given");
    // A device never ends and a FIFO blocks the open: only files are scanned.
    const std::string problem = CTool::FileReadProblem(dataFile);
    if (!problem.empty()) return ScanFailed(std::string(dataFile) + ": " + problem);
    // Room before each chunk for the bytes the entries carry over from the
    // chunk before.
    int carry = 0;
    for (const AlgorithmEntry& e : m_entries)
        if (e.initialised) carry = std::max(carry, CarryOf(e));
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(kChunkBytes) + carry));
    if (buffer == nullptr) {
        m_outOfMemory = true;
        return ScanFailed("out of memory for the read buffer");
    }
    unsigned char* const chunk = buffer + carry;
    FILE* f = std::fopen(dataFile, "rb");
    if (f == nullptr) {
        const int e = errno;
        std::free(buffer);
        return ScanFailed(std::string(dataFile) + ": " + std::strerror(e));
    }
    // Every pass of every entry that will scan counts the whole file once;
    // passes that a minimum time adds grow the total as they come.
    std::error_code ec;
    const auto fileBytes = std::filesystem::file_size(dataFile, ec);
    m_fileBytes = ec ? 0 : static_cast<long long>(fileBytes);
    size_t scanning = 0;
    for (const AlgorithmEntry& e : m_entries) scanning += e.initialised ? 1 : 0;
    m_progress = ScanProgress();
    m_sizeKnown = !ec;
    m_progress.bytesTotal = static_cast<double>(m_fileBytes) * m_passNum * static_cast<double>(scanning);
    m_progress.passNum = m_passNum;

    int result = 1;
    try {
        m_keyTracks.assign(m_entries.size(), KeyTrack());
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    // End of file is tested before each read, so a length that is a multiple
    // of the chunk size (0 included) ends with a chunk of 0 bytes.
    int carried = 0;  // bytes of the chunk before, right before `chunk`
    while (result > 0 && !std::feof(f)) {
        // The probe's line and its brief pinning to each processor in turn,
        // once per chunk. It runs before the chunk is read so that the read
        // stands between the last migration and the first timed pass: run
        // just before that pass, it made the pass the slowest of its series.
        ProbeProcessors();
        const size_t got = std::fread(chunk, 1, kChunkBytes, f);
        if (std::ferror(f)) {
            result = ScanFailed(std::string(dataFile) + ": " + std::strerror(errno));
            break;
        }
        TouchChunk(chunk, got);
        // The empty chunk that ends a file of whole chunks is scanned empty,
        // as always: with no new byte there is no new occurrence.
        const int r = ScanChunk(chunk, static_cast<int>(got), got > 0 ? carried : 0, std::feof(f) != 0);
        if (r <= 0) {
            result = r;
            if (r < 0) {
                m_outOfMemory = true;
                ScanFailed("out of memory for the figures of a pass");
            }
            break;
        }
        // The tail of what was scanned goes before the next chunk.
        const int held = static_cast<int>(std::min<long long>(carry, static_cast<long long>(carried) + got));
        std::memmove(chunk - held, chunk + got - held, static_cast<size_t>(held));
        carried = held;
        m_chunkStart += static_cast<long long>(got);
        ++m_chunkIndex;
    }
    std::fclose(f);
    std::free(buffer);
    std::vector<KeyTrack>().swap(m_keyTracks);
    std::vector<MatchRecord>().swap(m_scratch);
    std::vector<int>().swap(m_chunkIds);
    verification::Reports().swap(m_passReports);
    if (m_recordLost) {
        m_outOfMemory = true;
        result = ScanFailed("out of memory while recording matches: the lists would be incomplete");
    }
    return result;
}

int CBenchmark::CarryOf(const AlgorithmEntry& e) const {
    const AlgorithmInfo& info = InfoOf(e.id);
    // A report of the whole text (UrlMatch) has no edge to span.
    if (info.reportAt == ReportAt::WholeText) return 0;
    long long span = 0;
    for (int len : m_keyLens) span = std::max<long long>(span, info.reportedBytes != nullptr ? info.reportedBytes(len) : len);
    return span > 1 ? static_cast<int>((span - 1 + 7) / 8 * 8) : 0;
}

int CBenchmark::ScanFailed(const std::string& why) {
    if (m_scanError.empty()) m_scanError = why;
    return -1;
}

namespace {

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

void CBenchmark::ProbeProcessors() {
    // Only the probe's line and its brief pinning remain of this call.
    if (m_platform != nullptr) {
        CCpuProbe(*m_platform).LogicalCpuNum();
    } else {
        LogicalCpuNum();
    }
}

void CBenchmark::TouchChunk(const unsigned char* chunk, size_t length) {
    // One read of every cache line, untimed, so that the first timed pass
    // meets the chunk as warm (caches, TLB) as the passes after it.
    unsigned char acc = 0;
    for (size_t k = 0; k < length; k += 64) acc ^= chunk[k];
    m_touchSink = acc;
}

// An occurrence belongs to the chunk that holds its last byte (an empty one,
// to the chunk that holds its position): one lying wholly in the carried
// bytes was counted with the chunk before.
bool CBenchmark::LiesInCarried(const AlgorithmInfo& info, int keyLength, long long position, int carried) {
    const long long span = info.reportedBytes != nullptr ? info.reportedBytes(keyLength) : keyLength;
    const long long start = info.reportAt == ReportAt::End ? position - span : position;
    return std::max(start + span - 1, start) < carried;
}

int CBenchmark::ScanChunk(unsigned char* chunk, int length, int carried, bool lastChunk) {
    if (!m_interleave) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!m_entries[i].initialised) continue;  // a matcher without a set is never scanned
            EntryChunk s;
            int r = BeginEntryChunk(i, chunk, length, carried, s);
            while (r > 0 && !s.done) r = EntryPass(s);
            if (r <= 0) return r;
            if (EndEntryChunk(s, lastChunk) < 0) return -1;
        }
        return 1;
    }
    // Interleaved: every entry's warm-up first, then round after round pass
    // k of each entry that still has one, in an order shuffled per round, so
    // that a slow spell of the machine falls on every algorithm alike.
    std::vector<EntryChunk> states;
    std::vector<size_t> order;
    try {
        states.reserve(m_entries.size());
        order.reserve(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!m_entries[i].initialised) continue;
            states.emplace_back();
            const int r = BeginEntryChunk(i, chunk, length, carried, states.back());
            if (r <= 0) return r;
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (;;) {
        order.clear();
        for (size_t k = 0; k < states.size(); ++k)
            if (!states[k].done) order.push_back(k);
        if (order.empty()) break;
        for (size_t k = order.size(); k > 1; --k) {
            // Fisher-Yates over the run's own stream (never rand(): the
            // generated files depend on its sequence).
            const size_t pick = static_cast<size_t>(Mix(m_shuffleState++) % k);
            std::swap(order[k - 1], order[pick]);
        }
        for (size_t k : order) {
            const int r = EntryPass(states[k]);
            if (r <= 0) return r;
        }
    }
    for (EntryChunk& s : states)
        if (EndEntryChunk(s, lastChunk) < 0) return -1;
    return 1;
}

int CBenchmark::BeginEntryChunk(size_t i, unsigned char* chunk, int length, int carried, EntryChunk& s) {
    AlgorithmEntry& e = m_entries[i];
    s.entry = i;
    // This entry's text: the chunk and as much of the one before as it
    // needs (all of it multiples of 8, so the whole file's alignment holds).
    const int take = std::min(carried, CarryOf(e));
    s.text = chunk - take;
    s.textLength = take + length;
    s.length = length;
    s.where = ContextOf(e, take);
    const MatchCallback record = RecorderOf(e);
    e.checked = m_verify;
    for (int w = 0; w < m_warmupPasses; ++w) {
        // Untimed passes are passes too: a stop ends them (their figures
        // are nowhere, so nothing is partial yet but the entry's).
        if (StopRaised()) return 0;
        ScanContext ctx = s.where;
        e.matcher->Scan(s.text, s.textLength, record, &ctx);
        s.warmupReports = static_cast<long long>(m_scratch.size());
        m_scratch.clear();
    }
    try {
        if (m_verify) s.want = ChunkExpectation(e.id, s.text, s.textLength, take);
    } catch (const std::exception&) {
        return -1;
    }
    // The first chunk decides how many passes the minimum time needs,
    // judging the whole file by this chunk's share of it; the others
    // make as many.
    s.decide = m_chunkIndex == 0 && !m_correctness && m_minTimeNs > 0;
    s.share = length > 0 && m_fileBytes > length ? static_cast<double>(m_fileBytes) / length : 1.0;
    return 1;
}

int CBenchmark::EntryPass(EntryChunk& s) {
    AlgorithmEntry& e = m_entries[s.entry];
    const size_t j = s.nextPass;
    if (j >= e.scanNs.size()) {
        // A pass's figures exist once the pass does: a large loop
        // count costs nothing up front.
        const bool asked = j < static_cast<size_t>(m_passNum);
        if (!asked) {
            if (!s.decide || j >= static_cast<size_t>(kMaxPasses) ||
                static_cast<double>(s.measuredNs) * s.share >= static_cast<double>(m_minTimeNs)) {
                s.done = true;
                return 1;
            }
            // Stopped before the minimum was reached: the figures are partial.
            if (StopRaised()) return 0;
        }
        try {
            e.scanTimes.push_back(0.0);
            e.scanNs.push_back(0);
            e.passSummaries.emplace_back();
            if (m_verify) e.passChecks.emplace_back();
            if (j == 0 && m_keepList && e.matches.empty()) e.matches.emplace_back();
        } catch (const std::exception&) {
            return -1;
        }
        if (!asked) {
            m_progress.bytesTotal += static_cast<double>(m_fileBytes);
            m_progress.passNum = static_cast<int>(e.scanNs.size());
        }
    }
    std::vector<MatchRecord>& list = j == 0 && !e.matches.empty() ? e.matches[0] : m_scratch;
    const size_t from = list.size();  // a kept list grows chunk by chunk
    // Room for what an earlier pass over this chunk reported (the last
    // warm-up before the first pass, the first before the others), so that
    // the list does not grow inside the timed call, its new pages written
    // once here rather than faulted in by the reports. A pass that reports
    // more grows it there as before; room that cannot be had is left to the
    // pass, which records the loss itself. Without a warm-up the first pass
    // takes the reports the chunk's expectation says an exact matcher must
    // give, never more.
    long long expected = j == 0 ? s.warmupReports : m_keyTracks[s.entry].firstFigures.count;
    if (j == 0 && expected < 0 && m_verify) expected = static_cast<long long>(s.want.want.size());
    if (expected > 0 && list.capacity() - from < static_cast<size_t>(expected)) {
        try {
            list.reserve(from + static_cast<size_t>(expected));
            list.resize(from + static_cast<size_t>(expected));
        } catch (const std::exception&) {
        }
        list.resize(from);
    }
    const long long before = e.scanNs[j];
    TimedPass(e, j, s.where, s.text, s.textLength, list);
    s.measuredNs += e.scanNs[j] - before;
    ChunkFigures figures;
    const int folded = FoldPass(s.entry, j, list, from, figures);
    if (folded > 0 && m_verify) {
        // A pass that reported what the first one did, in the same
        // order, has its tally; any other is compared in full.
        const ChunkFigures& first = m_keyTracks[s.entry].firstFigures;
        const bool same = j > 0 && figures.count == first.count && figures.sequence == first.sequence;
        try {
            figures.tally = same ? first.tally : CheckPass(s.want, list, from, s.where.base);
        } catch (const std::exception&) {
            return -1;
        }
        e.passChecks[j] += figures.tally;
        if (j == 0) m_keyTracks[s.entry].firstFigures.tally = figures.tally;
    }
    m_scratch.clear();
    if (folded < 0) return -1;
    ++s.nextPass;
    // Told and checked between passes: nothing here is timed.
    m_progress.bytesDone += s.length;
    m_progress.pass = static_cast<int>(j) + 1;
    m_progress.entry = static_cast<int>(s.entry);
    if (m_observer != nullptr) m_observer(m_progress, m_observerData);
    // A stop after the very last byte of the last pass changes nothing:
    // the scan is whole and is reported as such.
    if (StopRaised() && !(m_progress.bytesDone >= m_progress.bytesTotal && m_sizeKnown)) return 0;
    return 1;
}

int CBenchmark::EndEntryChunk(EntryChunk& s, bool lastChunk) {
    if (EndChunk(s.entry, lastChunk) < 0) return -1;
    m_entries[s.entry].bytesScanned += s.length;
    return 1;
}

void CBenchmark::TimedPass(AlgorithmEntry& e, size_t pass, const ScanContext& where, unsigned char* text, int length,
                           std::vector<MatchRecord>& list) {
    ScanContext ctx = where;
    ctx.list = &list;
    const MatchCallback record = RecorderOf(e);
    if (!m_evict.empty()) {
        // Every cache line written: the lines of the text, the matcher's
        // tables and the report list are pushed out before the clock starts.
        unsigned char* const p = m_evict.data();
        for (size_t k = 0; k < m_evict.size(); k += 64) p[k] = static_cast<unsigned char>(p[k] + 1);
        m_touchSink = p[m_evict.size() / 2];
    }
    const long long t0 = ProcessClockMs();
    const long long n0 = MonotonicClockNs();
    e.matcher->Scan(text, length, record, &ctx);
    const long long n1 = MonotonicClockNs();
    const long long t1 = ProcessClockMs();
    e.scanTimes[pass] += static_cast<double>(t1 - t0) * 0.001;
    e.scanNs[pass] += n1 - n0;
}

namespace {

// Merges the sorted, distinct ids of add into the sorted, distinct set.
void MergeIds(std::vector<int>& set, const std::vector<int>& add) {
    const size_t had = set.size();
    set.insert(set.end(), add.begin(), add.end());
    std::inplace_merge(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(had), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
}

}  // namespace

int CBenchmark::FoldPass(size_t entry, size_t pass, const std::vector<MatchRecord>& list, size_t from,
                         ChunkFigures& figures) {
    PassSummary& s = m_entries[entry].passSummaries[pass];
    KeyTrack& track = m_keyTracks[entry];
    figures.count = static_cast<long long>(list.size() - from);
    for (size_t k = from; k < list.size(); ++k) {
        const MatchRecord& r = list[k];
        const std::uint64_t h = Mix(Mix(static_cast<std::uint64_t>(r.position)) ^ static_cast<std::uint32_t>(r.keyId));
        figures.digest += h;
        figures.sequence = Mix(figures.sequence ^ h);
    }
    s.reports += figures.count;
    s.digest += figures.digest;
    s.sequence = Mix(s.sequence ^ figures.sequence ^ static_cast<std::uint64_t>(figures.count));
    // The key ids of a pass that reported the multiset the first pass did
    // are the first pass's: only the first pass and a pass that differs
    // gather their own.
    const bool first = pass == 0;
    auto own = track.own.find(pass);
    const bool differs = !first && own == track.own.end() &&
                         (figures.count != track.firstFigures.count || figures.digest != track.firstFigures.digest);
    if (first) track.firstFigures = figures;
    if (!first && own == track.own.end() && !differs) return 1;
    try {
        m_chunkIds.clear();
        m_chunkIds.reserve(list.size() - from);
        for (size_t k = from; k < list.size(); ++k) m_chunkIds.push_back(list[k].keyId);
        std::sort(m_chunkIds.begin(), m_chunkIds.end());
        m_chunkIds.erase(std::unique(m_chunkIds.begin(), m_chunkIds.end()), m_chunkIds.end());
        if (first) {
            track.firstChunk = m_chunkIds;
        } else if (differs) {
            // Up to this chunk it reported what the first pass did.
            std::vector<int> ids = track.first;
            MergeIds(ids, m_chunkIds);
            track.own.emplace(pass, std::move(ids));
        } else {
            MergeIds(own->second, m_chunkIds);
        }
    } catch (const std::bad_alloc&) {
        m_recordLost = true;
        return -1;
    }
    return 1;
}

int CBenchmark::EndChunk(size_t entry, bool lastChunk) {
    KeyTrack& track = m_keyTracks[entry];
    try {
        MergeIds(track.first, track.firstChunk);
    } catch (const std::bad_alloc&) {
        m_recordLost = true;
        return -1;
    }
    std::vector<int>().swap(track.firstChunk);
    track.firstFigures = ChunkFigures();
    if (!lastChunk) return 1;
    for (size_t j = 0; j < m_entries[entry].passSummaries.size(); ++j) {
        auto own = track.own.find(j);
        m_entries[entry].passSummaries[j].distinctKeys =
            static_cast<int>(own != track.own.end() ? own->second.size() : track.first.size());
    }
    track = KeyTrack();
    return 1;
}

verification::Expectation CBenchmark::ChunkExpectation(AlgorithmId id, const unsigned char* text, int length,
                                                        int carried) {
    if (!m_referenceBuilt) {
        m_reference.Build(m_keyBytes);
        m_referenceBuilt = true;
    }
    // Entries that take along different amounts of the chunk before scan
    // different texts: each text's occurrences are found once per test.
    const std::pair<int, int> at{m_chunkIndex, carried};
    auto found = m_exactByChunk.find(at);
    if (found == m_exactByChunk.end())
        found = m_exactByChunk.emplace(at, m_reference.Find(text, static_cast<size_t>(length))).first;
    verification::Expectation want =
        verification::Expect(id, m_keyBytes, text, static_cast<size_t>(length), found->second);
    if (carried > 0) {
        // What RecordMatch leaves to the chunk before is not expected here.
        const AlgorithmInfo& info = InfoOf(id);
        auto before = [&](const verification::Report& r) {
            return r.index >= 0 && static_cast<size_t>(r.index) < m_keyLens.size() &&
                   LiesInCarried(info, m_keyLens[static_cast<size_t>(r.index)], r.pos, carried);
        };
        std::erase_if(want.want, before);
        std::erase_if(want.allowed, before);
    }
    verification::MapKeys(want, m_keyIds);
    return want;
}

verification::Tally CBenchmark::CheckPass(const verification::Expectation& want, const std::vector<MatchRecord>& list,
                                          size_t from, long long base) {
    m_passReports.clear();
    m_passReports.reserve(list.size() - from);
    // Positions in the scanned text, as the expectation has them.
    for (size_t k = from; k < list.size(); ++k)
        m_passReports.push_back({list[k].keyId, static_cast<int>(list[k].position - base)});
    return verification::Compare(want, m_passReports);
}

CBenchmark::ScanContext CBenchmark::ContextOf(const AlgorithmEntry& e, int carried) {
    ScanContext c{this, &m_scratch, m_chunkStart - carried, carried, &InfoOf(e.id)};
    // A span is never negative: a report's last byte lies at or past its
    // position, or at position - 1 when it reports the end.
    if (carried > 0) c.carriedBound = carried + (c.info->reportAt == ReportAt::End ? 1 : 0);
    return c;
}

MatchCallback CBenchmark::RecorderOf(const AlgorithmEntry& e) {
    return InfoOf(e.id).threadedReports ? &CBenchmark::RecordMatch : &CBenchmark::RecordMatchAlone;
}

inline void CBenchmark::Record(int patternIndex, int position, ScanContext& ctx) {
    const CBenchmark* self = ctx.runner;
    std::vector<MatchRecord>& list = *ctx.list;
    if (static_cast<unsigned>(patternIndex) < self->m_keyIds.size() && position >= ctx.carriedBound &&
        !self->m_recordLost && list.size() < list.capacity()) {
        // Said again in the terms push_back tests, so that its growth (and
        // the frame it needs) is left out of this path.
        if (list.size() == list.capacity()) __builtin_unreachable();
        list.push_back(MatchRecord{ctx.base + position, self->m_keyIds[static_cast<size_t>(patternIndex)]});
        return;
    }
    RecordRare(patternIndex, position, ctx);
}

void CBenchmark::RecordRare(int patternIndex, int position, ScanContext& ctx) {
    CBenchmark* self = ctx.runner;
    const bool known = patternIndex >= 0 && static_cast<size_t>(patternIndex) < self->m_keyIds.size();
    const int keyId = known ? self->m_keyIds[static_cast<size_t>(patternIndex)] : -1;
    if (position < ctx.carriedBound && known &&
        LiesInCarried(*ctx.info, self->m_keyLens[static_cast<size_t>(patternIndex)], position, ctx.carried))
        return;
    // Once a record is lost the scan's lists are incomplete anyway: the rest
    // are not tried (a failing allocation a report would take minutes).
    if (self->m_recordLost) return;
    try {
        ctx.list->push_back(MatchRecord{ctx.base + position, keyId});
    } catch (const std::bad_alloc&) {
        self->m_recordLost = true;  // reported by ScanFile, never thrown into the matcher
    }
}

int CBenchmark::RecordMatch(int patternIndex, int position, void* userData) {
    std::lock_guard<std::mutex> guard(MatchLock());
    Record(patternIndex, position, *static_cast<ScanContext*>(userData));
    return 1;
}

int CBenchmark::RecordMatchAlone(int patternIndex, int position, void* userData) {
    Record(patternIndex, position, *static_cast<ScanContext*>(userData));
    return 1;
}

int CBenchmark::VisitEntry(AlgorithmId id, EntryVisitor fn, void* userData) {
    for (const AlgorithmEntry& e : m_entries) {
        if (e.id == id) {
            if (fn != nullptr) fn(e, userData);
            return 1;
        }
    }
    return 0;
}

std::string CBenchmark::ResultFileName(const AlgorithmEntry& entry) const {
    char tail[48];
    std::snprintf(tail, sizeof tail, "_%d_%d.txt", m_alphabetSize, m_minKeyLen);
    return m_resultDir + "/" + (m_correctness ? "gn_" : "xn_") + entry.name + tail;
}

int CBenchmark::WriteResults() {
    int result = 1;
    for (AlgorithmEntry& e : m_entries)
        if (WriteEntry(e) < 0) result = -1;
    return result;
}

int CBenchmark::WriteResult(AlgorithmId id) {
    for (AlgorithmEntry& e : m_entries)
        if (e.id == id) return WriteEntry(e);
    return 1;
}

void CBenchmark::RemoveEntry(AlgorithmId id) {
    for (size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i].id == id) {
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

int CBenchmark::WriteEntry(AlgorithmEntry& e) {
    int result = 1;
    {
        const std::string path = ResultFileName(e);
        CAtomicFile file;
        if (!file.Open(path)) {
            m_errors.push_back(file.Error());
            return -1;
        }
        FILE* f = file.Stream();
        if (m_correctness) {
            for (auto& list : e.matches) {
                std::sort(list.begin(), list.end());
                for (const MatchRecord& r : list) std::fprintf(f, "%lld\t%d\n", r.position, r.keyId);
            }
        } else {
            std::fprintf(f, "%f(ms)\n", e.initTime * 1000);
            const size_t passes = std::min(e.scanTimes.size(), e.passSummaries.size());
            for (size_t j = 0; j < passes; ++j) {
                const double t = e.scanTimes[j];
                std::fprintf(f, "%f(ms)\t\t", t * 1000);
                // A pass under one millisecond has no finite speed.
                if (t > 0)
                    std::fprintf(f, "%f(MB/s)\t\t", e.bytesScanned / t / 1048576);
                else
                    std::fputs("inf(MB/s)\t\t", f);
                const PassSummary& p = e.passSummaries[j];
                std::fprintf(f, "%d\t\t%d\n", p.distinctKeys, static_cast<int>(p.reports));
            }
        }
        if (!file.Commit()) {
            m_errors.push_back(file.Error());
            result = -1;
        }
    }
    return result;
}

int CBenchmark::ClearEntries() {
    m_entries.clear();
    FreeKeys();
    return 1;
}
