/*
 * Checks the CTool file, folder and buffer helpers and WriteLog against real files. The tests that
 * touch the disk build a TempRoot, put files under it, call a helper, then compare the return
 * value, the out parameters, the cause text and what is left on disk. WriteLog is given no path,
 * yet its lines are read back from config/keyscan.log under that root, so the root comes first,
 * and the config folder must be made before a log line can be expected. Buffers handed out by the
 * helpers belong to the test and go back through BuffFree or BuffArrayFree.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "util/tool.h"
#include "util/write_log.h"

namespace {

namespace fs = std::filesystem;

// Counts line feeds rather than messages, so one message with a line feed of its own counts more
// than once, and text after the last line feed is not counted.
int LogLines(const TempRoot& root) {
    const std::string log = ReadFileBytes(root / "config/keyscan.log");
    int n = 0;
    for (char c : log) n += c == '\n';
    return n;
}

TEST(ToolFiles, BuffReadAllFile) {
    TempRoot root;
    fs::create_directories(root / "config");
    WriteFileBytes(root / "empty", "");
    // The explicit length of 3 keeps the zero byte; built from the literal alone, the string would
    // end after 'a'.
    WriteFileBytes(root / "bin", std::string("a\0b", 3));
    // Starts at a value no read returns, so the 0 checked below must have been written by the
    // call.
    int len = -5;
    unsigned char* buf = nullptr;
    EXPECT_EQ(CTool::BuffReadAllFile((root / "empty").c_str(), &len, &buf), 0);
    // An empty file still yields a buffer holding just the closing zero, which tells it apart from
    // a failed read, where the pointer is null.
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(buf[0], 0);
    CTool::BuffFree(buf);
    EXPECT_EQ(CTool::BuffReadAllFile((root / "bin").c_str(), &len, &buf), 3);
    // Compares four bytes for a file of three: the fourth is the zero put after the content and
    // not counted in the length.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), std::string("a\0b\0", 4));
    CTool::BuffFree(buf);
    // buf still holds the pointer freed above, so the null expected below shows that a failed read
    // resets it and a caller cannot free it twice.
    EXPECT_EQ(CTool::BuffReadAllFile((root / "missing").c_str(), &len, &buf), -1);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(LogLines(root), 2);  // the message begins with a line feed
    EXPECT_NE(ReadFileBytes(root / "config/keyscan.log").find("Error:Can not open " + (root / "missing") +
                                                              " file CTool::BuffReadAllFile"),
              std::string::npos);
}

// Lines end at a line feed and lose all their trailing carriage returns; empty lines are dropped,
// and a last line without a line feed still counts. A long line comes back in pieces of at most
// 2,047 characters: 5,000 = 2,047 + 2,047 + 906. With "a", "b", "c" and "last" that makes seven
// entries.
TEST(ToolFiles, LinesReadFile) {
    TempRoot root;
    fs::create_directories(root / "config");
    const std::string long_line(5000, 'x');
    WriteFileBytes(root / "l", "a\n\nb\r\nc\r\r\n" + long_line + "\nlast");
    int count = -1;
    unsigned char** lines = nullptr;
    ASSERT_EQ(CTool::LinesReadFile((root / "l").c_str(), &count, &lines), 0);
    // The lines are copied into strings first, because BuffArrayFree releases them before the
    // comparison.
    std::vector<std::string> got;
    for (int i = 0; i < count; ++i) got.emplace_back(reinterpret_cast<char*>(lines[i]));
    CTool::BuffArrayFree(count, lines);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", std::string(2047, 'x'), std::string(2047, 'x'),
                                             std::string(906, 'x'), "last"}));

    // A file of nothing but empty lines is a success with a count of 0, unlike the missing file
    // below, which gives -1.
    WriteFileBytes(root / "e", "\n\n");
    ASSERT_EQ(CTool::LinesReadFile((root / "e").c_str(), &count, &lines), 0);
    EXPECT_EQ(count, 0);
    CTool::BuffArrayFree(count, lines);

    EXPECT_EQ(CTool::LinesReadFile((root / "missing").c_str(), &count, &lines), -1);
    EXPECT_EQ(count, 0);
    EXPECT_NE(ReadFileBytes(root / "config/keyscan.log").find("file CTool::LinesReadFile"), std::string::npos);
}

TEST(ToolFiles, ExistsAndLength) {
    TempRoot root;
    WriteFileBytes(root / "f", "12345");
    EXPECT_TRUE(CTool::FileExists((root / "f").c_str()));
    EXPECT_FALSE(CTool::FileExists((root / "g").c_str()));
    EXPECT_FALSE(CTool::FileExists(nullptr));
    EXPECT_FALSE(CTool::FileExists(root.path().c_str()));  // a folder is no file
    EXPECT_TRUE(CTool::DirExists(root.path().c_str()));
    EXPECT_FALSE(CTool::DirExists((root / "f").c_str()));
    EXPECT_FALSE(CTool::DirExists((root / "none").c_str()));
    // The length is in bytes; a file that is not there gives -1, since 0 would read as an empty
    // file.
    EXPECT_EQ(CTool::FileLength((root / "f").c_str()), 5);
    EXPECT_EQ(CTool::FileLength((root / "g").c_str()), -1);
}

TEST(ToolFiles, ResetDirDeletesFilesKeepsFoldersAndCreatesMissing) {
    TempRoot root;
    WriteFileBytes(root / "r/a.txt", "a");
    WriteFileBytes(root / "r/b; rm -rf x", "b");  // nothing reaches a shell
    // Only the files directly in the folder are deleted: this one, a level down, must outlive the
    // reset.
    WriteFileBytes(root / "r/sub/c.txt", "c");
    EXPECT_EQ(CTool::ResetDir((root / "r").c_str()), 1);
    EXPECT_FALSE(fs::exists(root / "r/a.txt"));
    EXPECT_FALSE(fs::exists(root / "r/b; rm -rf x"));
    EXPECT_TRUE(fs::exists(root / "r/sub/c.txt"));
    // Neither "new" nor "deep" exists yet, so the missing parents have to be created too.
    EXPECT_EQ(CTool::ResetDir((root / "new/deep").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(root / "new/deep"));
    // Two names of 200 characters, since common file systems refuse a single name above 255 bytes.
    // Together they add 401 characters to the root's path, which a short fixed path buffer could
    // not hold.
    const std::string very_long = root / (std::string(200, 'd') + "/" + std::string(200, 'e'));
    EXPECT_EQ(CTool::ResetDir(very_long.c_str()), 1);
    EXPECT_TRUE(fs::is_directory(very_long));
}

TEST(ToolFiles, ResetDirAndMakeDirReportWhatIsInTheWay) {
    TempRoot root;
    WriteFileBytes(root / "afile", "x");
    std::string err;
    // "--root afile": nothing can be created under a regular file.
    EXPECT_EQ(CTool::ResetDir((root / "afile/test_result/key").c_str(), &err), -1);
    // The message gives the path asked for, then the ancestor that blocks it. The / binds tighter
    // than the +, so both halves are full paths with the text already attached.
    EXPECT_EQ(err, root / "afile/test_result/key: " + root / "afile is not a folder");
    EXPECT_EQ(CTool::MakeDir((root / "afile").c_str(), &err), -1);
    EXPECT_EQ(err, root / "afile: a file, not a folder");
    EXPECT_EQ(CTool::MakeDir((root / "a/b").c_str(), &err), 1);
    WriteFileBytes(root / "a/b/f", "x");
    EXPECT_EQ(CTool::ResetDir((root / "a/b").c_str(), &err), 1);
    // The refusal above had left its text in err; after a success the string must be empty, so
    // callers may reuse one string over several calls.
    EXPECT_EQ(err, "");
    EXPECT_TRUE(fs::is_empty(root / "a/b"));
}

// Reading a FIFO blocks at the open and a device never ends: neither counts as
// a file, and the cause names what it is.
TEST(ToolFiles, OnlyRegularFilesAreRead) {
    // No process opens the other end of the FIFO, so a helper that opened it in blocking mode
    // would hang the test rather than fail it.
    TempRoot root;
    fs::create_directories(root / "config");
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    WriteFileBytes(root / "f", "x");
    // Pairs of a path and the expected cause; an empty cause marks the one path that may be read.
    const std::pair<std::string, std::string> cases[] = {
        {root / "f", ""},
        {root / "missing", "No such file or directory"},
        {root.path(), "a folder, not a file"},
        {root / "fifo", "a FIFO, not a regular file"},
        {"/dev/zero", "a character device, not a regular file"},
        {"", "no file name given"},
    };
    for (const auto& [path, cause] : cases) {
        EXPECT_EQ(CTool::FileReadProblem(path.c_str()), cause) << path;
        // FileExists must agree with FileReadProblem: true exactly where there is no cause to
        // report.
        EXPECT_EQ(CTool::FileExists(path.c_str()), cause.empty()) << path;
    }
    int len = 0, count = 0;
    unsigned char* buf = nullptr;
    unsigned char** lines = nullptr;
    EXPECT_EQ(CTool::BuffReadAllFile((root / "fifo").c_str(), &len, &buf), -1);
    EXPECT_EQ(CTool::BuffReadAllFile("/dev/zero", &len, &buf), -1);
    EXPECT_EQ(CTool::LinesReadFile((root / "fifo").c_str(), &count, &lines), -1);
    EXPECT_EQ(CTool::FileLength((root / "fifo").c_str()), -1);  // measured without opening it
    EXPECT_EQ(CTool::FileLength("/dev/zero"), -1);
}

// A file of the bench's own is written where it stands: a link in its place
// is replaced by a file (what it pointed to stays, a dangling one creates
// nothing elsewhere), and a FIFO or a folder is refused at once, not waited
// on.
TEST(ToolFiles, OwnFilesAreNeverWrittenThroughALinkOrIntoAFifo) {
    TempRoot root;
    // A second folder apart from the root, holding the link targets, so that a write passing
    // through a link shows up there.
    TempDir outside;
    WriteFileBytes(outside / "victim.txt", "keep");
    WriteFileBytes(root / "plain.log", "old\n");
    fs::create_symlink(outside / "victim.txt", root / "link.log");
    fs::create_symlink(outside / "ghost.txt", root / "dangling.log");
    ASSERT_EQ(mkfifo((root / "fifo.log").c_str(), 0600), 0);
    fs::create_directories(root / "dir.log");
    const std::pair<std::string, std::string> cases[] = {
        {"plain.log", ""},
        {"link.log", ""},
        {"dangling.log", ""},
        {"new.log", ""},
        {"fifo.log", "a FIFO, not a regular file"},
        {"dir.log", "a folder, not a file"},
    };
    for (const auto& [name, cause] : cases) {
        // Filled beforehand so that the empty string expected after a success proves the call
        // cleared it.
        std::string err = "stale";
        // The flags carry no O_CREAT, yet "new.log" must open as well: creating the missing file
        // is up to OpenOwnFile.
        const int fd = CTool::OpenOwnFile((root / name).c_str(), O_WRONLY | O_APPEND, &err);
        if (cause.empty()) {
            ASSERT_GE(fd, 0) << name << ": " << err;
            EXPECT_EQ(write(fd, "new\n", 4), 4);
            close(fd);
            // is_symlink looks at the name itself without following it, so it tells a replaced
            // link from one that was written through.
            EXPECT_FALSE(fs::is_symlink(root / name)) << name;
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(fd, -1) << name;
            EXPECT_EQ(err, root / name + ": " + cause);
        }
    }
    // A plain file keeps its content and is appended to, while the file that replaced the link
    // starts empty: "keep" is not carried over into it.
    EXPECT_EQ(ReadFileBytes(root / "plain.log"), "old\nnew\n");
    EXPECT_EQ(ReadFileBytes(root / "link.log"), "new\n");
    EXPECT_EQ(ReadFileBytes(outside / "victim.txt"), "keep");
    EXPECT_FALSE(fs::exists(outside / "ghost.txt"));

    // The event log follows the same rule.
    fs::create_directories(root / "config");
    fs::create_symlink(outside / "victim.txt", root / "config/keyscan.log");
    EXPECT_EQ(WriteLog("x"), 1);
    EXPECT_FALSE(fs::is_symlink(root / "config/keyscan.log"));
    EXPECT_EQ(ReadFileBytes(outside / "victim.txt"), "keep");
    // The first WriteLog left a regular file under this name, and mkfifo fails on a name that is
    // taken.
    fs::remove(root / "config/keyscan.log");
    ASSERT_EQ(mkfifo((root / "config/keyscan.log").c_str(), 0600), 0);
    EXPECT_EQ(WriteLog("x"), -1);
}

// Whole files are read only when they are regular files of a bounded size:
// a device never ends and a FIFO blocks.
TEST(ToolFiles, ReadWholeFileRefusesSpecialAndOversizedFiles) {
    TempRoot root;
    WriteFileBytes(root / "small", "abc");
    WriteFileBytes(root / "big", std::string(100, 'x'));
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    // For reading, the link is followed and its target judged, so the cause names the device;
    // OpenOwnFile instead replaces a link.
    fs::create_symlink("/dev/zero", root / "zero");
    const std::pair<std::string, std::string> cases[] = {
        {root / "small", ""},
        {root / "big", "larger than 64 bytes"},
        {root / "fifo", "a FIFO, not a regular file"},
        {root / "zero", "a character device, not a regular file"},
        {root / "missing", "No such file or directory"},
    };
    for (const auto& [path, cause] : cases) {
        std::string bytes, err;
        EXPECT_EQ(CTool::ReadWholeFile(path.c_str(), 64, bytes, &err), cause.empty() ? 1 : -1) << path;
        EXPECT_EQ(err, cause.empty() ? "" : path + ": " + cause);
        EXPECT_EQ(bytes, cause.empty() ? "abc" : "");
    }
    // A folder of the bench's own that is a link is refused, not followed.
    fs::create_symlink(root.path(), root / "linked");
    std::string err;
    EXPECT_EQ(CTool::MakeOwnDir((root / "linked").c_str(), &err), -1);
    EXPECT_EQ(err, root / "linked: a symbolic link, not a folder: the bench writes and deletes only in folders of its "
                          "own");
    EXPECT_EQ(CTool::MakeOwnDir((root / "new/deep").c_str(), &err), 1);
}

// A line is a 24-character time stamp, a space, the message and a line feed. The offsets below
// follow from that, and the start of the second and third lines is worked out from the length of
// the ones before.
TEST(WriteLog, AppendsTimeStampedLines) {
    TempRoot root;
    EXPECT_EQ(WriteLog("x=%d", 5), -1);  // no config folder: nothing created
    EXPECT_FALSE(fs::exists(root / "config"));
    fs::create_directories(root / "config");
    EXPECT_EQ(WriteLog("x=%d", 5), 1);
    // The message brings its own line feed and WriteLog still adds one, hence the two expected
    // below.
    EXPECT_EQ(WriteLog("end\n"), 1);
    EXPECT_EQ(WriteLog("%s", std::string(3000, 'm').c_str()), 1);
    const std::string log = ReadFileBytes(root / "config/keyscan.log");
    // 'Www Mmm dd hh:mm:ss yyyy' then one space and the message.
    ASSERT_GT(log.size(), 30u);
    EXPECT_EQ(log[3], ' ');
    EXPECT_EQ(log[7], ' ');
    EXPECT_EQ(log[13], ':');
    EXPECT_EQ(log.substr(24, 5), " x=5\n");
    const size_t second = log.find('\n') + 1;
    EXPECT_EQ(log.substr(second + 24, 6), " end\n\n");
    // Skips the second line: 24 characters of time stamp and the 6 of " end" with its space and
    // two line feeds.
    const size_t third = second + 24 + 6;
    // 25 for the time stamp and space, 1,023 characters of the 3,000 and the line feed: 1,049 in
    // all. The buffer's last place goes to the closing zero.
    EXPECT_EQ(log.size() - third, 25u + 1023u + 1u);  // cut to the 1,024-character buffer
}

}  // namespace

namespace {

// A copy is one byte longer than its source, for the closing zero. A length of 0 therefore still
// gives a buffer to free, and null is left to mean a refusal.
TEST(ToolBuffers, BuffCopyEndsWithZeroAndRefusesNullOrNegative) {
    const unsigned char src[] = {'a', 0, 'b'};
    unsigned char* c = CTool::BuffCopy(src, 3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c), 4), std::string("a\0b\0", 4));
    CTool::BuffFree(c);
    c = CTool::BuffCopy(src, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], 0);
    CTool::BuffFree(c);
    EXPECT_EQ(CTool::BuffCopy(src, -1), nullptr);
    // A null source is refused whatever the length, never read.
    EXPECT_EQ(CTool::BuffCopy(nullptr, 0), nullptr);
    EXPECT_EQ(CTool::BuffCopy(nullptr, 5), nullptr);
}

}  // namespace
