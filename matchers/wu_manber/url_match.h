// CUrlMatch (UrlMatch, id 19): whole-text matcher. It does not search inside
// the text; it reports every pattern that equals the whole text. A Bloom
// filter over five string hashes rejects most texts after a hash or two; a
// text that passes is looked up by the XOR of the five values in a map whose
// records are compared in full.
// Keys: a pattern's key is its bytes up to its first zero byte or its length;
// the scanned text's key likewise.
//   Init  -> sum of the lengths + 512 * count; -1 for null arrays or a failed
//            allocation. An empty set is accepted and never reports.
//   Scan  -> callback(index, 0) for each pattern whose key equals the text's
//            key, equal patterns highest index first; a negative callback
//            result ends the reports. Always returns 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"

struct UrlRecord {
    int index;
    unsigned char* text;  // private zero-terminated copy of the key
    UrlRecord* next;      // older record with the same combined hash
};

class CUrlMatch : public CPatternMatcher {
public:
    typedef uint32_t (*HashFn)(const unsigned char* s, size_t n);

    // initialBytes: the Bloom filter's starting size in bytes.
    explicit CUrlMatch(int initialBytes);
    ~CUrlMatch() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    void Clear();

    // Replaces the filter by bytes zero bytes; bytes <= 0 changes nothing.
    // Returns -1 when the new array cannot be allocated (the filter is then
    // empty and rejects every text).
    int ResizeBits(long long bytes);
    // Adds the key s[0, n) as pattern index. Returns -1 on a failed allocation.
    int AddKey(int index, const unsigned char* s, size_t n);
    // The newest record with the combined hash of s[0, n), or null; stops at
    // the first hash whose Bloom bit is clear.
    UrlRecord* LookupKey(const unsigned char* s, size_t n) const;

private:
    friend struct CUrlMatchTestPeer;

    // The five hashes, in the filter's fixed order.
    static uint32_t LenTagHash(const unsigned char* s, size_t n);
    static uint32_t ElfHash(const unsigned char* s, size_t n);
    static uint32_t WeightedSumHash(const unsigned char* s, size_t n);
    static uint32_t Mul31Hash(const unsigned char* s, size_t n);
    static uint32_t XorFoldHash(const unsigned char* s, size_t n);

    bool TestBit(uint32_t v) const { return (m_bits[(v % m_bitCount) >> 3] >> ((v % m_bitCount) & 7)) & 1; }
    void SetBit(uint32_t v) { m_bits[(v % m_bitCount) >> 3] |= static_cast<unsigned char>(1u << ((v % m_bitCount) & 7)); }

    std::vector<UrlRecord*> m_records;  // owns every record, in index order
    std::unordered_map<uint32_t, UrlRecord*> m_keyMap;
    unsigned char* m_bits;
    uint64_t m_bitCount;
    HashFn m_hashFns[5];
};
