/*
 * Turns data modes into names and back through one table, sets a test's starting file paths, and
 * changes single configuration keys by a load, set and save.
 */
#include "harness/bench_params.h"

#include "util/drive_paths.h"
#include "util/ini_file.h"

namespace {

// Indexed by the DataMode value, so the order must follow the enum: kFlood is 3 and gives "flood".
const char* const kDataModeNames[] = {"random", "no-hits", "near-misses", "flood", "text"};

}  // namespace

const char* DataModeName(DataMode mode) { return kDataModeNames[static_cast<int>(mode)]; }

bool ParseDataMode(const std::string& name, DataMode& mode) {
    // The 5 is the table's length and must grow with it.
    for (int m = 0; m < 5; ++m)
        if (name == kDataModeNames[m]) {
            mode = static_cast<DataMode>(m);
            return true;
        }
    // No name matched: mode keeps the caller's value.
    return false;
}

BenchParams::BenchParams()
    : m_keyFile(DrivePath("C:\\test_data\\key\\1_keys.txt")),
      m_dataFile(DrivePath("C:\\test_data\\key\\1_data.txt")) {}

namespace {

// A given error is overwritten on success too, with whatever SaveError then returns.
int SaveConfig(CIniFile& ini, const std::string& path, std::string* error) {
    const int r = ini.Save(path.c_str());
    if (error != nullptr) *error = ini.SaveError();
    return r;
}

}  // namespace

int WriteConfigInt(const char* key, int value, std::string* error) {
    const std::string path = ConfigIniPath();
    CIniFile ini;
    ini.Load(path.c_str());
    ini.SetInt(kComConfigSection, key, value);
    return SaveConfig(ini, path, error);
}

int WriteConfigString(const char* key, const char* value, std::string* error) {
    const std::string path = ConfigIniPath();
    CIniFile ini;
    ini.Load(path.c_str());
    ini.SetString(kComConfigSection, key, value);
    return SaveConfig(ini, path, error);
}
