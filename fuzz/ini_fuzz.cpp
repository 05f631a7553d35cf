// Any profile file loads, takes a change and saves without overrunning
// anything; the changed entry reads back, also after a save and a reload.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/ini_file.h"

namespace {

// A memory-backed folder when there is one: the target writes a file on
// every run, and disk-backed temporary folders make that slow. The file is
// removed again at the end of every run.
const std::string& TempPath() {
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/velmark-ini-fuzz-" + std::to_string(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FILE* f = std::fopen(TempPath().c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    CIniFile ini;
    if (!ini.Load(TempPath().c_str())) std::abort();
    size_t held = 0;
    for (const IniLine& l : ini.Lines()) {
        if (l.text.find('\n') != std::string::npos) std::abort();
        held += l.text.size();
    }
    if (held > size) std::abort();  // lines are kept whole, never invented

    // Names and a value taken from the input itself (cut at a line end, so
    // they stay on one line), then the bench's own keys.
    const size_t third = size / 3;
    auto piece = [&](size_t from, size_t len) {
        std::string s = bytes.substr(from, len);
        s = s.substr(0, s.find_first_of(std::string("\r\n\0", 3)));
        return s;
    };
    const std::string section = piece(0, third), key = piece(third, third), value = piece(2 * third, size);
    const char* got = ini.GetString(section.c_str(), key.c_str(), "");
    if (std::strlen(got) > size) std::abort();
    ini.SetString(section.c_str(), key.c_str(), value.c_str());
    ini.GetInt(section.c_str(), key.c_str(), 0);

    ini.SetInt("COM_CONFIG", "LOGICAL_CPU_NUM", 7);
    if (ini.GetInt("COM_CONFIG", "LOGICAL_CPU_NUM", -1) != 7) std::abort();
    if (ini.Save(TempPath().c_str()) != 1) std::abort();
    CIniFile back;
    if (!back.Load(TempPath().c_str())) std::abort();
    if (back.GetInt("COM_CONFIG", "LOGICAL_CPU_NUM", -1) != 7) std::abort();
    unlink(TempPath().c_str());
    return 0;
}
