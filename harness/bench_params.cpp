#include "harness/bench_params.h"

#include "util/drive_paths.h"
#include "util/ini_file.h"

namespace {

const char* const kDataModeNames[] = {"random", "no-hits", "near-misses", "flood", "text"};

}  // namespace

const char* DataModeName(DataMode mode) { return kDataModeNames[static_cast<int>(mode)]; }

bool ParseDataMode(const std::string& name, DataMode& mode) {
    for (int m = 0; m < 5; ++m)
        if (name == kDataModeNames[m]) {
            mode = static_cast<DataMode>(m);
            return true;
        }
    return false;
}

BenchParams::BenchParams()
    : m_keyFile(DrivePath("C:\\test_data\\key\\1_keys.txt")),
      m_dataFile(DrivePath("C:\\test_data\\key\\1_data.txt")) {}

int WriteConfigInt(const char* key, int value) {
    const std::string path = ConfigIniPath();
    CIniFile ini;
    ini.Load(path.c_str());
    ini.SetInt(kComConfigSection, key, value);
    return ini.Save(path.c_str());
}

int WriteConfigString(const char* key, const char* value) {
    const std::string path = ConfigIniPath();
    CIniFile ini;
    ini.Load(path.c_str());
    ini.SetString(kComConfigSection, key, value);
    return ini.Save(path.c_str());
}
