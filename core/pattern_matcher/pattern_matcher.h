// CPatternMatcher: the abstract base of every matching algorithm.
//
// The harness hands pattern texts to InitPatterns, which decodes them into the
// base members and calls Init; COM calls Init of its sub-matchers directly.
// Init returns a negative value on failure, otherwise the bytes the
// algorithm's structures occupy. Scan reports every match through a
// MatchCallback; each subclass documents its position convention, its report
// order and what a negative callback result does. No exception leaves either.
#pragma once

#include <cstdint>

// One call per match: (pattern index, position, user data). A negative result
// asks the running scan to stop.
typedef int (*MatchCallback)(int patternIndex, int position, void* userData);

class CPatternMatcher {
public:
    CPatternMatcher();
    virtual ~CPatternMatcher();
    CPatternMatcher(const CPatternMatcher&) = delete;
    CPatternMatcher& operator=(const CPatternMatcher&) = delete;

    // Searches text[0, length) and reports every match. A null callback is
    // allowed: the scan runs to the end and reports nothing.
    virtual int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) = 0;
    // Builds the algorithm's structures; called once, before any Scan.
    virtual int Init(int count, int* lengths, unsigned char** patterns) = 0;

    // Decodes count pattern texts into the base members, then returns
    // Init(m_patternNum, m_patternLens, m_patterns) unchanged. Returns -1 when
    // the decoded set cannot be allocated.
    int InitPatterns(int count, const char* const* texts);
    // Frees the stored set (only when m_patternNum is above 0).
    void ReleasePatterns();
    // The figure of the last Init without the int cap of its result (which
    // stops at INT_MAX, 2 GiB less a byte, while a structure may be
    // larger); -1 when Init did not set it, its result then being the whole
    // figure.
    long long MemoryFigure() const { return m_memoryFigure; }

    unsigned char** m_patterns;
    int* m_patternLens;
    int m_patternNum;

protected:
    // Init's result for structures of bytes: keeps the figure whole for
    // MemoryFigure and returns it capped to an int.
    int ReportMemory(long long bytes);
    // Whether Init's arguments can be read: a count of 0 or more, arrays
    // present when it is above 0, no negative length, bytes for every
    // non-empty pattern.
    static bool Readable(int count, const int* lengths, unsigned char* const* patterns);

private:
    long long m_memoryFigure = -1;
};
