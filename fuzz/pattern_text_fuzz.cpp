// Decoding any NUL-terminated text stays inside it; encoding and decoding
// give the bytes back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // up to the first NUL, as a pattern text ends there
    std::vector<unsigned char> out(text.size() + 1);
    int n = CTool::HexStrToBuff(text.c_str(), out.data());
    if (n < 0 || static_cast<size_t>(n) > text.size()) std::abort();

    std::vector<char> hex(4 * size + 1);
    CTool::BuffToHexStr(data, static_cast<int>(size), hex.data());
    std::vector<unsigned char> back(4 * size + 1);
    int m = CTool::HexStrToBuff(hex.data(), back.data());
    if (static_cast<size_t>(m) != size || (size > 0 && std::memcmp(back.data(), data, size) != 0)) std::abort();
    return 0;
}
