// CNocaseBOM (NocaseBOM, id 16): the set backward oracle matcher with ASCII
// case folded away. Every byte goes through FoldByte (the "C" locale's
// lower-case mapping: 'A'..'Z' -> 'a'..'z', every other byte unchanged, 0x80 to
// 0xFF included) before it is used, on the pattern side when the oracle is
// built and on the text side when windows are read and candidates verified.
//   Init  -> 0 (no memory figure, no console output); -1 when an allocation
//            fails.
//   Scan  -> reports (index, start offset) of every occurrence after folding,
//            by position ascending, at one position by index descending; stops
//            at once on a negative callback result. Always returns 0.
// An empty set reports nothing; a shortest pattern of length 0 makes every
// position 0..length-1 a window of width 0 at which every pattern is verified.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bom.h"
#include "core/pattern_matcher/pattern_matcher.h"

class CNocaseBOM : public CPatternMatcher {
public:
    // The "C" locale's tolower on an unsigned byte, independent of whatever
    // locale the process has set.
    static unsigned char FoldByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

    CNocaseBOM();
    ~CNocaseBOM() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;
    void Clear();

private:
    BOMNode* m_root;
    BOMNode* m_nodeList;
    BOMRecord* m_records;  // bytes hold the folded pattern
    BOMRecord** m_lists;
    int m_windowLen;
    int m_patternCount;
    // What Scan walks: the oracle as dense rows (flat_rows.h) with the
    // folding built in (the row entry of 'A' is that of 'a'), and each
    // state's terminal. The nodes are freed once these are built.
    huge_pages::Vector<uint32_t> m_rows;
    std::vector<int> m_terminals;

    BOMNode* NewNode();
    void FreeNodes();
};
