// Little-endian words read from any byte address, whatever the host's byte
// order: the keys of the direct-lookup matchers (HashMatch, IntegerMatch) and
// the 2-grams and window hashes of the Shift-Or matchers are all defined on
// them. memcpy keeps the load free of alignment and aliasing assumptions; it
// compiles to a plain load.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// p[0] + 256 p[1] + 65536 p[2] + 16777216 p[3].
inline uint32_t LoadLE32(const unsigned char* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = (w >> 24) | ((w >> 8) & 0xff00u) | ((w << 8) & 0xff0000u) | (w << 24);
    return w;
}

// p[0] + 256 p[1].
inline unsigned LoadLE16(const unsigned char* p) { return p[0] | (p[1] << 8); }
