#include "util/write_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "util/drive_paths.h"

int WriteLog(const char* format, ...) {
    if (format == nullptr) return -1;
    char message[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0) return -1;

    const std::string path = LogFilePath();
    FILE* f = std::fopen(path.c_str(), "a");
    if (f == nullptr) return -1;

    char stamp[128];
    std::time_t now = std::time(nullptr);
    if (ctime_r(&now, stamp) == nullptr) {
        stamp[0] = '\0';
    } else {
        const size_t len = std::strlen(stamp);
        if (len > 0) stamp[len - 1] = '\0';  // ctime's own line feed
    }
    std::fprintf(f, "%s %s\n", stamp, message);
    std::fclose(f);
    return 1;
}
