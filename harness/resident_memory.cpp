#include "harness/resident_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The kB figure of the "Key:\t  1234 kB" line, or -1.
long long FieldKb(std::string_view text, std::string_view key) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') continue;
        long long v = -1;
        for (size_t k = key.size() + 1; k < line.size(); ++k) {
            const char c = line[k];
            if (c >= '0' && c <= '9') {
                v = (v < 0 ? 0 : v) * 10 + (c - '0');
                if (v > (1LL << 50)) return -1;  // no machine has so many kB
            } else if (v >= 0 || (c != ' ' && c != '\t')) {
                break;
            }
        }
        return v;
    }
    return -1;
}

ResidentFigures Parse(std::string_view text) {
    ResidentFigures f;
    const long long rss = FieldKb(text, "VmRSS");
    const long long hwm = FieldKb(text, "VmHWM");
    if (rss >= 0) f.rssBytes = rss * 1024;
    if (hwm >= 0) f.hwmBytes = hwm * 1024;
    const long long vm = FieldKb(text, "VmSize");
    if (vm >= 0) f.vmBytes = vm * 1024;
    return f;
}

// Read into a buffer of its own: this runs right after an Init that may
// have taken all the memory there is, and must not need any.
ResidentFigures ReadStatusFile(const char* path) {
    char buffer[16384];
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return Parse(std::string_view(buffer, got));
}

}  // namespace

ResidentFigures ParseResidentStatus(const std::string& text) { return Parse(text); }

ResidentFigures ReadResidentFigures() { return ReadStatusFile("/proc/self/status"); }

ResidentFigures ReadResidentFiguresOf(int pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    return ReadStatusFile(path);
}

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
