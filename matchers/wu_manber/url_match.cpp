/*
 * Finds the patterns that equal a whole text by hashing the text instead of comparing it with each
 * pattern. Init sizes the bit filter, then hands each key to AddKey, which sets a bit per hash and
 * chains a record under the XOR of the five values. Scan gets a chain from LookupKey, which
 * repeats the same hashes, and compares bytes, because neither the bits nor the XOR prove
 * equality. The filter must have its size before the first key goes in, since ResizeBits discards
 * the bits already set.
 */
#include "matchers/wu_manber/url_match.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A key ends at its first zero byte or at n, whichever comes first.
size_t KeyLength(const unsigned char* s, size_t n) {
    // With n = 0 memchr is skipped, so s may then be null. For the 5 bytes a b 0 c d the result is
    // 2.
    const void* z = n > 0 ? std::memchr(s, 0, n) : nullptr;
    return z != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(z) - s) : n;
}

}  // namespace

CUrlMatch::CUrlMatch(int initialBytes) : m_bits(nullptr), m_bitCount(0) {
    m_hashFns[0] = &LenTagHash;
    m_hashFns[1] = &ElfHash;
    m_hashFns[2] = &WeightedSumHash;
    m_hashFns[3] = &Mul31Hash;
    m_hashFns[4] = &XorFoldHash;
    ResizeBits(initialBytes);
}

CUrlMatch::~CUrlMatch() {
    Clear();
    delete[] m_bits;
}

// The map's chains point at the same records, so only m_records frees them. The filter bits stay:
// a stale bit can let a text through, but the emptied map then finds nothing.
void CUrlMatch::Clear() {
    for (UrlRecord* r : m_records) {
        std::free(r->text);
        delete r;
    }
    m_records.clear();
    m_keyMap.clear();
}

// m_bitCount drops to 0 before the allocation, so a failure leaves the state that AddKey and
// LookupKey test for before they take a hash modulo the count.
int CUrlMatch::ResizeBits(long long bytes) {
    if (bytes <= 0) return 1;
    delete[] m_bits;
    m_bitCount = 0;
    m_bits = new (std::nothrow) unsigned char[static_cast<size_t>(bytes)]();
    if (m_bits == nullptr) return -1;
    m_bitCount = 8 * static_cast<uint64_t>(bytes);
    return 1;
}

// Starts from the length in the top byte and adds terms cut to 24 bits, whose carries can still
// reach that byte. A-Z is folded, so "A" and "a" both give (3 * 97 + 5 + 11) * 97 + 7 = 29786.
uint32_t CUrlMatch::LenTagHash(const unsigned char* s, size_t n) {
    if (n == 0) return 0;
    uint32_t t = n <= 256 ? static_cast<uint32_t>(n - 1) << 24 : 0xFF000000u;
    // Only the last 96 bytes count: long URLs differ mostly at their end.
    const size_t from = n <= 96 ? 0 : n - 96;
    uint32_t i = 1;
    for (size_t k = from; k < n; ++k, ++i) {
        uint32_t c = s[k];
        if (c >= 0x41 && c <= 0x5A) c += 0x20;
        t += ((((3 * c + 5) * i + 11) * c + 7 * i) & 0xFFFFFFu);
    }
    return t;
}

// Each step folds the top 4 bits into bits 4 to 7 and clears them, so h stays below 2^28. Bytes
// from 0x80 up count as negative.
uint32_t CUrlMatch::ElfHash(const unsigned char* s, size_t n) {
    uint32_t h = 0;
    for (size_t k = 0; k < n; ++k) {
        const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[k])));
        h = (h << 4) + v;
        const uint32_t g = h & 0xF0000000u;
        if (g != 0) h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// The factor k + 1 makes order count: "ab" gives 291 + 588 = 879, "ba" 294 + 582 = 876.
uint32_t CUrlMatch::WeightedSumHash(const unsigned char* s, size_t n) {
    // Signed 32-bit sum with wrap-around, done unsigned to stay defined.
    uint32_t sum = 0;
    for (size_t k = 0; k < n; ++k) {
        const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[k])));
        sum += 3u * v * static_cast<uint32_t>(k + 1);
    }
    // Absolute value; the most negative value stays as it is.
    return (sum & 0x80000000u) != 0 && sum != 0x80000000u ? 0u - sum : sum;
}

uint32_t CUrlMatch::Mul31Hash(const unsigned char* s, size_t n) {
    uint32_t h = 0;
    for (size_t k = 0; k < n; ++k) h = 31 * h + s[k];
    return h;
}

// Each lane stays within 8 bits, so the sum has no carries: "abcde" gives 0x64636204, its lowest
// byte being 0x61 ^ 0x65.
uint32_t CUrlMatch::XorFoldHash(const unsigned char* s, size_t n) {
    uint32_t b[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < n; ++k) b[k & 3] ^= s[k];
    return b[0] + (b[1] << 8) + (b[2] << 16) + (b[3] << 24);
}

// A new record becomes the head of its chain, so Init's rising indices come out highest first.
// Bits set before a failure stay set, which costs at most a needless map lookup.
int CUrlMatch::AddKey(int index, const unsigned char* s, size_t n) {
    if (m_bitCount == 0) return -1;  // no filter to hold the key's bits
    uint32_t v = 0;
    for (HashFn fn : m_hashFns) {
        const uint32_t h = fn(s, n);
        SetBit(h);
        v ^= h;
    }
    auto* r = new (std::nothrow) UrlRecord;
    if (r == nullptr) return -1;
    r->index = index;
    r->text = static_cast<unsigned char*>(std::malloc(n + 1));
    if (r->text == nullptr) {
        delete r;
        return -1;
    }
    if (n > 0) std::memcpy(r->text, s, n);
    r->text[n] = 0;
    try {
        // Until this succeeds nothing else owns r, so the handler frees it; afterwards that is
        // left to Clear.
        m_records.push_back(r);
    } catch (const std::bad_alloc&) {
        std::free(r->text);
        delete r;
        return -1;
    }
    try {
        // A missing entry is created as null, which ends the first record's chain.
        UrlRecord*& head = m_keyMap[v];
        r->next = head;
        head = r;
    } catch (const std::bad_alloc&) {
        r->next = nullptr;  // owned by m_records, freed by Clear
        return -1;
    }
    return 1;
}

UrlRecord* CUrlMatch::LookupKey(const unsigned char* s, size_t n) const {
    if (m_bitCount == 0) return nullptr;
    uint32_t v = 0;
    for (HashFn fn : m_hashFns) {
        const uint32_t h = fn(s, n);
        if (!TestBit(h)) return nullptr;
        v ^= h;
    }
    auto it = m_keyMap.find(v);
    return it != m_keyMap.end() ? it->second : nullptr;
}

int CUrlMatch::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 0 || (count > 0 && (lengths == nullptr || patterns == nullptr))) return -1;
    long long total = 0;
    if (count > 0) {
        // 4,000 bits per pattern.
        if (ResizeBits(static_cast<long long>(count) * 500) < 0) return -1;
        for (int i = 0; i < count; ++i) {
            const size_t len = lengths[i] > 0 ? static_cast<size_t>(lengths[i]) : 0;
            if (AddKey(i, patterns[i], KeyLength(patterns[i], len)) < 0) {
                Clear();
                return -1;
            }
            total += static_cast<long long>(len);
        }
    }
    // Counts the lengths as given, not the keys cut at a zero byte: 10 and 20 give 30 + 1024 =
    // 1054.
    const long long bytes = total + 512LL * count;
    return ReportMemory(bytes);
}

int CUrlMatch::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    // A null or empty text becomes the empty key, which equals empty patterns.
    const size_t n = (text != nullptr && length > 0) ? KeyLength(text, static_cast<size_t>(length)) : 0;
    for (const UrlRecord* r = LookupKey(text, n); r != nullptr; r = r->next) {
        if (callback == nullptr) break;  // nothing to report
        // Keys hold no zero byte, so strlen is the full key length; testing it first keeps memcmp
        // inside the record's copy.
        if (std::strlen(reinterpret_cast<const char*>(r->text)) == n && (n == 0 || std::memcmp(r->text, text, n) == 0) &&
            callback(r->index, 0, userData) < 0)
            break;
    }
    return 1;
}
