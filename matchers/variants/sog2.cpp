/*
 * Finds many patterns at once by filtering cheaply first and comparing bytes last. Init copies
 * each pattern, hashes its first m bytes, marks the hash in a bitmap and sorts the records by
 * hash. Scan lets the 2-gram filter pick window starts and hands each to Verify, whose bisection
 * relies on that sort order and on hashing the same m bytes as Init.
 */
#include "matchers/variants/sog2.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/verify_chain.h"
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
    const int m = TwoGramWindow(count, lengths, patterns, "error! min pattern length < 4");
    if (m < 0) return -1;

    std::memset(m_hashFilter, 0, sizeof m_hashFilter);
    // Zeroed, so that Clear can free a partly built array.
    m_records = static_cast<SogRecord*>(std::calloc(static_cast<size_t>(count), sizeof(SogRecord)));
    if (m_records == nullptr) return -1;
    // Set before the copy loop, because Clear walks this many records and so frees the copies
    // already made when a later one fails.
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
        SetHashFilter(m_hashFilter, r.hash);
        bytes += lengths[i];
    }
    BuildTwoGramFilter(count, lengths, patterns, m_gramMasks, m_plan);
    // Equal hashes are ordered by index, so reports at one position come in
    // index order.
    std::sort(m_records, m_records + count, [](const SogRecord& a, const SogRecord& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
    });
    return ReportMemory(static_cast<long long>(bytes));
}

int CSOG2::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_patternCount < 1) return 0;
    TwoGramScan(m_gramMasks, m_plan, m_windowLen, text, length,
                [&](int start) { Verify(text, length, start, callback, userData); });
    return length;
}

int CSOG2::Verify(const unsigned char* text, int textLen, int start, MatchCallback callback, void* userData) {
    const uint32_t h = WindowHash(text + start, m_windowLen);
    if (!HashFilterHas(m_hashFilter, h)) return 0;

    // Bisection may land anywhere in a run of equal hashes: with 7, 7, 7, 9 and h = 7 it hits
    // record 1, and the step back below reaches record 0, so the whole run is tried.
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

    // A record may be longer than the window, so it must fit before it is compared: with textLen
    // 10 and start 6, a 6-byte pattern is skipped.
    const int room = textLen - start;
    for (int i = found; i < m_patternCount && m_records[i].hash == h; ++i) {
        const SogRecord& r = m_records[i];
        if (r.length <= room && PatternAt(text + start, r.bytes, r.length) && callback != nullptr &&
            callback(r.index, start, userData) < 0)
            return 0;
    }
    return 1;
}
