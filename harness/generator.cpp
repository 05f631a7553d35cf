/*
 * Makes the keywords and the data that a benchmark searches, as files or in memory. The generators
 * push bytes through a ByteSink, mostly via BlockWriter, so one routine serves a temporary file
 * and a string alike. Keywords come first; the data are then built from the parsed keyword
 * records, with copies inserted among random bytes, or as text or a flood of one byte. Both steps
 * draw from one shared CrtRand stream, so the order and number of draws decide the output. Random
 * keywords also need the two-byte character table loaded beforehand.
 */
#include "harness/generator.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>

#include "harness/bench_params.h"
#include "harness/word_list.h"
#include "util/atomic_file.h"
#include "util/crt_rand.h"
#include "util/drive_paths.h"
#include "util/tool.h"

namespace {

// rand x rand: two draws, one after the other, multiplied (fits 31 bits).
long long RandProduct() {
    // Separate statements fix which draw comes first. Each draw is at most 32767, so the product
    // stays below 2^30.
    const long long a = CrtRand();
    const long long b = CrtRand();
    return a * b;
}

// lo, plus a draw from [0, hi - lo] when the range is not reversed.
long long DrawLength(int lo, int hi) {
    // For lo 3 and hi 5 the remainder is taken modulo 3, giving 3, 4 or 5. A reversed range
    // returns lo and uses no draws, so it also changes what later calls get from the stream. The
    // sum is long long so that hi - lo cannot overflow an int.
    long long l = lo;
    if (hi >= lo) l += RandProduct() % (static_cast<long long>(hi) - lo + 1);
    return l;
}

// The map of an alphabet below 256: byte b becomes map[b]. Null for 256 (or
// anything outside 2..255), so that the full alphabet runs no map at all.
struct AlphabetMap {
    unsigned char to[256];
    unsigned char next[256];  // a mapped byte's successor within the alphabet
};

// For n = 4 the alphabet is A, C, G, T: byte 6 becomes order[2], G, and the successors run A, C,
// G, T and back to A. The map is not the identity on its own alphabet (A is 65, and 65 % 4 = 1
// gives C), so bytes must go through it exactly once.
std::unique_ptr<AlphabetMap> MapOf(int n) {
    if (n < 2 || n >= kFullAlphabet) return nullptr;
    auto m = std::make_unique<AlphabetMap>();
    const unsigned char* order = AlphabetOrder();
    for (int b = 0; b < 256; ++b) {
        m->to[b] = order[b % n];
        m->next[b] = m->to[b];  // outside the alphabet: its map differs from it
    }
    // This runs after the loop above because it overwrites the entries of the alphabet's own
    // bytes. With n at least 2 a successor differs from its byte, which the near misses rely on.
    for (int i = 0; i < n; ++i) m->next[order[i]] = order[(i + 1) % n];
    return m;
}

void MapBytes(const AlphabetMap* map, char* bytes, size_t n) {
    if (map == nullptr) return;
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(map->to[static_cast<unsigned char>(bytes[i])]);
}

// A sink that maps what goes through it into an alphabet.
ByteSink MappedSink(const AlphabetMap* map, const ByteSink& sink) {
    // The returned sink refers to map and sink without owning them, so both must outlive it. Bytes
    // arrive as const, hence the copy into a buffer that is kept between calls.
    if (map == nullptr) return sink;
    return [map, &sink, buffer = std::string()](const char* bytes, size_t n) mutable {
        buffer.assign(bytes, n);
        MapBytes(map, buffer.data(), n);
        return sink(buffer.data(), n);
    };
}

// Gathers bytes into blocks for a sink; after a failed write it takes nothing
// more.
class BlockWriter {
public:
    // The map applies to Random alone; Put and Fill pass their bytes through unchanged, as
    // keywords handed to them are already in the alphabet. There is no flush on destruction: the
    // owner must call Flush after the last byte or the tail of the output is lost.
    explicit BlockWriter(const ByteSink& sink, const AlphabetMap* map = nullptr) : m_sink(sink), m_map(map) {
        m_block.reserve(kBlock);
    }
    bool Put(const char* bytes, size_t n) {
        while (m_ok && n > 0) {
            // A full block is flushed at once, so room is at least 1 here and each pass makes
            // progress. Input larger than a block is split over several.
            const size_t room = kBlock - m_block.size();
            const size_t take = n < room ? n : room;
            m_block.append(bytes, take);
            bytes += take;
            n -= take;
            if (m_block.size() == kBlock) Flush();
        }
        return m_ok;
    }
    bool Put(const std::string& s) { return Put(s.data(), s.size()); }
    // count bytes of one value.
    bool Fill(char byte, long long count) {
        while (m_ok && count > 0) {
            const size_t room = kBlock - m_block.size();
            const size_t take = count < static_cast<long long>(room) ? static_cast<size_t>(count) : room;
            m_block.append(take, byte);
            count -= static_cast<long long>(take);
            if (m_block.size() == kBlock) Flush();
        }
        return m_ok;
    }
    // count random bytes (rand mod 256) from a private walk of the stream.
    bool Random(uint32_t& state, long long count) {
        // The caller's state moves on by one draw per byte, so successive calls continue the same
        // walk. Splitting a run of bytes over several calls gives the same bytes as one call.
        while (m_ok && count > 0) {
            const size_t room = kBlock - m_block.size();
            const size_t take = count < static_cast<long long>(room) ? static_cast<size_t>(count) : room;
            const size_t at = m_block.size();
            m_block.resize(at + take);
            char* out = m_block.data() + at;
            if (m_map == nullptr)
                for (size_t i = 0; i < take; ++i) out[i] = static_cast<char>(CrtRandNext(state) % 256);
            else
                for (size_t i = 0; i < take; ++i) out[i] = static_cast<char>(m_map->to[CrtRandNext(state) % 256]);
            count -= static_cast<long long>(take);
            if (m_block.size() == kBlock) Flush();
        }
        return m_ok;
    }
    bool Flush() {
        // An empty block does not reach the sink, so a final Flush after an exact multiple of the
        // block size is harmless. The block is cleared after a failure too, and m_ok then stays
        // false for good.
        if (m_ok && !m_block.empty()) m_ok = m_sink(m_block.data(), m_block.size());
        m_block.clear();
        return m_ok;
    }

private:
    static constexpr size_t kBlock = 1 << 20;
    // Held by reference: the sink must live as long as the writer.
    const ByteSink& m_sink;
    const AlphabetMap* m_map;
    std::string m_block;
    bool m_ok = true;
};

// Writes what a generator produces to path, through a temporary file renamed
// when complete, so an interrupt never leaves a cut file: 1, or -1 with
// *error set to "PATH: cause" when the file cannot be created, a write fails
// or the generator fails (failure names what it could not do).
int WriteStream(const char* path, const std::function<int(const ByteSink&)>& generate, std::string* error,
                const char* failure = "the generator failed") {
    std::string ignored;
    // Lets the rest of the function set *error without testing for null each time.
    if (error == nullptr) error = &ignored;
    if (path == nullptr) {
        *error = "no file name given";
        return -1;
    }
    CAtomicFile file;
    if (!file.Open(path)) {
        *error = file.Error();
        return -1;
    }
    // Returning the result of Write lets a full disk stop the generator at its next block rather
    // than after all the output.
    const ByteSink sink = [&file](const char* bytes, size_t n) { return file.Write(std::string_view(bytes, n)); };
    if (generate(sink) < 0) {
        // A failed write stopped the generator: its cause is the one to tell.
        *error = file.Error().empty() ? std::string(path) + ": " + failure : file.Error();
        file.Abandon();
        return -1;
    }
    if (!file.Commit()) {
        *error = file.Error();
        return -1;
    }
    return 1;
}

// Holds a reference, so the string must outlive the sink. Running out of memory shows as an
// exception from append, which the generators turn into -1.
ByteSink StringSink(std::string& out) {
    return [&out](const char* bytes, size_t n) {
        out.append(bytes, n);
        return true;
    };
}

// 30 uniform bits from two draws.
long long Draw30(uint32_t& state) {
    // The high half is drawn in its own statement, because the order in which the two operands of
    // | are evaluated is not fixed.
    const long long hi = CrtRandNext(state);
    return (hi << 15) | CrtRandNext(state);
}

// The Zipf law over the word list: cumulative integer weights, so that every
// machine draws the same words (the total stays below 2^30).
const std::vector<long long>& ZipfCumulative() {
    // The word at rank r weighs 100000000 / r, rounded down, so the sums begin 100000000,
    // 150000000, 183333333. Built at the first call and shared from then on.
    static const std::vector<long long> cumulative = [] {
        std::vector<long long> c;
        long long total = 0;
        for (int r = 1; r <= EnglishWordCount(); ++r) {
            total += 100000000LL / r;
            c.push_back(total);
        }
        return c;
    }();
    return cumulative;
}

int ZipfWord(uint32_t& state) {
    const std::vector<long long>& c = ZipfCumulative();
    // u is below the last sum, so upper_bound finds an entry for a non-empty list. A u of 99999999
    // gives word 0, while 100000000 gives word 1, since the search wants the first sum strictly
    // greater than u.
    const long long u = Draw30(state) % c.back();
    return static_cast<int>(std::upper_bound(c.begin(), c.end(), u) - c.begin());
}

}  // namespace

// A permutation of all 256 byte values, whose first n entries are the alphabet of size n: 4 gives
// the DNA letters and 20 the one-letter codes of the standard amino acids. The other bytes follow
// in ascending order. The pointer stays valid until the program ends, and changing the order
// changes all mapped output.
const unsigned char* AlphabetOrder() {
    static const std::array<unsigned char, 256> order = [] {
        std::array<unsigned char, 256> o{};
        const char* first = "ACGTDEFHIKLMNPQRSVWY";
        bool taken[256] = {};
        size_t k = 0;
        for (const char* c = first; *c != '\0'; ++c) {
            o[k++] = static_cast<unsigned char>(*c);
            taken[static_cast<unsigned char>(*c)] = true;
        }
        for (int b = 0; b < 256; ++b)
            if (!taken[b]) o[k++] = static_cast<unsigned char>(b);
        return o;
    }();
    return order.data();
}

// Returns -1 so that a caller can record the cause and leave in one statement.
int CDataGenerator::Fail(const std::string& error) {
    m_error = error;
    return -1;
}

// Replaces the table and also fills the letters that GenKeyword draws from, so it has to run
// before any random keyword is made. An entry followed by CR and LF takes four bytes, one followed
// by LF alone takes three.
void CDataGenerator::SetGBTable(const std::string& bytes) {
    m_gbTable.clear();
    size_t k = 0;
    const size_t n = bytes.size();
    while (k < n) {
        // Two bytes make an entry (a short read at the end adds nothing), then
        // one line-end byte, and one more when that was a carriage return.
        if (k + 2 <= n) m_gbTable.push_back(GBEntry{static_cast<unsigned char>(bytes[k]),
                                                     static_cast<unsigned char>(bytes[k + 1])});
        k += 2;
        if (k < n && bytes[k++] == '\r') ++k;
    }
    for (int i = 0; i < 26; ++i) {
        m_letterTable[i] = static_cast<char>('A' + i);
        m_letterTable[26 + i] = static_cast<char>('a' + i);
    }
}

int CDataGenerator::ReadGBTable(const char* path) {
    // Cleared before anything can fail, so a failed read leaves an empty table, which GenKeyword
    // and GenerateKeys refuse, and not the entries of an earlier file.
    m_gbTable.clear();
    if (path == nullptr) return -1;
    std::string bytes;
    if (CTool::ReadWholeFile(path, kMaxGBTableBytes, bytes, &m_error) < 0) return -1;
    try {
        SetGBTable(bytes);
    } catch (const std::bad_alloc&) {
        m_gbTable.clear();
        m_error = std::string(path) + ": out of memory";
        return -1;
    }
    std::printf("GBTable size: %d\n", static_cast<int>(m_gbTable.size()));
    return 1;
}

// Builds the keyword in steps of two draws: the first picks a table character, a letter or any
// byte value, the second picks which one. Returns null for a negative length, an empty table or no
// memory; length 0 gives a valid buffer. The caller owns the result and frees it with
// CTool::BuffFree.
unsigned char* CDataGenerator::GenKeyword(int length) {
    if (length < 0 || m_gbTable.empty()) return nullptr;
    // The extra byte also gives room to a two-byte character begun at the last position: its
    // second byte lands at key[length], outside the keyword. The buffer is therefore not sure to
    // end in zero, and callers must go by the length.
    auto* key = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
    if (key == nullptr) return nullptr;
    const int entries = static_cast<int>(m_gbTable.size());
    for (int i = 0; i < length;) {
        const int r = CrtRand();
        switch (r % 3) {
            case 0: {
                const GBEntry& e = m_gbTable[CrtRand() % entries];
                key[i] = e.second;  // the table's bytes go in reverse order
                key[i + 1] = e.first;
                i += 2;
                break;
            }
            case 1:
                key[i++] = static_cast<unsigned char>(m_letterTable[CrtRand() % 52]);
                break;
            default:
                key[i++] = static_cast<unsigned char>(CrtRand() % 256);
                break;
        }
    }
    return key;
}

// Writes one record per keyword: index, tab, length, tab, the bytes, line end, as in "0", "3",
// "abc". The length is needed because a random keyword may itself hold tabs, line ends or zero
// bytes. Returns 1, or -1 on an empty table, a bad length, no memory or a failed write; a count of
// 0 or less writes nothing and succeeds.
int CDataGenerator::GenerateKeys(int count, int lenMin, int lenMax, int freqLenMin, int freqLenMax,
                                 double freqRatio, const ByteSink& sink) {
    if (m_gbTable.empty()) return -1;
    try {
        const std::unique_ptr<AlphabetMap> map = MapOf(m_alphabet);
        BlockWriter out(sink);
        char head[32];
        for (int i = 0; i < count; ++i) {
            // u runs from 0 to 1, and freqRatio is the share of keywords whose length comes from
            // the second range. A ratio of 0 leaves that range unused.
            const double u = static_cast<double>(CrtRand()) / 32767.0;
            const long long len = u < freqRatio ? DrawLength(freqLenMin, freqLenMax) : DrawLength(lenMin, lenMax);
            // A two-byte character begun at the last position takes GenKeyword's index to length +
            // 1, which must still fit an int.
            if (len < 0 || len > INT_MAX - 1) return -1;
            const int l = static_cast<int>(len);
            unsigned char* key = GenKeyword(l);
            if (key == nullptr) return -1;
            // Mapping the finished bytes, not the draws, keeps the stream and the keyword lengths
            // the same for every alphabet.
            MapBytes(map.get(), reinterpret_cast<char*>(key), static_cast<size_t>(l));
            const int h = std::snprintf(head, sizeof head, "%d\t%d\t", i, l);
            bool ok = false;
            try {
                ok = out.Put(head, static_cast<size_t>(h)) &&
                     out.Put(reinterpret_cast<const char*>(key), static_cast<size_t>(l)) && out.Put("\n", 1);
            } catch (...) {
                // The key is a raw allocation, so it must be freed before the exception goes on to
                // the outer handler, which turns it into -1.
                CTool::BuffFree(key);
                throw;
            }
            CTool::BuffFree(key);
            if (!ok) return -1;
        }
        if (!out.Flush()) return -1;
    } catch (const std::exception&) {
        return -1;
    }
    return 1;
}

int CDataGenerator::GenerateKeysToBuffer(int count, int lenMin, int lenMax, int freqLenMin, int freqLenMax,
                                         double freqRatio, std::string& out) {
    out.clear();
    const int r = GenerateKeys(count, lenMin, lenMax, freqLenMin, freqLenMax, freqRatio, StringSink(out));
    // On failure the buffer is emptied, so that a caller cannot take a partial list for a complete
    // one.
    if (r < 0) out.clear();
    return r;
}

// Shared checks before random keywords are written to a file. They run before the output is
// opened, so a missing table or a bad range leaves an existing keyword file alone.
int CDataGenerator::LoadTableFor(const char* keyPath, int lenMin, int freqLenMin, double freqRatio) {
    const std::string table = GBTablePath();
    if (keyPath == nullptr) return Fail("no keyword file name given");
    if (ReadGBTable(table.c_str()) < 0) return Fail(m_error.empty() ? table + ": cannot be read" : m_error);
    if (m_gbTable.empty()) return Fail(table + ": the character table holds no two-byte character");
    // Lengths are drawn from these ranges (a reversed range gives its lower
    // end): a negative one cannot be a keyword's length.
    if ((freqRatio > 0 && freqLenMin < 0) || (freqRatio < 1 && lenMin < 0))
        return Fail(std::string(keyPath) + ": a keyword length range starts below 0");
    return 1;
}

int CDataGenerator::GenKeyFile(const char* path, int count, int lenMin, int lenMax, int freqLenMin, int freqLenMax,
                               double freqRatio) {
    m_error.clear();
    if (LoadTableFor(path, lenMin, freqLenMin, freqRatio) < 0) return -1;
    return WriteStream(
        path,
        [&](const ByteSink& sink) { return GenerateKeys(count, lenMin, lenMax, freqLenMin, freqLenMax, freqRatio, sink); },
        &m_error, "not enough memory for the keywords");
}

// Flood and text data are exactly dataBytes long. In the other modes dataBytes counts the random
// bytes, and keyword copies are inserted between them, so the output grows by the length of the
// copies. Text ignores keys and hitRatio; the flood uses keys but not the ratio.
int CDataGenerator::GenerateData(const std::vector<KeyRecord>& keys, long long dataBytes, double hitRatio,
                                 DataMode mode, const ByteSink& sink, int alphabet) {
    if (dataBytes < 0) return -1;
    try {
        const std::unique_ptr<AlphabetMap> map = MapOf(alphabet);
        if (mode == DataMode::kText) return GenerateTextData(dataBytes, MappedSink(map.get(), sink));
        BlockWriter out(sink, map.get());
        if (mode == DataMode::kFlood) {
            // The flood repeats the first byte of the shortest non-empty keyword, the earliest one
            // on a tie. Without such a keyword it is all zero bytes.
            const KeyRecord* shortest = nullptr;
            for (const KeyRecord& k : keys)
                if (k.length > 0 && (shortest == nullptr || k.length < shortest->length)) shortest = &k;
            const char byte = shortest != nullptr ? shortest->bytes[0] : '\0';
            return out.Fill(byte, dataBytes) && out.Flush() ? 1 : -1;
        }
        // The random bytes are drawn before the insertion points, but the
        // points must be known before the first byte goes out: jump over the
        // bytes' draws, draw the points, then walk the bytes from the saved
        // state. The shared stream ends where drawing them in order would.
        const uint32_t bytesStart = CrtRandState();
        // One draw per random byte, so jumping dataBytes draws lands where the insertion points
        // begin.
        const uint32_t bytesEnd = CrtRandJump(bytesStart, static_cast<uint64_t>(dataBytes));
        if (mode == DataMode::kNoHits) {
            uint32_t s = bytesStart;
            const bool ok = out.Random(s, dataBytes) && out.Flush();
            // Random walked a private copy of the state, so the shared stream has to be moved past
            // those draws by hand.
            CrtRandReset(bytesEnd);
            return ok ? 1 : -1;
        }

        const long long n = static_cast<long long>(keys.size());
        const double want = static_cast<double>(n) * hitRatio;
        // More copies than an int counts is no test anyone can run.
        if (!(want < static_cast<double>(INT_MAX) + 1.0)) return -1;
        // The fraction is dropped: 4 keywords at a ratio of 2.5 give 10 copies. No keywords, or a
        // product below 1, gives none.
        const long long copies = n > 0 && want >= 1.0 ? static_cast<long long>(want) : 0;

        // (insertion point, keyword); equal points keep their drawing order.
        std::vector<std::pair<long long, int>> plan;
        plan.reserve(static_cast<size_t>(copies));
        CrtRandReset(bytesEnd);
        // The modulus is dataBytes + 1 because a copy may also go after the last random byte.
        // Keywords are taken in turn: 10 copies of 4 keywords use numbers 0 to 3 twice, then 0 and
        // 1.
        for (long long j = 0; j < copies; ++j) plan.emplace_back(RandProduct() % (dataBytes + 1), static_cast<int>(j % n));
        const uint32_t end = CrtRandState();
        std::stable_sort(plan.begin(), plan.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

        // Second walk, now for real. With 10 random bytes and points 3 and 7 the output is 3
        // random bytes, a copy, 4 random bytes, a copy, 3 random bytes. The points must be sorted,
        // or p - at would turn negative and bytes would be skipped.
        uint32_t s = bytesStart;
        long long at = 0;
        bool ok = true;
        for (const auto& [p, k] : plan) {
            const std::string& bytes = keys[static_cast<size_t>(k)].bytes;
            ok = ok && out.Random(s, p - at);
            // A near miss is the whole keyword with its last byte changed. Without a map the
            // lowest bit is flipped; with one the successor is taken, so the wrong byte stays
            // within the alphabet, for example T becomes A in the alphabet of 4.
            if (mode == DataMode::kNearMisses && !bytes.empty()) {
                ok = ok && out.Put(bytes.data(), bytes.size() - 1);
                const unsigned char back = static_cast<unsigned char>(bytes.back());
                const char last = static_cast<char>(map != nullptr ? map->next[back] : back ^ 1);
                ok = ok && out.Put(&last, 1);
            } else {
                ok = ok && out.Put(bytes);
            }
            at = p;
        }
        ok = ok && out.Random(s, dataBytes - at) && out.Flush();
        // Leaves the shared stream after the insertion points, where the planning ended, whatever
        // the private walk did.
        CrtRandReset(end);
        return ok ? 1 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

int CDataGenerator::GenerateDataToBuffer(const std::vector<KeyRecord>& keys, long long dataBytes, double hitRatio,
                                         std::string& out, DataMode mode, int alphabet) {
    out.clear();
    const int r = GenerateData(keys, dataBytes, hitRatio, mode, StringSink(out), alphabet);
    if (r < 0) out.clear();
    return r;
}

int CDataGenerator::GenDataFile(const char* keyPath, const char* dataPath, long long dataBytes, double hitRatio,
                                DataMode mode) {
    m_error.clear();
    std::vector<KeyRecord> keys;
    if (keyPath == nullptr || dataPath == nullptr) return Fail("no keyword or data file name given");
    if (ReadKeyFile(keyPath, keys) < 0) {
        const std::string cause = CTool::FileReadProblem(keyPath);
        return Fail(std::string(keyPath) + ": " + (cause.empty() ? "cannot be read" : cause));
    }
    return WriteStream(
        dataPath, [&](const ByteSink& sink) { return GenerateData(keys, dataBytes, hitRatio, mode, sink); },
        &m_error, "not enough memory to plan the keyword copies");
}

// Makes the keyword file and the data file as a pair: 1 when both are in place, 0 when stopped, -1
// with the cause in m_error. m_failedOnKeys tells which of the two files a failure belongs to, so
// it is switched as the work passes from one to the other. Ratios arrive as percentages.
int CDataGenerator::GenFiles(const BenchParams& p, const std::string& keyPath, const std::string& dataPath,
                             const std::atomic<bool>* stop) {
    m_error.clear();
    m_failedOnKeys = true;
    // Relaxed order is enough, since the flag guards no other data. The sinks poll it, so a stop
    // takes effect at the next block, not at the next byte.
    auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
    const bool text = p.m_dataMode == DataMode::kText;
    const double freqRatio = p.m_freqRatio * 0.01;
    if (!text && LoadTableFor(keyPath.c_str(), p.m_keyLenMin, p.m_freqLenMin, freqRatio) < 0) return -1;

    // A failed or stopped write abandons both temporaries (their
    // destructors): the old pair stays.
    CAtomicFile keys;
    if (!keys.Open(keyPath)) return Fail(keys.Error());
    const ByteSink keySink = [&](const char* bytes, size_t n) {
        return !stopped() && keys.Write(std::string_view(bytes, n));
    };
    SetAlphabet(p.m_alphabet);
    const int made = text ? GenerateTextKeys(p.m_keyNum, p.m_keyLenMin, p.m_keyLenMax, keySink, p.m_alphabet)
                          : GenerateKeys(p.m_keyNum, p.m_keyLenMin, p.m_keyLenMax, p.m_freqLenMin, p.m_freqLenMax,
                                         freqRatio, keySink);
    // Tested before the result, because a stopped sink makes the generator return -1 just as a
    // failed write does, and a stop must not be reported as an error.
    if (stopped()) return 0;
    if (made < 0) {
        const char* why = text ? "the word list holds too few distinct keywords of these lengths"
                               : "not enough memory for the keywords";
        return Fail(keys.Error().empty() ? keyPath + ": " + why : keys.Error());
    }
    // The keywords must be complete on disk before they are read back, but they keep their
    // temporary name until the data are ready too.
    if (!keys.Finish()) return Fail(keys.Error());

    // The data are made from the keywords just written, read back as any
    // keyword file is.
    m_failedOnKeys = false;
    std::vector<KeyRecord> records;
    if (ReadKeyFile(keys.TempPath().c_str(), records) < 0)
        return Fail(keyPath + ": the keywords just written cannot be read back");
    CAtomicFile data;
    if (!data.Open(dataPath)) return Fail(data.Error());
    const ByteSink dataSink = [&](const char* bytes, size_t n) {
        return !stopped() && data.Write(std::string_view(bytes, n));
    };
    const int filled =
        GenerateData(records, p.DataBytes(), p.m_hitRatio * 0.01, p.m_dataMode, dataSink, p.m_alphabet);
    if (stopped()) return 0;
    if (filled < 0)
        return Fail(data.Error().empty() ? dataPath + ": not enough memory to plan the keyword copies" : data.Error());
    // Both files are put in place together at the end, so that new keywords are not paired with
    // old data.
    if (!CAtomicFile::CommitPair(keys, data)) {
        m_failedOnKeys = !keys.Error().empty();
        return Fail(m_failedOnKeys ? keys.Error() : data.Error());
    }
    return 1;
}

// Joins random words with spaces until a keyword has minWords words and lenMin bytes, and rejects
// it when it is too long or already used. Ranges are corrected, not refused: lenMin is raised to 1
// and lenMax to lenMin. Returns -1 when the lengths leave too few distinct keywords.
int CDataGenerator::GenerateTextKeys(int count, int lenMin, int lenMax, const ByteSink& sink, int alphabet) {
    if (count < 0) return -1;
    if (lenMin < 1) lenMin = 1;
    if (lenMax < lenMin) lenMax = lenMin;
    const char* const* words = EnglishWords();
    const long long wordCount = EnglishWordCount();
    // Draws in a row that gave nothing new before keywords take one word
    // more: four times the list, so that a word still unused is missed with
    // a chance of about e^-4 while each new keyword costs a bounded number of
    // draws.
    const long long patience = 4 * wordCount;
    try {
        const std::unique_ptr<AlphabetMap> map = MapOf(alphabet);
        BlockWriter out(sink);
        std::unordered_set<std::string> used;
        uint32_t s = CrtRandState();
        int minWords = 1;
        long long misses = 0;
        char head[32];
        for (int i = 0; i < count;) {
            // A keyword of minWords words has at least 2 * minWords - 1 bytes.
            if (2LL * minWords - 1 > lenMax) return -1;
            std::string key = words[Draw30(s) % wordCount];
            for (int w = 1; w < minWords || static_cast<long long>(key.size()) < lenMin; ++w) {
                key += ' ';
                key += words[Draw30(s) % wordCount];
            }
            // The length is tested first, so a keyword that is too long does not enter the set.
            // Distinctness is judged on the spelling before mapping.
            if (static_cast<long long>(key.size()) > lenMax || !used.insert(key).second) {
                if (++misses >= patience) {
                    ++minWords;
                    misses = 0;
                }
                continue;
            }
            misses = 0;
            MapBytes(map.get(), key.data(), key.size());
            const int h = std::snprintf(head, sizeof head, "%d\t%d\t", i, static_cast<int>(key.size()));
            if (!out.Put(head, static_cast<size_t>(h)) || !out.Put(key) || !out.Put("\n", 1)) return -1;
            // Advances for accepted keywords alone, so the indexes in the file have no gaps.
            ++i;
        }
        CrtRandReset(s);
        return out.Flush() ? 1 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

int CDataGenerator::GenTextKeyFile(const char* path, int count, int lenMin, int lenMax, std::string* error) {
    return WriteStream(
        path, [&](const ByteSink& sink) { return GenerateTextKeys(count, lenMin, lenMax, sink); }, error,
        "the word list holds too few distinct keywords of these lengths");
}

// Writes sentences of 4 to 17 words picked by ZipfWord. The last sentence is cut so that the total
// is exactly dataBytes. The draws come from a local copy of the stream state, stored back at the
// end, so changing the number or order of draws changes all later text.
int CDataGenerator::GenerateTextData(long long dataBytes, const ByteSink& sink) {
    if (dataBytes < 0) return -1;
    const char* const* words = EnglishWords();
    try {
        BlockWriter out(sink);
        uint32_t s = CrtRandState();
        long long left = dataBytes;
        std::string sentence;
        while (left > 0) {
            sentence.clear();
            const int n = 4 + CrtRandNext(s) % 14;
            for (int w = 0; w < n; ++w) {
                const size_t at = sentence.size();
                sentence += words[ZipfWord(s)];
                // Capitalises the first word when it begins with a lower-case ASCII letter; 32 is
                // the distance between the two cases.
                if (w == 0 && sentence[at] >= 'a' && sentence[at] <= 'z') sentence[at] = static_cast<char>(sentence[at] - 32);
                if (w + 1 < n) sentence += CrtRandNext(s) % 12 == 0 ? ", " : " ";
            }
            // Out of ten values, 0 to 7 give a full stop, 8 a question mark and 9 an exclamation
            // mark.
            const int end = CrtRandNext(s) % 10;
            sentence += end < 8 ? '.' : end == 8 ? '?' : '!';
            sentence += CrtRandNext(s) % 6 == 0 ? '\n' : ' ';
            const long long take = std::min(left, static_cast<long long>(sentence.size()));
            if (!out.Put(sentence.data(), static_cast<size_t>(take))) return -1;
            left -= take;
        }
        CrtRandReset(s);
        return out.Flush() ? 1 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

// Builds the table in the layout SetGBTable reads, two bytes and a CR LF per entry. 72 lead bytes
// times 94 trail bytes, less the 5 skipped ones, make 6763 entries of 4 bytes.
std::string DefaultGBTableBytes() {
    std::string out;
    out.reserve(6763 * 4);
    for (int hi = 0xB0; hi <= 0xF7; ++hi) {
        for (int lo = 0xA1; lo <= 0xFE; ++lo) {
            if (hi == 0xD7 && lo >= 0xFA) continue;  // unassigned in GB2312
            out.push_back(static_cast<char>(hi));
            out.push_back(static_cast<char>(lo));
            out += "\r\n";
        }
    }
    return out;
}

// Returns 1 when the table was written, 0 when something already has that name, and -1 on failure.
// lstat does not follow links, so even a dangling symbolic link counts as present and is left
// alone.
int EnsureDefaultGBTable(const char* path, std::string* error) {
    if (path == nullptr) return -1;
    struct stat st {};
    if (lstat(path, &st) == 0) return 0;
    // Written whole, and placed only where no file is: one that appeared
    // meanwhile is still not touched.
    CAtomicFile f;
    if (f.Open(path) && f.Write(DefaultGBTableBytes()) && f.Commit(false)) return 1;
    // The write may have failed because another process placed the file first. That is the result
    // wanted here, so it counts as present and not as an error.
    if (lstat(path, &st) == 0) return 0;
    if (error != nullptr) *error = f.Error();
    return -1;
}

// The in-memory counterpart of GenFiles, with the built-in table in place of the one on disk. It
// does not seed the stream, so the result depends on the state the caller left as well as on the
// parameters.
int GenerateWorkload(const BenchParams& params, std::string& keyFileBytes, std::string& dataFileBytes) {
    keyFileBytes.clear();
    if (params.m_dataMode == DataMode::kText) {
        if (CDataGenerator::GenerateTextKeys(params.m_keyNum, params.m_keyLenMin, params.m_keyLenMax,
                                             StringSink(keyFileBytes), params.m_alphabet) < 0)
            return -1;
    } else {
        CDataGenerator gen;
        gen.SetGBTable(DefaultGBTableBytes());
        gen.SetAlphabet(params.m_alphabet);
        if (gen.GenerateKeysToBuffer(params.m_keyNum, params.m_keyLenMin, params.m_keyLenMax, params.m_freqLenMin,
                                     params.m_freqLenMax, params.m_freqRatio * 0.01, keyFileBytes) < 0)
            return -1;
    }
    std::vector<KeyRecord> keys;
    // The records are parsed from the generated bytes, so the data are made from what a reader of
    // the keyword file would get.
    if (ParseKeyBuffer(reinterpret_cast<const unsigned char*>(keyFileBytes.data()), keyFileBytes.size(), keys) < 0)
        return -1;
    return CDataGenerator::GenerateDataToBuffer(keys, params.DataBytes(), params.m_hitRatio * 0.01, dataFileBytes,
                                                params.m_dataMode, params.m_alphabet);
}
