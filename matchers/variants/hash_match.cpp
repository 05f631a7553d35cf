/*
 * Init gathers the pattern keys in a temporary multimap and flattens it into m_hashIndex, which
 * Scan probes once per block without going back to the patterns.
 */
#include "matchers/variants/hash_match.h"

#include <new>
#include <unordered_map>

#include "core/le_words.h"

CHashMatch::~CHashMatch() = default;

int CHashMatch::Init(int count, int* lengths, unsigned char** patterns) {
    // Clearing before the argument checks means a refused call leaves an empty index, not the
    // previous set.
    m_hashIndex.clear();
    if (count <= 0) return 0;
    if (lengths == nullptr || patterns == nullptr) return -1;
    try {
        std::unordered_multimap<uint32_t, int> index;
        for (int i = 0; i < count; ++i)
            if (lengths[i] >= 4) index.emplace(LoadLE32(patterns[i]), i);
        m_hashIndex.Assign(index);
    } catch (...) {  // no exception leaves Init
        m_hashIndex.clear();
        return -1;
    }
    return 0;
}

int CHashMatch::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_hashIndex.empty()) return 0;
    // A length of 11 gives two blocks, at offsets 0 and 4.
    const int blocks = length / 4;
    for (int j = 0; j < blocks; ++j) {
        const int* end;
        for (const int* i = m_hashIndex.Find(LoadLE32(text + 4 * j), &end); i != end; ++i)
            if (callback != nullptr && callback(*i, 4 * j, userData) < 0) return 0;
    }
    return 0;
}
