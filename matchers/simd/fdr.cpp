#include "matchers/simd/fdr.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <numeric>
#include <utility>

#include "util/isa.h"

namespace {

constexpr int kOffsets = 8;  // offsets of a key the filter looks at
constexpr int kMaxBuckets = 8;
constexpr int kMinDomain = 9, kMaxDomain = 15;

// --- Build side -----------------------------------------------------------

// Relative cost of one table lookup by domain: the table outgrows the first
// level cache from 12 bits (32 KB) on. A confirm costs a hash, a compare
// and mostly a mispredicted branch.
constexpr double kLookupCost[kMaxDomain + 1] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, 1.0, 1.0, 1.15, 1.4, 1.8, 2.3};
constexpr double kConfirmCost = 30.0;

// The chance that a random start passes the bucket of `keys` keys whose
// shortest is `shortest` bytes: at each checked offset a random
// super-character is one of at most `keys` entries, or of `keys` x 2^(d-8)
// at a key's last byte, or anything past its end.
double PassRate(int keys, int shortest, int domain, int stride) {
    double q[kOffsets];
    for (int j = 0; j < kOffsets; ++j) {
        if (j + 1 < shortest) q[j] = std::min(1.0, keys / static_cast<double>(1 << domain));
        else if (j + 1 == shortest) q[j] = std::min(1.0, keys / 256.0);
        else q[j] = 1.0;
    }
    double total = 0;
    for (int r = 0; r < stride; ++r) {
        double p = 1;
        for (int j = r; j < kOffsets; j += stride) p *= q[j];
        total += p;
    }
    return total / stride;
}

struct Plan {
    int domain = kMinDomain;
    int stride = 1;
    std::vector<std::pair<int, int>> runs;  // [first, last) of the sorted keys
    double cost = 0;
};

// The best runs for (domain, stride): dynamic programming over cut points
// (every change of length, and about 64 evenly spaced ones).
Plan BestRuns(const std::vector<int>& sortedLengths, const std::vector<int>& cuts, int domain, int stride) {
    const int g = static_cast<int>(cuts.size());
    const double inf = 1e300;
    // best[b][c]: keys [0, cuts[c]) in b buckets.
    std::vector<std::vector<double>> best(kMaxBuckets + 1, std::vector<double>(static_cast<size_t>(g), inf));
    std::vector<std::vector<int>> from(kMaxBuckets + 1, std::vector<int>(static_cast<size_t>(g), -1));
    best[0][0] = 0;
    for (int b = 1; b <= kMaxBuckets; ++b)
        for (int c = 1; c < g; ++c)
            for (int a = 0; a < c; ++a) {
                if (best[b - 1][static_cast<size_t>(a)] >= inf) continue;
                const double v = best[b - 1][static_cast<size_t>(a)] +
                                 PassRate(cuts[static_cast<size_t>(c)] - cuts[static_cast<size_t>(a)],
                                          sortedLengths[static_cast<size_t>(cuts[static_cast<size_t>(a)])], domain,
                                          stride);
                if (v < best[b][static_cast<size_t>(c)]) {
                    best[b][static_cast<size_t>(c)] = v;
                    from[b][static_cast<size_t>(c)] = a;
                }
            }
    int bestB = 1;
    for (int b = 1; b <= kMaxBuckets; ++b)
        if (best[b][static_cast<size_t>(g - 1)] < best[bestB][static_cast<size_t>(g - 1)]) bestB = b;
    Plan plan;
    plan.domain = domain;
    plan.stride = stride;
    plan.cost = kLookupCost[domain] / stride + kConfirmCost * std::min(1.0, best[bestB][static_cast<size_t>(g - 1)]);
    for (int b = bestB, c = g - 1; b > 0; --b) {
        const int a = from[b][static_cast<size_t>(c)];
        plan.runs.emplace_back(cuts[static_cast<size_t>(a)], cuts[static_cast<size_t>(c)]);
        c = a;
    }
    std::reverse(plan.runs.begin(), plan.runs.end());
    return plan;
}

void FillTable(const std::vector<std::vector<int>>& buckets, const int* lengths, unsigned char* const* patterns,
               FdrTables& t) {
    const size_t entries = size_t{1} << t.domain;
    t.masks.assign(entries, ~0ull);
    const uint32_t highValues = 1u << (t.domain - 8);
    for (size_t b = 0; b < buckets.size(); ++b) {
        auto bit = [b](int j) { return ~(1ull << (8 * (kOffsets - 1 - j) + static_cast<int>(b))); };
        int shortest = INT_MAX;
        for (int id : buckets[b]) shortest = std::min(shortest, lengths[id]);
        // Offsets past the shortest key are open for the whole bucket.
        for (int j = shortest; j < kOffsets; ++j)
            for (uint64_t& m : t.masks) m &= bit(j);
        for (int id : buckets[b]) {
            const unsigned char* p = patterns[id];
            for (int j = 0; j < std::min(shortest, kOffsets); ++j) {
                if (j + 1 < lengths[id]) {
                    t.masks[(p[j] | static_cast<uint32_t>(p[j + 1]) << 8) & t.domainMask] &= bit(j);
                } else {  // its last byte: any next byte
                    for (uint32_t h = 0; h < highValues; ++h) t.masks[p[j] | h << 8] &= bit(j);
                }
            }
        }
    }
}

// --- Run side ---------------------------------------------------------------

inline uint32_t Index(const unsigned char* q, uint32_t mask) {
    uint16_t v;
    std::memcpy(&v, q, 2);
    return v & mask;
}

// The starts of the block ending at base p whose lane of `low` has a 0 bit:
// start p - 7 + L, buckets the 0 bits of lane L.
inline bool Emit(const ConfirmReporter& r, long long p, uint64_t low) {
    for (uint64_t cand = ~low; cand != 0;) {
        const int lane = __builtin_ctzll(cand) / 8;
        const long long s = p - 7 + lane;
        if (s >= r.n) return true;
        const uint32_t groups = static_cast<uint32_t>(cand >> (8 * lane)) & 0xffu;
        if (!r.ReportAt(s, groups)) return false;
        cand &= ~(0xffull << (8 * lane));
    }
    return true;
}

// The 128-bit sum of one block at q (9 bytes read), as two words.
template <int S>
inline void ScalarBlock(const FdrTables& t, const unsigned char* q, uint64_t& lo, uint64_t& hi) {
    const uint64_t* m = t.masks.data();
    lo = m[Index(q, t.domainMask)];
    hi = 0;
#pragma GCC unroll 8
    for (int i = S; i < 8; i += S) {
        const uint64_t v = m[Index(q + i, t.domainMask)];
        lo |= v << (8 * i);
        hi |= v >> (64 - 8 * i);
    }
}

// A chunk runs whole blocks (steps of 1, 2 or 4 blocks) from run.p while
// run.p < stop and a step's reads stay inside the text.

template <int S>
bool ScalarChunk(const FdrTables& t, const ConfirmReporter& r, FdrRun& run, long long stop) {
    uint64_t lo, hi;
    for (; run.p < stop && run.p + 9 <= r.n; run.p += 8) {
        ScalarBlock<S>(t, r.text + run.p, lo, hi);
        const uint64_t low = run.carry | lo;
        run.carry = hi;
        if (~low != 0) [[unlikely]] {
            ++run.busy;
            if (!Emit(r, run.p, low)) return false;
        }
    }
    return true;
}

// The last blocks, over a zero-padded copy of the text's end, until every
// start inside the text has been judged.
template <int S>
bool Finish(const FdrTables& t, const ConfirmReporter& r, FdrRun& run) {
    const long long n = r.n;
    uint64_t lo, hi;
    for (; run.p - 7 < n; run.p += 8) {
        unsigned char pad[16] = {};
        const long long take = std::min<long long>(std::max<long long>(n - run.p, 0), 9);
        if (take > 0) std::memcpy(pad, r.text + run.p, static_cast<size_t>(take));
        ScalarBlock<S>(t, pad, lo, hi);
        const uint64_t low = run.carry | lo;
        run.carry = hi;
        if (~low != 0 && !Emit(r, run.p, low)) return false;
    }
    return true;
}

template <int S, size_t... I>
__attribute__((target("sse4.2"))) inline __m128i SseBlock(const uint64_t* m, uint32_t mask, const unsigned char* q,
                                                          std::index_sequence<I...>) {
    __m128i acc = _mm_setzero_si128();
    ((acc = _mm_or_si128(
          acc, _mm_slli_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + Index(q + I * S, mask))), I * S))),
     ...);
    return acc;
}

template <int S>
__attribute__((target("sse4.2"))) bool SseChunk(const FdrTables& t, const ConfirmReporter& r, FdrRun& run,
                                                long long stop) {
    const uint64_t* m = t.masks.data();
    for (; run.p < stop && run.p + 9 <= r.n; run.p += 8) {
        const __m128i acc = SseBlock<S>(m, t.domainMask, r.text + run.p, std::make_index_sequence<8 / S>());
        const uint64_t low = run.carry | static_cast<uint64_t>(_mm_cvtsi128_si64(acc));
        run.carry = static_cast<uint64_t>(_mm_extract_epi64(acc, 1));
        if (~low != 0) [[unlikely]] {
            ++run.busy;
            if (!Emit(r, run.p, low)) return false;
        }
    }
    return true;
}

// Two blocks a step: the one at q in the low lane, the one at q + 8 in the
// high lane; VPSLLDQ shifts each lane on its own. This and the AVX-512 pair
// follow the SSE pair's steps, kept apart: each has its own vector type,
// blocks a step and target attribute, and the blocks' lanes are read out
// differently.
template <int S, size_t... I>
__attribute__((target("avx2"))) inline __m256i Avx2Blocks(const uint64_t* m, uint32_t mask, const unsigned char* q,
                                                          std::index_sequence<I...>) {
    __m256i acc = _mm256_setzero_si256();
    ((acc = _mm256_or_si256(
          acc, _mm256_slli_si256(
                   _mm256_set_m128i(
                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + Index(q + 8 + I * S, mask))),
                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + Index(q + I * S, mask)))),
                   I * S))),
     ...);
    return acc;
}

template <int S>
__attribute__((target("avx2"))) bool Avx2Chunk(const FdrTables& t, const ConfirmReporter& r, FdrRun& run,
                                               long long stop) {
    const uint64_t* m = t.masks.data();
    for (; run.p < stop && run.p + 17 <= r.n; run.p += 16) {
        const __m256i acc = Avx2Blocks<S>(m, t.domainMask, r.text + run.p, std::make_index_sequence<8 / S>());
        const uint64_t lowA = run.carry | static_cast<uint64_t>(_mm256_extract_epi64(acc, 0));
        const uint64_t lowB = static_cast<uint64_t>(_mm256_extract_epi64(acc, 1)) |
                              static_cast<uint64_t>(_mm256_extract_epi64(acc, 2));
        run.carry = static_cast<uint64_t>(_mm256_extract_epi64(acc, 3));
        if ((~lowA | ~lowB) != 0) [[unlikely]] {
            ++run.busy;
            if (!Emit(r, run.p, lowA) || !Emit(r, run.p + 8, lowB)) return false;
        }
    }
    return true;
}

// Four blocks a step, one in each 128-bit lane.
template <int S, size_t... I>
__attribute__((target("avx512f,avx512bw"))) inline __m512i Avx512Blocks(const uint64_t* m, uint32_t mask,
                                                                        const unsigned char* q,
                                                                        std::index_sequence<I...>) {
    __m512i acc = _mm512_setzero_si512();
    ((acc = _mm512_or_si512(
          acc, _mm512_bslli_epi128(
                   _mm512_set_epi64(0, static_cast<long long>(m[Index(q + 24 + I * S, mask)]), 0,
                                    static_cast<long long>(m[Index(q + 16 + I * S, mask)]), 0,
                                    static_cast<long long>(m[Index(q + 8 + I * S, mask)]), 0,
                                    static_cast<long long>(m[Index(q + I * S, mask)])),
                   I * S))),
     ...);
    return acc;
}

template <int S>
__attribute__((target("avx512f,avx512bw"))) bool Avx512Chunk(const FdrTables& t, const ConfirmReporter& r,
                                                             FdrRun& run, long long stop) {
    const uint64_t* m = t.masks.data();
    for (; run.p < stop && run.p + 33 <= r.n; run.p += 32) {
        alignas(64) uint64_t e[8];
        _mm512_store_si512(e, Avx512Blocks<S>(m, t.domainMask, r.text + run.p, std::make_index_sequence<8 / S>()));
        uint64_t low[4];
        low[0] = run.carry | e[0];
        for (int k = 1; k < 4; ++k) low[k] = e[2 * k - 1] | e[2 * k];
        run.carry = e[7];
        if ((~low[0] | ~low[1] | ~low[2] | ~low[3]) != 0) [[unlikely]] {
            ++run.busy;
            for (int k = 0; k < 4; ++k)
                if (!Emit(r, run.p + 8 * k, low[k])) return false;
        }
    }
    return true;
}

// [stride: 1, 2, 4]
constexpr FdrChunk kScalar[3] = {&ScalarChunk<1>, &ScalarChunk<2>, &ScalarChunk<4>};
constexpr FdrChunk kSse[3] = {&SseChunk<1>, &SseChunk<2>, &SseChunk<4>};
constexpr FdrChunk kAvx2[3] = {&Avx2Chunk<1>, &Avx2Chunk<2>, &Avx2Chunk<4>};
constexpr FdrChunk kAvx512[3] = {&Avx512Chunk<1>, &Avx512Chunk<2>, &Avx512Chunk<4>};

const FdrChunk* PickKernels() {
    switch (SelectedIsa()) {
        case IsaPath::kAvx512: return kAvx512;
        case IsaPath::kAvx2: return kAvx2;
        case IsaPath::kSse42: return kSse;
        default: return kScalar;
    }
}

int StrideSlot(int stride) { return stride == 1 ? 0 : stride == 2 ? 1 : 2; }

// The planned stride is chosen for random text. Where a chunk of kChunk
// bytes at that stride has candidates in more than kBusySteps of its steps
// (text made of the keys' own bytes, such as English words over English
// text), the next kDenseChunks chunks look at every position, which passes
// far fewer; then one chunk at the planned stride looks again. On English
// text this doubled the speed (101 to 214 MB/s); any stride only chooses
// the starts to confirm, so the reports never depend on it.
constexpr long long kChunk = 4096;
constexpr long long kBusySteps = 32;
constexpr int kDenseChunks = 15;

bool Drive(const FdrTables& t, const FdrChunk* kernels, const ConfirmReporter& r) {
    const int planned = StrideSlot(t.stride);
    FdrRun run;
    int dense = 0;
    while (run.p + kChunk + 33 <= r.n) {
        const bool narrow = dense > 0;
        run.busy = 0;
        if (!kernels[narrow ? 0 : planned](t, r, run, run.p + kChunk)) return false;
        if (narrow) --dense;
        else if (planned != 0 && run.busy > kBusySteps) dense = kDenseChunks;
    }
    if (!kernels[planned](t, r, run, r.n)) return false;
    // What the vector steps leave, then the padded end.
    if (!kScalar[planned](t, r, run, r.n)) return false;
    switch (planned) {
        case 0: return Finish<1>(t, r, run);
        case 1: return Finish<2>(t, r, run);
        default: return Finish<4>(t, r, run);
    }
}

}  // namespace

CFDR::CFDR() = default;
CFDR::~CFDR() = default;

int CFDR::Init(int count, int* lengths, unsigned char** patterns) { return Build(count, lengths, patterns, 0, 0); }

int CFDR::Build(int count, int* lengths, unsigned char** patterns, int forcedDomain, int forcedStride) {
    m_count = 0;
    m_buckets.clear();
    m_kernels = nullptr;
    if (!Readable(count, lengths, patterns)) return -1;
    long long bytes = 0;
    try {
        // Keys by length, then bytes (ties by index), so that a run holds
        // keys of like length and shared prefixes sit together.
        std::vector<int> ids(static_cast<size_t>(count));
        std::iota(ids.begin(), ids.end(), 0);
        std::sort(ids.begin(), ids.end(), [&](int a, int b) {
            if (lengths[a] != lengths[b]) return lengths[a] < lengths[b];
            const int c = std::memcmp(patterns[a], patterns[b], static_cast<size_t>(lengths[a]));
            return c != 0 ? c < 0 : a < b;
        });
        std::vector<int> sorted(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) sorted[static_cast<size_t>(i)] = lengths[ids[static_cast<size_t>(i)]];
        std::vector<int> cuts;
        const int step = std::max(1, count / 64);
        for (int i = 0; i <= count; ++i)
            if (i == 0 || i == count || i % step == 0 ||
                sorted[static_cast<size_t>(i)] != sorted[static_cast<size_t>(i - 1)])
                cuts.push_back(i);
        Plan best;
        best.domain = forcedDomain != 0 ? forcedDomain : kMinDomain;
        best.stride = forcedStride != 0 ? forcedStride : 1;
        if (count > 0) {
            bool any = false;
            for (int domain = kMinDomain; domain <= kMaxDomain; ++domain)
                for (int stride : {1, 2, 4}) {
                    if ((forcedDomain != 0 && domain != forcedDomain) || (forcedStride != 0 && stride != forcedStride))
                        continue;
                    Plan p = BestRuns(sorted, cuts, domain, stride);
                    if (!any || p.cost < best.cost) best = std::move(p), any = true;
                }
        }
        std::vector<std::vector<int>> buckets;
        for (const auto& [first, last] : best.runs) {
            buckets.emplace_back(ids.begin() + first, ids.begin() + last);
            std::sort(buckets.back().begin(), buckets.back().end());
        }
        m_tables.domain = best.domain;
        m_tables.domainMask = (1u << best.domain) - 1;
        m_tables.stride = best.stride;
        FillTable(buckets, lengths, patterns, m_tables);
        bytes += 8LL << best.domain;
        if (!BuildConfirmTables(buckets.data(), buckets.size(), lengths, patterns, m_buckets, bytes)) return -1;
    } catch (const std::bad_alloc&) {
        m_buckets.clear();
        return -1;
    }
    m_count = count;
    m_kernels = PickKernels();
    return InitFigure(bytes);
}

int CFDR::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    return ScanConfirmed(text, length, callback, userData, m_count != 0 && m_kernels != nullptr, m_buckets,
                         [this](const ConfirmReporter& r) { return Drive(m_tables, m_kernels, r); });
}
