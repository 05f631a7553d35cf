// Suite files: workloads become the command line's arguments; a malformed
// file is refused with its line and the cause.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "harness/suite.h"
#include "tests/support/files.h"

namespace {

TEST(Suite, WorkloadsBecomeCommandLineArguments) {
    const std::string text = R"(
name = "mine"
algorithms = ["AC", "SOG2"]
test = "performance"
loops = 3

[[workload]]
name = "default"

[[workload]]
name = "dna"
alphabet = 4
key-len = [8, 32]
hit-ratio = 2.5

[[workload]]
name = "files"
key-file = "k.txt"
data-file = "/abs/d.bin"
)";
    Suite s;
    std::string error;
    ASSERT_TRUE(ParseSuiteText(text, "/suites/mine.toml", s, error)) << error;
    EXPECT_EQ(s.name, "mine");
    EXPECT_EQ(s.algorithms, (std::vector<std::string>{"AC", "SOG2"}));
    // TOML tables have no order: the keys come sorted.
    EXPECT_EQ(s.commonArgs, (std::vector<std::string>{"--loops", "3", "--performance"}));
    ASSERT_EQ(s.workloads.size(), 3u);
    // A workload that has only a name adds no arguments; the name itself is never passed as one.
    EXPECT_TRUE(s.workloads[0].args.empty());
    EXPECT_EQ(s.workloads[1].line, 10);
    // The two-element array [8, 32] is joined into the single argument "8-32".
    EXPECT_EQ(s.workloads[1].args,
              (std::vector<std::string>{"--alphabet", "4", "--hit-ratio", "2.5", "--key-len", "8-32"}));
    // A relative path is taken from the suite file's directory, so "k.txt" in /suites/mine.toml
    // becomes /suites/k.txt. An absolute path stays as it is.
    EXPECT_EQ(s.workloads[2].args,
              (std::vector<std::string>{"--data-file", "/abs/d.bin", "--key-file", "/suites/k.txt"}));
}

TEST(Suite, MalformedFilesAreRefusedWithTheLineAndTheCause) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"name = \"x\"\n[[workload]\nname = \"a\"\n", "s.toml:2: "},
        {"[[workload]]\nname = \"a\"\nkey-num = \"many\"\n", "s.toml:3: key-num takes a whole number"},
        {"[[workload]]\nname = \"a\"\nkeynum = 5\n", "s.toml:3: unknown workload key \"keynum\""},
        {"[[workload]]\nkey-num = 5\n", "s.toml:1: a workload needs a name"},
        {"[[workload]]\nname = \"a\"\n[[workload]]\nname = \"a\"\n",
         "s.toml:3: workload \"a\" is named twice (first at line 1)"},
        {"name = \"x\"\n", "s.toml: a suite needs at least one [[workload]]"},
        {"loop = 3\n[[workload]]\nname = \"a\"\n", "s.toml:1: unknown key \"loop\""},
        {"test = \"fast\"\n[[workload]]\nname = \"a\"\n", "s.toml:1: test takes \"performance\" or \"correctness\""},
        {"workload = 3\n", "s.toml:1: workloads are written as [[workload]] tables"},
        {"[[workload]]\nname = \"a\"\nkey-len = [4]\n", "s.toml:3: key-len takes a range"},
    };
    for (const auto& c : cases) {
        Suite s;
        std::string error;
        EXPECT_FALSE(ParseSuiteText(c.text, "s.toml", s, error)) << c.text;
        // rfind with position 0 tests for a prefix. The first case can therefore pin just the line
        // number and leave the parser's own wording open.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n  gave: " << error;
    }
}

TEST(Suite, FilesThatAreNoSuitesAreRefused) {
    TempRoot root;
    Suite s;
    std::string error;
    EXPECT_FALSE(ParseSuiteFile(root / "missing.toml", s, error));
    EXPECT_EQ(error, root / "missing.toml" + ": No such file or directory");
    // A blocking open of a FIFO without a writer waits forever, so a lost file type check may show
    // as a hanging test.
    ASSERT_EQ(mkfifo((root / "fifo.toml").c_str(), 0600), 0);
    EXPECT_FALSE(ParseSuiteFile(root / "fifo.toml", s, error));
    EXPECT_EQ(error, root / "fifo.toml" + ": not a regular file");
    WriteFileBytes(root / "ok.toml", "[[workload]]\nname = \"a\"\n");
    EXPECT_TRUE(ParseSuiteFile(root / "ok.toml", s, error)) << error;
}

}  // namespace
