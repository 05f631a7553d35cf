#include "util/atomic_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs fn in a child process and returns its exit status, or 128 + signal.
template <class Fn>
int InChild(Fn fn) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AtomicFile, WritesNewAndReplacesOldLeavingNoTemporary) {
    TempRoot root;
    std::string err = "stale";
    ASSERT_TRUE(WriteFileAtomic(root / "a.txt", "first", &err));
    EXPECT_EQ(err, "");
    chmod((root / "a.txt").c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomic(root / "a.txt", "second"));
    EXPECT_EQ(ReadFileBytes(root / "a.txt"), "second");
    struct stat st {};
    stat((root / "a.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "a replaced file keeps its permissions";
    EXPECT_EQ(Names(root.path()), std::vector<std::string>{"a.txt"});

    // Outside the root (a file the user named) a link to a regular file
    // stays a link and the file behind it changes.
    TempDir outside;
    WriteFileBytes(outside / "a.txt", "x");
    fs::create_symlink(outside / "a.txt", outside / "link.txt");
    ASSERT_TRUE(WriteFileAtomic(outside / "link.txt", "third"));
    EXPECT_TRUE(fs::is_symlink(outside / "link.txt"));
    EXPECT_EQ(ReadFileBytes(outside / "a.txt"), "third");

    // Not a regular file, outside the root: written into directly.
    EXPECT_TRUE(WriteFileAtomic("/dev/null", "x"));
}

// Inside the root every file is the bench's own: a link in its place is
// replaced by the file (a dangling one creates nothing elsewhere), and a FIFO
// or a device there is refused rather than written into.
TEST(AtomicFile, InsideTheRootNoLinkIsFollowed) {
    TempRoot root;
    TempDir outside;
    WriteFileBytes(outside / "victim.txt", "keep");
    fs::create_symlink(outside / "victim.txt", root / "to_victim.txt");
    fs::create_symlink(outside / "ghost.txt", root / "dangling.txt");
    fs::create_symlink("/dev/null", root / "to_device.txt");
    for (const char* name : {"to_victim.txt", "dangling.txt", "to_device.txt"}) {
        ASSERT_TRUE(WriteFileAtomic(root / name, "ours")) << name;
        EXPECT_FALSE(fs::is_symlink(root / name)) << name;
        EXPECT_EQ(ReadFileBytes(root / name), "ours") << name;
    }
    EXPECT_EQ(ReadFileBytes(outside / "victim.txt"), "keep");
    EXPECT_FALSE(fs::exists(outside / "ghost.txt"));

    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(root / "fifo", "x", &err));
    EXPECT_EQ(err, root / "fifo: a FIFO, not a regular file");
}

// Two files placed as one pair: both or neither, and a temporary is known by
// its name so that a later run can remove what a killed one left.
TEST(AtomicFile, PairsArePlacedTogetherAndTemporariesAreKnownByName) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "old keys");
    WriteFileBytes(root / "d.txt", "old data");
    {
        CAtomicFile k, d;
        ASSERT_TRUE(k.Open(root / "k.txt") && k.Write("new keys") && k.Finish());
        EXPECT_EQ(ReadFileBytes(k.TempPath()), "new keys");  // complete, not yet placed
        ASSERT_TRUE(d.Open(root / "d.txt") && d.Write("new data"));
    }  // abandoned: neither changes
    EXPECT_EQ(ReadFileBytes(root / "k.txt"), "old keys");
    EXPECT_EQ(ReadFileBytes(root / "d.txt"), "old data");
    CAtomicFile k, d;
    ASSERT_TRUE(k.Open(root / "k.txt") && k.Write("new keys") && d.Open(root / "d.txt") && d.Write("new data"));
    ASSERT_TRUE(CAtomicFile::CommitPair(k, d));
    EXPECT_EQ(ReadFileBytes(root / "k.txt"), "new keys");
    EXPECT_EQ(ReadFileBytes(root / "d.txt"), "new data");
    EXPECT_EQ(Names(root.path()), (std::vector<std::string>{"d.txt", "k.txt"}));

    const std::pair<const char*, const char*> names[] = {
        {".RandData.txt.a1b2c3", "RandData.txt"}, {".gn_BF_256_4.txt.zz0099", "gn_BF_256_4.txt"},
        {".x.abcdef", "x"}, {"RandData.txt", nullptr}, {".RandData.txt", nullptr}, {".RandData.txt.ABCDEF", nullptr},
        {".RandData.txt.a1b2c", nullptr}, {"..a1b2c3", nullptr},
    };
    for (const auto& [entry, target] : names) {
        std::string got;
        EXPECT_EQ(IsTemporaryName(entry, &got), target != nullptr) << entry;
        if (target != nullptr) {
            EXPECT_EQ(got, target) << entry;
        }
    }
}

TEST(AtomicFile, FailuresNameThePathAndTheCauseAndTouchNothing) {
    TempRoot root;
    WriteFileBytes(root / "afile", "keep");
    fs::create_directories(root / "dir");
    struct Case {
        std::string path, cause;
    } cases[] = {
        {root / "no/dir/x.csv", "No such file or directory"},
        {root / "afile/x.csv", "Not a directory"},
        {root / "dir", "Is a directory"},
        {"", "no file name given"},
        {"/dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(WriteFileAtomic(c.path, "bytes", &err)) << c.path;
        EXPECT_EQ(err, c.path + ": " + c.cause);
    }
    EXPECT_EQ(Names(root.path()), (std::vector<std::string>{"afile", "dir"}));
    EXPECT_TRUE(fs::is_empty(root / "dir"));
    EXPECT_EQ(ReadFileBytes(root / "afile"), "keep");
}

TEST(AtomicFile, AbandonedOrFailedWritesKeepTheOldFile) {
    TempRoot root;
    WriteFileBytes(root / "r.txt", "old");
    {
        CAtomicFile f;
        ASSERT_TRUE(f.Open(root / "r.txt"));
        std::fputs("half a rec", f.Stream());
        EXPECT_EQ(Names(root.path()).size(), 2u);  // the temporary beside it
    }  // never committed
    EXPECT_EQ(ReadFileBytes(root / "r.txt"), "old");
    EXPECT_EQ(Names(root.path()), std::vector<std::string>{"r.txt"});

    // The disk fills up in the middle of a write (a file size limit stands in
    // for it): Commit fails with the cause and the old file is untouched.
    const std::string path = root / "r.txt";
    const int status = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        CAtomicFile f;
        if (!f.Open(path)) return 10;
        for (int i = 0; i < 10000; ++i) std::fprintf(f.Stream(), "%d\t%d\n", i, i);
        if (f.Commit()) return 11;
        return f.Error() == path + ": File too large" ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes(root / "r.txt"), "old");
    EXPECT_EQ(Names(root.path()), std::vector<std::string>{"r.txt"});
}

TEST(AtomicFile, AnInterruptLeavesTheOldFileAndTheHandlerRemovesTheTemporary) {
    TempRoot root;
    WriteFileBytes(root / "gn_AC_256_1.txt", "old results\n");
    const std::string path = root / "gn_AC_256_1.txt";
    // Killed in the middle: the real name still holds the old file.
    EXPECT_EQ(InChild([&] {
                  CAtomicFile f;
                  if (!f.Open(path)) return 1;
                  f.Write(std::string(100000, 'x'));
                  std::fflush(f.Stream());
                  raise(SIGKILL);
                  return 2;
              }),
              128 + SIGKILL);
    EXPECT_EQ(ReadFileBytes(path), "old results\n");
    fs::remove(root / Names(root.path()).front());  // the temporary the kill left

    // A handler that ends the process at once removes what is pending.
    EXPECT_EQ(InChild([&] {
                  signal(SIGINT, [](int) {
                      RemovePendingTemporaries();
                      _exit(130);
                  });
                  CAtomicFile f;
                  if (!f.Open(path)) return 1;
                  f.Write("new, half written");
                  raise(SIGINT);
                  return 2;
              }),
              130);
    EXPECT_EQ(ReadFileBytes(path), "old results\n");
    EXPECT_EQ(Names(root.path()), std::vector<std::string>{"gn_AC_256_1.txt"});
}

}  // namespace
