/*
 * Builds and runs a nibble-table filter over byte strings that picks out text positions where a
 * key may start. On the build side, MakePlan splits the keys into buckets for a given fingerprint
 * length and bucket count, CTeddy::Build keeps the cheapest plan, and FillTables turns it into
 * lookup tables. On the run side, one kernel, chosen at the end of Build, ANDs the table entries
 * of K neighbouring bytes and hands surviving positions with their bucket bits to
 * ConfirmReporter::ReportAt. Bucket b must mean the same in the tables, the bits and m_buckets,
 * since the confirm step is chosen by that number. Vector kernels stop where a full load no longer
 * fits and leave the rest to ScalarFrom.
 */
#include "matchers/simd/teddy.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "util/isa.h"

namespace {

// --- Build side -----------------------------------------------------------

// The nibbles a group of keys may show at each fingerprint offset.
struct Nibbles {
    // Each entry is a set of nibble values: bit v is on when some key of the group may show nibble
    // v at that offset. Offsets from k up stay 0 and are not consulted.
    uint16_t lo[3] = {0, 0, 0};
    uint16_t hi[3] = {0, 0, 0};

    // Widens the sets by one key. An empty key opens all k offsets, so its group passes at every
    // position.
    void Add(const unsigned char* key, int length, int k) {
        for (int i = 0; i < k; ++i) {
            if (i < length) {
                lo[i] |= static_cast<uint16_t>(1u << (key[i] & 15));
                hi[i] |= static_cast<uint16_t>(1u << (key[i] >> 4));
            } else {  // no byte there: any byte passes
                lo[i] = hi[i] = 0xffff;
            }
        }
    }
    void Merge(const Nibbles& o) {
        for (int i = 0; i < 3; ++i) {
            lo[i] |= o.lo[i];
            hi[i] |= o.hi[i];
        }
    }
    // The chance that a random byte string passes at all k offsets.
    double PassChance(int k) const {
        double p = 1;
        // The two nibbles are looked up apart, so the set passes every pairing of them. Bytes 0x61
        // and 0x72 give low {1, 2} and high {6, 7}: 2 * 2 / 256, because 0x62 and 0x71 pass as
        // well. An open offset gives 16 * 16 / 256 = 1.
        for (int i = 0; i < k; ++i) p *= __builtin_popcount(lo[i]) * __builtin_popcount(hi[i]) / 256.0;
        return p;
    }
};

struct Plan {
    int k = 1;
    int buckets = 8;
    std::vector<std::vector<int>> members;  // keys of each bucket, index ascending
    double cost = 0;
};

// Relative costs per text byte: the shuffles grow with K and double with
// 16 buckets; a candidate position costs a confirm (a hash, a compare and
// mostly a mispredicted branch), about a hundred times a filtered byte.
constexpr double kScanCostPerOffset = 0.05;
constexpr double kConfirmCost = 30.0;
// Each greedy merge tries all pairs of groups, so the work grows with the cube of this number; 64
// groups mean 2,016 pairs for the first merge.
constexpr size_t kGreedyGroups = 64;

// Packs the keys into at most the given number of buckets for one k and prices the result. Keys
// are grouped by fingerprint, cut to 64 groups if there are more, then merged pair by pair until
// they fit. With fewer groups than buckets, the remaining buckets are simply absent from members.
Plan MakePlan(int count, const int* lengths, unsigned char* const* patterns, int k, int buckets) {
    // Fingerprint groups: the first min(length, k) bytes and that length.
    auto print = [&](int id) {
        const int len = std::min(lengths[id], k);
        // The length in the top byte keeps a short key apart from a longer one that continues with
        // zero bytes: with k = 3, "ab" gives 0x02616200 and "ab\0" gives 0x03616200. The two need
        // different groups, as the short key leaves offset 2 open.
        uint32_t v = static_cast<uint32_t>(len) << 24;
        for (int i = 0; i < len; ++i) v |= static_cast<uint32_t>(patterns[id][i]) << (16 - 8 * i);
        return v;
    };
    std::vector<int> ids(static_cast<size_t>(count));
    std::iota(ids.begin(), ids.end(), 0);
    // Puts equal fingerprints side by side, which the grouping loop below relies on: it compares a
    // key only with the one before it. Shorter prints come first, then byte order.
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) { return print(a) < print(b); });
    struct Group {
        Nibbles nib;
        std::vector<int> keys;
    };
    std::vector<Group> groups;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i == 0 || print(ids[i]) != print(ids[i - 1])) groups.emplace_back();
        groups.back().nib.Add(patterns[ids[i]], lengths[ids[i]], k);
        groups.back().keys.push_back(ids[i]);
    }
    // Too many for the pairwise greedy: neighbours in sorted order share
    // their first bytes, so contiguous runs make the first cut.
    if (groups.size() > kGreedyGroups) {
        std::vector<Group> cut(kGreedyGroups);
        for (size_t g = 0; g < groups.size(); ++g) {
            // Spreads the groups evenly over the 64 slots in sorted order. With 100 groups, groups
            // 0 and 1 go to slot 0, group 2 to slot 1 and group 99 to slot 63. There are more
            // groups than slots here, so no slot stays empty.
            Group& to = cut[g * kGreedyGroups / groups.size()];
            to.nib.Merge(groups[g].nib);
            to.keys.insert(to.keys.end(), groups[g].keys.begin(), groups[g].keys.end());
        }
        groups = std::move(cut);
    }
    while (groups.size() > static_cast<size_t>(buckets)) {
        size_t ba = 0, bb = 1;
        double best = 1e300;
        for (size_t a = 0; a < groups.size(); ++a)
            for (size_t b = a + 1; b < groups.size(); ++b) {
                Nibbles m = groups[a].nib;
                m.Merge(groups[b].nib);
                // The growth in summed pass chance if a and b share a bucket. It can be negative:
                // two groups that both pass everything give 1 - 1 - 1 = -1, so joining them is a
                // gain. That is why best starts from a huge value and not from 0.
                const double added = m.PassChance(k) - groups[a].nib.PassChance(k) - groups[b].nib.PassChance(k);
                if (added < best) best = added, ba = a, bb = b;
            }
        groups[ba].nib.Merge(groups[bb].nib);
        groups[ba].keys.insert(groups[ba].keys.end(), groups[bb].keys.begin(), groups[bb].keys.end());
        // ba is smaller than bb, so erasing bb does not move the group just merged into.
        groups.erase(groups.begin() + static_cast<long>(bb));
    }
    Plan plan;
    plan.k = k;
    plan.buckets = buckets;
    double pass = 0;
    for (Group& g : groups) {
        // Merging appends one key list to another, so the order by index has to be restored here.
        std::sort(g.keys.begin(), g.keys.end());
        plan.members.push_back(std::move(g.keys));
        pass += g.nib.PassChance(k);
    }
    // buckets / 8 is 1 or 2, the number of table sets to look up. The sum of pass chances can
    // exceed 1 when buckets overlap, hence the cap. With k = 2, 16 buckets and pass = 0.01 the
    // cost is 0.05 * 2 * 2 + 30 * 0.01 = 0.5.
    plan.cost = kScanCostPerOffset * k * (buckets / 8) + kConfirmCost * std::min(pass, 1.0);
    return plan;
}

// Writes the plan into the tables the kernels read. Clearing first removes bits of an earlier
// Init; it also means that a plan without members yields tables through which nothing passes.
// Offsets from plan.k up stay zero, so a kernel must run with exactly K = t.k: ANDing in a further
// offset would reject every position.
void FillTables(const Plan& plan, const int* lengths, unsigned char* const* patterns, TeddyTables& t) {
    std::memset(t.lo, 0, sizeof t.lo);
    std::memset(t.hi, 0, sizeof t.hi);
    t.k = plan.k;
    t.fat = plan.buckets > 8;
    for (size_t b = 0; b < plan.members.size(); ++b) {
        // Bucket 10, for example, lands in half 1 as bit 2, value 4.
        const int half = static_cast<int>(b / 8);
        const uint8_t bit = static_cast<uint8_t>(1u << (b % 8));
        Nibbles nib;
        for (int id : plan.members[b]) nib.Add(patterns[id], lengths[id], plan.k);
        for (int i = 0; i < plan.k; ++i)
            for (int v = 0; v < 16; ++v) {
                if (nib.lo[i] >> v & 1) t.lo[i][half][v] |= bit;
                if (nib.hi[i] >> v & 1) t.hi[i][half][v] |= bit;
            }
    }
    // Derived from the nibble tables rather than from the keys, so the scalar path lets through
    // the same false candidates as the vector paths. The low byte holds buckets 0-7 and the high
    // byte 8-15; the high byte is 0 when the plan is not fat.
    for (int i = 0; i < 3; ++i)
        for (int v = 0; v < 256; ++v)
            t.byteMask[i][v] = static_cast<uint16_t>(
                (t.lo[i][0][v & 15] & t.hi[i][0][v >> 4]) | (t.lo[i][1][v & 15] & t.hi[i][1][v >> 4]) << 8);
}

// --- Run side ---------------------------------------------------------------

// From position pos to the end, one position at a time. The last K - 1
// positions take the bytes past the end as matching anything.
template <int K>
bool ScalarFrom(const TeddyTables& t, const ConfirmReporter& r, long long pos) {
    const unsigned char* text = r.text;
    const long long n = r.n;
    // Positions below whole have all K bytes inside the text. For a text shorter than K - 1 whole
    // is negative and this loop is skipped.
    for (const long long whole = n - (K - 1); pos < whole; ++pos) {
        uint32_t m = t.byteMask[0][text[pos]];
        if (K > 1) m &= t.byteMask[1][text[pos + 1]];
        if (K > 2) m &= t.byteMask[2][text[pos + 2]];
        if (m != 0 && !r.ReportAt(pos, m)) [[unlikely]]
            return false;
    }
    // The last K - 1 positions test only the bytes that exist. With n = 10 and K = 3, position 8
    // checks offsets 0 and 1, and position 9 offset 0 alone. Dropping these positions would lose
    // keys shorter than K at the end of the text.
    for (; pos < n; ++pos) {
        uint32_t m = t.byteMask[0][text[pos]];
        for (int i = 1; i < K && pos + i < n; ++i) m &= t.byteMask[i][text[pos + i]];
        if (m != 0 && !r.ReportAt(pos, m)) return false;
    }
    return true;
}

// Needs no fat variant, because byteMask entries already carry both bucket halves.
template <int K>
bool Scalar(const TeddyTables& t, const ConfirmReporter& r) {
    return ScalarFrom<K>(t, r, 0);
}

// Reports the candidates of one block: bit j of bits is position pos + j,
// its buckets lo[j] | hi[j] << 8.
inline bool ReportBlock(const ConfirmReporter& r, long long pos, uint64_t bits, const uint8_t* lo, const uint8_t* hi) {
    // Takes the lowest set bit each time and then clears it, so positions are reported in
    // ascending order, which the order of matches depends on.
    for (; bits != 0; bits &= bits - 1) {
        const int j = __builtin_ctzll(bits);
        const uint32_t groups = lo[j] | (hi != nullptr ? static_cast<uint32_t>(hi[j]) << 8 : 0u);
        if (!r.ReportAt(pos + j, groups)) return false;
    }
    return true;
}

// Filters 16 positions a step. Byte j of a (and of b when fat) ends up holding the buckets still
// possible at pos + j, after both nibbles of all K bytes have been looked up.
template <int K, bool Fat>
__attribute__((target("sse4.2,ssse3"))) bool Sse(const TeddyTables& t, const ConfirmReporter& r) {
    const unsigned char* text = r.text;
    const long long n = r.n;
    const __m128i nib = _mm_set1_epi8(0x0f);
    const __m128i zero = _mm_setzero_si128();
    __m128i lo[K][2], hi[K][2];
    for (int i = 0; i < K; ++i)
        for (int h = 0; h < 2; ++h) {
            // The aligned load holds because the tables are aligned to 64 bytes and each row is 16
            // bytes long.
            lo[i][h] = _mm_load_si128(reinterpret_cast<const __m128i*>(t.lo[i][h]));
            hi[i][h] = _mm_load_si128(reinterpret_cast<const __m128i*>(t.hi[i][h]));
        }
    long long pos = 0;
    // The load for offset K - 1 starts at pos + K - 1 and reads 16 bytes, so that many must
    // remain. With K = 3 and n = 34, the blocks at 0 and 16 run and positions 32 and 33 go to
    // ScalarFrom.
    for (; pos + 16 + K - 1 <= n; pos += 16) {
        __m128i a = _mm_set1_epi8(-1), b = _mm_set1_epi8(-1);
        for (int i = 0; i < K; ++i) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos + i));
            const __m128i l = _mm_and_si128(x, nib);
            // There is no shift for single bytes; the 16-bit shift drags in bits from the
            // neighbouring byte, and the mask removes them. The mask matters for the shuffle too,
            // which returns 0 for an index with its top bit set.
            const __m128i h = _mm_and_si128(_mm_srli_epi16(x, 4), nib);
            a = _mm_and_si128(a, _mm_and_si128(_mm_shuffle_epi8(lo[i][0], l), _mm_shuffle_epi8(hi[i][0], h)));
            if (Fat) b = _mm_and_si128(b, _mm_and_si128(_mm_shuffle_epi8(lo[i][1], l), _mm_shuffle_epi8(hi[i][1], h)));
        }
        const __m128i any = Fat ? _mm_or_si128(a, b) : a;
        // The compare marks positions with no bucket left, so the mask is inverted to get the
        // candidates. The inversion also sets the upper 16 bits, which stand for no position and
        // must be cut off.
        const uint32_t bits = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero))) & 0xffffu;
        if (bits != 0) [[unlikely]] {
            alignas(16) uint8_t ga[16], gb[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(ga), a);
            _mm_store_si128(reinterpret_cast<__m128i*>(gb), b);
            if (!ReportBlock(r, pos, bits, ga, Fat ? gb : nullptr)) return false;
        }
    }
    // Fewer than 16 + K - 1 bytes are left; a text that short from the start is handled here
    // entirely.
    return ScalarFrom<K>(t, r, pos);
}

// Same filter on 256-bit vectors. The shuffle looks up within each 128-bit lane, so the thin form
// repeats one table in both lanes for 32 positions, while the fat form repeats the text and gives
// each lane its own bucket half for 16 positions.
template <int K, bool Fat>
__attribute__((target("avx2"))) bool Avx2(const TeddyTables& t, const ConfirmReporter& r) {
    const unsigned char* text = r.text;
    const long long n = r.n;
    constexpr int kWidth = Fat ? 16 : 32;  // positions a block
    const __m256i nib = _mm256_set1_epi8(0x0f);
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo[K], hi[K];
    for (int i = 0; i < K; ++i) {
        const __m128i l0 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.lo[i][0]));
        const __m128i h0 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.hi[i][0]));
        if (Fat) {  // the high lane holds buckets 8-15 for the same 16 bytes
            lo[i] = _mm256_set_m128i(_mm_load_si128(reinterpret_cast<const __m128i*>(t.lo[i][1])), l0);
            hi[i] = _mm256_set_m128i(_mm_load_si128(reinterpret_cast<const __m128i*>(t.hi[i][1])), h0);
        } else {
            lo[i] = _mm256_broadcastsi128_si256(l0);
            hi[i] = _mm256_broadcastsi128_si256(h0);
        }
    }
    long long pos = 0;
    for (; pos + kWidth + K - 1 <= n; pos += kWidth) {
        __m256i a = _mm256_set1_epi8(-1);
        for (int i = 0; i < K; ++i) {
            const __m256i x =
                Fat ? _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos + i)))
                    : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + pos + i));
            const __m256i l = _mm256_and_si256(x, nib);
            const __m256i h = _mm256_and_si256(_mm256_srli_epi16(x, 4), nib);
            a = _mm256_and_si256(a, _mm256_and_si256(_mm256_shuffle_epi8(lo[i], l), _mm256_shuffle_epi8(hi[i], h)));
        }
        // The cast comes before the inversion so that it is done in 32 bits; the upper half of
        // bits stays 0 and ReportBlock sees no positions past the block.
        uint64_t bits = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero)));
        // Both lanes describe the same 16 positions, so their masks are folded together. Position
        // 5 alive only in bucket 9 sets bit 21, which becomes bit 5; the bucket itself is read
        // back from g + 16.
        if (Fat) bits = (bits | bits >> 16) & 0xffffu;
        if (bits != 0) [[unlikely]] {
            alignas(32) uint8_t g[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(g), a);
            if (!ReportBlock(r, pos, bits, g, Fat ? g + 16 : nullptr)) return false;
        }
    }
    return ScalarFrom<K>(t, r, pos);
}

// The same steps as Avx2, kept apart: every line has its own vector type,
// intrinsic and fat lane layout (four lanes, not two), and each kernel
// needs its own target attribute.
template <int K, bool Fat>
__attribute__((target("avx512f,avx512bw"))) bool Avx512(const TeddyTables& t, const ConfirmReporter& r) {
    const unsigned char* text = r.text;
    const long long n = r.n;
    constexpr int kWidth = Fat ? 32 : 64;
    const __m512i nib = _mm512_set1_epi8(0x0f);
    // Fat: 128-bit lanes hold bytes 0-15, 0-15, 16-31, 16-31, and the
    // tables buckets 0-7 in lanes 0 and 2, 8-15 in lanes 1 and 3.
    const __m512i spread = _mm512_set_epi64(3, 2, 3, 2, 1, 0, 1, 0);
    __m512i lo[K], hi[K];
    for (int i = 0; i < K; ++i) {
        alignas(64) uint8_t l[64], h[64];
        for (int lane = 0; lane < 4; ++lane) {
            // Odd lanes take buckets 8-15 when fat, matching the way spread repeats each 16 text
            // bytes in two neighbouring lanes. The thin form puts the same half in all four lanes.
            const int half = Fat ? lane & 1 : 0;
            std::memcpy(l + 16 * lane, t.lo[i][half], 16);
            std::memcpy(h + 16 * lane, t.hi[i][half], 16);
        }
        lo[i] = _mm512_load_si512(l);
        hi[i] = _mm512_load_si512(h);
    }
    long long pos = 0;
    for (; pos + kWidth + K - 1 <= n; pos += kWidth) {
        __m512i a = _mm512_set1_epi8(-1);
        for (int i = 0; i < K; ++i) {
            // The fat form loads only the lower four 64-bit words, 32 bytes, which agrees with
            // kWidth in the loop bound; a full 64-byte load could run past the text.
            const __m512i x =
                Fat ? _mm512_maskz_permutexvar_epi64(0xff, spread, _mm512_maskz_loadu_epi64(0x0f, text + pos + i))
                    : _mm512_loadu_si512(text + pos + i);
            const __m512i l = _mm512_and_si512(x, nib);
            const __m512i h = _mm512_and_si512(_mm512_srli_epi16(x, 4), nib);
            a = _mm512_and_si512(a, _mm512_and_si512(_mm512_shuffle_epi8(lo[i], l), _mm512_shuffle_epi8(hi[i], h)));
        }
        // This test sets a bit where the byte is nonzero, so unlike in the narrower kernels the
        // mask already marks candidates and needs no inversion.
        uint64_t m = _mm512_test_epi8_mask(a, a);
        if (m != 0) [[unlikely]] {
            alignas(64) uint8_t g[64];
            _mm512_store_si512(g, a);
            if (Fat) {
                // Lanes 0 and 1 cover positions 0-15, lanes 2 and 3 positions 16-31. Bucket 9
                // alive at pos + 20 is byte 4 of lane 3, bit 52 of m, and so bit 4 of second. The
                // first half is reported before the second to keep positions ascending, and a stop
                // there skips the second.
                const uint64_t first = (m | m >> 16) & 0xffffu, second = (m >> 32 | m >> 48) & 0xffffu;
                if (!ReportBlock(r, pos, first, g, g + 16) || !ReportBlock(r, pos + 16, second, g + 32, g + 48))
                    return false;
            } else if (!ReportBlock(r, pos, m, g, nullptr)) {
                return false;
            }
        }
    }
    return ScalarFrom<K>(t, r, pos);
}

// [fat][k - 1]
template <template <int, bool> class Kernel>
constexpr TeddyKernel kKernels[2][3] = {{Kernel<1, false>::Run, Kernel<2, false>::Run, Kernel<3, false>::Run},
                                        {Kernel<1, true>::Run, Kernel<2, true>::Run, Kernel<3, true>::Run}};
// Function templates can't be passed as template template arguments, so each kernel is wrapped in
// a struct that kKernels can take.
template <int K, bool Fat>
struct ScalarK {
    static bool Run(const TeddyTables& t, const ConfirmReporter& r) { return Scalar<K>(t, r); }
};
template <int K, bool Fat>
struct SseK {
    static bool Run(const TeddyTables& t, const ConfirmReporter& r) { return Sse<K, Fat>(t, r); }
};
template <int K, bool Fat>
struct Avx2K {
    static bool Run(const TeddyTables& t, const ConfirmReporter& r) { return Avx2<K, Fat>(t, r); }
};
template <int K, bool Fat>
struct Avx512K {
    static bool Run(const TeddyTables& t, const ConfirmReporter& r) { return Avx512<K, Fat>(t, r); }
};

// k must be 1 to 3, since k - 1 indexes the row unchecked. An instruction set without a case of
// its own falls back to the scalar kernel.
TeddyKernel PickKernel(int k, bool fat) {
    const int f = fat ? 1 : 0;
    switch (SelectedIsa()) {
        case IsaPath::kAvx512: return kKernels<Avx512K>[f][k - 1];
        case IsaPath::kAvx2: return kKernels<Avx2K>[f][k - 1];
        case IsaPath::kSse42: return kKernels<SseK>[f][k - 1];
        default: return kKernels<ScalarK>[f][k - 1];
    }
}

}  // namespace

CTeddy::CTeddy() = default;
CTeddy::~CTeddy() = default;

int CTeddy::Init(int count, int* lengths, unsigned char** patterns) { return Build(count, lengths, patterns, 0, 0); }

// Resets the matcher, plans, fills the filter tables, builds the confirm tables and only then sets
// m_count and m_kernel. After a failure at any step m_count is 0 and m_kernel null, so a later
// Scan is told there is nothing to run.
int CTeddy::Build(int count, int* lengths, unsigned char** patterns, int forcedK, int forcedBuckets) {
    m_count = 0;
    m_buckets.clear();
    m_kernel = nullptr;
    if (!Readable(count, lengths, patterns)) return -1;
    long long bytes = 2048;
    try {
        Plan best;
        bool any = false;
        if (count > 0) {
            for (int buckets : {8, 16})
                for (int k = 1; k <= 3; ++k) {
                    if ((forcedK != 0 && k != forcedK) || (forcedBuckets != 0 && buckets != forcedBuckets)) continue;
                    Plan p = MakePlan(count, lengths, patterns, k, buckets);
                    // The strict comparison keeps the earlier plan on a tie. 8 buckets and small k
                    // are tried first, so a larger form has to be truly cheaper to win.
                    if (!any || p.cost < best.cost) best = std::move(p), any = true;
                }
        } else {
            // An empty set gets a plan without members. FillTables then reads neither lengths nor
            // patterns, which may be null in this case.
            best.k = forcedK != 0 ? forcedK : 1;
            best.buckets = forcedBuckets != 0 ? forcedBuckets : 8;
        }
        FillTables(best, lengths, patterns, m_tables);
        // The order of best.members is the bucket numbering FillTables has just used for the mask
        // bits, so both must get the same plan.
        if (!BuildConfirmTables(best.members.data(), best.members.size(), lengths, patterns, m_buckets, bytes))
            return -1;
    } catch (const std::bad_alloc&) {
        m_buckets.clear();
        return -1;
    }
    m_count = count;
    m_kernel = PickKernel(m_tables.k, m_tables.fat);
    return InitFigure(bytes);
}

// The flag tells ScanConfirmed whether there are keys and a kernel; the lambda runs the chosen
// kernel over the text held by the reporter.
int CTeddy::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    return ScanConfirmed(text, length, callback, userData, m_count != 0 && m_kernel != nullptr, m_buckets,
                         [this](const ConfirmReporter& r) { return m_kernel(m_tables, r); });
}
