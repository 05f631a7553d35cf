/*
 * Stamps one file before and after each kind of change and checks the words DescribeChange finds
 * for the difference.
 */
#include "util/file_stamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// Each way an input can change under a running test is told apart.
TEST(FileStamp, TellsHowAFileChanged) {
    TempRoot root;
    const std::string f = root / "d.txt";
    WriteFileBytes(f, "12345");
    const FileStamp before = StampOf(f);
    EXPECT_TRUE(before.exists);
    EXPECT_EQ(DescribeChange(before, StampOf(f)), "");

    WriteFileBytes(f, "1234567");
    EXPECT_EQ(DescribeChange(before, StampOf(f)), "its size went from 5 to 7 bytes");

    const FileStamp sized = StampOf(f);
    // Moving the time by hand leaves the size at 7 and spares the test a wait for the clock.
    fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(5));
    EXPECT_EQ(DescribeChange(sized, StampOf(f)), "it was modified");

    const FileStamp kept = StampOf(f);
    // The same 7 bytes, so the size cannot give the replacement away.
    WriteFileBytes(root / "other", "1234567");
    fs::rename(root / "other", f);
    EXPECT_EQ(DescribeChange(kept, StampOf(f)), "it was replaced by another file");

    const FileStamp last = StampOf(f);
    fs::remove(f);
    EXPECT_EQ(DescribeChange(last, StampOf(f)), "it was removed");
    // The arguments run from old to new, so swapping them turns a removal into an appearance.
    EXPECT_EQ(DescribeChange(StampOf(f), last), "it appeared");
}

}  // namespace
