/*
 * Checks how drive C names turn into paths under a root, how that root is chosen, and that the
 * random stream and the process clock behave. The root, the environment and the shared random
 * stream belong to the whole process, so the tests that draw from CrtRand reset it before drawing
 * and again at the end, and an empty SetDriveRoot goes back to the default root.
 */
#include "util/drive_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "util/crt_rand.h"
#include "util/process_clock.h"

namespace {

TEST(DrivePaths, MapsDriveCNamesUnderTheRoot) {
    SetDriveRoot("/tmp/vroot/");
    EXPECT_EQ(DrivePath("C:\\config\\gb.txt"), "/tmp/vroot/config/gb.txt");
    EXPECT_EQ(DrivePath("c:/test_data/key/1_keys.txt"), "/tmp/vroot/test_data/key/1_keys.txt");
    // The slash that ended the root is dropped, so the bare drive gives the root without one.
    EXPECT_EQ(DrivePath("C:\\"), "/tmp/vroot");
    EXPECT_EQ(TestResultKeyDir(), "/tmp/vroot/test_result/key");
    EXPECT_EQ(ConfigIniPath(), "/tmp/vroot/config/COM_Config.ini");
    // Paths of this system pass through untouched.
    EXPECT_EQ(DrivePath("/home/u/keys.txt"), "/home/u/keys.txt");
    EXPECT_EQ(DrivePath("Cx:\\a"), "Cx:\\a");
    EXPECT_EQ(DrivePath("D:\\a"), "D:\\a");
    SetDriveRoot("");
}

TEST(DrivePaths, DefaultPlacementFollowsTheEnvironment) {
    const char* old = std::getenv("VELMARK_ROOT");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("VELMARK_ROOT", "/srv/vm", 1);
    SetDriveRoot("");
    EXPECT_EQ(DriveRoot(), "/srv/vm");
    SetDriveRoot("/elsewhere");  // an explicit root wins
    EXPECT_EQ(DriveRoot(), "/elsewhere");
    SetDriveRoot("");
    unsetenv("VELMARK_ROOT");
    setenv("XDG_DATA_HOME", "/xdg", 1);
    // No SetDriveRoot call follows the environment changes from here on, so DriveRoot has to look
    // at the variables on each call.
    EXPECT_EQ(DriveRoot(), "/xdg/velmark");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(DriveRoot(), "/home/someone/.local/share/velmark");
    if (!saved.empty()) setenv("VELMARK_ROOT", saved.c_str(), 1);
}

TEST(CrtRand, ReplaysThePlatformStream) {
    CrtRandReset();
    const int first[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int v : first) EXPECT_EQ(CrtRand(), v);
    CrtRandReset();
    EXPECT_EQ(CrtRand(), 41);
    for (int i = 0; i < 100000; ++i) {
        const int v = CrtRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, kCrtRandMax);
    }
    CrtRandReset();
}

TEST(CrtRand, JumpEqualsThatManyDraws) {
    for (uint32_t start : {1u, 0u, 0xFFFFFFFFu, 12345u}) {
        uint32_t s = start;
        uint64_t steps = 0;
        for (uint64_t n : {0ull, 1ull, 2ull, 3ull, 64ull, 1000ull, 65537ull}) {
            // The count carries over from one n to the next, so the list must ascend: going from 3
            // to 64 draws 61 more.
            while (steps < n) {
                CrtRandNext(s);
                ++steps;
            }
            EXPECT_EQ(CrtRandJump(start, n), s) << start << " " << n;
        }
    }
    // The private copy gives the shared stream's values.
    CrtRandReset();
    uint32_t s = 1;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(CrtRandNext(s), CrtRand());
    EXPECT_EQ(s, CrtRandState());
    CrtRandReset();
}

TEST(ProcessClock, NeverGoesBackwards) {
    const long long a = ProcessClockMs();
    const long long b = ProcessClockMs();
    EXPECT_LE(a, b);
}

}  // namespace
