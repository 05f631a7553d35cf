#include "util/tool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Digit value of every byte; anything that is not a hex digit (the space and
// the terminator included) counts as 0, so a malformed escape still decodes.
struct DigitTable {
    unsigned char v[256];
    DigitTable() {
        std::memset(v, 0, sizeof v);
        for (int c = '0'; c <= '9'; ++c) v[c] = static_cast<unsigned char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) v[c] = static_cast<unsigned char>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c) v[c] = static_cast<unsigned char>(c - 'A' + 10);
    }
};

const DigitTable& Digits() {
    static const DigitTable table;
    return table;
}

}  // namespace

int CTool::HexStrToBuff(const char* text, unsigned char* out) {
    const unsigned char* d = Digits().v;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    const size_t n = std::strlen(text);
    int written = 0;
    size_t k = 0;
    while (k < n) {
        if (t[k] == '0' && (t[k + 1] == 'x' || t[k + 1] == 'X')) {
            // A digit position at or past the terminator counts as 0 and is
            // never read, so a cut escape cannot run past the text.
            unsigned hi = (k + 2 < n) ? d[t[k + 2]] : 0;
            unsigned lo = (k + 3 < n) ? d[t[k + 3]] : 0;
            out[written++] = static_cast<unsigned char>(16 * hi + lo);
            k += 4;
        } else {
            out[written++] = t[k];
            k += 1;
        }
    }
    return written;
}

int CTool::BuffToHexStr(const unsigned char* bytes, int len, char* out) {
    static const char hex[] = "0123456789abcdef";
    char* p = out;
    for (int i = 0; i < len; ++i) {
        *p++ = '0';
        *p++ = 'x';
        *p++ = hex[bytes[i] >> 4];
        *p++ = hex[bytes[i] & 15];
    }
    *p = '\0';
    return 1;
}

int CTool::BuffArrayFree(int count, unsigned char** buffers) {
    if (buffers == nullptr) return -1;
    for (int i = 0; i < count; ++i) std::free(buffers[i]);
    std::free(buffers);
    return 1;
}

int CTool::BuffFree(void* buffer) {
    if (buffer == nullptr) return -1;
    std::free(buffer);
    return 1;
}

unsigned char* CTool::BuffCopy(const unsigned char* bytes, int len) {
    if (len < 0) return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(len) + 1));
    if (p == nullptr) return nullptr;
    if (len > 0) std::memcpy(p, bytes, static_cast<size_t>(len));
    p[len] = 0;
    return p;
}
