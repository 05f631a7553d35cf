#include "matchers/simd/dfc.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "util/isa.h"

namespace {

inline int ClassOf(int length) { return length < 2 ? 0 : length < 4 ? 1 : length < 8 ? 2 : 3; }

inline uint32_t Two(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint64_t Eight(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The 16-bit index of class c's filter for the 8 bytes w at a position.
inline uint32_t ClassIndex(int c, uint64_t w) {
    switch (c) {
        case 1: return static_cast<uint32_t>(w & 0xffff);
        case 2: return (static_cast<uint32_t>(w) * 0x9E3779B1u) >> 16;
        default: return static_cast<uint32_t>((w * 0x9E3779B97F4A7C15ull) >> 48);
    }
}

inline bool Has(const uint32_t* bits, uint32_t v) { return (bits[v >> 5] >> (v & 31) & 1) != 0; }
inline void Set(uint32_t* bits, uint32_t v) { bits[v >> 5] |= 1u << (v & 31); }

// --- Run side ---------------------------------------------------------------

// The classes whose filters pass at s, w holding the 8 bytes there (zeros
// past the text). Class 0 passes with the first filter.
inline uint32_t Classes(const DfcTables& t, uint64_t w) {
    uint32_t groups = t.classes & 1u;
    for (uint32_t c = t.classes & ~1u; c != 0; c &= c - 1) {
        const int k = __builtin_ctz(c);
        if (Has(t.classFilter[k].data(), ClassIndex(k, w))) groups |= 1u << k;
    }
    return groups;
}

// A position that passed the first filter, inside the text with 8 bytes
// readable.
inline bool Candidate(const DfcTables& t, const ConfirmReporter& r, long long s) {
    const uint32_t groups = Classes(t, Eight(r.text + s));
    return groups == 0 || r.ReportAt(s, groups);
}

// Positions from pos on, the last 8 over a zero-padded copy.
bool ScalarFrom(const DfcTables& t, const ConfirmReporter& r, long long pos) {
    const unsigned char* text = r.text;
    const long long n = r.n;
    // Eight positions a step, one branch for the eight.
    for (; pos + 16 <= n; pos += 8) {
        uint32_t pass = 0;
        for (int i = 0; i < 8; ++i) pass |= static_cast<uint32_t>(Has(t.first, Two(text + pos + i))) << i;
        for (; pass != 0; pass &= pass - 1)
            if (!Candidate(t, r, pos + __builtin_ctz(pass))) [[unlikely]]
                return false;
    }
    for (; pos + 8 <= n; ++pos)
        if (Has(t.first, Two(text + pos)) && !Candidate(t, r, pos)) return false;
    unsigned char pad[16] = {};
    if (pos < n) std::memcpy(pad, text + pos, static_cast<size_t>(n - pos));
    for (long long s = pos; s < n; ++s) {
        const unsigned char* p = pad + (s - pos);
        if (!Has(t.first, Two(p))) continue;
        const uint32_t groups = Classes(t, Eight(p));
        if (groups != 0 && !r.ReportAt(s, groups)) return false;
    }
    return true;
}

bool Scalar(const DfcTables& t, const ConfirmReporter& r) { return ScalarFrom(t, r, 0); }

// The first filter's bits for the 8 positions at q (9 bytes read).
__attribute__((target("avx2"))) inline uint32_t Pass8(const int* first, const unsigned char* q) {
    const __m256i lo = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)));
    const __m256i hi = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 1)));
    const __m256i v = _mm256_or_si256(lo, _mm256_slli_epi32(hi, 8));
    const __m256i words = _mm256_i32gather_epi32(first, _mm256_srli_epi32(v, 5), 4);
    const __m256i bit = _mm256_sllv_epi32(words, _mm256_sub_epi32(_mm256_set1_epi32(31),
                                                                  _mm256_and_si256(v, _mm256_set1_epi32(31))));
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(bit)));
}

__attribute__((target("avx2"))) bool Avx2(const DfcTables& t, const ConfirmReporter& r) {
    const int* first = reinterpret_cast<const int*>(t.first);
    long long pos = 0;
    // 33 bytes read a step, and the candidates' 8-byte words: 40.
    for (; pos + 40 <= r.n; pos += 32) {
        uint32_t pass = Pass8(first, r.text + pos) | Pass8(first, r.text + pos + 8) << 8 |
                        Pass8(first, r.text + pos + 16) << 16 | Pass8(first, r.text + pos + 24) << 24;
        for (; pass != 0; pass &= pass - 1)
            if (!Candidate(t, r, pos + __builtin_ctz(pass))) [[unlikely]]
                return false;
    }
    return ScalarFrom(t, r, pos);
}

// GCC 12's AVX-512 headers pass undefined vectors as merge sources and then
// warn about them (its bug 105593); the values are never read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) inline uint64_t Pass16(const int* first, const unsigned char* q) {
    const __m512i lo = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
    const __m512i hi = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1)));
    const __m512i v = _mm512_or_si512(lo, _mm512_slli_epi32(hi, 8));
    const __m512i words = _mm512_i32gather_epi32(_mm512_srli_epi32(v, 5), first, 4);
    const __m512i bit = _mm512_srlv_epi32(words, _mm512_and_si512(v, _mm512_set1_epi32(31)));
    return _mm512_test_epi32_mask(bit, _mm512_set1_epi32(1));
}

__attribute__((target("avx512f"))) bool Avx512(const DfcTables& t, const ConfirmReporter& r) {
    const int* first = reinterpret_cast<const int*>(t.first);
    long long pos = 0;
    for (; pos + 72 <= r.n; pos += 64) {
        uint64_t pass = Pass16(first, r.text + pos) | Pass16(first, r.text + pos + 16) << 16 |
                        Pass16(first, r.text + pos + 32) << 32 | Pass16(first, r.text + pos + 48) << 48;
        for (; pass != 0; pass &= pass - 1)
            if (!Candidate(t, r, pos + __builtin_ctzll(pass))) [[unlikely]]
                return false;
    }
    return ScalarFrom(t, r, pos);
}
#pragma GCC diagnostic pop

DfcKernel PickKernel() {
    switch (SelectedIsa()) {
        case IsaPath::kAvx512: return &Avx512;
        case IsaPath::kAvx2: return &Avx2;
        default: return &Scalar;  // SSE4.2 has no gather
    }
}

}  // namespace

CDFC::CDFC() = default;
CDFC::~CDFC() = default;

int CDFC::Init(int count, int* lengths, unsigned char** patterns) {
    m_count = 0;
    m_classes.clear();
    m_kernel = nullptr;
    if (count < 0 || (count > 0 && (lengths == nullptr || patterns == nullptr))) return -1;
    for (int i = 0; i < count; ++i)
        if (lengths[i] < 0 || (lengths[i] > 0 && patterns[i] == nullptr)) return -1;
    long long bytes = sizeof m_tables.first;
    try {
        std::memset(m_tables.first, 0, sizeof m_tables.first);
        m_tables.classes = 0;
        std::vector<int> members[DfcTables::kClasses];
        for (int i = 0; i < count; ++i) members[ClassOf(lengths[i])].push_back(i);
        for (int c = 0; c < DfcTables::kClasses; ++c) {
            m_tables.classFilter[c].clear();
            if (members[c].empty()) continue;
            m_tables.classes |= 1u << c;
            if (c > 0) {
                m_tables.classFilter[c].assign(2048, 0);
                bytes += 8192;
            }
        }
        for (int i = 0; i < count; ++i) {
            const unsigned char* p = patterns[i];
            const int c = ClassOf(lengths[i]);
            if (lengths[i] == 0) {
                std::memset(m_tables.first, 0xff, sizeof m_tables.first);
            } else if (lengths[i] == 1) {
                for (uint32_t next = 0; next < 256; ++next) Set(m_tables.first, p[0] | next << 8);
            } else {
                Set(m_tables.first, Two(p));
            }
            if (c > 0) {
                uint64_t w = 0;
                std::memcpy(&w, p, static_cast<size_t>(std::min(lengths[i], 8)));
                Set(m_tables.classFilter[c].data(), ClassIndex(c, w & (c == 1 ? 0xffffull : c == 2 ? 0xffffffffull : ~0ull)));
            }
        }
        m_classes.resize(DfcTables::kClasses);
        for (int c = 0; c < DfcTables::kClasses; ++c) {
            if (!m_classes[static_cast<size_t>(c)].Build(members[c].data(), static_cast<int>(members[c].size()),
                                                         lengths, patterns))
                return -1;
            if (!members[c].empty()) bytes += m_classes[static_cast<size_t>(c)].Bytes();
        }
    } catch (const std::bad_alloc&) {
        m_classes.clear();
        return -1;
    }
    m_count = count;
    m_kernel = PickKernel();
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

int CDFC::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (length <= 0) return 0;
    if (m_count == 0 || m_kernel == nullptr) return length;
    const ConfirmReporter r{text, length, callback, userData, m_classes.data()};
    return m_kernel(m_tables, r) ? length : 0;
}
