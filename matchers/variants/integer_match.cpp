#include "matchers/variants/integer_match.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/le_words.h"

namespace {

// One table for the whole process (256 KB of static storage, never reported as
// an object's memory), and the flag that says it has been reset to -1.
int32_t g_valueTable[65536];
bool g_tableFilled = false;

}  // namespace

CIntegerMatch::CIntegerMatch() {
    if (!g_tableFilled) {
        std::fill(std::begin(g_valueTable), std::end(g_valueTable), -1);
        g_tableFilled = true;
    }
}

// The entries stay; the next object to be constructed resets them.
CIntegerMatch::~CIntegerMatch() { g_tableFilled = false; }

int CIntegerMatch::Init(int count, int* lengths, unsigned char** patterns) {
    if (count <= 0 || lengths == nullptr || patterns == nullptr) return 1;
    // A later equal pattern overwrites the entry: the last index wins.
    for (int i = 0; i < count; ++i)
        if (lengths[i] == 2) g_valueTable[LoadLE16(patterns[i])] = i;
    return 0;
}

int CIntegerMatch::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    const int values = length / 2;
    int j = 0;
    // Sixteen values at a time with no branch each, since most blocks hold
    // none: only entries of -1 keep the sign bit of their AND set.
    for (; j + 16 <= values; j += 16) {
        int32_t all = -1;
        for (int k = j; k < j + 16; ++k) all &= g_valueTable[LoadLE16(text + 2 * k)];
        if (all < 0) continue;
        for (int k = j; k < j + 16; ++k) {
            const int32_t e = g_valueTable[LoadLE16(text + 2 * k)];
            if (e >= 0 && callback != nullptr && callback(e, 2 * k, userData) < 0) return 0;
        }
    }
    for (; j < values; ++j) {
        const int32_t e = g_valueTable[LoadLE16(text + 2 * j)];
        if (e >= 0 && callback != nullptr && callback(e, 2 * j, userData) < 0) return 0;
    }
    return 0;
}
