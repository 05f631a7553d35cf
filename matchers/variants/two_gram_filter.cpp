#include "matchers/variants/two_gram_filter.h"

#include <immintrin.h>

#include <array>
#include <utility>

#include "util/isa.h"

namespace {

constexpr int kMaxStride = 4;
constexpr int kFieldMask[2] = {0x7F, 0x1FF};
// What a window that passes the 2-grams costs, counted in probes: the hash,
// the bitmap, the branch that usually mispredicts. About what timing blocks
// with and without such windows gave on random text.
constexpr double kCandidateCost = 30.0;

// --- Build side -----------------------------------------------------------

struct Buckets {
    int split = 0;
    int window[2] = {0, 0};
};

int BucketOf(const Buckets& b, int length) { return length < b.split ? 0 : 1; }

// The buckets for a split: each window is its shortest pattern, capped by the
// bits of its field. False when a bucket the split asks for is empty.
bool MakeBuckets(int count, const int* lengths, int split, Buckets& b) {
    b.split = split;
    int shortest[2] = {INT_MAX, INT_MAX};
    for (int i = 0; i < count; ++i) {
        const int k = BucketOf(b, lengths[i]);
        shortest[k] = std::min(shortest[k], lengths[i]);
    }
    if (shortest[1] == INT_MAX || (split > 0 && shortest[0] == INT_MAX)) return false;
    for (int k = 0; k < 2; ++k)
        b.window[k] = shortest[k] == INT_MAX ? 0 : std::min(shortest[k], kTwoGramMaxWindow[k]);
    return true;
}

void FillMasks(int count, const int* lengths, unsigned char* const* patterns, const Buckets& b, uint16_t* masks) {
    uint16_t start = 0;
    for (int k = 0; k < 2; ++k) {
        const int bits = b.window[k] > 0 ? (1 << (b.window[k] - 1)) - 1 : kFieldMask[k];
        start |= static_cast<uint16_t>(bits << kTwoGramField[k]);
    }
    std::fill(masks, masks + 65536, start);
    for (int i = 0; i < count; ++i) {
        const int k = BucketOf(b, lengths[i]);
        for (int j = 0; j + 1 < b.window[k]; ++j)
            masks[TwoGram(patterns[i], j)] &= static_cast<uint16_t>(~(1u << (kTwoGramField[k] + j)));
    }
}

// possible[k][j]: the share of all 2-grams that some pattern of bucket k has
// at offset j.
struct Densities {
    double possible[2][9] = {};
};

Densities Measure(const uint16_t* masks, const Buckets& b) {
    uint16_t valid = 0;
    for (int k = 0; k < 2; ++k)
        if (b.window[k] > 0) valid |= static_cast<uint16_t>(((1 << (b.window[k] - 1)) - 1) << kTwoGramField[k]);
    long long counts[16] = {};
    for (int g = 0; g < 65536; ++g)
        for (unsigned x = ~masks[g] & valid; x != 0; x &= x - 1) ++counts[__builtin_ctz(x)];
    Densities d;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j + 1 < b.window[k]; ++j) d.possible[k][j] = counts[kTwoGramField[k] + j] / 65536.0;
    return d;
}

// Expected share of windows of random text that pass, for a stride: a window
// starting o bytes before a probe (o < stride) sees, in bucket k, the probes
// at its offsets o, o + stride, ... up to its window's last 2-gram.
double PassRate(const Densities& d, const Buckets& b, int stride) {
    double total = 0;
    for (int o = 0; o < stride; ++o) {
        double reject = 1.0;
        for (int k = 0; k < 2; ++k) {
            if (b.window[k] == 0) continue;
            double pass = 1.0;
            for (int j = o; j + 1 < b.window[k]; j += stride) pass *= d.possible[k][j];
            reject *= 1.0 - pass;
        }
        total += 1.0 - reject;
    }
    return total / stride;
}

// --- Run side: one block of probes ----------------------------------------

// Plain loads, kept out of the SIMD kernels so that no compiler turns them
// into gathers (slow on many processors).
template <int S>
__attribute__((noinline)) void FillProbes(const uint16_t* masks, const unsigned char* p, uint16_t* e) {
#pragma GCC unroll 8
    for (int i = 0; i < kTwoGramBlock + kTwoGramPad; ++i) e[i] = masks[LoadLE16(p + S * i)];
}

// A window of probe i is rejected by bucket k when a probe i + q it reaches
// has the bit of its offset o + q * S set: bit o of OR_q (field_k(e[i+q]) >> qS).
// Q is the last q any window of the plan reaches (offsets run to 8 at most).
template <int S, int Q>
void BlockScalar(const uint16_t* masks, const unsigned char* p, uint16_t* e, uint16_t* rej, uint64_t* open) {
    FillProbes<S>(masks, p, e);
    // Four 16-bit lanes a word; a shifted word drags the next lane's low bits
    // into bits 16 - qS and up, above the S bits that are read.
    constexpr uint64_t kShort = 0x007F007F007F007Full;
    constexpr uint64_t kLong = 0x01FF01FF01FF01FFull;
    constexpr uint64_t kLow = ((1ull << S) - 1) * 0x0001000100010001ull;
    for (int i = 0; i < kTwoGramBlock; i += 4) {
        if (i % 64 == 0) open[i / 64] = 0;
        uint64_t r0 = 0, r1 = 0;
        for (int q = 0; q <= Q; ++q) {
            uint64_t w;
            std::memcpy(&w, e + i + q, sizeof w);
            r0 |= (w & kShort) >> (q * S);
            r1 |= ((w >> kTwoGramField[1]) & kLong) >> (q * S);
        }
        const uint64_t r = r0 & r1 & kLow;
        std::memcpy(rej + i, &r, sizeof r);
        // Bit 15 of a lane is set when one of its S bits is clear; the
        // multiply gathers the four bits 15, 31, 47, 63 into bits 60..63.
        const uint64_t some = ((r ^ kLow) + 0x7FFF7FFF7FFF7FFFull) & 0x8000800080008000ull;
        open[i / 64] |= ((some * 0x0000200040008001ull) >> 60) << (i % 64);
    }
}

template <int S, int Q>
__attribute__((target("avx2"))) void BlockAvx2(const uint16_t* masks, const unsigned char* p, uint16_t* e,
                                               uint16_t* rej, uint64_t* open) {
    FillProbes<S>(masks, p, e);
    const __m256i shortMask = _mm256_set1_epi16(0x7F);
    const __m256i low = _mm256_set1_epi16((1 << S) - 1);
    for (int i = 0; i < kTwoGramBlock; i += 32) {
        __m256i closed[2];
        for (int h = 0; h < 2; ++h) {
            __m256i r0 = _mm256_setzero_si256(), r1 = _mm256_setzero_si256();
            for (int q = 0; q <= Q; ++q) {
                const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + i + 16 * h + q));
                r0 = _mm256_or_si256(r0, _mm256_srli_epi16(_mm256_and_si256(w, shortMask), q * S));
                r1 = _mm256_or_si256(r1, _mm256_srli_epi16(w, kTwoGramField[1] + q * S));
            }
            const __m256i r = _mm256_and_si256(_mm256_and_si256(r0, r1), low);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rej + i + 16 * h), r);
            closed[h] = _mm256_cmpeq_epi16(r, low);
        }
        // Words to bytes keep the order within each 128-bit half; the permute
        // puts the halves back in lane order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(closed[0], closed[1]), 0xD8);
        const uint64_t bits = ~static_cast<uint32_t>(_mm256_movemask_epi8(packed));
        open[i / 64] = i % 64 == 0 ? bits : open[i / 64] | bits << 32;
    }
}

// AVX-512 on 256-bit registers: the opmask compare and the three-input logic
// save the AVX2 kernel's packing, and full 512-bit loads would split a cache
// line at every unaligned probe offset.
template <int S, int Q>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void BlockAvx512(const uint16_t* masks,
                                                                      const unsigned char* p, uint16_t* e,
                                                                      uint16_t* rej, uint64_t* open) {
    FillProbes<S>(masks, p, e);
    const __m256i low = _mm256_set1_epi16((1 << S) - 1);
    for (int word = 0; word < kTwoGramBlock / 64; ++word) {
        uint64_t bits = 0;
        for (int j = 0; j < 64; j += 16) {
            const int i = 64 * word + j;
            __m256i r0 = _mm256_setzero_si256(), r1 = _mm256_setzero_si256();
            for (int q = 0; q <= Q; ++q) {
                const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + i + q));
                // r0 |= (w >> qS) & (0x7F >> qS): 0xF8 is A | (B & C).
                r0 = _mm256_ternarylogic_epi32(r0, _mm256_srli_epi16(w, q * S), _mm256_set1_epi16(0x7F >> (q * S)),
                                               0xF8);
                r1 = _mm256_or_si256(r1, _mm256_srli_epi16(w, kTwoGramField[1] + q * S));
            }
            // r0 & r1 & low: 0x80 is A & B & C.
            const __m256i r = _mm256_ternarylogic_epi32(r0, r1, low, 0x80);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rej + i), r);
            bits |= static_cast<uint64_t>(_mm256_cmpneq_epi16_mask(r, low)) << j;
        }
        open[word] = bits;
    }
}

// Every kernel for (stride, reach): reach q runs to 8 / stride.
template <template <int, int> class Kernel, int S, int... Q>
constexpr std::array<TwoGramBlockFn, 9> KernelsFor(std::integer_sequence<int, Q...>) {
    return {{&Kernel<S, Q>::Run...}};
}
template <template <int, int> class Kernel>
constexpr std::array<std::array<TwoGramBlockFn, 9>, kMaxStride> AllKernels() {
    return {{KernelsFor<Kernel, 1>(std::make_integer_sequence<int, 9>()),
             KernelsFor<Kernel, 2>(std::make_integer_sequence<int, 5>()),
             KernelsFor<Kernel, 3>(std::make_integer_sequence<int, 3>()),
             KernelsFor<Kernel, 4>(std::make_integer_sequence<int, 3>())}};
}
template <int S, int Q>
struct Scalar {
    static void Run(const uint16_t* m, const unsigned char* p, uint16_t* e, uint16_t* r, uint64_t* o) {
        BlockScalar<S, Q>(m, p, e, r, o);
    }
};
template <int S, int Q>
struct Avx2 {
    static void Run(const uint16_t* m, const unsigned char* p, uint16_t* e, uint16_t* r, uint64_t* o) {
        BlockAvx2<S, Q>(m, p, e, r, o);
    }
};
template <int S, int Q>
struct Avx512 {
    static void Run(const uint16_t* m, const unsigned char* p, uint16_t* e, uint16_t* r, uint64_t* o) {
        BlockAvx512<S, Q>(m, p, e, r, o);
    }
};

// The furthest probe a window of the plan reaches, counted from its first.
int Reach(const Buckets& b, int stride) {
    int q = 0;
    for (int k = 0; k < 2; ++k)
        if (b.window[k] > 0) q = std::max(q, (b.window[k] - 2) / stride);
    return q;
}

TwoGramBlockFn PickBlock(int stride, int reach) {
    static constexpr auto kScalar = AllKernels<Scalar>();
    static constexpr auto kAvx2 = AllKernels<Avx2>();
    static constexpr auto kAvx512 = AllKernels<Avx512>();
    switch (SelectedIsa()) {
        case IsaPath::kAvx512: return kAvx512[stride - 1][reach];
        case IsaPath::kAvx2: return kAvx2[stride - 1][reach];
        default: return kScalar[stride - 1][reach];
    }
}

int MaxStride(const Buckets& b) {
    int s = kMaxStride;
    for (int k = 0; k < 2; ++k)
        if (b.window[k] > 0) s = std::min(s, b.window[k] - 1);
    return s;
}

void Adopt(const Buckets& b, int stride, TwoGramPlan& plan) {
    plan.stride = stride;
    plan.split = b.split;
    plan.window[0] = b.window[0];
    plan.window[1] = b.window[1];
    plan.block = PickBlock(stride, Reach(b, stride));
}

}  // namespace

void BuildTwoGramFilter(int count, const int* lengths, unsigned char* const* patterns, uint16_t* masks,
                        TwoGramPlan& plan) {
    // Splits worth trying: one bucket, or a short bucket of the patterns
    // below each length up to the long field's window.
    Buckets best;
    int bestStride = 1;
    double bestCost = 0;
    bool any = false;
    for (int split = 0; split <= kTwoGramMaxWindow[1]; ++split) {
        Buckets b;
        if ((split > 0 && split < 5) || !MakeBuckets(count, lengths, split, b)) continue;
        FillMasks(count, lengths, patterns, b, masks);
        const Densities d = Measure(masks, b);
        for (int stride = 1; stride <= MaxStride(b); ++stride) {
            const double cost = 1.0 / stride + kCandidateCost * PassRate(d, b, stride);
            if (!any || cost < bestCost) {
                any = true;
                best = b;
                bestStride = stride;
                bestCost = cost;
            }
        }
    }
    FillMasks(count, lengths, patterns, best, masks);
    Adopt(best, bestStride, plan);
}

bool BuildTwoGramFilterAs(int count, const int* lengths, unsigned char* const* patterns, int split, int stride,
                          uint16_t* masks, TwoGramPlan& plan) {
    Buckets b;
    if (!MakeBuckets(count, lengths, split, b) || stride < 1 || stride > MaxStride(b)) return false;
    FillMasks(count, lengths, patterns, b, masks);
    Adopt(b, stride, plan);
    return true;
}
