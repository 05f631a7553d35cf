/*
 * Pins down the text form of patterns, in which bytes may be written plainly or as 0x escapes, by
 * decoding, encoding and a round trip over all 256 byte values. The helpers that copy and free
 * buffers are checked as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/matcher_run.h"
#include "util/tool.h"

namespace {

std::string Decode(const std::string& text) {
    // Decoding never makes the text longer, so its own size plus one spare byte is enough room.
    std::string out(text.size() + 1, '\0');
    int n = CTool::HexStrToBuff(text.c_str(), reinterpret_cast<unsigned char*>(out.data()));
    EXPECT_LE(n, static_cast<int>(text.size()));
    // The returned count sets the length, since decoded bytes may include zeros.
    out.resize(static_cast<size_t>(n));
    return out;
}

struct DecodeCase {
    const char* text;
    std::string bytes;
};

TEST(PatternText, DecodesEscapesAndPlainBytes) {
    using namespace std::string_literals;
    // An escape takes the two characters after 0x, and one that is missing or not a hex digit
    // counts as 0. So "0x4g" gives 0x40, and "0x0x41" gives a zero byte followed by a plain "41".
    const DecodeCase cases[] = {
        {"0x41bc", "Abc"},
        {"0X4A", "\x4a"},
        {"abc", "abc"},
        {"0x0x41", "\x00" "41"s},
        {"", ""},
        {"ab0x", "ab\x00"s},
        {"ab0x4", "ab\x40"},
        {"0xzz", "\x00"s},
        {"0x4g", "\x40"},
        {"0x30x", "0x"},
        {"0xFf0xfF", "\xff\xff"},
        {"0", "0"},
        {"x0", "x0"},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << "text " << c.text;
}

TEST(PatternText, EncodesFourCharactersPerByteAndRoundTrips) {
    const unsigned char bytes[] = {0x00, 0x0f, 0x10, 0xff};
    // Four characters for each of the 4 bytes plus the terminator make 17.
    char out[4 * 4 + 1];
    EXPECT_EQ(CTool::BuffToHexStr(bytes, 4, out), 1);
    EXPECT_STREQ(out, "0x000x0f0x100xff");

    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Decode(vtest::PatternTexts({all})[0]), all);

    // With no bytes to encode, only the terminator is written, replacing the 'z'.
    char empty[1] = {'z'};
    CTool::BuffToHexStr(bytes, 0, empty);
    EXPECT_STREQ(empty, "");
}

TEST(PatternText, BufferReleaseRejectsNull) {
    EXPECT_EQ(CTool::BuffFree(nullptr), -1);
    EXPECT_EQ(CTool::BuffArrayFree(3, nullptr), -1);
    // The second slot stays null, so BuffArrayFree must cope with an empty entry.
    auto** arr = static_cast<unsigned char**>(calloc(2, sizeof(unsigned char*)));
    arr[0] = CTool::BuffCopy(reinterpret_cast<const unsigned char*>("ab"), 2);
    EXPECT_EQ(arr[0][2], 0);
    EXPECT_EQ(CTool::BuffArrayFree(2, arr), 1);
}

}  // namespace
