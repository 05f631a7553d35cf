#include "harness/resident_memory.h"

#include <cstdio>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in bytes; -1 when missing.
long long StatusBytes(const char* name) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long long bytes = -1;
    const size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
            long long kb = 0;
            if (std::sscanf(line + n + 1, "%lld", &kb) == 1) bytes = kb * 1024;
            break;
        }
    }
    std::fclose(f);
    return bytes;
}

}  // namespace

long long ResidentBytes() { return StatusBytes("VmRSS"); }

long long PeakResidentBytes() { return StatusBytes("VmHWM"); }

bool CResidentPeak::Start() {
    m_before = -1;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f == nullptr) return false;
    const bool written = std::fputs("5", f) >= 0;
    if (std::fclose(f) != 0 || !written) return false;
    const long long rss = ResidentBytes();
    const long long peak = PeakResidentBytes();
    // A kernel that ignored the reset leaves an older, higher peak behind;
    // a few pages of slack for what reading the files itself touched.
    if (rss < 0 || peak < 0 || peak > rss + 256 * 1024) return false;
    m_before = rss;
    return true;
}

long long CResidentPeak::AddedBytes() const {
    if (m_before < 0) return -1;
    const long long peak = PeakResidentBytes();
    if (peak < 0) return -1;
    return peak > m_before ? peak - m_before : 0;
}
