#include "matchers/variants/hash_match.h"

#include <new>

#include "matchers/variants/le_words.h"

CHashMatch::~CHashMatch() = default;

int CHashMatch::Init(int count, int* lengths, unsigned char** patterns) {
    m_hashIndex.clear();
    if (count <= 0) return 0;
    if (lengths == nullptr || patterns == nullptr) return -1;
    try {
        for (int i = 0; i < count; ++i)
            if (lengths[i] >= 4) m_hashIndex.emplace(LoadLE32(patterns[i]), i);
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
        auto [it, end] = m_hashIndex.equal_range(LoadLE32(text + 4 * j));
        for (; it != end; ++it)
            if (callback != nullptr && callback(it->second, 4 * j, userData) < 0) return 0;
    }
    return 0;
}
