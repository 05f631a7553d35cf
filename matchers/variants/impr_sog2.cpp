/*
 * Init copies the patterns and feeds them to three filters of rising precision, all keyed on the
 * first m bytes. Scan runs the cheapest over the text and hands each surviving start to Verify,
 * which tries the bitmap, then the multimap, then the bytes. Both sides must hash the same
 * m_windowLen bytes, or matches would be lost.
 */
#include "matchers/variants/impr_sog2.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/verify_chain.h"
#include "util/tool.h"

CImprSOG2::CImprSOG2() : m_records(nullptr), m_patternCount(0), m_windowLen(INT_MAX) {}

CImprSOG2::~CImprSOG2() { Clear(); }

int CImprSOG2::Clear() {
    if (m_records != nullptr) {
        // The loop needs the old m_patternCount, so that is reset only after the records are gone.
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
    // The refusal line names the class, unlike SOG2's.
    const int m = TwoGramWindow(count, lengths, patterns, "error! CImprSOG2::Init: min pattern length < 4");
    if (m < 0) return -1;

    std::memset(m_hashFilter, 0, sizeof m_hashFilter);
    // Zeroed records let Clear run after a copy fails partway: entries not yet reached hold null,
    // not garbage.
    m_records = static_cast<PatternCopy*>(std::calloc(static_cast<size_t>(count), sizeof(PatternCopy)));
    if (m_records == nullptr) return -1;
    m_patternCount = count;
    m_windowLen = m;

    // Patterns of 5 and 7 bytes give 16 + 270336 + 12 = 270364.
    long long bytes = 8LL * count + 270336;
    try {
        std::unordered_multimap<uint32_t, int> index;
        index.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            PatternCopy& r = m_records[i];
            r.length = lengths[i];
            r.bytes = CTool::BuffCopy(patterns[i], lengths[i]);
            if (r.bytes == nullptr) {
                Clear();
                return -1;
            }
            // Longer patterns sharing their first m bytes get the same key; Verify tells them
            // apart.
            const uint32_t h = WindowHash(r.bytes, m);
            index.emplace(h, i);
            SetHashFilter(m_hashFilter, h);
            bytes += lengths[i];
        }
        m_hashIndex.Assign(index);
        BuildTwoGramFilter(count, lengths, patterns, m_gramMasks, m_plan);
    } catch (...) {  // no exception leaves Init
        Clear();
        return -1;
    }
    return ReportMemory(static_cast<long long>(bytes));
}

int CImprSOG2::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_patternCount < 1) return 0;
    TwoGramScan(m_gramMasks, m_plan, m_windowLen, text, length,
                [&](int start) { Verify(text, length, start, callback, userData); });
    return length;
}

int CImprSOG2::Verify(const unsigned char* text, int textLen, int start, MatchCallback callback, void* userData) {
    const uint32_t h = WindowHash(text + start, m_windowLen);
    if (!HashFilterHas(m_hashFilter, h)) return 0;

    const int room = textLen - start;
    const int* end;
    // Different hashes can share a bitmap bit, so this run may be empty.
    for (const int* it = m_hashIndex.Find(h, &end); it != end; ++it) {
        const int i = *it;
        const PatternCopy& r = m_records[i];
        // The room test must come first, as it keeps the comparison inside the text: with textLen
        // 10 and start 5, a 7-byte pattern is skipped.
        if (r.length <= room && PatternAt(text + start, r.bytes, r.length) && callback != nullptr &&
            callback(i, start, userData) < 0)
            return 0;
    }
    return 1;
}
