#include "matchers/variants/hash_match.h"

#include <bit>
#include <cstring>
#include <new>

namespace {

// The four bytes at p as b0 + 256 b1 + 65536 b2 + 16777216 b3, whatever the
// host's byte order and p's alignment.
inline uint32_t Key(const unsigned char* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = (w >> 24) | ((w >> 8) & 0xff00u) | ((w << 8) & 0xff0000u) | (w << 24);
    return w;
}

}  // namespace

CHashMatch::~CHashMatch() = default;

int CHashMatch::Init(int count, int* lengths, unsigned char** patterns) {
    m_hashIndex.clear();
    if (count <= 0) return 0;
    if (lengths == nullptr || patterns == nullptr) return -1;
    try {
        for (int i = 0; i < count; ++i)
            if (lengths[i] >= 4) m_hashIndex.emplace(Key(patterns[i]), i);
    } catch (...) {  // no exception leaves Init
        m_hashIndex.clear();
        return -1;
    }
    return 0;
}

int CHashMatch::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_hashIndex.empty()) return 0;
    const int blocks = length / 4;
    for (int j = 0; j < blocks; ++j) {
        auto [it, end] = m_hashIndex.equal_range(Key(text + 4 * j));
        for (; it != end; ++it)
            if (callback != nullptr && callback(it->second, 4 * j, userData) < 0) return 0;
    }
    return 0;
}
