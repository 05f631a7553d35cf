#include "harness/key_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

struct Rec {
    int id;
    int len;
    std::string bytes;
    bool operator==(const Rec&) const = default;
};

std::vector<Rec> Parse(const std::string& file) {
    std::vector<KeyRecord> recs;
    EXPECT_EQ(ParseKeyBuffer(reinterpret_cast<const unsigned char*>(file.data()), file.size(), recs), 1);
    std::vector<Rec> out;
    for (const auto& r : recs) out.push_back({r.keyId, r.length, r.bytes});
    return out;
}

TEST(KeyFile, KeywordsAreTakenByLengthWhateverTheirBytes) {
    TempRoot root;
    const std::string raw = std::string("7\t3\ta\tb\n") + std::string("8\t4\t\n\0\t\n\n", 9) + "9\t0\t\n";
    WriteFileBytes(root / "k.txt", raw);
    std::vector<KeyRecord> recs;
    ASSERT_EQ(ReadKeyFile((root / "k.txt").c_str(), recs), 1);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].keyId, 7);
    EXPECT_EQ(recs[0].bytes, "a\tb");
    EXPECT_EQ(recs[1].bytes, std::string("\n\0\t\n", 4));
    EXPECT_EQ(recs[2].length, 0);
    EXPECT_EQ(recs[0].bytes.c_str()[3], '\0');
}

TEST(KeyFile, CrLfLineEndsReadTheSame) {
    EXPECT_EQ(Parse("0\t2\tab\r\n1\t3\tcde\r\n"), Parse("0\t2\tab\n1\t3\tcde\n"));
    EXPECT_EQ(Parse("0\t2\tab\r\n1\t3\tcde\r\n"), (std::vector<Rec>{{0, 2, "ab"}, {1, 3, "cde"}}));
}

TEST(KeyFile, MalformedFilesStopWithoutReadingPastTheEnd) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<Rec> want;
    } cases[] = {
        {"empty", "", {}},
        {"no tab at all", "12345", {}},
        {"only the id", "1\t", {}},
        {"nothing after the second tab", "0\t1\ta\n1\t5\t", {{0, 1, "a"}}},
        {"length past the end", "0\t1\ta\n1\t50\tabc\n", {{0, 1, "a"}}},
        {"negative length", "0\t-3\tabc\n", {}},
        {"huge length", "0\t99999999999999\tabc\n", {}},
        {"no final line feed", "0\t3\tabc", {{0, 3, "abc"}}},
        {"ids in any order", "5\t1\ta\n2\t1\tb\n5\t1\tc\n", {{5, 1, "a"}, {2, 1, "b"}, {5, 1, "c"}}},
        {"leading tabs and spaces", "\t\t 3\t 2\tab\n", {{3, 2, "ab"}}},
        {"text where a number belongs", "x\ty\t\n", {{0, 0, ""}}},
        {"the byte after a keyword is its line end", "0\t1\tax1\t1\tb\n", {{0, 1, "a"}, {1, 1, "b"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.file), c.want) << c.name;
    std::vector<KeyRecord> recs;
    EXPECT_EQ(ParseKeyBuffer(nullptr, 0, recs), 1);
}

TEST(KeyFile, Stats) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "0\t5\tabcde\n1\t2\tab\n2\t9\tabcdefghi\n");
    WriteFileBytes(root / "e.txt", "");
    int count = -1, lo = -1, hi = -1;
    EXPECT_EQ(KeyFileStats((root / "k.txt").c_str(), &count, &lo, &hi), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 9);
    EXPECT_EQ(KeyFileStats((root / "e.txt").c_str(), &count, &lo, &hi), 1);
    EXPECT_EQ(count + lo + hi, 0);
    count = lo = hi = 7;
    EXPECT_EQ(KeyFileStats((root / "none.txt").c_str(), &count, &lo, &hi), -1);
    EXPECT_EQ(count + lo + hi, 0);
    EXPECT_EQ(KeyFileStats(nullptr, &count, &lo, &hi), -1);
}

}  // namespace
