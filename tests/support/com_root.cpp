/*
 * Builds a temporary root folder holding a training file and a config that names it, then points
 * the environment variable and the drive root there. The functions share g_root, where an empty
 * string means that no root is set up.
 */
#include "tests/support/com_root.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "tests/support/files.h"
#include "util/com_config.h"
#include "util/drive_paths.h"

namespace vtest {

namespace {
std::string g_root;
}

std::string ComRoot() { return g_root; }

std::string ComTrainingFile() { return g_root.empty() ? "" : g_root + "/test_data/key/train.bin"; }

void WriteComConfig(const std::string& text) { WriteFileBytes(g_root + "/config/COM_Config.ini", text); }

std::string SetUpComRoot(int cpus, size_t trainingBytes) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X's in place, so tmpl then holds the real path. On failure g_root
    // keeps its old value.
    std::string tmpl = (fs::temp_directory_path() / "velmark_com_XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return "";
    g_root = tmpl;
    fs::create_directories(g_root + "/config");
    fs::create_directories(g_root + "/test_data/key");
    // The fixed seed makes the training bytes the same on every run.
    std::mt19937 rng(12345);
    std::string data(trainingBytes, '\0');
    for (char& c : data) c = static_cast<char>("abcdefgh"[rng() % 8]);
    WriteFileBytes(ComTrainingFile(), data);
    WriteComConfig(std::string("[") + kComConfigSection + "]\r\n" + kLogicalCpuNumKey + "=" + std::to_string(cpus) +
                   "\r\n" + kTrainDataFileKey + "=" + ComTrainingFile() + "\r\n");
    setenv("VELMARK_ROOT", g_root.c_str(), 1);
    SetDriveRoot(g_root);
    return g_root;
}

void TearDownComRoot() {
    if (g_root.empty()) return;
    SetDriveRoot("");
    // With an error_code a failed removal is not thrown, which matters inside the exit handler.
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    g_root.clear();
}

void EnsureComRoot() {
    if (!g_root.empty()) return;
    SetUpComRoot(4);
    // A static local is initialized once, so a new setup after a teardown registers no second
    // handler.
    static const bool registered = [] {
        std::atexit([] { TearDownComRoot(); });
        return true;
    }();
    (void)registered;
}

}  // namespace vtest
