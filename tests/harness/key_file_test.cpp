/*
 * Checks the reading and the validation of key files, in which a record is an id, a tab, a length,
 * a tab, that many keyword bytes and a line end. The reader is lenient: it keeps the records
 * before the first one it cannot take and still returns 1, so its tests compare records. The
 * validator goes over the same format and refuses a bad file with a KeyFileFault that holds the
 * record, the offset and the cause. Both are tried on buffers in memory and on real files.
 */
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

// The result is expected to be 1 for broken input too, so a fault shows only in the records that
// come out. ASSERT cannot be used here, because the function returns a value.
std::vector<Rec> Parse(const std::string& file) {
    std::vector<KeyRecord> recs;
    EXPECT_EQ(ParseKeyBuffer(reinterpret_cast<const unsigned char*>(file.data()), file.size(), recs), 1);
    std::vector<Rec> out;
    for (const auto& r : recs) out.push_back({r.keyId, r.length, r.bytes});
    return out;
}

TEST(KeyFile, KeywordsAreTakenByLengthWhateverTheirBytes) {
    TempRoot root;
    // The second record needs its size of 9 spelled out, because its keyword holds a NUL: 4 bytes
    // up to the second tab, 4 of keyword and the line end.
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
    // The check above would also pass if both forms gave no records; this one pins the values.
    EXPECT_EQ(Parse("0\t2\tab\r\n1\t3\tcde\r\n"), (std::vector<Rec>{{0, 2, "ab"}, {1, 3, "cde"}}));
}

TEST(KeyFile, MalformedFilesStopWithoutReadingPastTheEnd) {
    // want holds the records taken before the reader stops. In "length past the end", 50 bytes are
    // asked for and 4 are left, so only key 0 stays. The byte after a keyword is skipped whatever
    // it is: "ax1" gives keyword "a", then id 1.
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

// The check before a test: every file ReadKeyFile would misread or cut short
// is refused with the record, the byte offset of the faulty field and the
// fault; every file it reads as written passes.
TEST(KeyFile, ValidationPassesWhatTheReaderReadsAsWritten) {
    const std::pair<const char*, std::string> sound[] = {
        {"generated", "0\t4\tabcd\n1\t2\t\t\n\n"},
        {"crlf", "0\t2\tab\r\n1\t3\tcde\r\n"},
        {"empty file", ""},
        {"no final line feed", "0\t3\tabc"},
        {"blank lines and white space", "\t\t 3\t 2\tab\n\n\n-4\t1 \tx\n \n"},
        {"bytes of any value", std::string("7\t4\t\0\xff\t\n\n", 9)},
        {"ids in any order, an empty keyword", "9\t0\t\n2\t1\ta\n"},
    };
    for (const auto& [name, file] : sound) {
        KeyFileFault f;
        EXPECT_TRUE(ValidateKeyBuffer(reinterpret_cast<const unsigned char*>(file.data()), file.size(), f))
            << name << ": " << f.what;
    }
    // The reader's view of one text passed above: blank lines make no records, and a negative id
    // is kept.
    EXPECT_EQ(Parse("\t\t 3\t 2\tab\n\n\n-4\t1 \tx\n \n"), (std::vector<Rec>{{3, 2, "ab"}, {-4, 1, "x"}}));
}

// The check before a test: a file ReadKeyFile would misread or cut short is
// refused with the record, the byte offset of the faulty field and the fault.
TEST(KeyFile, ValidationFindsWhatTheReaderWouldMisread) {
    struct Case {
        const char* name;
        std::string file;
        // record counts from 1 and offset from 0. In "a negative length" the first record fills
        // bytes 0 to 5, the second id is at 6 and its tab at 7, so the length is at 8.
        long long record, offset;
        // Compared as a whole. A quoted field runs up to the next tab, so a missing tab pulls the
        // line feed and the next id into it.
        const char* what;
    } cases[] = {
        // The reproducer: read as one key "5\tbc" without a word.
        {"a length that is not a number", "1\t4abcd\n2\t5\tbcdef\n", 1, 2,
         "the length '4abcd\\n2' is not a decimal number"},
        {"a spelled-out length", "0\t3\tabc\n1\tfour\tabcd\n", 2, 10, "the length 'four' is not a decimal number"},
        {"an empty length", "0\t\tabc\n", 1, 2, "the length '' is not a decimal number"},
        {"a negative length", "0\t1\ta\n1\t-3\tabc\n2\t1\tb\n", 2, 8, "the length '-3' is negative"},
        {"an overlong length", "0\t1\ta\n1\t50\tabc\n2\t1\tb\n", 2, 8,
         "the length '50' runs past the end of the file (10 bytes left)"},
        {"a length beyond int", "0\t99999999999\tabc\n", 1, 2,
         "the length '99999999999' runs past the end of the file (4 bytes left)"},
        {"a length one short", "0\t2\tabc\n", 1, 6, "the keyword of 2 bytes is followed by 'c', not by a line feed"},
        {"an id that is not a number", "0\t1\ta\nx7\t1\tb\n", 2, 6, "the key id 'x7' is not a decimal number"},
        {"an id beyond int", "2147483648\t1\ta\n", 1, 0, "the key id '2147483648' is out of range"},
        {"no tab after the id", "0\t1\ta\n12345\n", 2, 6, "no tab after the key id '12345\\n'"},
        {"no tab after the length", "0\t1\ta\n1\t5", 2, 8, "no tab after the length '5'"},
        {"an empty keyword cut at the end", "0\t1\ta\n1\t0\t", 2, 8,
         "the empty keyword at the end of the file has no line feed"},
        {"a space before the id's tab", " \t7\t1\ta\n", 1, 1, "the key id '' is not a decimal number"},
    };
    for (const Case& c : cases) {
        KeyFileFault f;
        EXPECT_FALSE(ValidateKeyBuffer(reinterpret_cast<const unsigned char*>(c.file.data()), c.file.size(), f))
            << c.name;
        EXPECT_EQ(f.record, c.record) << c.name;
        EXPECT_EQ(f.offset, c.offset) << c.name;
        EXPECT_EQ(f.what, c.what) << c.name;
    }
}

TEST(KeyFile, ValidationOfFilesNamesTheCause) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "1\t4abcd\n2\t5\tbcdef\n");
    KeyFileFault f;
    EXPECT_FALSE(ValidateKeyFile((root / "k.txt").c_str(), f));
    EXPECT_EQ(DescribeKeyFileFault(root / "k.txt", f),
              root / "k.txt: record 1 at byte offset 2: the length '4abcd\\n2' is not a decimal number");
    // f still holds record 1 from the call before, and the description below must not show it: a
    // file that cannot be opened has no record to name.
    EXPECT_FALSE(ValidateKeyFile((root / "none.txt").c_str(), f));
    EXPECT_EQ(DescribeKeyFileFault(root / "none.txt", f), root / "none.txt: No such file or directory");
    // Reading /dev/zero would never reach an end, so the file has to be refused for its kind.
    EXPECT_FALSE(ValidateKeyFile("/dev/zero", f));
    EXPECT_EQ(f.what, "a character device, not a regular file");
    WriteFileBytes(root / "e.txt", "");
    EXPECT_TRUE(ValidateKeyFile((root / "e.txt").c_str(), f));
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
    // The failing call has to write the zeros itself: values left alone would add up to 21.
    count = lo = hi = 7;
    EXPECT_EQ(KeyFileStats((root / "none.txt").c_str(), &count, &lo, &hi), -1);
    EXPECT_EQ(count + lo + hi, 0);
    EXPECT_EQ(KeyFileStats(nullptr, &count, &lo, &hi), -1);
}

}  // namespace
