#include "matchers/variants/sog2.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "util/tool.h"

CSOG2::CSOG2() : m_records(nullptr), m_patternCount(0), m_windowLen(INT_MAX) {}

CSOG2::~CSOG2() { Clear(); }

int CSOG2::Clear() {
    if (m_records != nullptr) {
        for (int i = 0; i < m_patternCount; ++i) CTool::BuffFree(m_records[i].bytes);
        std::free(m_records);
        m_records = nullptr;
    }
    m_windowLen = INT_MAX;
    m_patternCount = 0;
    return 1;
}

int CSOG2::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 1 || lengths == nullptr || patterns == nullptr) return -1;
    int shortest = INT_MAX;
    for (int i = 0; i < count; ++i) shortest = std::min(shortest, lengths[i]);
    if (shortest < 4) {
        std::printf("error! min pattern length < 4\n");
        return -1;
    }
    // Whole 32-bit words for the hash, and the m - 1 filter bits in one word.
    const int m = std::min(shortest / 4 * 4, 32);

    std::fill(std::begin(m_gramMasks), std::end(m_gramMasks), 0xFFFFFFFFu);
    std::memset(m_hashFilter, 0, sizeof m_hashFilter);
    // Zeroed, so that Clear can free a partly built array.
    m_records = static_cast<SogRecord*>(std::calloc(static_cast<size_t>(count), sizeof(SogRecord)));
    if (m_records == nullptr) return -1;
    m_patternCount = count;
    m_windowLen = m;

    long long bytes = 16LL * count + 270336;
    for (int i = 0; i < count; ++i) {
        SogRecord& r = m_records[i];
        r.index = i;
        r.length = lengths[i];
        r.bytes = CTool::BuffCopy(patterns[i], lengths[i]);
        if (r.bytes == nullptr) {
            Clear();
            return -1;
        }
        r.hash = WindowHash(r.bytes, m);
        const uint32_t f = FoldHash(r.hash);
        m_hashFilter[f >> 3] |= static_cast<unsigned char>(1u << (f & 7));
        for (int j = 0; j + 1 < m; ++j) m_gramMasks[r.bytes[j] | (r.bytes[j + 1] << 8)] &= ~(1u << j);
        bytes += lengths[i];
    }
    // Equal hashes are ordered by index, so reports at one position come in
    // index order.
    std::sort(m_records, m_records + count, [](const SogRecord& a, const SogRecord& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
    });
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

int CSOG2::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_patternCount < 1) return 0;
    const int m = m_windowLen;
    const uint32_t hit = 1u << (m - 2);
    uint32_t d = 0xFFFFFFFFu;
    // D starts all ones, so bit m - 2 clears only after m - 1 pairs: the
    // window start k - m + 2 is never negative, and its end k + 1 is inside.
    for (int k = 0; k + 1 < length; ++k) {
        d = (d << 1) | m_gramMasks[text[k] | (text[k + 1] << 8)];
        if ((d & hit) == 0) Verify(text, length, k - m + 2, callback, userData);
    }
    return length;
}

int CSOG2::Verify(const unsigned char* text, int textLen, int start, MatchCallback callback, void* userData) {
    const uint32_t h = WindowHash(text + start, m_windowLen);
    const uint32_t f = FoldHash(h);
    if ((m_hashFilter[f >> 3] & (1u << (f & 7))) == 0) return 0;

    int lo = 0;
    int hi = m_patternCount - 1;
    int found = -1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (h > m_records[mid].hash) {
            lo = mid + 1;
        } else if (h < m_records[mid].hash) {
            hi = mid - 1;
        } else {
            found = mid;
            break;
        }
    }
    if (found < 0) return 1;
    while (found > 0 && m_records[found - 1].hash == h) --found;

    const int room = textLen - start;
    for (int i = found; i < m_patternCount && m_records[i].hash == h; ++i) {
        const SogRecord& r = m_records[i];
        if (r.length <= room && std::memcmp(text + start, r.bytes, static_cast<size_t>(r.length)) == 0 &&
            callback != nullptr && callback(r.index, start, userData) < 0)
            return 0;
    }
    return 1;
}
