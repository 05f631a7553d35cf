// CTool: static helpers shared by every subsystem: pattern texts, heap
// buffers, files and folders. Buffers handed out here travel with their length
// and are released with BuffFree / BuffArrayFree.
#pragma once

#include <cstdint>

class CTool {
public:
    // Decodes a NUL-terminated pattern text: "0x"/"0X" plus two characters is
    // one byte, any other byte stands for itself. out must hold strlen(text)
    // bytes. Returns the number of bytes written (never more than strlen).
    static int HexStrToBuff(const char* text, unsigned char* out);
    // Writes each byte as "0x" plus two lower-case hex digits, then a NUL.
    // out must hold 4 * len + 1 characters. Returns 1.
    static int BuffToHexStr(const unsigned char* bytes, int len, char* out);
    // Frees the first count non-null buffers and the array. -1 for a null array.
    static int BuffArrayFree(int count, unsigned char** buffers);
    // Frees one buffer. -1 for null.
    static int BuffFree(void* buffer);
    // A private copy of len bytes plus a terminating 0 (len + 1 bytes), or
    // null when the allocation fails. Release with BuffFree.
    static unsigned char* BuffCopy(const unsigned char* bytes, int len);
};
