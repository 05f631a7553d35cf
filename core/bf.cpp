/*
 * Compares the stored patterns directly at each text offset, so Init has nothing to build.
 */
#include "core/bf.h"

#include <cstring>

CBF::~CBF() = default;

int CBF::Init(int, int*, unsigned char**) { return 1; }

int CBF::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    for (int i = 0; i < length; ++i) {
        const int remaining = length - i;
        for (int j = 0; j < m_patternNum; ++j) {
            const int len = m_patternLens[j];
            // Testing the length first keeps memcmp from reading past the end of the text.
            if (len <= remaining && std::memcmp(text + i, m_patterns[j], static_cast<size_t>(len)) == 0) {
                if (callback != nullptr && callback(j, i, userData) < 0) return 0;
            }
        }
    }
    return 1;
}
