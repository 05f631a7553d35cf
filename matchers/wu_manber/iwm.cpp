#include "matchers/wu_manber/iwm.h"

#include <cstring>

int CIWM::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    // Besides the blocks, the first-two-bytes rule reads a pattern's second
    // byte: the 3-byte minimum covers both.
    if (LoadBlockPatterns(count, lengths, patterns, m_records, m_patternCount, m_minLen) < 0) return -1;
    const int m = m_minLen;

    // Unlike CWM, the default is m itself: the two prefix rules below lower
    // the entries where a pattern could begin inside the next m bytes. Each
    // bound is capped to what 8 bits hold; past m = 257 all three are 255 and
    // the rules change nothing.
    const unsigned char defShift = CapShift(m);
    const unsigned char firstByte = CapShift(m - 1);
    const unsigned char firstTwo = CapShift(m - 2);
    std::memset(m_shift, defShift, sizeof m_shift);
    // Remembers which groups were lowered already, so each is written once.
    unsigned char lowered[1024];
    std::memset(lowered, defShift, sizeof lowered);
    for (int i = 0; i < count; ++i) {
        const unsigned c = m_records[i].text[0] & Hash::kMask;
        if (lowered[c] > firstByte) {
            lowered[c] = firstByte;
            std::memset(m_shift + (c << 10), firstByte, 1024);
        }
    }
    for (int i = 0; i < count; ++i) {
        const unsigned j = ((m_records[i].text[1] & Hash::kMask) << 5) | (m_records[i].text[0] & Hash::kMask);
        if (lowered[j] > firstTwo) {
            lowered[j] = firstTwo;
            std::memset(m_shift + (j << 5), firstTwo, 32);
        }
    }
    LowerBlockShifts<Hash>(m_shift, m_records, count);
    BuildBlockChains<Hash>(m_hash, m_records, count);
    // The figure's fixed part, 196,608 bytes, stands for the two tables.
    return ReportMemory(BlockShiftFigure(count, lengths, 196608));
}

int CIWM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_records == nullptr) return 0;
    return BlockShiftScan<Hash, true>(m_shift, m_hash, m_minLen, text, length, callback, userData);
}
