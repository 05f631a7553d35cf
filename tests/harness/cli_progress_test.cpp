// The command line's progress display and its Ctrl-C, the latter on the real
// velmark-cli process: signals are sent as a terminal would send them.
#include "harness/cli_progress.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/run_record.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

ProgressInfo Scan(const char* name, int k, int n, double done, double total) {
    ProgressInfo p;
    p.phase = TestPhase::Scanning;
    p.algorithm = name;
    p.algorithmIndex = k;
    p.algorithmCount = n;
    p.bytesDone = done;
    p.bytesTotal = total;
    p.pass = 1;
    p.passNum = 1;
    return p;
}

TEST(CliProgress, LinesNameTheAlgorithmThePhaseThePercentAndTheTime) {
    EXPECT_EQ(FormatElapsed(0), "00:00");
    EXPECT_EQ(FormatElapsed(75.9), "01:15");
    EXPECT_EQ(FormatElapsed(3600 * 2 + 61), "2:01:01");

    EXPECT_EQ(FormatProgressLine(Scan("BF", 2, 11, 40, 100), 7.2), "BF 2/11 扫描 40% 00:07");
    ProgressInfo init = Scan("COM", 8, 11, 0, 0);
    init.phase = TestPhase::Initialising;
    EXPECT_EQ(FormatProgressLine(init, 0), "COM 8/11 初始化 00:00");
    EXPECT_EQ(FormatProgressLine(ProgressInfo(), 3), "生成数据 00:03");

    EXPECT_EQ(FormatProgressBar(Scan("BF", 2, 11, 40, 100), 7.2, 80),
              "[########------------]   40%  BF 2/11 扫描  00:07");
    EXPECT_EQ(FormatProgressBar(Scan("BF", 2, 11, 100, 100), 0, 80).substr(0, 22), "[####################]");
    EXPECT_EQ(FormatProgressBar(init, 0, 80), "[--------------------]   --%  COM 8/11 初始化  00:00");
    // A narrow terminal: the bar shrinks, then goes, and the line never
    // reaches the last column (where the cursor would wrap).
    for (int width : {60, 40, 34, 30, 20, 8, 1, 0}) {
        const std::string line = FormatProgressBar(Scan("GroupMatch", 9, 11, 50, 100), 3, width);
        EXPECT_LE(DisplayWidth(line), static_cast<size_t>(std::max(width - 1, 0))) << width << ": " << line;
    }
    EXPECT_EQ(FormatProgressBar(Scan("BF", 2, 11, 40, 100), 7.2, 34), " 40%  BF 2/11 扫描  00:07");
}

// The velmark-cli under test, built with this executable.
std::string CliPath() {
#ifdef VELMARK_CLI_PATH
    return VELMARK_CLI_PATH;
#else
    return "";
#endif
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits (polling) until the file holds text; false after timeout seconds.
bool WaitForText(const std::string& path, const std::string& text, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (ReadAll(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The exit status, or -1 (and the child killed) after timeout seconds.
int WaitExit(pid_t pid, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// velmark-cli with args, standard output and error into files.
pid_t StartCli(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    std::vector<std::string> all = {CliPath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

std::vector<std::string> ResultFiles(const TempRoot& root) {
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(root / "test_result/key")) files.push_back(f.path().filename());
    return files;
}

class CliInterrupt : public testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "velmark-cli is not built";
    }
    TempRoot root;
    std::string out = root / "out.txt", err = root / "err.txt";
};

TEST_F(CliInterrupt, FirstCtrlCStopsAfterThePassAndKeepsWhatFinished) {
    // BOM's passes are short; BF's take a while, so the signal comes while
    // BF scans and the stop waits for the pass that runs. Ordered, so that
    // BOM has finished by then.
    const pid_t pid = StartCli({"--root", root.path(), "--algs", "BOM,BF", "--key-num", "20", "--data-len", "1",
                                "--performance", "--loops", "200", "--no-interleave"},
                               out, err);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForText(err, "算法 BF 正在扫描，请等待...", 300)) << ReadAll(err);
    kill(pid, SIGINT);
    ASSERT_EQ(WaitExit(pid, 300), kInterruptedStatus) << ReadAll(err);

    const std::string e = ReadAll(err);
    EXPECT_NE(e.find("stopping after the current pass"), std::string::npos) << e;
    EXPECT_NE(e.find("Stopped: 1 of 2 algorithms finished."), std::string::npos) << e;
    // The finished row is printed; the stopped algorithm has none.
    const std::string o = ReadAll(out);
    EXPECT_EQ(o.rfind("算法", 0), 0u) << o;
    EXPECT_NE(o.find("\nBOM "), std::string::npos) << o;
    EXPECT_EQ(o.find("\nBF "), std::string::npos) << o;
    const std::vector<std::string> files = ResultFiles(root);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("xn_BOM_256_", 0), 0u);
    // BOM's file is whole: the time of Init and all 200 passes.
    const std::string bom = ReadAll(root / ("test_result/key/" + files[0]));
    EXPECT_EQ(std::count(bom.begin(), bom.end(), '\n'), 201);
}

TEST_F(CliInterrupt, SecondCtrlCEndsAtOnce) {
    // One BF pass over 2 MB with 1,000 keywords takes far longer than the
    // test waits for the process to end.
    const pid_t pid =
        StartCli({"--root", root.path(), "--algs", "BF", "--key-num", "1000", "--data-len", "2"}, out, err);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForText(err, "算法 BF 正在扫描，请等待...", 300)) << ReadAll(err);
    kill(pid, SIGINT);
    ASSERT_TRUE(WaitForText(err, "stopping after the current pass", 60)) << ReadAll(err);
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    EXPECT_EQ(WaitExit(pid, 60), kInterruptedStatus);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(30));
    EXPECT_EQ(ReadAll(out), "");  // no table: the pass never finished
    EXPECT_TRUE(ResultFiles(root).empty());
}

TEST_F(CliInterrupt, OnATerminalOneLineIsRedrawnInPlace) {
    int master = -1;
    const std::string cli = CliPath();
    const std::string dir = root.path();
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        execl(cli.c_str(), cli.c_str(), "--root", dir.c_str(), "--algs", "BOM", "--key-num", "20", "--data-len", "1",
              "--performance", "--loops", "3", "--verbose", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child has closed the terminal
        screen.append(buf, static_cast<size_t>(n));
    }
    close(master);
    EXPECT_EQ(WaitExit(pid, 60), 0) << screen;
    EXPECT_NE(screen.find("\r[####################]  100%  BOM 1/1 扫描  "), std::string::npos) << screen;
    EXPECT_NE(screen.find("\x1b[K"), std::string::npos);
    // A diagnostic line (--verbose) takes the bar's place, and the bar comes
    // back below it.
    const size_t diag = screen.find("\r\x1b[KBOM Oracle Node Count: ");
    ASSERT_NE(diag, std::string::npos) << screen;
    EXPECT_NE(screen.find("\r[", diag), std::string::npos);
    // The bar is cleared before the table, and no step line is printed.
    EXPECT_NE(screen.find("\r\x1b[K算法"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("正在扫描"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nBOM "), std::string::npos) << screen;
}

}  // namespace
