#include "util/root_lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// One run per root: a second lock on the same root is refused with the
// holder's pid, and is free again once the holder lets go. A forked child
// (an isolated algorithm) that ends does not take the parent's lock with it.
TEST(RootLock, OneHolderPerRootNamedByItsPid) {
    TempRoot root;
    const std::string r = root / "r";
    CRootLock first, second;
    std::string err;
    ASSERT_TRUE(first.Acquire(r, &err)) << err;
    EXPECT_TRUE(fs::is_directory(r));
    EXPECT_FALSE(second.Acquire(r, &err));
    EXPECT_EQ(err, r + " is in use by another run of the bench (pid " + std::to_string(getpid()) +
                       "): one run per root at a time");

    const pid_t child = fork();
    if (child == 0) {
        first.Release();  // the child's copy only
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(second.Acquire(r, &err)) << "the child's end released the parent's lock";

    first.Release();
    EXPECT_TRUE(second.Acquire(r, &err)) << err;
    // Another root is another lock.
    CRootLock other;
    EXPECT_TRUE(other.Acquire(root / "s", &err)) << err;
}

// The lock file is the root's own: a link in its place is replaced, and a
// root that cannot be made is refused with the path and the cause.
TEST(RootLock, LinksAndRootsThatCannotBeMade) {
    TempRoot root;
    TempDir outside;
    WriteFileBytes(outside / "victim", "keep");
    fs::create_directories(root / "r");
    fs::create_symlink(outside / "victim", CRootLock::LockPath(root / "r"));
    CRootLock lock;
    std::string err;
    ASSERT_TRUE(lock.Acquire(root / "r", &err)) << err;
    EXPECT_FALSE(fs::is_symlink(CRootLock::LockPath(root / "r")));
    EXPECT_EQ(ReadFileBytes(outside / "victim"), "keep");

    WriteFileBytes(root / "afile", "x");
    CRootLock none;
    EXPECT_FALSE(none.Acquire(root / "afile", &err));
    EXPECT_EQ(err, "cannot create the folder " + root / "afile: a file, not a folder");
}

}  // namespace
