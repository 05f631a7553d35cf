#include "harness/resident_memory.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The kB figure of the "Key:\t  1234 kB" line, or -1.
long long FieldKb(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
        const char* p = line.c_str() + key.size() + 1;
        char* end = nullptr;
        const long long v = std::strtoll(p, &end, 10);
        return end == p || v < 0 ? -1 : v;
    }
    return -1;
}

}  // namespace

ResidentFigures ParseResidentStatus(const std::string& text) {
    ResidentFigures f;
    const long long rss = FieldKb(text, "VmRSS");
    const long long hwm = FieldKb(text, "VmHWM");
    if (rss >= 0) f.rssBytes = rss * 1024;
    if (hwm >= 0) f.hwmBytes = hwm * 1024;
    const long long vm = FieldKb(text, "VmSize");
    if (vm >= 0) f.vmBytes = vm * 1024;
    return f;
}

namespace {

ResidentFigures ReadStatusFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return ParseResidentStatus(text.str());
}

}  // namespace

ResidentFigures ReadResidentFigures() { return ReadStatusFile("/proc/self/status"); }

ResidentFigures ReadResidentFiguresOf(int pid) { return ReadStatusFile("/proc/" + std::to_string(pid) + "/status"); }

ResidentPeak::ResidentPeak() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        m_reset = std::fputs("5", f) >= 0;
        m_reset = (std::fclose(f) == 0) && m_reset;
    }
    m_before = ReadResidentFigures();
}

long long ResidentPeak::AddedBytes() const {
    if (m_before.rssBytes < 0 || m_before.hwmBytes < 0) return -1;
    const ResidentFigures now = ReadResidentFigures();
    if (now.hwmBytes < 0) return -1;
    // Without the reset the old peak hides any lower one: only a peak above
    // it is the work's own.
    const bool seen = m_reset || m_before.hwmBytes <= m_before.rssBytes || now.hwmBytes > m_before.hwmBytes;
    if (!seen) return -1;
    return now.hwmBytes > m_before.rssBytes ? now.hwmBytes - m_before.rssBytes : 0;
}
