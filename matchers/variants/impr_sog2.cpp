#include "matchers/variants/impr_sog2.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

#include "matchers/variants/sog2.h"
#include "util/tool.h"

CImprSOG2::CImprSOG2() : m_records(nullptr), m_patternCount(0), m_windowLen(INT_MAX) {}

CImprSOG2::~CImprSOG2() { Clear(); }

int CImprSOG2::Clear() {
    if (m_records != nullptr) {
        for (int i = 0; i < m_patternCount; ++i) CTool::BuffFree(m_records[i].bytes);
        std::free(m_records);
        m_records = nullptr;
    }
    m_hashIndex.clear();
    m_windowLen = INT_MAX;
    m_patternCount = 0;
    return 1;
}

int CImprSOG2::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 1 || lengths == nullptr || patterns == nullptr) return -1;
    int shortest = INT_MAX;
    for (int i = 0; i < count; ++i) shortest = std::min(shortest, lengths[i]);
    if (shortest < 4) {
        std::printf("error! CImprSOG2::Init: min pattern length < 4\n");
        return -1;
    }
    const int m = std::min(shortest / 4 * 4, 32);

    std::fill(std::begin(m_gramMasks), std::end(m_gramMasks), 0xFFFFFFFFu);
    std::memset(m_hashFilter, 0, sizeof m_hashFilter);
    m_records = static_cast<PatternCopy*>(std::calloc(static_cast<size_t>(count), sizeof(PatternCopy)));
    if (m_records == nullptr) return -1;
    m_patternCount = count;
    m_windowLen = m;

    long long bytes = 8LL * count + 270336;
    try {
        m_hashIndex.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            PatternCopy& r = m_records[i];
            r.length = lengths[i];
            r.bytes = CTool::BuffCopy(patterns[i], lengths[i]);
            if (r.bytes == nullptr) {
                Clear();
                return -1;
            }
            const uint32_t h = WindowHash(r.bytes, m);
            m_hashIndex.emplace(h, i);
            const uint32_t f = FoldHash(h);
            m_hashFilter[f >> 3] |= static_cast<unsigned char>(1u << (f & 7));
            for (int j = 0; j + 1 < m; ++j) m_gramMasks[r.bytes[j] | (r.bytes[j + 1] << 8)] &= ~(1u << j);
            bytes += lengths[i];
        }
    } catch (...) {  // no exception leaves Init
        Clear();
        return -1;
    }
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

int CImprSOG2::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_patternCount < 1) return 0;
    const int m = m_windowLen;
    const uint32_t hit = 1u << (m - 2);
    uint32_t d = 0xFFFFFFFFu;
    // As in SOG2: a passing window [k - m + 2, k + 2) lies inside the text.
    for (int k = 0; k + 1 < length; ++k) {
        d = (d << 1) | m_gramMasks[text[k] | (text[k + 1] << 8)];
        if ((d & hit) == 0) Verify(text, length, k - m + 2, callback, userData);
    }
    return length;
}

int CImprSOG2::Verify(const unsigned char* text, int textLen, int start, MatchCallback callback, void* userData) {
    const uint32_t h = WindowHash(text + start, m_windowLen);
    const uint32_t f = FoldHash(h);
    if ((m_hashFilter[f >> 3] & (1u << (f & 7))) == 0) return 0;

    const int room = textLen - start;
    auto [it, end] = m_hashIndex.equal_range(h);
    for (; it != end; ++it) {
        const int i = it->second;
        const PatternCopy& r = m_records[i];
        if (r.length <= room && std::memcmp(text + start, r.bytes, static_cast<size_t>(r.length)) == 0 &&
            callback != nullptr && callback(i, start, userData) < 0)
            return 0;
    }
    return 1;
}
