#include "matchers/wu_manber/wm.h"

#include <cstring>

int CWM::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (LoadBlockPatterns(count, lengths, patterns, m_records, m_patternCount, m_minLen) < 0) return -1;

    // m - 2 can never jump over an occurrence; 255 is the most 8 bits hold
    // and is smaller still when m exceeds 257. (CIWM starts from m and
    // makes that safe with its prefix rules.)
    std::memset(m_shift, CapShift(m_minLen - 2), sizeof m_shift);
    LowerBlockShifts<Hash>(m_shift, m_records, count);
    BuildBlockChains<Hash>(m_hash, m_records, count);
    // The tables as counted with 4-byte chain heads: 262,144 + 4 * 262,144.
    return ReportMemory(BlockShiftFigure(count, lengths, 1310720));
}

int CWM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_records == nullptr) return 0;
    return BlockShiftScan<Hash, false>(m_shift, m_hash, m_minLen, text, length, callback, userData);
}
