/*
 * Owns the decoded pattern set that matchers read through the base members. InitPatterns allocates
 * and decodes it, then hands it to the subclass's Init, which can pass its size through
 * ReportMemory. ReleasePatterns, also run by the destructor, frees the set.
 */
#include "core/pattern_matcher/pattern_matcher.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "util/tool.h"

CPatternMatcher::CPatternMatcher() : m_patterns(nullptr), m_patternLens(nullptr), m_patternNum(0) {}

CPatternMatcher::~CPatternMatcher() { ReleasePatterns(); }

int CPatternMatcher::ReportMemory(long long bytes) {
    // A figure of 3,000,000,000 is kept whole here but returned as 2,147,483,647, so a large
    // structure cannot wrap to a negative result, which would mean failure.
    m_memoryFigure = bytes < 0 ? 0 : bytes;
    return m_memoryFigure > INT_MAX ? INT_MAX : static_cast<int>(m_memoryFigure);
}

bool CPatternMatcher::Readable(int count, const int* lengths, unsigned char* const* patterns) {
    if (count < 0 || (count > 0 && (lengths == nullptr || patterns == nullptr))) return false;
    for (int i = 0; i < count; ++i)
        if (lengths[i] < 0 || (lengths[i] > 0 && patterns[i] == nullptr)) return false;
    return true;
}

int CPatternMatcher::InitPatterns(int count, const char* const* texts) {
    m_memoryFigure = -1;
    if (count < 0) count = 0;
    if (count > 0) {
        auto** patterns = static_cast<unsigned char**>(std::calloc(static_cast<size_t>(count), sizeof(unsigned char*)));
        auto* lens = static_cast<int*>(std::calloc(static_cast<size_t>(count), sizeof(int)));
        if (patterns == nullptr || lens == nullptr) {
            std::free(patterns);
            std::free(lens);
            return -1;
        }
        for (int i = 0; i < count; ++i) {
            // At least one byte so an empty pattern still owns a distinct buffer.
            size_t n = std::strlen(texts[i]);
            patterns[i] = static_cast<unsigned char*>(std::malloc(n > 0 ? n : 1));
            if (patterns[i] == nullptr) {
                // calloc left the entries from i on null, and the members are still untouched, so
                // only the local arrays need freeing.
                CTool::BuffArrayFree(count, patterns);
                std::free(lens);
                return -1;
            }
            lens[i] = CTool::HexStrToBuff(texts[i], patterns[i]);
        }
        m_patterns = patterns;
        m_patternLens = lens;
    }
    m_patternNum = count;
    return Init(m_patternNum, m_patternLens, m_patterns);
}

void CPatternMatcher::ReleasePatterns() {
    // Zeroing the count below makes a second call do nothing, so an explicit release before
    // destruction does not free the set twice.
    if (m_patternNum > 0) {
        CTool::BuffArrayFree(m_patternNum, m_patterns);
        std::free(m_patternLens);
        m_patterns = nullptr;
        m_patternLens = nullptr;
        m_patternNum = 0;
    }
}
